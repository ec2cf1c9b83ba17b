// x86-64 machines update their flash through the SMM driver, not a flash protocol: nothing to offer.
#include "PlatformStub.h"

EFI_STATUS StubFlashInstall(STUB_STATE *State) {
  State->FlashHandle = nullptr;
  return EFI_SUCCESS;
}

VOID StubFlashRemove(STUB_STATE *State) { State->FlashHandle = nullptr; }

EFI_STATUS StubFlashBytes(const UINT8 **Flash, UINTN *Size) {
  *Flash = nullptr;
  *Size = 0;
  return EFI_NOT_FOUND;
}
