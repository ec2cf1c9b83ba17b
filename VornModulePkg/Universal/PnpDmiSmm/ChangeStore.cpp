// The change store: the list of recorded changes in SMRAM and the 4 KiB flash change region that
// mirrors it, read whole and written through SmmFlashAccessProtocol. A persist keeps the window in
// which a power cut can lose records small: a record appended to the list is programmed after the
// records already there, without an erase (NOR clears bits without one), and a list the region
// already holds is not written at all; only a list that differs before its end erases the region.
// Each record is programmed from offset 02h on first and its 55AAh word last, so that a record cut
// in the middle never reads as a whole one: the list ends where it starts.
#include "DebugLib.h"
#include "MemoryLib.h"
#include "PnpSmbiosInternal.h"
#include "SmmServicesLib.h"

#define CHANGE_ENTRY_SIGNATURE 0x706E705FULL  // "_pnp"

typedef struct CHANGE_LINK {
  struct CHANGE_LINK *Forward;
  struct CHANGE_LINK *Back;
} CHANGE_LINK;

typedef struct {
  UINT64 Signature;
  CHANGE_LINK Link;
  UINT16 RecordSignature;
  UINT16 RecordLength;
  UINT8 *Data;  // the first RecordLength - 4 bytes of the change buffer
} CHANGE_ENTRY;

static CHANGE_LINK mChangeList;

static CHANGE_ENTRY *EntryOfLink(CHANGE_LINK *Link) {
  return (CHANGE_ENTRY *)((UINT8 *)Link - offsetof(CHANGE_ENTRY, Link));
}

// The entry after Link, or NULL at the end of the list or at an entry without its signature.
static CHANGE_ENTRY *NextEntry(CHANGE_LINK *Link) {
  if (Link->Forward == &mChangeList || Link->Forward == NULL) {
    return NULL;
  }
  CHANGE_ENTRY *Entry = EntryOfLink(Link->Forward);
  if (Entry->Signature != CHANGE_ENTRY_SIGNATURE) {
    DEBUG((DEBUG_ERROR, "change list entry without its signature\n"));
    return NULL;
  }
  return Entry;
}

static const DMI_CHANGE_HEADER *EntryChange(const CHANGE_ENTRY *Entry) {
  return (const DMI_CHANGE_HEADER *)Entry->Data;
}

VOID ChangeStoreInit(VOID) {
  // Entries of an earlier boot went with its SMRAM: start from an empty list.
  mChangeList.Forward = &mChangeList;
  mChangeList.Back = &mChangeList;
}

UINTN ChangeRecordLength(const DMI_CHANGE_HEADER *Change) {
  UINTN Length = SMBIOS_CHANGE_RECORD_MIN_LENGTH;
  if (Change->Command >= DMI_ADD_STRUCTURE) {
    Length += Change->DataLength;
  }
  return Length;
}

static VOID RemoveEntry(CHANGE_ENTRY *Entry) {
  Entry->Link.Back->Forward = Entry->Link.Forward;
  Entry->Link.Forward->Back = Entry->Link.Back;
  Entry->Signature = 0;
  gSmst->SmmFreePool(Entry->Data);
  gSmst->SmmFreePool(Entry);
}

static BOOLEAN SameField(const DMI_CHANGE_HEADER *Left, const DMI_CHANGE_HEADER *Right) {
  return Left->Command == Right->Command && Left->FieldOffset == Right->FieldOffset &&
         Left->StructureType == Right->StructureType && Left->StructureHandle == Right->StructureHandle;
}

// Whether the record of Change alone gives at the next boot what Recorded and then Change gave now: the
// same field, and nothing Recorded wrote shows through Change. A masked change keeps some bits of the
// field, so it only replaces a record that left those bits alone; a block replaces a block it covers.
static BOOLEAN Supersedes(const DMI_CHANGE_HEADER *Recorded, const DMI_CHANGE_HEADER *Change) {
  if (!SameField(Recorded, Change)) {
    return FALSE;
  }
  switch (Change->Command) {
    case DMI_BYTE_CHANGE:
    case DMI_WORD_CHANGE:
    case DMI_DWORD_CHANGE: {
      UINT32 Width = Change->Command == DMI_BYTE_CHANGE   ? 0xFFU
                     : Change->Command == DMI_WORD_CHANGE ? 0xFFFFU
                                                          : 0xFFFFFFFFU;
      UINT32 Kept = Change->ChangeMask & ~Change->ChangeValue & Width;
      return (Kept & ~Recorded->ChangeMask) == 0 && (Kept & Recorded->ChangeValue) == 0;
    }
    case DMI_BLOCK_CHANGE:
      return Change->DataLength >= Recorded->DataLength;
    default:
      return TRUE;
  }
}

