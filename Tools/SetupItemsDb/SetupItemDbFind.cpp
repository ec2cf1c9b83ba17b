// Items by name hash, and what a found item offers: its record, bytes, value, options and texts.
#include "SetupItemDbList.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"

namespace {

// An item name becomes a hash, the hash an entry number, and that number is what the other
// functions take. FindSetupItem is the gate: it checks the variable index, the attributes and the
// byte range, so SetupItemDbRecord, SetupItemDbItemBytes and SetupItemDbReadValue do no checks and
// need an item it accepted. The tables and the working copies must be loaded before it can
// succeed. Options, comments and option texts come from the per-item view instead; those functions
// check the item number themselves and have nothing for the reserved entry 0.
UINT32 HashOf(const SETUP_ITEM_DB *Db, UINT32 Entry) { return ReadUnaligned<UINT32>(&Db->Items[Entry].ItemNameHash); }

// The first entry of 1 to N with Hash, through the ordered index (the lowest position among equal hashes).
UINT32 LookUpIndex(const SETUP_ITEM_DB *Db, UINT32 Hash) {
  // Finds the lowest index position whose hash is not below Hash. With hashes 10, 20, 20, 30 and
  // Hash 20, High goes 4, 2, 1, then Low becomes 1: the first of the two equal ones.
  UINTN Low = 0;
  UINTN High = Db->ItemCount;
  while (Low < High) {
    UINTN Middle = Low + (High - Low) / 2;
    if (HashOf(Db, Db->HashIndex[Middle]) < Hash) {
      Low = Middle + 1;
    } else {
      High = Middle;
    }
  }
  // Low equals ItemCount when the hashes are all smaller, so the bound is tested before HashIndex
  // is read.
  if (Low < Db->ItemCount && HashOf(Db, Db->HashIndex[Low]) == Hash) {
    return Db->HashIndex[Low];
  }
  // The index holds entries from 1 on, which leaves 0 free to mean no match.
  return 0;
}

// The first matching entry; the reserved entry 0 takes part only when asked for.
BOOLEAN LookUp(const SETUP_ITEM_DB *Db, UINT32 Hash, BOOLEAN IncludeReservedEntry, UINT32 *Entry) {
  // A hash of 0 matches nothing, and without loaded tables there is no record to read.
  if (Db->Items == nullptr || Hash == 0) {
    return FALSE;
  }
  // Entry 0 is tried first and so wins over a later entry with the same hash. It returns here
  // because below this point 0 means no match.
  if (IncludeReservedEntry && HashOf(Db, 0) == Hash) {
    *Entry = 0;
    return TRUE;
  }
  *Entry = 0;
  if (Db->HashIndex != nullptr) {
    *Entry = LookUpIndex(Db, Hash);
  } else {
    // Stops at the first match, which is the entry the ordered index would give.
    for (UINT32 Candidate = 1; Candidate <= Db->ItemCount && *Entry == 0; Candidate++) {
      if (HashOf(Db, Candidate) == Hash) {
        *Entry = Candidate;
      }
    }
  }
  return *Entry != 0;
}

}  // namespace

UINT32 ItemNameHash(const CHAR8 *Name) { return SetupItemNameHash(Name); }

UINT32 SetupItemDbLookUp(const SETUP_ITEM_DB *Db, const CHAR8 *Name) {
  UINT32 Entry;
  return LookUp(Db, ItemNameHash(Name), FALSE, &Entry) ? Entry : 0;
}

// The hash alone decides the match; the name is not compared. *Item is written only on success.
EFI_STATUS FindSetupItem(const SETUP_ITEM_DB *Db, const CHAR8 *Name, BOOLEAN IncludeReservedEntry, UINT32 *Item) {
  UINT32 Entry;
  if (!LookUp(Db, ItemNameHash(Name), IncludeReservedEntry, &Entry)) {
    Print(u"%a not exist\n", Name);
    return EFI_INVALID_PARAMETER;
  }
  const SETUP_ITEM_RECORD *Record = &Db->Items[Entry];
  UINT32 VariableIndex = ReadUnaligned<UINT32>(&Record->VariableIndex);
  if (VariableIndex >= Db->VariableCount) {
    Print(u"%a: variable index %u is out of range\n", Name, VariableIndex);
    return EFI_INVALID_PARAMETER;
  }
  const SETUP_VARIABLE_RECORD *Variable = &Db->Variables[VariableIndex];
  if (ReadUnaligned<UINT32>(&Variable->Attributes) != SETUP_VARIABLE_ATTRIBUTES) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Offset = ReadUnaligned<UINT16>(&Record->ItemOffset);
  UINT32 Length = ReadUnaligned<UINT16>(&Record->ItemLength);
  UINT32 DataSize = ReadUnaligned<UINT32>(&Variable->DataSize);
  // Both fields are 16 bits wide, so their 32-bit sum cannot wrap. In a variable of 8 bytes,
  // offset 6 with length 2 passes and offset 7 with length 2 fails. A variable without a working
  // copy gets the same message.
  if (Db->VariableData == nullptr || Db->VariableData[VariableIndex] == nullptr || Offset + Length > DataSize) {
    Print(u"%a: %u bytes at offset %u lie outside its variable of %u bytes\n", Name, Length, Offset, DataSize);
    return EFI_VOLUME_CORRUPTED;
  }
  *Item = Entry;
  return EFI_SUCCESS;
}

