// The stand-in SystemPasswordProtocol. It holds no password and has none built in:
//   IsPasswordSet (0 administrator, 1 power-on)  FALSE: no password is set on this machine
//   VerifyPassword                               FALSE: with nothing set, no text is the password
//   ClearPassword (0 or 1)                       EFI_SUCCESS: there is nothing to remove
//   ClearPassword (any other type)               EFI_INVALID_PARAMETER
//   slot 6                                       EFI_SUCCESS, whatever the value
//   slots 0, 1 and 5                             EFI_UNSUPPORTED
// So VornDmi and VornCfg find the protocol they require, and VornFlash runs its no-password paths
// (the update policy of the AArch64 runs asks for none); the password paths run on the host.
#include "PlatformStub.h"

#include "Guids.h"
#include "Protocol/VornFirmware.h"
#include "ServicesLib.h"

namespace {

EFI_STATUS EFIAPI StubPasswordReserved(VOID) { return EFI_UNSUPPORTED; }

BOOLEAN EFIAPI StubIsPasswordSet(UINTN PasswordType) {
  (VOID)PasswordType;
  return FALSE;
}

BOOLEAN EFIAPI StubVerifyPassword(UINTN PasswordType, CHAR16 *Password, UINTN Reserved) {
  (VOID)PasswordType;
  (VOID)Password;
  (VOID)Reserved;
  return FALSE;
}

EFI_STATUS EFIAPI StubClearPassword(UINTN PasswordType) {
  return (PasswordType == SYSTEM_PASSWORD_ADMIN || PasswordType == SYSTEM_PASSWORD_POWERON) ? EFI_SUCCESS
                                                                                          : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI StubPrepare(UINTN Value) {
  (VOID)Value;
  return EFI_SUCCESS;
}

// Constant-initialised: nothing in an image runs constructors.
SYSTEM_PASSWORD_PROTOCOL mStubPassword = {
    StubPasswordReserved, StubPasswordReserved, StubIsPasswordSet, StubVerifyPassword,
    StubClearPassword,    StubPasswordReserved, StubPrepare,
};

}  // namespace

BOOLEAN StubPasswordPresent(VOID) {
  VOID *Existing = nullptr;
  return !EFI_ERROR(gBS->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, &Existing));
}

EFI_STATUS StubPasswordInstall(STUB_STATE *State) {
  EFI_HANDLE Handle = nullptr;
  const EFI_STATUS Status =
      gBS->InstallProtocolInterface(&Handle, &gSystemPasswordProtocolGuid, EFI_NATIVE_INTERFACE, &mStubPassword);
  if (!EFI_ERROR(Status)) {
    State->PasswordHandle = Handle;
  }
  return Status;
}
