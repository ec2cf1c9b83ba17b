// Walks over the lists, one item a step, bringing in only the bytes they step over: the per-item tables
// are built with them, and a database read item by item finds one item's view with them.
#include "SetupItemDbList.h"

#include "StringLib.h"

namespace {

BOOLEAN Reach(SETUP_ITEM_LIST *List, UINTN End) {
  if (End <= List->Received) {
    return TRUE;
  }
  return List->Fetch != nullptr && List->Fetch(List, End);
}

VOID Start(SETUP_ITEM_WALK *Walk) {
  Walk->Next = 1;
  Walk->Position = 0;
  Walk->Fault = SETUP_ITEM_FAULT_NONE;
}

// A walk that stands after Item starts again (a fresh walk stands nowhere).
VOID StartUnlessBefore(SETUP_ITEM_WALK *Walk, UINT32 Item) {
  if (Walk->Next == 0 || Walk->Next > Item) {
    Start(Walk);
  }
}

const SETUP_ITEM_OPTION_HEAD *HeadStep(SETUP_ITEM_LIST *Options, SETUP_ITEM_WALK *Walk) {
  UINTN Offset;
  if (SetupItemOptionStep(Options, Walk, &Offset) != SETUP_ITEM_FAULT_NONE) {
    return nullptr;
  }
  return (const SETUP_ITEM_OPTION_HEAD *)(Options->Data + Offset);
}

}  // namespace

BOOLEAN SetupItemListString(SETUP_ITEM_LIST *List, UINTN Position, UINTN *Length) {
  if (Position >= List->Received) {
    Reach(List, Position + 1);
  }
  if (Position >= List->Size) {
    return FALSE;
  }
  UINTN End = Position;
  for (;;) {
    // A NUL follows the received bytes (at Size the guard NUL): a string that reaches it may go on, from
    // where the scan stopped.
    End += AsciiStrLen((const CHAR8 *)List->Data + End);
    if (End < List->Received || List->Received == List->Size || !Reach(List, End + 1)) {
      // A list that broke now ends at End.
      *Length = End - Position;
      return TRUE;
    }
  }
}

// Record k starts where record k - 1 ended; a record without a length ends the walk.
UINT8 SetupItemOptionStep(SETUP_ITEM_LIST *Options, SETUP_ITEM_WALK *Walk, UINTN *Offset) {
  Walk->Next++;
  if (Walk->Fault != SETUP_ITEM_FAULT_NONE) {
    return SETUP_ITEM_FAULT_MISSING;
  }
  UINTN Position = Walk->Position;
  Reach(Options, Position + sizeof(SETUP_ITEM_OPTION_HEAD));
  if (Position + sizeof(SETUP_ITEM_OPTION_HEAD) > Options->Size) {
    Walk->Fault = SETUP_ITEM_FAULT_MISSING;
    return Walk->Fault;
  }
  const SETUP_ITEM_OPTION_HEAD *Head = (const SETUP_ITEM_OPTION_HEAD *)(Options->Data + Position);
  if (Head->WidthCode > SETUP_ITEM_WIDTH_CODE_MAX) {
    Walk->Fault = SETUP_ITEM_FAULT_WIDTH;
    return Walk->Fault;
  }
  UINTN Length = sizeof(SETUP_ITEM_OPTION_HEAD) + Head->Count * SetupItemWidth(Head->WidthCode);
  Reach(Options, Position + Length);
  if (Position + Length > Options->Size) {
    Walk->Fault = SETUP_ITEM_FAULT_CUT;
    return Walk->Fault;
  }
  *Offset = Position;
  Walk->Position = Position + Length;
  return SETUP_ITEM_FAULT_NONE;
}

BOOLEAN SetupItemStringStep(SETUP_ITEM_LIST *List, SETUP_ITEM_WALK *Walk, UINTN *Offset) {
  Walk->Next++;
  UINTN Length;
  if (!SetupItemListString(List, Walk->Position, &Length)) {
    return FALSE;
  }
  *Offset = Walk->Position;
  Walk->Position += Length + 1;
  return TRUE;
}

// One running position: a one-of or ordered-list item takes its n - 1 strings from where it stands.
BOOLEAN SetupItemTextStep(SETUP_ITEM_LIST *Texts, SETUP_ITEM_WALK *Walk, const SETUP_ITEM_OPTION_HEAD *Head,
                          UINTN *Offset) {
  Walk->Next++;
  if (Walk->Position >= Texts->Size || Head == nullptr || !SetupItemHasOptionTexts(Head->Kind)) {
    return FALSE;
  }
  *Offset = Walk->Position;
  for (UINTN Skip = 1; Skip < Head->Count; Skip++) {
    UINTN Length;
    if (!SetupItemListString(Texts, Walk->Position, &Length)) {
      break;
    }
    Walk->Position += Length + 1;
  }
  return TRUE;
}

UINT8 SetupItemWalkOption(SETUP_ITEM_DB *Db, UINT32 Item, UINTN *Offset) {
  SETUP_ITEM_WALK *Walk = &Db->OptionWalk;
  StartUnlessBefore(Walk, Item);
  UINTN Passed;
  while (Walk->Next < Item) {
    SetupItemOptionStep(&Db->Options, Walk, &Passed);
  }
  SETUP_ITEM_WALK At = *Walk;
  return SetupItemOptionStep(&Db->Options, &At, Offset);
}

BOOLEAN SetupItemWalkComment(SETUP_ITEM_DB *Db, UINT32 Item, UINTN *Offset) {
  SETUP_ITEM_WALK *Walk = &Db->CommentWalk;
  StartUnlessBefore(Walk, Item);
  UINTN Passed;
  while (Walk->Next < Item) {
    if (!SetupItemStringStep(&Db->Comments, Walk, &Passed)) {
      // Past the list: no later item has a comment.
      return FALSE;
    }
  }
  SETUP_ITEM_WALK At = *Walk;
  return SetupItemStringStep(&Db->Comments, &At, Offset);
}

BOOLEAN SetupItemWalkTexts(SETUP_ITEM_DB *Db, UINT32 Item, UINTN *Offset) {
  SETUP_ITEM_WALK *Walk = &Db->TextWalk;
  SETUP_ITEM_WALK *Options = &Db->TextOptionWalk;
  if (Walk->Next == 0 || Walk->Next > Item) {
    Start(Walk);
    Start(Options);
  }
  UINTN Passed;
  while (Walk->Next < Item) {
    if (Walk->Position >= Db->OptionTexts.Size) {
      return FALSE;
    }
    SetupItemTextStep(&Db->OptionTexts, Walk, HeadStep(&Db->Options, Options), &Passed);
  }
  SETUP_ITEM_WALK At = *Walk;
  SETUP_ITEM_WALK OptionsAt = *Options;
  return SetupItemTextStep(&Db->OptionTexts, &At, HeadStep(&Db->Options, &OptionsAt), Offset);
}
