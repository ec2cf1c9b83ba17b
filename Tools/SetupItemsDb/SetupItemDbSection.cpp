// The tables section and the variables it describes, and the release of a whole database.
#include "SetupItemDbList.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "SectionLib.h"
#include "ServicesLib.h"

namespace {

// Loads the tables section, points the database at the records inside it, reads the variables into
// working copies and releases it all. SetupItemDbReadTables must succeed first, because the
// variable reads rely on its records and count. Buffers are stored in the database as soon as they
// exist, so SetupItemDbFree also cleans up after a load that failed halfway. The database must
// start zeroed, since null pointers mark what is not there yet.
VOID FreeList(SETUP_ITEM_LIST *List) {
  if (List->Data != nullptr) {
    FreePool(List->Data);
  }
  List->Data = nullptr;
  List->Size = 0;
}

// The name is the record's own: a name that fills all 40 units without a NUL is no name.
BOOLEAN NameTerminated(const SETUP_VARIABLE_RECORD *Record) {
  for (UINTN Index = 0; Index < SETUP_VARIABLE_NAME_SIZE; Index++) {
    if (ReadUnaligned<CHAR16>(&Record->VariableName[Index]) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

BOOLEAN SetupItemListAllocate(SETUP_ITEM_LIST *List, UINTN Size) {
  List->Data = (UINT8 *)AllocatePool(Size + 1);
  if (List->Data == nullptr) {
    return FALSE;
  }
  List->Data[Size] = 0;
  List->Size = (UINT32)Size;
  List->Received = (UINT32)Size;
  List->Room = (UINT32)Size;
  return TRUE;
}

EFI_STATUS SetupItemDbReadTables(SETUP_ITEM_DB *Db) {
  VOID *Section;
  UINTN Size;
  EFI_STATUS Status =
      GetSectionFromAnyFv(&gVornSetupItemsDBGuid, EFI_SECTION_RAW, SETUP_ITEMS_DB_SECTION_TABLES, &Section, &Size);
  if (EFI_ERROR(Status)) {
    Print(u"Get section gVornSetupItemsDBGuid failed\n");
    return Status;
  }
  // Stored before the checks, so that a refused section is still released by SetupItemDbFree.
  Db->Section = Section;
  Db->SectionSize = Size;
  if (Size < sizeof(SETUP_ITEMS_DB_HEADER)) {
    Print(u"Setup items database: the section of %u bytes has no room for its counts\n", (UINT32)Size);
    return EFI_VOLUME_CORRUPTED;
  }
  const SETUP_ITEMS_DB_HEADER *Header = (const SETUP_ITEMS_DB_HEADER *)Section;
  UINT32 Variables = Header->VariableCount;
  UINT32 Items = Header->ItemCount;
  // 64-bit arithmetic: no count can wrap the sum.
  UINT64 Needed = sizeof(SETUP_ITEMS_DB_HEADER) + (UINT64)Variables * sizeof(SETUP_VARIABLE_RECORD) +
                  ((UINT64)Items + 1) * sizeof(SETUP_ITEM_RECORD);
  // The item table has one record more than ItemCount, the reserved entry 0: 2 variables and 3
  // items need two variable records and four item records after the header.
  if (Needed > Size) {
    Print(u"Setup items database: the section of %u bytes is too short for its %u variables and %u items\n",
          (UINT32)Size, Variables, Items);
    return EFI_VOLUME_CORRUPTED;
  }
  // Set only once the section is known to hold them, so a refused section leaves no records to
  // look up.
  Db->VariableCount = Variables;
  Db->ItemCount = Items;
  Db->Variables = (const SETUP_VARIABLE_RECORD *)((const UINT8 *)Section + sizeof(SETUP_ITEMS_DB_HEADER));
  Db->Items = (const SETUP_ITEM_RECORD *)(Db->Variables + Variables);
  return EFI_SUCCESS;
}

EFI_STATUS SetupItemDbReadVariable(SETUP_ITEM_DB *Db, UINT32 Index) {
  // The first call creates the pointer array, zeroed, so variables not read yet stay null. Index
  // must be below VariableCount; it is not checked here.
  if (Db->VariableData == nullptr) {
    Db->VariableData = (UINT8 **)AllocateZeroPool(Db->VariableCount * sizeof(UINT8 *));
    if (Db->VariableData == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  const SETUP_VARIABLE_RECORD *Record = &Db->Variables[Index];
  // GetVariable takes the name as a string, so without a NUL it would read past the local copy
  // made below.
  if (!NameTerminated(Record)) {
    Print(u"Setup items database: variable %u has no terminated name\n", Index);
    return EFI_INVALID_PARAMETER;
  }
  // A variable shorter than its record leaves zeros after its data, never stale pool contents.
  UINT8 *Data = (UINT8 *)AllocateZeroPool(Record->DataSize != 0 ? Record->DataSize : 1);
  if (Data == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The new buffer exists before the old one goes, so running out of memory keeps the earlier
  // copy. The new one stays in place even when GetVariable fails: the status, not the pointer,
  // tells whether the data was read.
  if (Db->VariableData[Index] != nullptr) {
    FreePool(Db->VariableData[Index]);
  }
  Db->VariableData[Index] = Data;
  CHAR16 Name[SETUP_VARIABLE_NAME_SIZE];
  CopyMem(Name, Record->VariableName, sizeof(Name));
  EFI_GUID Guid;
  CopyMem(&Guid, &Record->VendorGuid, sizeof(Guid));
  UINT32 Attributes = SETUP_VARIABLE_ATTRIBUTES;
  // In: the room in Data. A variable larger than its record says fails with EFI_BUFFER_TOO_SMALL.
  UINTN DataSize = Record->DataSize;
  return gRT->GetVariable(Name, &Guid, &Attributes, &DataSize, Data);
}

EFI_STATUS SetupItemDbReadVariables(SETUP_ITEM_DB *Db) {
  for (UINT32 Index = 0; Index < Db->VariableCount; Index++) {
    EFI_STATUS Status = SetupItemDbReadVariable(Db, Index);
    // Lack of memory keeps its own status; other errors, such as EFI_NOT_FOUND, become
    // EFI_INVALID_PARAMETER. The first failure ends the loop, with the earlier copies kept.
    if (Status == EFI_OUT_OF_RESOURCES) {
      return Status;
    }
    if (EFI_ERROR(Status)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

VOID SetupItemDbFree(SETUP_ITEM_DB *Db) {
  if (Db->VariableData != nullptr) {
    // VariableCount is the length of the pointer array, so it must not change between the first
    // read and this loop.
    for (UINT32 Index = 0; Index < Db->VariableCount; Index++) {
      if (Db->VariableData[Index] != nullptr) {
        FreePool(Db->VariableData[Index]);
      }
    }
    FreePool(Db->VariableData);
  }
  if (Db->Section != nullptr) {
    // Variables and Items point into this buffer and are not freed on their own.
    FreePool(Db->Section);
  }
  FreeList(&Db->Names);
  FreeList(&Db->Options);
  FreeList(&Db->Comments);
  FreeList(&Db->OptionTexts);
  if (Db->Entries != nullptr) {
    FreePool(Db->Entries);
  }
  if (Db->NameSlots != nullptr) {
    FreePool(Db->NameSlots);
  }
  if (Db->HashIndex != nullptr) {
    FreePool(Db->HashIndex);
  }
  // Clears the pointers just freed, so a second call finds nothing to release.
  ZeroMem(Db, sizeof(*Db));
}
