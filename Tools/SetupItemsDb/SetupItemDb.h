// The setup items database as a tool holds it for one run: the tables section, a working copy of every
// variable it describes, the four lists and the per-item view built from them. The configuration tool
// takes the lists from the mailbox, the flash tool from the sections; both look items up by name hash.
// Nothing here reads outside the section, a list or a variable copy, whatever the database says.
#pragma once

#include "SetupItemsDbFormat.h"

// The request record for one item.
typedef struct {
  CHAR8 NameString[64];  // ASCII name with its NUL
  UINT64 ModifyValue;    // the item's value, little-endian and zero-extended from its bytes
} VARIABLE_PARAM;

// One list, with a NUL after its Size bytes so that every string in it ends. A list read item by item
// holds its first Received bytes; Fetch brings more (up to End), FALSE when a chunk cannot be read: the
// list then ends where it was received.
typedef struct SETUP_ITEM_LIST SETUP_ITEM_LIST;
typedef BOOLEAN (*SETUP_ITEM_LIST_FETCH)(SETUP_ITEM_LIST *List, UINTN End);
struct SETUP_ITEM_LIST {
  UINT8 *Data;
  UINT32 Size;
  UINT32 Received;              // Size once the list is whole
  UINT32 Room;                  // bytes Data holds before a NUL of its own
  SETUP_ITEM_LIST_FETCH Fetch;  // NULL: the list is whole
  UINT32 SubFunction;           // the request that delivers it
  BOOLEAN Masked;               // control bytes turn into '?' as they arrive
  EFI_STATUS Broken;            // EFI_ABORTED: a chunk could not be read; EFI_OUT_OF_RESOURCES: nor held
};

// Why an item has no name or no option record after the tables are built.
#define SETUP_ITEM_FAULT_NONE 0
#define SETUP_ITEM_FAULT_MISSING 1    // the list ends before this item
#define SETUP_ITEM_FAULT_TOO_LONG 2   // the name is longer than the tool's limit
#define SETUP_ITEM_FAULT_WIDTH 3      // the option record's width code is above 3: no record is placed after it
#define SETUP_ITEM_FAULT_CUT 4        // the option record runs past the end of the list

// Item k's view (index k - 1).
typedef struct {
  const CHAR8 *Name;         // in a slot of its own; NULL: see NameFault
  const UINT8 *Option;       // option record in ItemOptions; NULL: see OptionFault
  const CHAR8 *Comment;      // NULL: none
  const CHAR8 *OptionTexts;  // the first of its option texts; NULL: none
  UINT8 NameFault;
  UINT8 OptionFault;
} SETUP_ITEM_ENTRY;

// Where a walk over the lists stands: item Next (1 to N + 1) starts at Position. An option walk that met a
// record without a length (Fault) has no records from there on.
typedef struct {
  UINT32 Next;
  UINTN Position;
  UINT8 Fault;
} SETUP_ITEM_WALK;

typedef struct {
  VOID *Section;  // tables section as the firmware volume returned it
  UINTN SectionSize;
  UINT32 VariableCount;
  UINT32 ItemCount;
  const SETUP_VARIABLE_RECORD *Variables;  // VariableCount records inside Section
  const SETUP_ITEM_RECORD *Items;          // ItemCount + 1 records inside Section
  UINT8 **VariableData;                    // one working copy per variable (DataSize bytes), NULL until read
  SETUP_ITEM_LIST Names;
  SETUP_ITEM_LIST Options;
  SETUP_ITEM_LIST Comments;
  SETUP_ITEM_LIST OptionTexts;
  SETUP_ITEM_ENTRY *Entries;  // ItemCount entries once SetupItemDbBuildTables ran
  CHAR8 *NameSlots;          // a slot of NameLimit + 1 bytes per item
  UINTN NameLimit;
  UINT32 *HashIndex;          // entries 1 to N ordered by hash, then by position
  // Lists read item by item (no Entries): each item's view is found by walking the lists up to it.
  BOOLEAN ItemByItem;
  SETUP_ITEM_WALK OptionWalk;
  SETUP_ITEM_WALK CommentWalk;
  SETUP_ITEM_WALK TextWalk;
  SETUP_ITEM_WALK TextOptionWalk;  // the option records the text walk goes by
} SETUP_ITEM_DB;

// An item's option record.
typedef struct {
  UINT8 Kind;
  UINT8 Count;   // n
  UINTN Width;   // 1, 2, 4 or 8
  const UINT8 *Values;
} SETUP_ITEM_OPTIONS;