// The recorded add that a delete of the same structure cancels.
static BOOLEAN CancelsAdd(const DMI_CHANGE_HEADER *Recorded, const DMI_CHANGE_HEADER *Change) {
  return Change->Command == DMI_DELETE_STRUCTURE && Recorded->Command == DMI_ADD_STRUCTURE &&
         Recorded->StructureType == Change->StructureType &&
         Recorded->StructureHandle == Change->StructureHandle;
}

EFI_STATUS AddChange(const DMI_CHANGE_HEADER *Change) {
  if (Change == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    if (CancelsAdd(EntryChange(Entry), Change)) {
      RemoveEntry(Entry);
      return EFI_SUCCESS;
    }
  }
  UINTN RecordLength = ChangeRecordLength(Change);
  if (RecordLength > mSmbiosRegionSize) {
    return EFI_BAD_BUFFER_SIZE;
  }
  CHANGE_ENTRY *Entry = NULL;
  EFI_STATUS Status = gSmst->SmmAllocatePool(EfiRuntimeServicesData, sizeof(CHANGE_ENTRY), (VOID **)&Entry);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ZeroMem(Entry, sizeof(*Entry));
  Status = gSmst->SmmAllocatePool(EfiRuntimeServicesData, RecordLength - sizeof(SMBIOS_CHANGE_RECORD_HEADER),
                                  (VOID **)&Entry->Data);
  if (EFI_ERROR(Status)) {
    gSmst->SmmFreePool(Entry);
    return Status;
  }
  CopyMem(Entry->Data, Change, RecordLength - sizeof(SMBIOS_CHANGE_RECORD_HEADER));
  Entry->Signature = CHANGE_ENTRY_SIGNATURE;
  Entry->RecordSignature = SMBIOS_CHANGE_RECORD_SIGNATURE;
  Entry->RecordLength = (UINT16)RecordLength;
  Entry->Link.Forward = &mChangeList;
  Entry->Link.Back = mChangeList.Back;
  mChangeList.Back->Forward = &Entry->Link;
  mChangeList.Back = &Entry->Link;
  return EFI_SUCCESS;
}

BOOLEAN ChangeStoreFits(const DMI_CHANGE_HEADER *Change) {
  // The same steps as PersistChange, counted instead of done.
  UINTN TotalLen = 0;
  BOOLEAN Replaced = FALSE;
  BOOLEAN Cancelled = FALSE;
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    if (!Replaced && Supersedes(EntryChange(Entry), Change)) {
      Replaced = TRUE;
      continue;
    }
    if (!Cancelled && CancelsAdd(EntryChange(Entry), Change)) {
      Cancelled = TRUE;
      continue;
    }
    TotalLen += Entry->RecordLength;
  }
  if (!Cancelled) {
    TotalLen += ChangeRecordLength(Change);
  }
  return TotalLen <= mSmbiosRegionSize;
}

// How many leading bytes of the new list (TotalLen bytes in mRegionBuffer) the region already holds,
// when it holds nothing else: the offset of a record boundary of the new list up to which the
// region equals the list and after which every byte is FFh. FALSE when the region differs.
static BOOLEAN RegionIsPrefixOfList(const UINT8 *Region, UINTN TotalLen, UINTN *Kept) {
  UINTN End = mSmbiosRegionSize;
  while (End > 0 && Region[End - 1] == 0xFF) {
    End--;
  }
  UINTN Boundary = 0;
  while (Boundary < End && Boundary < TotalLen) {
    Boundary += ReadUnaligned<UINT16>(mRegionBuffer + Boundary + 2);
  }
  if (Boundary < End || CompareMem(Region, mRegionBuffer, Boundary) != 0) {
    return FALSE;
  }
  *Kept = Boundary;
  return TRUE;
}

