// The four lists through the firmware service mailbox: a size query, then chunked block reads, of the
// whole list or of the chunks the items asked for lie in.
#include "SetupItemDbList.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServiceClient.h"

namespace {

// What items 1 to LastItem need of a list: the walks bring it in.
typedef VOID (*BRING_ITEMS)(SETUP_ITEM_DB *Db, UINT32 LastItem);

VOID BringNothing(SETUP_ITEM_DB *, UINT32) {}

VOID BringOptions(SETUP_ITEM_DB *Db, UINT32 LastItem) {
  UINTN Offset;
  SetupItemWalkOption(Db, LastItem, &Offset);
}

VOID BringComments(SETUP_ITEM_DB *Db, UINT32 LastItem) {
  UINTN Offset;
  SetupItemWalkComment(Db, LastItem, &Offset);
}

// The texts of the last item too: its choices are printed with them.
VOID BringTexts(SETUP_ITEM_DB *Db, UINT32 LastItem) {
  UINTN Offset;
  if (SetupItemWalkTexts(Db, LastItem, &Offset)) {
    SETUP_ITEM_WALK At = Db->TextWalk;
    SETUP_ITEM_WALK OptionsAt = Db->TextOptionWalk;
    UINTN Record;
    if (SetupItemOptionStep(&Db->Options, &OptionsAt, &Record) == SETUP_ITEM_FAULT_NONE) {
      SetupItemTextStep(&Db->OptionTexts, &At, (const SETUP_ITEM_OPTION_HEAD *)(Db->Options.Data + Record), &Offset);
    }
  }
}

struct MAILBOX_LIST {
  UINT32 SizeSelector;
  UINT32 SubFunction;
  BOOLEAN Required;              // an optional list that is missing (query fails or reports 0) is no error
  BOOLEAN Masked;
  SETUP_ITEM_LIST SETUP_ITEM_DB::*List;
  BRING_ITEMS Bring;
  const CHAR16 *SizeFailed;      // required lists only
  const CHAR16 *SizeZero;
  const CHAR16 *ReadFailed;
};

// In load order.
constexpr MAILBOX_LIST mMailboxLists[] = {
    {SETUP_ITEMS_QUERY_NAMES_SIZE, SUBFN_READ_ITEM_NAMES, TRUE, FALSE, &SETUP_ITEM_DB::Names, BringNothing,
     u"Get Setup Items Name Size failed\n", u"Get Setup Items Name Size is 0\n", u"Get Setup Items Name failed\n"},
    {SETUP_ITEMS_QUERY_OPTIONS_SIZE, SUBFN_READ_ITEM_OPTIONS, TRUE, FALSE, &SETUP_ITEM_DB::Options, BringOptions,
     u"Get Setup Items Option Size failed\n", u"Get Setup Items Option Size is 0\n",
     u"Get Setup Items option failed\n"},
    {SETUP_ITEMS_QUERY_COMMENTS_SIZE, SUBFN_READ_ITEM_COMMENTS, FALSE, TRUE, &SETUP_ITEM_DB::Comments, BringComments,
     nullptr, nullptr, u"Get Setup Items Name failed\n"},
    {SETUP_ITEMS_QUERY_OPTION_TEXTS_SIZE, SUBFN_READ_OPTION_TEXTS, FALSE, TRUE, &SETUP_ITEM_DB::OptionTexts,
     BringTexts, nullptr, nullptr, u"Get Setup Items option oneof failed\n"},
};

// A line end in a comment or an option text would start a configuration file line of its own, which
// -wf would apply.
VOID MaskControlBytes(UINT8 *Bytes, UINTN Size) {
  for (UINTN Index = 0; Index < Size; Index++) {
    UINT8 Byte = Bytes[Index];
    // One compare for 01h to 1Fh, and no branch per byte.
    BOOLEAN Control = (UINT8)(Byte - 1) < 0x1F || Byte == 0x7F;
    Bytes[Index] = Control ? (UINT8)'?' : Byte;
  }
}

// Room for Needed bytes: twice what the buffer held, never more than the list. A list read item by item
// grows while the start-up brings in what the named items need, when no pointer into it is held; the
// commands then ask for nothing beyond it.
BOOLEAN MakeRoom(SETUP_ITEM_LIST *List, UINTN Needed) {
  if (List->Data != nullptr && Needed <= List->Room) {
    return TRUE;
  }
  UINTN Room = 2 * (UINTN)List->Room;
  Room = Room > Needed ? Room : Needed;
  Room = Room < List->Size ? Room : List->Size;
  UINT8 *Data = (UINT8 *)AllocatePool(Room + 1);
  if (Data == nullptr) {
    return FALSE;
  }
  if (List->Data != nullptr) {
    CopyMem(Data, List->Data, List->Received);
    FreePool(List->Data);
  }
  // At Size it is the guard NUL that ends every string.
  Data[Room] = 0;
  List->Data = Data;
  List->Room = (UINT32)Room;
  return TRUE;
}

// Whole chunks from where the list stands until End is inside them.
BOOLEAN FetchChunks(SETUP_ITEM_LIST *List, UINTN End) {
  if (End > List->Size) {
    End = List->Size;
  }
  if (End <= List->Received) {
    return TRUE;
  }
  UINT32 From = List->Received;
  UINTN To = (End + SMI_FLASH_INFO_CHUNK_SIZE - 1) / SMI_FLASH_INFO_CHUNK_SIZE * SMI_FLASH_INFO_CHUNK_SIZE;
  if (To > List->Size) {
    To = List->Size;
  }
  if (!MakeRoom(List, To)) {
    List->Broken = EFI_OUT_OF_RESOURCES;
  } else if (EFI_ERROR(MailboxReadChunks(List->SubFunction, List->Size, From, (UINT32)To, List->Data))) {
    List->Broken = EFI_ABORTED;
  }
  if (EFI_ERROR(List->Broken)) {
    // The list ends where it was received.
    List->Size = List->Received;
    if (List->Data != nullptr) {
      List->Data[List->Size] = 0;
    }
    return FALSE;
  }
  if (List->Masked) {
    MaskControlBytes(List->Data + From, To - From);
  }
  // The walks find the end of what was received as the end of a string.
  List->Data[To] = 0;
  List->Received = (UINT32)To;
  return TRUE;
}

// Every list queried and allocated in load order; Whole reads each at once, else items 1 to LastItem
// bring in what they need.
EFI_STATUS ReadLists(SETUP_ITEM_DB *Db, BOOLEAN Whole, UINT32 LastItem) {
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
    if (Whole && !SetupItemListAllocate(List, Size)) {
      Print(u"Allocate buffer fail\n");
      return EFI_OUT_OF_RESOURCES;
    }
    List->Size = Size;
    List->Received = 0;
    List->Fetch = FetchChunks;
    List->SubFunction = Row.SubFunction;
    List->Masked = Row.Masked;
    if (Whole) {
      FetchChunks(List, Size);
    } else if (LastItem != 0) {
      Row.Bring(Db, LastItem);
    }
    if (List->Broken == EFI_OUT_OF_RESOURCES) {
      Print(u"Allocate buffer fail\n");
      return EFI_OUT_OF_RESOURCES;
    }
    if (EFI_ERROR(List->Broken)) {
      Print(Row.ReadFailed);
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS SetupItemDbReadMailboxLists(SETUP_ITEM_DB *Db) { return ReadLists(Db, TRUE, 0); }

EFI_STATUS SetupItemDbOpenMailboxLists(SETUP_ITEM_DB *Db, UINT32 LastItem) {
  Db->ItemByItem = TRUE;
  return ReadLists(Db, FALSE, LastItem);
}