// ---- Loading (SetupItemDbSection.cpp, SetupItemDbMailbox.cpp, SetupItemDbSectionLists.cpp) ----
// Tables section (raw section instance 0 of gVornSetupItemsDBGuid from any firmware volume).
// "Get section gVornSetupItemsDBGuid failed\n" and the lookup's status when there is none;
// EFI_VOLUME_CORRUPTED after a message when its counts need more than the section holds.
EFI_STATUS SetupItemDbReadTables(SETUP_ITEM_DB *Db);
// A working copy of every variable, read with GetVariable. EFI_INVALID_PARAMETER when one cannot be read
// (after a message when its record has no terminated name), EFI_OUT_OF_RESOURCES without a message.
EFI_STATUS SetupItemDbReadVariables(SETUP_ITEM_DB *Db);
// The working copy of variable Index alone: the GetVariable status, EFI_OUT_OF_RESOURCES, or
// EFI_INVALID_PARAMETER after a message when its record has no terminated name.
EFI_STATUS SetupItemDbReadVariable(SETUP_ITEM_DB *Db, UINT32 Index);
// The four lists through the mailbox (size queries, chunked block reads), with the configuration tool's
// messages; comments and option texts are optional. Control bytes of comments and option texts turn
// into '?': they end up in lines of configuration files.
EFI_STATUS SetupItemDbReadMailboxLists(SETUP_ITEM_DB *Db);
// The same queries and messages, but of each list only the chunks that items 1 to LastItem need (names
// none: lookups go by hash); later items fetch theirs when asked for. No tables are built after it.
EFI_STATUS SetupItemDbOpenMailboxLists(SETUP_ITEM_DB *Db, UINT32 LastItem);
// Names and option records from raw section instances 1 and 2 (the flash tool's source).
EFI_STATUS SetupItemDbReadSectionLists(SETUP_ITEM_DB *Db);
// Releases everything and leaves an empty database.
VOID SetupItemDbFree(SETUP_ITEM_DB *Db);

// ---- Tables (SetupItemDbTables.cpp) ----
// Splits the lists into the per-item view. Names longer than NameLimit characters are refused (the
// configuration tool takes 63, the flash tool 39). "AllocatePool failed\n" when memory runs out; items
// then have no view.
VOID SetupItemDbBuildTables(SETUP_ITEM_DB *Db, UINTN NameLimit);
// Orders the hashes once so that lookups need not scan the whole table; the first match stays the one
// a scan from the first entry would find. Without it (or when memory runs out) lookups scan.
VOID SetupItemDbIndexHashes(SETUP_ITEM_DB *Db);
// Item k's name; NULL after a message when it has none.
const CHAR8 *SetupItemDbItemName(const SETUP_ITEM_DB *Db, UINT32 Item);

// ---- Items (SetupItemDbFind.cpp) ----
UINT32 ItemNameHash(const CHAR8 *Name);
// The entry FindSetupItem would take for Name, without a message or a check; 0 when none.
UINT32 SetupItemDbLookUp(const SETUP_ITEM_DB *Db, const CHAR8 *Name);
// The first item table entry (from entry 1, or from the reserved entry 0 with IncludeReservedEntry) whose
// non-zero hash is that of Name. EFI_INVALID_PARAMETER after "%s not exist\n" when there is none, after a
// message when its variable index is out of range, and silently when its variable's attributes are not 7;
// EFI_VOLUME_CORRUPTED after a message when its bytes lie outside its variable.
EFI_STATUS FindSetupItem(const SETUP_ITEM_DB *Db, const CHAR8 *Name, BOOLEAN IncludeReservedEntry, UINT32 *Item);
// A found item's record and bytes in the working copy of its variable.
const SETUP_ITEM_RECORD *SetupItemDbRecord(const SETUP_ITEM_DB *Db, UINT32 Item);
UINT8 *SetupItemDbItemBytes(const SETUP_ITEM_DB *Db, UINT32 Item);
// The low (at most 8) bytes of a found item, little-endian and zero-extended.
UINT64 SetupItemDbReadValue(const SETUP_ITEM_DB *Db, UINT32 Item);
// Item k's option record; EFI_VOLUME_CORRUPTED after a message naming Name when it has none.
EFI_STATUS SetupItemDbItemOptions(SETUP_ITEM_DB *Db, UINT32 Item, const CHAR8 *Name, SETUP_ITEM_OPTIONS *Options);
// Values[Index], zero-extended; 0 for an index the record does not hold.
UINT64 SetupItemOptionValue(const SETUP_ITEM_OPTIONS *Options, UINTN Index);
// Item k's comment, and the text of its Values[Index] (Index 1 to n - 1); NULL when it has none.
const CHAR8 *SetupItemDbComment(SETUP_ITEM_DB *Db, UINT32 Item);
const CHAR8 *SetupItemDbOptionText(SETUP_ITEM_DB *Db, UINT32 Item, UINTN Index);
