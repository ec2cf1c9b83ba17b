// x86-64 machines update their flash through the SMM driver, not a flash protocol: nothing to offer.
#include "PlatformStub.h"

EFI_STATUS StubFlashInstall(STUB_STATE *State) {
  State->FlashHandle = nullptr;
  return EFI_SUCCESS;
}

VOID StubFlashRemove(STUB_STATE *State) { State->FlashHandle = nullptr; }

EFI_STATUS StubFlashCopy(UINT8 **Copy, UINTN *Size) {
  *Copy = nullptr;
  *Size = 0;
  return EFI_NOT_FOUND;
}

EFI_STATUS StubFlashPowerCut(UINT32 After, UINT32 *Operations) {
  (VOID)After;
  *Operations = 0;
  return EFI_NOT_FOUND;
}
