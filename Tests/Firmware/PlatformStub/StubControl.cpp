// The companion command's protocol: the test runs switch the tool mode between steps (a firmware sets
// it once at build time) and fetch the flash to write it back to the disk.
#include "PlatformStub.h"
#include "StubControl.h"

#include "ServicesLib.h"

namespace {

STUB_STATE *mControlState = nullptr;
EFI_GUID mStubControlGuid = VORN_PLATFORM_STUB_PROTOCOL_GUID;

EFI_STATUS EFIAPI StubSetToolMode(VORN_PLATFORM_STUB_PROTOCOL *This, UINT8 ToolMode) {
  (VOID)This;
  if (ToolMode > 15) {
    return EFI_INVALID_PARAMETER;
  }
  STUB_STATE *State = mControlState;
  const UINT8 OldFlags = State->ToolModeFlags;
  StubToolRecordRemove(State);
  State->ToolModeFlags = (UINT8)((OldFlags & 0x0F) | (ToolMode << 4));
  EFI_STATUS Status = StubToolRecordAdd(State);
  if (EFI_ERROR(Status)) {
    // The machine keeps a record: without one every tool stops at its start.
    State->ToolModeFlags = OldFlags;
    StubToolRecordAdd(State);
  }
  return Status;
}

EFI_STATUS EFIAPI StubGetFlash(VORN_PLATFORM_STUB_PROTOCOL *This, UINT8 **Flash, UINTN *Size) {
  (VOID)This;
  if (Flash == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return StubFlashCopy(Flash, Size);
}

EFI_STATUS EFIAPI StubPowerCut(VORN_PLATFORM_STUB_PROTOCOL *This, UINT32 After, UINT32 *Operations) {
  (VOID)This;
  if (Operations == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return StubFlashPowerCut(After, Operations);
}

VORN_PLATFORM_STUB_PROTOCOL mStubControl = {StubSetToolMode, StubGetFlash, StubPowerCut};

}  // namespace

EFI_STATUS StubControlInstall(STUB_STATE *State) {
  mControlState = State;
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, &mStubControlGuid, EFI_NATIVE_INTERFACE, &mStubControl);
  if (!EFI_ERROR(Status)) {
    State->ControlHandle = Handle;
  }
  return Status;
}
