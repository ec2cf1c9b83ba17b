// VornStubCtl.efi, the platform stub's companion command in the test runs:
//   VornStubCtl.efi -mode N          the ToolInfoRecord says tool mode N (0 to 15) from now on
//   VornStubCtl.efi -saveflash FILE  the stub's RAM flash, as the flash protocol left it, into FILE
#include "StubControl.h"

#include "PrintLib.h"
#include "ServicesLib.h"
#include "ShellLib.h"
#include "StringLib.h"

namespace {

EFI_GUID mStubControlGuid = VORN_PLATFORM_STUB_PROTOCOL_GUID;

}  // namespace

EFI_STATUS EFIAPI VornStubCtlMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  UINTN Argc = 0;
  CHAR16 **Argv = nullptr;
  if (EFI_ERROR(ShellGetArguments(ImageHandle, &Argc, &Argv)) || Argc != 3) {
    Print(u"usage: VornStubCtl.efi -mode N | -saveflash FILE\n");
    return EFI_INVALID_PARAMETER;
  }
  VORN_PLATFORM_STUB_PROTOCOL *Stub = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&mStubControlGuid, nullptr, reinterpret_cast<VOID **>(&Stub));
  if (EFI_ERROR(Status)) {
    Print(u"VornStubCtl: VornPlatformStub.efi is not loaded: %r\n", Status);
    return Status;
  }
  if (StrCmp(Argv[1], u"-mode") == 0) {
    UINT64 Mode = 0;
    if (EFI_ERROR(StrDecimalToUint64Strict(Argv[2], &Mode)) || Mode > 15) {
      Print(u"VornStubCtl: a tool mode is 0 to 15, not %s\n", Argv[2]);
      return EFI_INVALID_PARAMETER;
    }
    Status = Stub->SetToolMode(Stub, (UINT8)Mode);
    Print(u"VornStubCtl: tool mode %lu: %r\n", Mode, Status);
    return Status;
  }
  if (StrCmp(Argv[1], u"-saveflash") == 0) {
    const UINT8 *Flash = nullptr;
    UINTN Size = 0;
    Status = Stub->GetFlash(Stub, &Flash, &Size);
    if (!EFI_ERROR(Status)) {
      Status = ShellWriteWholeFile(Argv[2], Flash, Size);
    }
    Print(u"VornStubCtl: flash of %lx bytes into %s: %r\n", (UINT64)Size, Argv[2], Status);
    return Status;
  }
  Print(u"usage: VornStubCtl.efi -mode N | -saveflash FILE\n");
  return EFI_INVALID_PARAMETER;
}
