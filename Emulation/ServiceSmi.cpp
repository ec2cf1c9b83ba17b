// The firmware's SMI ECh handler: lock state, password checks and changes, lock and unlock.
#include "ServiceSmi.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "HostPlatform.h"
#include "Machine.h"
#include "PasswordStore.h"
#include "SmmEnvironment.h"

namespace {

// Pairs a SubFunction number with its handler, for both the built-in table and the registered one.
typedef struct {
  UINT32 SubFunction;
  SERVICE_SUBFUNCTION Handler;
} SERVICE_ENTRY;

// Changing a password or unlocking needs the administrator password first, when one is set:
// a successful verify authorises the caller until the next boot or a failed verify.
BOOLEAN mAuthorised;

// With no administrator password there is nothing to verify against, so everyone counts as
// authorised.
BOOLEAN Authorised(VOID) { return mAuthorised || !PasswordIsSet(PASSWORD_KIND_ADMIN); }

// Reads the NUL-terminated 8-bit password in Data; FALSE when there is no NUL within the data area.
BOOLEAN ReadPassword(const SMI_FLASH_INFO *Mailbox, std::u16string *Password) {
  for (UINTN Index = 0; Index < SMI_FLASH_INFO_DATA_SIZE; Index++) {
    if (Mailbox->Data[Index] == 0) {
      // Copied only once the NUL is found, so an unterminated password leaves the string
      // untouched. A NUL in the first byte gives an empty password, which PasswordSet takes as a
      // request to clear.
      for (UINTN Char = 0; Char < Index; Char++) {
        Password->push_back((CHAR16)Mailbox->Data[Char]);
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Overwrites the characters but keeps the length, so call it after the last use of the password.
VOID Forget(std::u16string *Password) {
  if (!Password->empty()) {
    OPENSSL_cleanse(Password->data(), Password->size() * sizeof(CHAR16));
  }
}

EFI_STATUS GetLockStatus(SMI_FLASH_INFO *Mailbox) {
  // The answer is a 32-bit 0 or 1 in the first four bytes of Data; the rest of Data keeps what the
  // caller left there.
  UINT32 Locked = MachineConfig()->FlashLocked ? 1 : 0;
  memcpy(Mailbox->Data, &Locked, sizeof(Locked));
  return EFI_SUCCESS;
}

// Answers through the status alone and only for the administrator password; a power-on password
// does not count.
EFI_STATUS PasswordPresent(SMI_FLASH_INFO *Mailbox) {
  (VOID)Mailbox;
  return PasswordIsSet(PASSWORD_KIND_ADMIN) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS VerifyAdmin(SMI_FLASH_INFO *Mailbox) {
  std::u16string Password;
  // A malformed request returns before mAuthorised is touched, so it does not withdraw an earlier
  // authorisation as a wrong password does.
  if (!ReadPassword(Mailbox, &Password)) {
    return EFI_INVALID_PARAMETER;
  }
  BOOLEAN Match = PasswordVerify(PASSWORD_KIND_ADMIN, Password);
  Forget(&Password);
  // With no administrator password set, the verify fails and this becomes FALSE, yet Authorised
  // still lets the caller through.
  mAuthorised = Match;
  return Match ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

// Shared by both password kinds. Authorisation is checked before the mailbox data is read, and
// changing the power-on password also depends on the administrator password.
EFI_STATUS SetPassword(SMI_FLASH_INFO *Mailbox, UINTN Kind) {
  if (!Authorised()) {
    return EFI_ACCESS_DENIED;
  }
  std::u16string Password;
  if (!ReadPassword(Mailbox, &Password)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = PasswordSet(Kind, Password);
  Forget(&Password);
  if (!EFI_ERROR(Status) && EFI_ERROR(MachineSavePasswords())) {
    Status = EFI_DEVICE_ERROR;
  }
  // Whoever just set the administrator password knows it.
  if (!EFI_ERROR(Status) && Kind == PASSWORD_KIND_ADMIN) {
    mAuthorised = TRUE;
  }
  return Status;
}

EFI_STATUS SetAdminPassword(SMI_FLASH_INFO *Mailbox) { return SetPassword(Mailbox, PASSWORD_KIND_ADMIN); }
EFI_STATUS SetPoweronPassword(SMI_FLASH_INFO *Mailbox) { return SetPassword(Mailbox, PASSWORD_KIND_POWERON); }

EFI_STATUS SetLock(BOOLEAN Locked) {
  MACHINE_CONFIG *Config = MachineConfig();
  BOOLEAN Previous = Config->FlashLocked;
  Config->FlashLocked = Locked;
  if (EFI_ERROR(MachineSaveConfig())) {
    // Puts the old state back so that the configuration in memory does not claim a lock change
    // that was not saved.
    Config->FlashLocked = Previous;
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS UnlockFlash(SMI_FLASH_INFO *Mailbox) {
  (VOID)Mailbox;
  if (!Authorised()) {
    return EFI_ACCESS_DENIED;
  }
  return SetLock(FALSE);
}

// Needs no authorisation, unlike UnlockFlash.
EFI_STATUS LockFlash(SMI_FLASH_INFO *Mailbox) {
  (VOID)Mailbox;
  return SetLock(TRUE);
}

// Serves both the table entries without a service of their own and, through FindHandler, numbers
// found in neither table.
EFI_STATUS Unsupported(SMI_FLASH_INFO *Mailbox) {
  (VOID)Mailbox;
  return EFI_UNSUPPORTED;
}

constexpr SERVICE_ENTRY mBuiltIn[] = {
    {SUBFN_QUERY_VALUE, Unsupported},
    {SUBFN_GET_LOCK_STATUS, GetLockStatus},
    {SUBFN_PASSWORD_PRESENT, PasswordPresent},
    {SUBFN_VERIFY_PASSWORD, VerifyAdmin},
    {SUBFN_SET_ADMIN_PASSWORD, SetAdminPassword},
    {SUBFN_SET_POWERON_PASSWORD, SetPoweronPassword},
    {SUBFN_READ_ITEM_NAMES, Unsupported},
    {SUBFN_READ_ITEM_OPTIONS, Unsupported},
    {SUBFN_READ_ITEM_COMMENTS, Unsupported},
    {SUBFN_READ_OPTION_TEXTS, Unsupported},
    {SUBFN_UNLOCK_FLASH, UnlockFlash},
    {SUBFN_LOCK_FLASH, LockFlash},
};

constexpr UINTN kMaxRegistered = 32;
SERVICE_ENTRY mRegistered[kMaxRegistered];
UINTN mRegisteredCount;

// Registered handlers are searched first, which is how a registration overrides a built-in entry.
SERVICE_SUBFUNCTION FindHandler(UINT32 SubFunction) {
  for (UINTN Index = 0; Index < mRegisteredCount; Index++) {
    if (mRegistered[Index].SubFunction == SubFunction) {
      return mRegistered[Index].Handler;
    }
  }
  for (const SERVICE_ENTRY &Entry : mBuiltIn) {
    if (Entry.SubFunction == SubFunction) {
      return Entry.Handler;
    }
  }
  return Unsupported;
}

// The whole mailbox must be ordinary RAM below 4 GiB: never SMRAM, never unmapped memory.
BOOLEAN MailboxInRam(UINT64 Address) {
  // The upper bound has the mailbox size already subtracted, so the last byte must fit in RAM too.
  // It also limits Address before the sum in the last test is formed.
  return Address >= HOST_RAM_BASE && Address <= HOST_RAM_BASE + HOST_RAM_SIZE - SMI_FLASH_INFO_SIZE &&
         Address + SMI_FLASH_INFO_SIZE <= 0x100000000ULL;
}

VOID HandleService(UINT64 Rbx) {
  const MACHINE_CONFIG *Config = MachineConfig();
  if (!Config->ServiceSmi || !MailboxInRam(Rbx)) {
    // Returning here, or for an ignored SubFunction below, leaves Status as the caller set it, so
    // the caller sees no answer at all.
    return;
  }
  SMI_FLASH_INFO *Mailbox = (SMI_FLASH_INFO *)(UINTN)Rbx;
  // Read once, so the ignore list and the handler lookup judge the same value even if the mailbox
  // changes.
  UINT32 SubFunction = Mailbox->SubFunction;
  const std::vector<UINT32> &Ignored = Config->IgnoredSubFunctions;
  if (std::find(Ignored.begin(), Ignored.end(), SubFunction) != Ignored.end()) {
    return;
  }
  Mailbox->Status = FindHandler(SubFunction)(Mailbox);
}

}  // namespace

// The search comes before the capacity test, so an existing number can still be replaced when all
// 32 places are taken; only a new number is then refused. Handler must not be null, as
// HandleService calls it unchecked.
BOOLEAN ServiceSmiRegister(UINT32 SubFunction, SERVICE_SUBFUNCTION Handler) {
  for (UINTN Index = 0; Index < mRegisteredCount; Index++) {
    if (mRegistered[Index].SubFunction == SubFunction) {
      mRegistered[Index].Handler = Handler;
      return TRUE;
    }
  }
  if (mRegisteredCount == kMaxRegistered) {
    return FALSE;
  }
  mRegistered[mRegisteredCount++] = {SubFunction, Handler};
  return TRUE;
}

VOID ServiceSmiIoWrite(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx) {
  if (Port != (UINT16)MachineConfig()->SmiCommandPort) {
    return;
  }
  // The service value is consumed here and never reaches SmmDispatchSwSmi, even when HandleService
  // declines the request.
  if (Value == SW_SMI_SERVICE) {
    HandleService(Rbx);
    return;
  }
  SmmDispatchSwSmi(Value, Rax, Rbx, Port);
}

VOID ServiceSmiInstall(VOID) {
  // Drops an authorisation won before this boot or resume. Registered SubFunctions are kept.
  mAuthorised = FALSE;
  HostSetIoWriteHandler(ServiceSmiIoWrite);
}
