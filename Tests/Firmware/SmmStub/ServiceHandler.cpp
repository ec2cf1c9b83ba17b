// The stand-in of the firmware's SMI ECh handler: lock status, lock and unlock, the administrator and
// power-on passwords, and the setup item lists the DXE stand-in hands over. It holds no password of
// its own: until one is set, none is asked for. A password is kept only as a salted SHA-256 digest.
// Unlocking and changing a password need the administrator password first, when one is set: a
// successful verify authorises the caller until a failed one or the next boot.
#include "DebugLib.h"
#include "Guids.h"
#include "MemoryLib.h"
#include "RandomLib.h"
#include "ServicesLib.h"
#include "SetupItemsDbFormat.h"
#include "SmmServicesLib.h"
#include "SmmStub.h"

namespace {

#define SALT_SIZE 16
#define DIGEST_SIZE 32
// Lists larger than this are refused at hand-over.
#define SETUP_LISTS_MAX (1024 * 1024)

typedef struct {
  BOOLEAN Set;
  UINT8 Digest[DIGEST_SIZE];
} STUB_PASSWORD;

EFI_PHYSICAL_ADDRESS mMailbox;
UINT8 mSalt[SALT_SIZE];
STUB_PASSWORD mAdmin;
STUB_PASSWORD mPoweron;
BOOLEAN mAuthorised;
UINT32 mLocked;
BOOLEAN mListsTaken;
STUB_SETUP_LISTS mLists;
// Salt and password, digested in SMRAM and cleared after.
UINT8 mHashInput[SALT_SIZE + SMI_FLASH_INFO_DATA_SIZE];

BOOLEAN Authorised(VOID) { return mAuthorised || !mAdmin.Set; }

// The salted digest of the NUL-terminated password in Data; FALSE without a NUL in the data area.
// An empty password gives Empty TRUE.
BOOLEAN DigestPassword(const SMI_FLASH_INFO *Mailbox, UINT8 Digest[DIGEST_SIZE], BOOLEAN *Empty) {
  UINTN Length = 0;
  while (Length < SMI_FLASH_INFO_DATA_SIZE && Mailbox->Data[Length] != 0) {
    Length++;
  }
  if (Length == SMI_FLASH_INFO_DATA_SIZE) {
    return FALSE;
  }
  *Empty = Length == 0;
  CopyMem(mHashInput, mSalt, SALT_SIZE);
  CopyMem(mHashInput + SALT_SIZE, Mailbox->Data, Length);
  StubSha256(mHashInput, SALT_SIZE + Length, Digest);
  ZeroMem(mHashInput, SALT_SIZE + Length);
  return TRUE;
}

BOOLEAN SameDigest(const UINT8 *A, const UINT8 *B) {
  UINT8 Difference = 0;
  for (UINTN Index = 0; Index < DIGEST_SIZE; Index++) {
    Difference |= (UINT8)(A[Index] ^ B[Index]);
  }
  return Difference == 0;
}

EFI_STATUS GetLockStatus(SMI_FLASH_INFO *Mailbox) {
  CopyMem(Mailbox->Data, &mLocked, sizeof(mLocked));
  return EFI_SUCCESS;
}

EFI_STATUS PasswordPresent(SMI_FLASH_INFO *Mailbox) {
  (VOID)Mailbox;
  return mAdmin.Set ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS VerifyAdmin(SMI_FLASH_INFO *Mailbox) {
  UINT8 Digest[DIGEST_SIZE];
  BOOLEAN Empty = FALSE;
  if (!DigestPassword(Mailbox, Digest, &Empty)) {
    return EFI_INVALID_PARAMETER;
  }
  mAuthorised = mAdmin.Set && SameDigest(Digest, mAdmin.Digest);
  return mAuthorised ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

EFI_STATUS SetPassword(SMI_FLASH_INFO *Mailbox, STUB_PASSWORD *Password) {
  if (!Authorised()) {
    return EFI_ACCESS_DENIED;
  }
  UINT8 Digest[DIGEST_SIZE];
  BOOLEAN Empty = FALSE;
  if (!DigestPassword(Mailbox, Digest, &Empty)) {
    return EFI_INVALID_PARAMETER;
  }
  // An empty password clears it.
  Password->Set = !Empty;
  CopyMem(Password->Digest, Digest, DIGEST_SIZE);
  // Whoever just set the administrator password knows it.
  if (Password == &mAdmin && !Empty) {
    mAuthorised = TRUE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS SetAdminPassword(SMI_FLASH_INFO *Mailbox) { return SetPassword(Mailbox, &mAdmin); }
EFI_STATUS SetPoweronPassword(SMI_FLASH_INFO *Mailbox) { return SetPassword(Mailbox, &mPoweron); }

EFI_STATUS UnlockFlash(SMI_FLASH_INFO *Mailbox) {
  (VOID)Mailbox;
  if (!Authorised()) {
    return EFI_ACCESS_DENIED;
  }
  mLocked = 0;
  return EFI_SUCCESS;
}

EFI_STATUS LockFlash(SMI_FLASH_INFO *Mailbox) {
  (VOID)Mailbox;
  mLocked = 1;
  return EFI_SUCCESS;
}

EFI_STATUS SetSetupLists(SMI_FLASH_INFO *Mailbox) {
  if (mListsTaken) {
    return EFI_ALREADY_STARTED;
  }
  STUB_SETUP_LISTS Lists;
  CopyMem(&Lists, Mailbox->Data, sizeof(Lists));
  UINT64 Total = 0;
  for (UINT32 Size : Lists.Sizes) {
    Total += Size;
  }
  if (Total > SETUP_LISTS_MAX || !SmmIsBufferOutsideSmram(Lists.Address, Total)) {
    return EFI_INVALID_PARAMETER;
  }
  mLists = Lists;
  mListsTaken = TRUE;
  return EFI_SUCCESS;
}

// The size query selector of each list, in the order of their sizes.
constexpr UINT32 kListQueries[4] = {SETUP_ITEMS_QUERY_NAMES_SIZE, SETUP_ITEMS_QUERY_OPTIONS_SIZE,
                                    SETUP_ITEMS_QUERY_COMMENTS_SIZE, SETUP_ITEMS_QUERY_OPTION_TEXTS_SIZE};

EFI_STATUS QueryValue(SMI_FLASH_INFO *Mailbox) {
  UINT32 Index;
  CopyMem(&Index, Mailbox->Data, sizeof(Index));
  for (UINTN List = 0; List < 4; List++) {
    if (kListQueries[List] == Index && mListsTaken) {
      UINT32 Size = mLists.Sizes[List];
      CopyMem(Mailbox->Data + SMI_FLASH_INFO_QUERY_RESULT_OFFSET, &Size, sizeof(Size));
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS ReadList(SMI_FLASH_INFO *Mailbox, UINTN List) {
  if (!mListsTaken) {
    return EFI_NOT_FOUND;
  }
  UINT64 Start = mLists.Address;
  for (UINTN Before = 0; Before < List; Before++) {
    Start += mLists.Sizes[Before];
  }
  const UINT32 Size = mLists.Sizes[List];
  const UINT32 Offset = Mailbox->Offset;
  if (Offset >= Size) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Count = Size - Offset < SMI_FLASH_INFO_CHUNK_SIZE ? Size - Offset : SMI_FLASH_INFO_CHUNK_SIZE;
  if (!SmmIsBufferOutsideSmram(Start + Offset, Count)) {
    return EFI_INVALID_PARAMETER;
  }
  ZeroMem(Mailbox->Data, SMI_FLASH_INFO_CHUNK_SIZE);
  CopyMem(Mailbox->Data, (const VOID *)(UINTN)(Start + Offset), Count);
  return EFI_SUCCESS;
}

EFI_STATUS ReadNames(SMI_FLASH_INFO *Mailbox) { return ReadList(Mailbox, 0); }
EFI_STATUS ReadOptions(SMI_FLASH_INFO *Mailbox) { return ReadList(Mailbox, 1); }
EFI_STATUS ReadComments(SMI_FLASH_INFO *Mailbox) { return ReadList(Mailbox, 2); }
EFI_STATUS ReadOptionTexts(SMI_FLASH_INFO *Mailbox) { return ReadList(Mailbox, 3); }

typedef struct {
  UINT32 SubFunction;
  EFI_STATUS (*Handler)(SMI_FLASH_INFO *Mailbox);
} SERVICE_ROW;
constexpr SERVICE_ROW kServices[] = {
    {SUBFN_QUERY_VALUE, QueryValue},           {SUBFN_GET_LOCK_STATUS, GetLockStatus},
    {SUBFN_PASSWORD_PRESENT, PasswordPresent}, {SUBFN_VERIFY_PASSWORD, VerifyAdmin},
    {SUBFN_SET_ADMIN_PASSWORD, SetAdminPassword}, {SUBFN_SET_POWERON_PASSWORD, SetPoweronPassword},
    {SUBFN_READ_ITEM_NAMES, ReadNames},        {SUBFN_READ_ITEM_OPTIONS, ReadOptions},
    {SUBFN_READ_ITEM_COMMENTS, ReadComments},  {SUBFN_READ_OPTION_TEXTS, ReadOptionTexts},
    {SUBFN_UNLOCK_FLASH, UnlockFlash},         {SUBFN_LOCK_FLASH, LockFlash},
    {STUB_SUBFN_SET_SETUP_LISTS, SetSetupLists},
};

EFI_STATUS Dispatch(SMI_FLASH_INFO *Mailbox, UINT32 SubFunction) {
  for (const SERVICE_ROW &Row : kServices) {
    if (Row.SubFunction == SubFunction) {
      return Row.Handler(Mailbox);
    }
  }
  return EFI_UNSUPPORTED;
}

// Every SMI comes here (OVMF has no software-SMI dispatcher): only an ECh write to the APM port is ours.
EFI_STATUS EFIAPI StubServiceRootHandler(EFI_HANDLE DispatchHandle, const VOID *Context, VOID *CommBuffer,
                                         UINTN *CommBufferSize) {
  (VOID)DispatchHandle;
  (VOID)Context;
  (VOID)CommBuffer;
  (VOID)CommBufferSize;
  if (SmmApmCommand() != SW_SMI_SERVICE) {
    return EFI_INTERRUPT_PENDING;
  }
  if (mMailbox == 0 || !SmmIsBufferOutsideSmram(mMailbox, SMI_FLASH_INFO_SIZE)) {
    return EFI_SUCCESS;
  }
  SMI_FLASH_INFO *Mailbox = (SMI_FLASH_INFO *)(UINTN)mMailbox;
  const UINT32 SubFunction = Mailbox->SubFunction;
  Mailbox->Status = Dispatch(Mailbox, SubFunction);
  return EFI_SUCCESS;
}

// PnpDmiSmm has published its mailbox by now: the requests come through it.
EFI_STATUS EFIAPI StubOnReadyToLock(const EFI_GUID *Protocol, VOID *Interface, EFI_HANDLE Handle) {
  (VOID)Protocol;
  (VOID)Interface;
  (VOID)Handle;
  VOID *Table = nullptr;
  if (mMailbox == 0 && !EFI_ERROR(EfiGetSystemConfigurationTable(&gVornSmiFlashInfoTableGuid, &Table)) &&
      ((UINTN)Table & (EFI_PAGE_SIZE - 1)) == 0 && SmmIsBufferOutsideSmram((UINTN)Table, SMI_FLASH_INFO_SIZE)) {
    mMailbox = (UINTN)Table;
    DEBUG((DEBUG_INFO, "VornSmmStub: service SMI %X through the mailbox at %p\n", (UINT32)SW_SMI_SERVICE, Table));
  }
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN StubFlashLocked(VOID) { return mLocked != 0; }

EFI_STATUS StubServiceInstall(VOID) {
  if (!RandomBytes(mSalt, sizeof(mSalt))) {
    return EFI_NOT_READY;
  }
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = gSmst->SmiHandlerRegister(StubServiceRootHandler, nullptr, &Handle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Registration = nullptr;
  return gSmst->SmmRegisterProtocolNotify(&gEfiSmmReadyToLockProtocolGuid, StubOnReadyToLock, &Registration);
}