const SETUP_ITEM_RECORD *SetupItemDbRecord(const SETUP_ITEM_DB *Db, UINT32 Item) { return &Db->Items[Item]; }

// The pointer leads into the working copy: writing through it does not change the firmware's
// variable.
UINT8 *SetupItemDbItemBytes(const SETUP_ITEM_DB *Db, UINT32 Item) {
  const SETUP_ITEM_RECORD *Record = &Db->Items[Item];
  return Db->VariableData[ReadUnaligned<UINT32>(&Record->VariableIndex)] + ReadUnaligned<UINT16>(&Record->ItemOffset);
}

UINT64 SetupItemDbReadValue(const SETUP_ITEM_DB *Db, UINT32 Item) {
  UINTN Length = ReadUnaligned<UINT16>(&Db->Items[Item].ItemLength);
  // Value holds 8 bytes, so a 12-byte item gives its first 8.
  if (Length > sizeof(UINT64)) {
    Length = sizeof(UINT64);
  }
  // Starting from zero extends short items: the bytes 34h 12h read as 1234h.
  UINT64 Value = 0;
  CopyMem(&Value, SetupItemDbItemBytes(Db, Item), Length);
  return Value;
}

EFI_STATUS SetupItemDbItemOptions(SETUP_ITEM_DB *Db, UINT32 Item, const CHAR8 *Name, SETUP_ITEM_OPTIONS *Options) {
  BOOLEAN Known = Item >= 1 && Item <= Db->ItemCount;
  const UINT8 *Option = nullptr;
  UINT8 Fault = SETUP_ITEM_FAULT_MISSING;
  if (Known && Db->Entries != nullptr) {
    Option = Db->Entries[Item - 1].Option;
    Fault = Db->Entries[Item - 1].OptionFault;
  } else if (Known && Db->ItemByItem) {
    UINTN Offset;
    Fault = SetupItemWalkOption(Db, Item, &Offset);
    if (Fault == SETUP_ITEM_FAULT_NONE) {
      Option = Db->Options.Data + Offset;
    }
  }
  if (Option == nullptr) {
    if (Fault == SETUP_ITEM_FAULT_WIDTH) {
      Print(u"%a: its option record has a width code above 3\n", Name);
    } else {
      Print(u"%a has no option record\n", Name);
    }
    return EFI_VOLUME_CORRUPTED;
  }
  const SETUP_ITEM_OPTION_HEAD *Head = (const SETUP_ITEM_OPTION_HEAD *)Option;
  Options->Kind = Head->Kind;
  Options->Count = Head->Count;
  Options->Width = SetupItemWidth(Head->WidthCode);
  Options->Values = Option + sizeof(SETUP_ITEM_OPTION_HEAD);
  return EFI_SUCCESS;
}

UINT64 SetupItemOptionValue(const SETUP_ITEM_OPTIONS *Options, UINTN Index) {
  if (Index >= Options->Count) {
    return 0;
  }
  UINT64 Value = 0;
  // With Width 4, Index 2 copies bytes 8 to 11.
  CopyMem(&Value, Options->Values + Index * Options->Width, Options->Width);
  return Value;
}

const CHAR8 *SetupItemDbComment(SETUP_ITEM_DB *Db, UINT32 Item) {
  if (Item == 0 || Item > Db->ItemCount) {
    return nullptr;
  }
  if (Db->Entries != nullptr) {
    return Db->Entries[Item - 1].Comment;
  }
  UINTN Offset;
  if (!Db->ItemByItem || !SetupItemWalkComment(Db, Item, &Offset)) {
    return nullptr;
  }
  return (const CHAR8 *)Db->Comments.Data + Offset;
}

const CHAR8 *SetupItemDbOptionText(SETUP_ITEM_DB *Db, UINT32 Item, UINTN Index) {
  if (Item == 0 || Item > Db->ItemCount || Index == 0) {
    return nullptr;
  }
  const UINT8 *Option;
  UINTN Text;
  if (Db->Entries != nullptr) {
    const SETUP_ITEM_ENTRY *Entry = &Db->Entries[Item - 1];
    if (Entry->OptionTexts == nullptr) {
      return nullptr;
    }
    Option = Entry->Option;
    Text = (UINTN)((const UINT8 *)Entry->OptionTexts - Db->OptionTexts.Data);
  } else {
    UINTN Offset;
    if (!Db->ItemByItem || SetupItemWalkOption(Db, Item, &Offset) != SETUP_ITEM_FAULT_NONE ||
        !SetupItemWalkTexts(Db, Item, &Text)) {
      return nullptr;
    }
    Option = Db->Options.Data + Offset;
  }
  if (Index >= ((const SETUP_ITEM_OPTION_HEAD *)Option)->Count) {
    return nullptr;
  }
  // The item's strings run on from its first one; a list that ends early gives the later ones none.
  UINTN Length;
  for (UINTN Skip = 1; Skip < Index; Skip++) {
    if (!SetupItemListString(&Db->OptionTexts, Text, &Length)) {
      return nullptr;
    }
    Text += Length + 1;
  }
  if (!SetupItemListString(&Db->OptionTexts, Text, &Length)) {
    return nullptr;
  }
  return (const CHAR8 *)Db->OptionTexts.Data + Text;
}
