// The four lists through the firmware service mailbox: a size query, then chunked block reads.
#include "SetupItemDbList.h"

#include "PrintLib.h"
#include "ServiceClient.h"

namespace {

struct MAILBOX_LIST {
  UINT32 SizeSelector;
  UINT32 SubFunction;
  BOOLEAN Required;              // an optional list that is missing (query fails or reports 0) is no error
  SETUP_ITEM_LIST SETUP_ITEM_DB::*List;
  const CHAR16 *SizeFailed;      // required lists only
  const CHAR16 *SizeZero;
  const CHAR16 *ReadFailed;
};

// In load order.
constexpr MAILBOX_LIST mMailboxLists[] = {
    {SETUP_ITEMS_QUERY_NAMES_SIZE, SUBFN_READ_ITEM_NAMES, TRUE, &SETUP_ITEM_DB::Names,
     u"Get Setup Items Name Size failed\n", u"Get Setup Items Name Size is 0\n", u"Get Setup Items Name failed\n"},
    {SETUP_ITEMS_QUERY_OPTIONS_SIZE, SUBFN_READ_ITEM_OPTIONS, TRUE, &SETUP_ITEM_DB::Options,
     u"Get Setup Items Option Size failed\n", u"Get Setup Items Option Size is 0\n",
     u"Get Setup Items option failed\n"},
    {SETUP_ITEMS_QUERY_COMMENTS_SIZE, SUBFN_READ_ITEM_COMMENTS, FALSE, &SETUP_ITEM_DB::Comments, nullptr, nullptr,
     u"Get Setup Items Name failed\n"},
    {SETUP_ITEMS_QUERY_OPTION_TEXTS_SIZE, SUBFN_READ_OPTION_TEXTS, FALSE, &SETUP_ITEM_DB::OptionTexts, nullptr,
     nullptr, u"Get Setup Items option oneof failed\n"},
};

}  // namespace

EFI_STATUS SetupItemDbReadMailboxLists(SETUP_ITEM_DB *Db) {
  for (const MAILBOX_LIST &Row : mMailboxLists) {
    UINT32 Size = 0;
    EFI_STATUS Status = MailboxQueryValue(Row.SizeSelector, &Size);
    if (EFI_ERROR(Status) || Size == 0) {
      if (!Row.Required) {
        // Option texts come last: without them the load is done.
        continue;
      }
      Print(EFI_ERROR(Status) ? Row.SizeFailed : Row.SizeZero);
      return EFI_NOT_FOUND;
    }
    SETUP_ITEM_LIST *List = &(Db->*Row.List);
    if (!SetupItemListAllocate(List, Size)) {
      Print(u"Allocate buffer fail\n");
      return EFI_OUT_OF_RESOURCES;
    }
    if (EFI_ERROR(MailboxReadBlock(Row.SubFunction, Size, List->Data))) {
      Print(Row.ReadFailed);
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}
