// The -w words admin_password and poweron_password: a new password typed twice with a masked echo.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "StringLib.h"

namespace {

// The first entry's buffer: 19 characters and the terminator. A longer password is refused rather than
// cut: the firmware would keep one the operator never typed.
constexpr UINTN kFirstEntrySize = 20;

struct PASSWORD_KIND {
  UINT32 SubFunction;
  const CHAR16 *Prompt;
  const CHAR16 *AgainPrompt;
};

constexpr PASSWORD_KIND mKinds[] = {
    {SUBFN_SET_ADMIN_PASSWORD, u"Please input new admin password:", u"Please input new admin password again:"},
    {SUBFN_SET_POWERON_PASSWORD, u"Please input new poweron password:", u"Please input new poweron password again:"},
};

// Only characters the 8-bit request carries as they were typed, and that a password prompt can take.
BOOLEAN SendableAsTyped(const CHAR16 *Password) {
  for (; *Password != 0; Password++) {
    if (*Password < 0x20 || *Password > 0x7E) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

EFI_STATUS SetPassword(UINTN Kind) {
  if (mSmiFlashInfo == nullptr) {
    // No firmware service to ask.
    Print(u"Set password failed\n");
    return EFI_ERROR(mStartupStatus) ? mStartupStatus : EFI_NOT_READY;
  }
  const PASSWORD_KIND *Password = &mKinds[Kind == NEW_PASSWORD_ADMIN ? 0 : 1];
  EFI_STATUS Status = CheckAdminPassword();
  if (Status != EFI_SUCCESS) {
    Print(u"Input password is invalid\n");
    return Status;
  }
  CHAR16 First[kFirstEntrySize] = {};
  Print(Password->Prompt);
  // An entry that did not end with Enter (Ctrl-C, the end of the input) is no password: an empty one
  // would clear the password.
  Status = ReadMaskedLine();
  if (EFI_ERROR(Status)) {
    DiscardCachedPassword();
    return Status;
  }
  if (StrLen(mCachedPassword) >= kFirstEntrySize || !SendableAsTyped(mCachedPassword)) {
    Print(u"The new password must be 1 to %u printable ASCII characters, or none\n", (UINT32)(kFirstEntrySize - 1));
    DiscardCachedPassword();
    return EFI_INVALID_PARAMETER;
  }
  StrCpyS(First, kFirstEntrySize, mCachedPassword);
  Print(Password->AgainPrompt);
  Status = ReadMaskedLine();
  if (EFI_ERROR(Status)) {
    SecureZeroMem(First, sizeof(First));
    DiscardCachedPassword();
    return Status;
  }
  if (StrCmp(First, mCachedPassword) != 0) {
    Print(u"Input password not equal\n");
    SecureZeroMem(First, sizeof(First));
    DiscardCachedPassword();
    return EFI_INVALID_PARAMETER;
  }
  if (First[0] == 0) {
    Print(u"Reset password\n");
  }
  Status = SendNewPassword(Password->SubFunction, First);
  SecureZeroMem(First, sizeof(First));
  DiscardCachedPassword();
  return Status;
}
