// Shared by the list sources and the item views of the database folder only.
#pragma once

#include "SetupItemDb.h"

// A list buffer of Size bytes and the NUL after them, whole once filled; FALSE when the pool is exhausted.
BOOLEAN SetupItemListAllocate(SETUP_ITEM_LIST *List, UINTN Size);

// ---- Walks over the lists, item by item (SetupItemDbWalk.cpp) ----
// The walks bring in the bytes they step over; a list that breaks ends where it was received.
// Item Walk->Next's option record (its offset in the list) or why it has none; the walk moves on.
UINT8 SetupItemOptionStep(SETUP_ITEM_LIST *Options, SETUP_ITEM_WALK *Walk, UINTN *Offset);
// Item Walk->Next's string (a comment); FALSE once the walk is past the list. The walk moves on.
BOOLEAN SetupItemStringStep(SETUP_ITEM_LIST *List, SETUP_ITEM_WALK *Walk, UINTN *Offset);
// Item Walk->Next's first option text, by its option record Head (NULL: none); the walk skips its
// Count - 1 strings.
BOOLEAN SetupItemTextStep(SETUP_ITEM_LIST *Texts, SETUP_ITEM_WALK *Walk, const SETUP_ITEM_OPTION_HEAD *Head,
                          UINTN *Offset);
// The whole string at Position brought in; FALSE when Position is not inside the list.
BOOLEAN SetupItemListString(SETUP_ITEM_LIST *List, UINTN Position, UINTN *Length);
// Item Item's view in a database read item by item: the walks move on to it (from item 1 again when they
// are past it) and stay there.
UINT8 SetupItemWalkOption(SETUP_ITEM_DB *Db, UINT32 Item, UINTN *Offset);
BOOLEAN SetupItemWalkComment(SETUP_ITEM_DB *Db, UINT32 Item, UINTN *Offset);
BOOLEAN SetupItemWalkTexts(SETUP_ITEM_DB *Db, UINT32 Item, UINTN *Offset);
