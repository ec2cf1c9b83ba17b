// The password an update, a lock change or a password reset needs, checked by SystemPasswordProtocol.
#include "FlashUpdate.h"

#include "PrintLib.h"
#include "ServiceClient.h"

BOOLEAN mForcePassword;

namespace {

// The argument of the preparation slot, passed as the firmware expects it.
constexpr UINTN PASSWORD_PREPARE_CHECK = 2;

// In tool mode 1 the policy may waive the administrator password, but only a policy that was read:
// a database that could not be loaded waives nothing.
BOOLEAN AdminPasswordWaived(VOID) {
  return mToolMode == TOOL_MODE_FULL && !mForcePassword && mUpdatePolicyLoaded &&
         mUpdatePolicy[UPDATE_POLICY_NEED_PASSWORD].Value != 1;
}

}  // namespace

EFI_STATUS CheckUpdatePassword(VOID) {
  mSystemPassword->Prepare(PASSWORD_PREPARE_CHECK);
  UINTN Type;
  const CHAR16 *Prompt;
  if (!mSystemPassword->IsPasswordSet(SYSTEM_PASSWORD_ADMIN)) {
    if (!mSystemPassword->IsPasswordSet(SYSTEM_PASSWORD_POWERON)) {
      return EFI_SUCCESS;
    }
    if (mToolMode == TOOL_MODE_FULL && !mForcePassword) {
      return EFI_SUCCESS;
    }
    Type = SYSTEM_PASSWORD_POWERON;
    Prompt = u"Please input poweron password:";
  } else {
    if (AdminPasswordWaived()) {
      return EFI_SUCCESS;
    }
    Type = SYSTEM_PASSWORD_ADMIN;
    Prompt = u"Please input admin password:";
  }
  // A password given once is sent again by every later check of the run, also a wrong one.
  if (mCachedPassword == nullptr || mCachedPassword[0] == 0) {
    Print(Prompt);
    ReadMaskedLine();
  }
  if (mCachedPassword == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return mSystemPassword->VerifyPassword(Type, mCachedPassword, 0) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS ResetPassword(VOID) {
  EFI_STATUS Status = CheckUpdatePassword();
  if (EFI_ERROR(Status)) {
    Print(u"Admin password is invalid\n");
    return Status;
  }
  // Both are cleared; a password that stays makes the reset a failure, whichever it is.
  EFI_STATUS Admin = mSystemPassword->ClearPassword(SYSTEM_PASSWORD_ADMIN);
  EFI_STATUS PowerOn = mSystemPassword->ClearPassword(SYSTEM_PASSWORD_POWERON);
  if (EFI_ERROR(Admin) || EFI_ERROR(PowerOn)) {
    return EFI_ABORTED;
  }
  return PowerOn;
}
