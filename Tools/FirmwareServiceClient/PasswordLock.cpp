// The administrator password check and the flash lock commands of the x86-64 tools.
#include "ClientInternal.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"

namespace {

// The password as 8-bit characters with a NUL, never beyond the data area; its length.
UINTN PutPassword(const CHAR16 *Password) {
  UINTN Length = 0;
  if (Password != nullptr) {
    while (Password[Length] != 0 && Length < SMI_FLASH_INFO_DATA_SIZE - 1) {
      mSmiFlashInfo->Data[Length] = (UINT8)Password[Length];
      Length++;
    }
  }
  mSmiFlashInfo->Data[Length] = 0;
  return Length;
}

// Sends the password with SubFunction, then wipes it from the mailbox.
EFI_STATUS SendPassword(UINT32 SubFunction, const CHAR16 *Password) {
  UINTN Length = PutPassword(Password);
  UINT64 Status = ServiceRequest(SubFunction);
  SecureZeroMem(mSmiFlashInfo->Data, Length + 1);
  return (EFI_STATUS)Status;
}

}  // namespace

EFI_STATUS CheckAdminPassword(VOID) {
  ZeroMem(mSmiFlashInfo->Data, SMI_FLASH_INFO_DATA_SIZE);
  // A firmware that does not answer leaves the preset: no password set.
  if (ServiceRequestPreset(SUBFN_PASSWORD_PRESENT, EFI_ACCESS_DENIED) != 0) {
    return EFI_SUCCESS;
  }

  if (mCachedPassword == nullptr || mCachedPassword[0] == 0) {
    Print(u"Please input password:");
    ReadMaskedLine();
  }

  return SendPassword(SUBFN_VERIFY_PASSWORD, mCachedPassword);
}

EFI_STATUS SendNewPassword(UINT32 SubFunction, const CHAR16 *Password) { return SendPassword(SubFunction, Password); }

EFI_STATUS GetFlashLockStatus(UINT32 *Locked) {
  UINT64 Status = ServiceRequest(SUBFN_GET_LOCK_STATUS);
  if (Status != 0) {
    Print(u"Query flash Lock Status failed\n");
  }
  *Locked = ReadUnaligned<UINT32>(mSmiFlashInfo->Data);
  return (EFI_STATUS)Status;
}

namespace {

struct LOCK_COMMAND {
  UINT32 SubFunction;
  const CHAR16 *RefusedLine;  // the firmware refused the request
  const CHAR16 *DoneLine;
};

constexpr LOCK_COMMAND mLockCommand = {SUBFN_LOCK_FLASH, u"Lock flash failed\n", u"Flash Locked\n"};
constexpr LOCK_COMMAND mUnlockCommand = {SUBFN_UNLOCK_FLASH, u"UnLock flash failed\n", u"Flash UnLocked\n"};

EFI_STATUS RunLockCommand(const LOCK_COMMAND *Command, const CHAR16 *FailedLine) {
  EFI_STATUS Result = CheckAdminPassword();
  if (Result != EFI_SUCCESS) {
    Print(u"Admin password is invalid\n");
  } else {
    Result = (EFI_STATUS)ServiceRequest(Command->SubFunction);
    if (Result != 0) {
      Print(Command->RefusedLine);
    }
  }
  Print(EFI_ERROR(Result) ? FailedLine : Command->DoneLine);
  return Result;
}

}  // namespace

EFI_STATUS LockFlash(VOID) { return RunLockCommand(&mLockCommand, mLockFailedLine); }
EFI_STATUS UnlockFlash(VOID) { return RunLockCommand(&mUnlockCommand, u"Unlock flash failed\n"); }
