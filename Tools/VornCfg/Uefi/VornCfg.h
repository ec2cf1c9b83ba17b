// VornCfg: what its parts share — the run-wide state, the start-up steps and the item operations the
// commands are built on.
#pragma once

#include "SetupItemDb.h"

EFI_STATUS EFIAPI VornCfgMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// ---- Run-wide state (VornCfg.cpp), reset at the start of every run ----
extern SETUP_ITEM_DB mSetupItemDb;
// Set when the database could not be loaded or SystemPasswordProtocol is missing.
extern BOOLEAN mShellInitFailed;
// The status of the failed start-up step (EFI_SUCCESS when none failed).
extern EFI_STATUS mStartupStatus;

// ---- Start-up (SetupDatabase.cpp) ----
// SmmInit, the tables section, the variables and the mailbox lists; each failure has printed its message.
EFI_STATUS LocatSetupItemsDb(VOID);
// The steps before the first command word: the database and its tables, the shell and the password protocol.
VOID RunStartupSteps(VOID);
// Everything the database holds, at the end of the run.
VOID ReleaseSetupItemsDb(VOID);

// ---- Item text and choices (ItemText.cpp) ----
// A growing wide text; it starts with room for 2048 characters.
typedef struct {
  CHAR16 *Text;
  UINTN Length;
  UINTN Capacity;  // characters, the NUL included
} ITEM_TEXT;
VOID ItemTextFree(ITEM_TEXT *Text);
// The item named in Param and its option record; the failing step's status after its message.
EFI_STATUS FindItemOptions(const VARIABLE_PARAM *Param, UINT32 *Item, SETUP_ITEM_OPTIONS *Options);
// The text that describes the item named in Param (Param->ModifyValue receives a scalar item's value).
// The lookup's status (its message printed) when the item cannot be read.
EFI_STATUS GetItemText(VARIABLE_PARAM *Param, UINT32 *Item, ITEM_TEXT *Text, BOOLEAN *OrderedList);
// Prints the allowed values of item Item, and its comment, to the console.
VOID PrintItemChoices(UINT32 Item);

// ---- Values (ItemValue.cpp) ----
// EFI_INVALID_PARAMETER after its messages when the value (or, for an ordered list, Values) is refused.
EFI_STATUS CheckItemValue(const VARIABLE_PARAM *Param, UINT32 Item, const UINT64 *Values, UINTN Count);
// Validates and stores into the working copy; with WriteThrough also writes the variable.
EFI_STATUS SetItemValue(VARIABLE_PARAM *Param, const UINT64 *Values, UINTN Count, BOOLEAN WriteThrough,
                        UINT32 *Item);
// One variable (by record index) back to the firmware, "Setup" with a fresh CRC-32 in tool mode 1.
EFI_STATUS WriteSetupVariable(UINT32 VariableIndex);
// Every variable of the database in record order: the status of the last write.
EFI_STATUS WriteAllSetupVariables(VOID);

// ---- Commands (ReadWriteCommands.cpp) ----
// Words are the command's arguments; Status is what the run's status is when nothing changes it.
EFI_STATUS ReadItemsCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);
EFI_STATUS WriteItemsCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);
// An argument word as an item name (ASCII, at most 63 characters); FALSE after "%s not exist\n".
BOOLEAN NameFromWord(const CHAR16 *Word, UINTN Length, VARIABLE_PARAM *Param);
