// The flash lock: a non-volatile variable the tool sets after the password check and reads before updates.
#include "FlashUpdate.h"

#include "Guids.h"
#include "PrintLib.h"
#include "ServicesLib.h"

namespace {

EFI_STATUS WriteLockVariable(UINT32 Value) {
  return gRT->SetVariable((CHAR16 *)FLASH_LOCK_VARIABLE_NAME, &gFlashLockVariableGuid, FLASH_LOCK_VARIABLE_ATTRIBUTES,
                          sizeof(Value), &Value);
}

}  // namespace

EFI_STATUS SetFlashLockVariable(UINT32 Value) {
  EFI_STATUS Status = CheckUpdatePassword();
  if (EFI_ERROR(Status)) {
    Print(u"Admin password is invalid\n");
    return Status;
  }
  return WriteLockVariable(Value);
}

EFI_STATUS GetFlashLockVariable(UINT32 *State) {
  UINT32 Value = 0;
  UINTN Size = sizeof(Value);
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)FLASH_LOCK_VARIABLE_NAME, &gFlashLockVariableGuid, nullptr, &Size, &Value);
  if (!EFI_ERROR(Status)) {
    *State = Value;
    return Status;
  }
  // Only a variable that does not exist yet is known to mean unlocked.
  if (Status == EFI_NOT_FOUND) {
    return WriteLockVariable(0);
  }
  *State = 1;
  return Status;
}
