// The list of recorded changes in SMRAM: one entry per change that holds, in the order the boot
// applies them. It is rebuilt from the flash log before every set request (ChangeStoreFlash.cpp), by
// taking each record in turn as a new change would be taken.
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

// What taking Change does to the list: the entry it removes, if any, and where it goes (NULL: nowhere).
typedef struct {
  CHANGE_ENTRY *Removed;
  CHANGE_LINK *InsertBefore;
} TAKE_EFFECT;

// A delete goes by handle alone, as the tables apply it. It cancels the latest add of its handle (the
// structure it removes); else a delete of that handle already in the list holds it: the handle has been
// gone since then, and moving that delete behind later records would let a structure of an earlier
// add, or the base one, come back at the boot.
static TAKE_EFFECT DeleteEffect(const DMI_CHANGE_HEADER *Change) {
  CHANGE_ENTRY *Added = NULL;
  BOOLEAN Deleted = FALSE;
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    const DMI_CHANGE_HEADER *Recorded = EntryChange(Entry);
    if (Recorded->StructureHandle != Change->StructureHandle) {
      continue;
    }
    if (Recorded->Command == DMI_ADD_STRUCTURE) {
      Added = Entry;
      Deleted = FALSE;
    } else if (Recorded->Command == DMI_DELETE_STRUCTURE) {
      Added = NULL;
      Deleted = TRUE;
    }
  }
  if (Added != NULL) {
    return {Added, NULL};
  }
  return {NULL, Deleted ? NULL : &mChangeList};
}

// A string changes the table's length, and the boot skips a record the table has no room for, so the
// list must never give a record less room than the log gave it. The field's latest string is replaced in
// its place by one no longer (every record after it then has as much room or more). A longer one goes
// behind the others, and the latest string is dropped when no record after it may need room (a string or
// an add) or when it grew the field over the string before it in the list (without it, those records
// have more room); else both stay, in the log's order. The string the field's first record replaced is
// the base table's, which the list does not know. An add or a delete of the structure starts its fields
// anew.
static TAKE_EFFECT StringEffect(const DMI_CHANGE_HEADER *Change) {
  CHANGE_ENTRY *Latest = NULL;
  CHANGE_ENTRY *Previous = NULL;
  BOOLEAN NeedsRoomAfter = FALSE;
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    const DMI_CHANGE_HEADER *Recorded = EntryChange(Entry);
    if (SameField(Recorded, Change)) {
      Previous = Latest;
      Latest = Entry;
      NeedsRoomAfter = FALSE;
    } else if (Recorded->StructureHandle == Change->StructureHandle &&
               (Recorded->Command == DMI_ADD_STRUCTURE || Recorded->Command == DMI_DELETE_STRUCTURE)) {
      Previous = NULL;
      Latest = NULL;
    } else if (Recorded->Command == DMI_STRING_CHANGE || Recorded->Command == DMI_ADD_STRUCTURE) {
      NeedsRoomAfter = TRUE;
    }
  }
  if (Latest == NULL) {
    return {NULL, &mChangeList};
  }
  if (Change->DataLength <= EntryChange(Latest)->DataLength) {
    return {Latest, Latest->Link.Forward};
  }
  if (!NeedsRoomAfter ||
      (Previous != NULL && EntryChange(Latest)->DataLength >= EntryChange(Previous)->DataLength)) {
    return {Latest, &mChangeList};
  }
  return {NULL, &mChangeList};
}

static TAKE_EFFECT TakeEffect(const DMI_CHANGE_HEADER *Change) {
  if (Change->Command == DMI_DELETE_STRUCTURE) {
    return DeleteEffect(Change);
  }
  if (Change->Command == DMI_STRING_CHANGE) {
    return StringEffect(Change);
  }
  TAKE_EFFECT Effect = {NULL, &mChangeList};
  if (Change->Command == DMI_ADD_STRUCTURE) {
    // Every add makes a structure of its own.
    return Effect;
  }
  // In-place changes leave the length alone: the latest one goes behind every other record.
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    if (Supersedes(EntryChange(Entry), Change)) {
      Effect.Removed = Entry;
      break;
    }
  }
  return Effect;
}

// Change as an entry of the list, before Before.
static EFI_STATUS InsertEntry(const DMI_CHANGE_HEADER *Change, CHANGE_LINK *Before) {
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
  Entry->Link.Forward = Before;
  Entry->Link.Back = Before->Back;
  Before->Back->Forward = &Entry->Link;
  Before->Back = &Entry->Link;
  return EFI_SUCCESS;
}

// The list after Change is taken. The boot-time consumer applying the log in order gets the same tables.
EFI_STATUS ChangeListTake(const DMI_CHANGE_HEADER *Change) {
  if (Change == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  TAKE_EFFECT Effect = TakeEffect(Change);
  if (Effect.InsertBefore == NULL) {
    if (Effect.Removed != NULL) {
      RemoveEntry(Effect.Removed);
    }
    return EFI_SUCCESS;
  }
  // Inserted first, so that a failed allocation leaves the list as it was.
  EFI_STATUS Status = InsertEntry(Change, Effect.InsertBefore);
  if (!EFI_ERROR(Status) && Effect.Removed != NULL) {
    RemoveEntry(Effect.Removed);
  }
  return Status;
}

UINTN ChangeListLength(const DMI_CHANGE_HEADER *Change) {
  TAKE_EFFECT Effect = {NULL, NULL};
  if (Change != NULL) {
    Effect = TakeEffect(Change);
  }
  UINTN TotalLen = 0;
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    if (Entry != Effect.Removed) {
      TotalLen += Entry->RecordLength;
    }
  }
  if (Effect.InsertBefore != NULL) {
    TotalLen += ChangeRecordLength(Change);
  }
  return TotalLen;
}

UINTN ChangeListSerialize(UINT8 *Buffer, UINTN Size) {
  UINTN Offset = 0;
  for (CHANGE_ENTRY *Entry = NextEntry(&mChangeList); Entry != NULL; Entry = NextEntry(&Entry->Link)) {
    if (Entry->RecordLength > Size - Offset) {
      return 0;
    }
    WriteUnaligned<UINT16>(Buffer + Offset, Entry->RecordSignature);
    WriteUnaligned<UINT16>(Buffer + Offset + 2, Entry->RecordLength);
    CopyMem(Buffer + Offset + sizeof(SMBIOS_CHANGE_RECORD_HEADER), Entry->Data,
            Entry->RecordLength - sizeof(SMBIOS_CHANGE_RECORD_HEADER));
    Offset += Entry->RecordLength;
  }
  return Offset;
}

VOID ChangeListEmpty(VOID) {
  while (CHANGE_ENTRY *Entry = NextEntry(&mChangeList)) {
    RemoveEntry(Entry);
  }
  // A list broken by a bad signature is dropped rather than followed.
  ChangeStoreInit();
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
