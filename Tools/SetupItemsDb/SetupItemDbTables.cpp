// The per-item view: each list walked once, item by item, never past its end.
#include "SetupItemDbList.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"

namespace {

// The string at Position ends at the list's guard NUL at the latest.
UINTN StringLength(const SETUP_ITEM_LIST *List, UINTN Position) {
  return AsciiStrLen((const CHAR8 *)List->Data + Position);
}

// Copies each name into its own slot of NameLimit + 1 bytes, so a stored name is always
// NUL-terminated and independent of the raw list.
VOID PlaceNames(SETUP_ITEM_DB *Db) {
  const SETUP_ITEM_LIST *List = &Db->Names;
  UINTN Position = 0;
  for (UINT32 Index = 0; Index < Db->ItemCount; Index++) {
    SETUP_ITEM_ENTRY *Entry = &Db->Entries[Index];
    // Without a slot buffer each item is marked missing, yet the other lists can still be placed.
    if (Db->NameSlots == nullptr || Position >= List->Size) {
      Entry->NameFault = SETUP_ITEM_FAULT_MISSING;
      continue;
    }
    UINTN Length = StringLength(List, Position);
    if (Length > Db->NameLimit) {
      Entry->NameFault = SETUP_ITEM_FAULT_TOO_LONG;
    } else {
      // With a NameLimit of 31 a slot is 32 bytes, so Index 2 starts at byte 64.
      CHAR8 *Slot = Db->NameSlots + Index * (Db->NameLimit + 1);
      CopyMem(Slot, List->Data + Position, Length);
      Slot[Length] = 0;
      Entry->Name = Slot;
    }
    // Advances past a name that was too long as well, otherwise the next item would take the rest
    // of it. For "AB", NUL, "C", NUL the second name starts at 0 + 2 + 1 = 3.
    Position += Length + 1;
  }
}

// The walks of SetupItemDbWalk.cpp, over lists that are whole.
VOID PlaceOptions(SETUP_ITEM_DB *Db) {
  SETUP_ITEM_WALK Walk = {1, 0, SETUP_ITEM_FAULT_NONE};
  for (UINT32 Index = 0; Index < Db->ItemCount; Index++) {
    SETUP_ITEM_ENTRY *Entry = &Db->Entries[Index];
    UINTN Offset;
    Entry->OptionFault = SetupItemOptionStep(&Db->Options, &Walk, &Offset);
    if (Entry->OptionFault == SETUP_ITEM_FAULT_NONE) {
      Entry->Option = Db->Options.Data + Offset;
    }
  }
}

VOID PlaceComments(SETUP_ITEM_DB *Db) {
  SETUP_ITEM_WALK Walk = {1, 0, SETUP_ITEM_FAULT_NONE};
  UINTN Offset;
  for (UINT32 Index = 0; Index < Db->ItemCount && SetupItemStringStep(&Db->Comments, &Walk, &Offset); Index++) {
    Db->Entries[Index].Comment = (const CHAR8 *)Db->Comments.Data + Offset;
  }
}

VOID PlaceOptionTexts(SETUP_ITEM_DB *Db) {
  SETUP_ITEM_WALK Walk = {1, 0, SETUP_ITEM_FAULT_NONE};
  for (UINT32 Index = 0; Index < Db->ItemCount && Walk.Position < Db->OptionTexts.Size; Index++) {
    SETUP_ITEM_ENTRY *Entry = &Db->Entries[Index];
    UINTN Offset;
    if (SetupItemTextStep(&Db->OptionTexts, &Walk, (const SETUP_ITEM_OPTION_HEAD *)Entry->Option, &Offset)) {
      Entry->OptionTexts = (const CHAR8 *)Db->OptionTexts.Data + Offset;
    }
  }
}

UINT32 HashOf(const SETUP_ITEM_DB *Db, UINT32 Entry) { return ReadUnaligned<UINT32>(&Db->Items[Entry].ItemNameHash); }

}  // namespace

// Returns no status: after a failed allocation Entries or NameSlots stays null, and readers have
// to check for that. PlaceOptions must come before PlaceOptionTexts, which reads the Option
// pointers it sets.
VOID SetupItemDbBuildTables(SETUP_ITEM_DB *Db, UINTN NameLimit) {
  Db->NameLimit = NameLimit;
  if (Db->ItemCount == 0) {
    return;
  }
  // Zeroed, because the Place functions leave a pointer untouched when an item has no data, and
  // readers test it for null.
  Db->Entries = (SETUP_ITEM_ENTRY *)AllocateZeroPool(Db->ItemCount * sizeof(SETUP_ITEM_ENTRY));
  if (Db->Entries == nullptr) {
    Print(u"AllocatePool failed\n");
    return;
  }
  Db->NameSlots = (CHAR8 *)AllocatePool(Db->ItemCount * (NameLimit + 1));
  if (Db->NameSlots == nullptr) {
    Print(u"AllocatePool failed\n");
  }
  PlaceNames(Db);
  PlaceOptions(Db);
  PlaceComments(Db);
  PlaceOptionTexts(Db);
}

VOID SetupItemDbIndexHashes(SETUP_ITEM_DB *Db) {
  if (Db->ItemCount == 0 || Db->HashIndex != nullptr) {
    return;
  }
  // Ordered by hash, then by position (the first of equal hashes is the entry a scan meets first): a
  // radix sort of the positions, a byte of the hash a pass, each pass stable. Without the room for it
  // there is no index, and lookups scan.
  PoolPtr<UINT32> Index((UINT32 *)AllocatePool(Db->ItemCount * sizeof(UINT32)));
  PoolPtr<UINT32> Other((UINT32 *)AllocatePool(Db->ItemCount * sizeof(UINT32)));
  if (!Index || !Other) {
    return;
  }
  for (UINT32 Entry = 1; Entry <= Db->ItemCount; Entry++) {
    Index[Entry - 1] = Entry;
  }
  UINT32 *From = Index.Get();
  UINT32 *To = Other.Get();
  for (UINTN Shift = 0; Shift < 32; Shift += 8) {
    UINTN Starts[257] = {};
    for (UINTN Position = 0; Position < Db->ItemCount; Position++) {
      Starts[((HashOf(Db, From[Position]) >> Shift) & 0xFF) + 1]++;
    }
    for (UINTN Digit = 1; Digit <= 256; Digit++) {
      Starts[Digit] += Starts[Digit - 1];
    }
    for (UINTN Position = 0; Position < Db->ItemCount; Position++) {
      To[Starts[(HashOf(Db, From[Position]) >> Shift) & 0xFF]++] = From[Position];
    }
    UINT32 *Swap = From;
    From = To;
    To = Swap;
  }
  // Four passes leave the order where it began.
  Db->HashIndex = Index.Release();
}

// Item counts from 1. The returned string lies in the database's slots, so the caller must not
// free it; null comes back, after a message, for a missing or overlong name.
const CHAR8 *SetupItemDbItemName(const SETUP_ITEM_DB *Db, UINT32 Item) {
  if (Db->Entries == nullptr || Item == 0 || Item > Db->ItemCount) {
    Print(u"Setup item %u has no name\n", Item);
    return nullptr;
  }
  const SETUP_ITEM_ENTRY *Entry = &Db->Entries[Item - 1];
  if (Entry->NameFault == SETUP_ITEM_FAULT_TOO_LONG) {
    Print(u"Setup item %u: its name is longer than %u characters\n", Item, (UINT32)Db->NameLimit);
  } else if (Entry->Name == nullptr) {
    Print(u"Setup item %u has no name\n", Item);
  }
  return Entry->Name;
}
