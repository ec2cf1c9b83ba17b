// Shared by the list sources of the database folder only.
#pragma once

#include "SetupItemDb.h"

// A list buffer of Size bytes and the NUL after them; FALSE when the pool is exhausted.
BOOLEAN SetupItemListAllocate(SETUP_ITEM_LIST *List, UINTN Size);
