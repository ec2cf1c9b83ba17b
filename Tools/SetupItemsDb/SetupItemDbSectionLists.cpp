// Names and option records from raw sections 1 and 2 of the database file: the flash tool's source.
#include "SetupItemDbList.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "SectionLib.h"

namespace {

EFI_STATUS ReadSectionList(UINTN Instance, SETUP_ITEM_LIST *List) {
  VOID *Section;
  UINTN Size;
  EFI_STATUS Status = GetSectionFromAnyFv(&gVornSetupItemsDBGuid, EFI_SECTION_RAW, Instance, &Section, &Size);
  if (EFI_ERROR(Status)) {
    Print(u"Get section gVornSetupItemsDBGuid failed\n");
    return Status;
  }
  // A list longer than the mailbox lists can be is no list of this database.
  if (Size > 0xFFFFFFFFULL || !SetupItemListAllocate(List, Size)) {
    FreePool(Section);
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(List->Data, Section, Size);
  FreePool(Section);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS SetupItemDbReadSectionLists(SETUP_ITEM_DB *Db) {
  EFI_STATUS Status = ReadSectionList(SETUP_ITEMS_DB_SECTION_NAMES, &Db->Names);
  if (!EFI_ERROR(Status)) {
    Status = ReadSectionList(SETUP_ITEMS_DB_SECTION_OPTIONS, &Db->Options);
  }
  return Status;
}
