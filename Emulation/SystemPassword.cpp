// SystemPasswordProtocol: the firmware's password service as the AArch64 flash tool calls it.
#include <openssl/crypto.h>

#include <string>

#include "Guids.h"
#include "HostPlatform.h"
#include "Machine.h"
#include "PasswordStore.h"
#include "Protocol/VornFirmware.h"
#include "ServiceSmi.h"

namespace {

// Fills the slots of the password protocol with thin wrappers over the password store, then
// publishes the table on a new handle. Callers pass a password type and, to verify, a
// NUL-terminated UTF-16 string. Clearing a password also saves the machine's passwords.
EFI_STATUS EFIAPI PasswordReserved(VOID) { return EFI_UNSUPPORTED; }

BOOLEAN EFIAPI PasswordIsSetSlot(UINTN PasswordType) { return PasswordIsSet(PasswordType); }

BOOLEAN EFIAPI PasswordVerifySlot(UINTN PasswordType, CHAR16 *Password, UINTN Reserved) {
  (VOID)Reserved;
  if (Password == NULL) {
    return FALSE;
  }
  std::u16string Text;
  // Bounded: a password without its NUL within the longest allowed length is not one.
  for (UINTN Index = 0; Password[Index] != 0; Index++) {
    // A password of exactly PASSWORD_MAX_LENGTH characters passes, since its NUL ends the loop at
    // this index; one more character is refused.
    if (Index == PASSWORD_MAX_LENGTH) {
      OPENSSL_cleanse(Text.data(), Text.size() * sizeof(CHAR16));
      return FALSE;
    }
    Text.push_back(Password[Index]);
  }
  // The result is held in Match so that Text can be wiped before returning.
  BOOLEAN Match = PasswordVerify(PasswordType, Text);
  OPENSSL_cleanse(Text.data(), Text.size() * sizeof(CHAR16));
  return Match;
}

EFI_STATUS EFIAPI PasswordClearSlot(UINTN PasswordType) {
  if (PasswordType >= PASSWORD_KIND_COUNT) {
    return EFI_INVALID_PARAMETER;
  }
  // Nothing to clear counts as success and skips the save.
  if (!PasswordIsSet(PasswordType)) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = PasswordSet(PasswordType, std::u16string());
  // Saves only after a successful change; a failed save is reported although PasswordSet has
  // already succeeded.
  if (!EFI_ERROR(Status) && EFI_ERROR(MachineSavePasswords())) {
    return EFI_DEVICE_ERROR;
  }
  return Status;
}

EFI_STATUS EFIAPI PasswordPrepare(UINTN Value) {
  (VOID)Value;
  return EFI_SUCCESS;
}

SYSTEM_PASSWORD_PROTOCOL mSystemPassword = {
    PasswordReserved, PasswordReserved, PasswordIsSetSlot, PasswordVerifySlot,
    PasswordClearSlot, PasswordReserved, PasswordPrepare,
};

}  // namespace

EFI_STATUS SystemPasswordInstall(VOID) {
  EFI_HANDLE Handle = NULL;
  return HostInstallProtocol(&Handle, &gSystemPasswordProtocolGuid, &mSystemPassword);
}