// Programs the records of the new list from offset From on, each one's 55AAh word last.
static EFI_STATUS WriteRecords(UINTN From, UINTN TotalLen) {
  for (UINTN Offset = From; Offset < TotalLen;) {
    UINTN RecordLength = ReadUnaligned<UINT16>(mRegionBuffer + Offset + 2);
    UINTN Address = SMBIOS_CHANGE_REGION_ADDRESS + Offset;
    EFI_STATUS Status = mSmmFlashAccess->Write(mSmmFlashAccess, Address + 2, mRegionBuffer + Offset + 2,
                                               RecordLength - 2, 1);
    if (!EFI_ERROR(Status)) {
      Status = mSmmFlashAccess->Write(mSmmFlashAccess, Address, mRegionBuffer + Offset, 2, 1);
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Offset += RecordLength;
  }
  return EFI_SUCCESS;
}

EFI_STATUS PersistChange(const DMI_CHANGE_HEADER *Change) {
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    if (Supersedes(EntryChange(Entry), Change)) {
      RemoveEntry(Entry);
      break;
    }
  }
  AddChange(Change);
  if (mRegionBuffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  SetMem(mRegionBuffer, mSmbiosRegionSize, 0xFF);
  UINTN TotalLen = 0;
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    TotalLen += Entry->RecordLength;
  }
  if (TotalLen > mSmbiosRegionSize) {
    // Never a partial record list: the region keeps what it holds.
    DebugAssert(__FILE__, __LINE__, "TotalLen <= mSmbiosRegionSize");
    return EFI_BAD_BUFFER_SIZE;
  }
  UINTN Offset = 0;
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    WriteUnaligned<UINT16>(mRegionBuffer + Offset, Entry->RecordSignature);
    WriteUnaligned<UINT16>(mRegionBuffer + Offset + 2, Entry->RecordLength);
    CopyMem(mRegionBuffer + Offset + sizeof(SMBIOS_CHANGE_RECORD_HEADER), Entry->Data,
            Entry->RecordLength - sizeof(SMBIOS_CHANGE_RECORD_HEADER));
    Offset += Entry->RecordLength;
  }
  if (mSmmFlashAccess == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // What the region holds now decides how little must be written; a region that cannot be read is
  // rewritten whole.
  UINTN Kept = 0;
  BOOLEAN Append = FALSE;
  if (mRegionReadBuffer != NULL) {
    UINTN Size = mSmbiosRegionSize;
    SetMem(mRegionReadBuffer, mSmbiosRegionSize, 0xFF);
    EFI_STATUS Status =
        mSmmFlashAccess->Read(mSmmFlashAccess, SMBIOS_CHANGE_REGION_ADDRESS, mRegionReadBuffer, &Size, 1);
    Append = !EFI_ERROR(Status) && Size == mSmbiosRegionSize &&
             RegionIsPrefixOfList(mRegionReadBuffer, TotalLen, &Kept);
  }
  if (!Append) {
    // A write over an unerased region would corrupt it: stop when the erase fails.
    EFI_STATUS Status = mSmmFlashAccess->Erase(mSmmFlashAccess, SMBIOS_CHANGE_REGION_ADDRESS, mSmbiosRegionSize, 1);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Kept = 0;
  }
  return WriteRecords(Kept, TotalLen);
}

VOID ReloadChangeStore(VOID) {
  while (CHANGE_ENTRY *Entry = NextEntry(&mChangeList)) {
    RemoveEntry(Entry);
  }
  // A list broken by a bad signature is dropped rather than followed.
  ChangeStoreInit();
  if (mRegionBuffer == NULL) {
    return;
  }
  SetMem(mRegionBuffer, mSmbiosRegionSize, 0xFF);
  if (mSmmFlashAccess != NULL) {
    UINTN Size = mSmbiosRegionSize;
    mSmmFlashAccess->Read(mSmmFlashAccess, SMBIOS_CHANGE_REGION_ADDRESS, mRegionBuffer, &Size, 1);
  }
  UINTN Offset = 0;
  while (Offset + SMBIOS_CHANGE_RECORD_MIN_LENGTH <= mSmbiosRegionSize) {
    const UINT8 *Record = mRegionBuffer + Offset;
    UINTN RecordLength = ReadUnaligned<UINT16>(Record + 2);
    if (ReadUnaligned<UINT16>(Record) != SMBIOS_CHANGE_RECORD_SIGNATURE ||
        RecordLength < SMBIOS_CHANGE_RECORD_MIN_LENGTH || RecordLength > mSmbiosRegionSize - Offset) {
      break;
    }
    // A record whose length disagrees with its own header is not trusted, nor anything after it.
    const DMI_CHANGE_HEADER *Change = (const DMI_CHANGE_HEADER *)(Record + sizeof(SMBIOS_CHANGE_RECORD_HEADER));
    if (Change->Command > DMI_BLOCK_CHANGE || ChangeRecordLength(Change) != RecordLength) {
      break;
    }
    EFI_STATUS Status = AddChange(Change);
    if (EFI_ERROR(Status)) {
      ASSERT_EFI_ERROR(Status);
      break;
    }
    Offset += RecordLength;
  }
}

BOOLEAN ChangeStoreEntry(UINTN Index, UINT16 *RecordLength, const UINT8 **Data) {
  UINTN Position = 0;
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    if (Position++ == Index) {
      *RecordLength = Entry->RecordLength;
      *Data = Entry->Data;
      return TRUE;
    }
  }
  return FALSE;
}
