// VornCfg: what its parts share — the run-wide state, the start-up steps and the item operations the
// commands are built on.
#pragma once

#include "Protocol/Shell.h"
#include "SetupItemDb.h"

EFI_STATUS EFIAPI VornCfgMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// ---- Run-wide state (VornCfg.cpp), reset at the start of every run ----
extern SETUP_ITEM_DB mSetupItemDb;
// Set when the database could not be loaded or SystemPasswordProtocol is missing.
extern BOOLEAN mShellInitFailed;
// The status of the failed start-up step (EFI_SUCCESS when none failed).
extern EFI_STATUS mStartupStatus;

// The usage text (VornCfg.cpp); the lock lines only where the tool mode offers -lock and -unlock.
VOID PrintUsage(VOID);

// ---- Start-up (SetupDatabase.cpp) ----
// SmmInit, the tables section, the variables and the mailbox lists; each failure has printed its message.
// Words: the command line from the word being examined on. Of -r or -w with a few words only what the
// items they name need is read (no tables are built then); every other command reads the lists whole.
EFI_STATUS LocatSetupItemsDb(UINTN WordCount, CHAR16 *const *Words);
// The steps before the first command word: the database and its tables, the shell and the password protocol.
VOID RunStartupSteps(UINTN WordCount, CHAR16 *const *Words);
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
// Empties the text and keeps its buffer.
VOID ItemTextClear(ITEM_TEXT *Text);
// Appends formatted text; the text grows, so nothing is ever cut (out of memory: it keeps what fitted).
VOID ItemTextAppend(ITEM_TEXT *Text, const CHAR16 *Format, ...);
// The item named in Param and its option record; the failing step's status after its message.
EFI_STATUS FindItemOptions(const VARIABLE_PARAM *Param, UINT32 *Item, SETUP_ITEM_OPTIONS *Options);
// The text that describes the item named in Param (Param->ModifyValue receives a scalar item's value).
// The lookup's status (its message printed) when the item cannot be read.
EFI_STATUS GetItemText(VARIABLE_PARAM *Param, UINT32 *Item, ITEM_TEXT *Text, BOOLEAN *OrderedList);
// The same text with the name shown as Shown.
EFI_STATUS GetItemTextAs(VARIABLE_PARAM *Param, const CHAR8 *Shown, UINT32 *Item, ITEM_TEXT *Text,
                         BOOLEAN *OrderedList);
// Prints the allowed values of item Item, and its comment, to the console.
VOID PrintItemChoices(UINT32 Item);

// ---- Values (ItemValue.cpp) ----
// EFI_INVALID_PARAMETER after its messages when the value (or, for an ordered list, Values) is refused.
EFI_STATUS CheckItemValue(const VARIABLE_PARAM *Param, UINT32 Item, const UINT64 *Values, UINTN Count);
// -w and -wf: EFI_INVALID_PARAMETER after its message when Count values are given for an item of one value
// (and the lookup's status when there is no such item).
EFI_STATUS CheckValueCount(const VARIABLE_PARAM *Param, UINTN Count);
// Validates and stores into the working copy; with WriteThrough also writes the variable. A value that the
// item's bytes (or an ordered-list entry's) cannot hold is refused with a message.
EFI_STATUS SetItemValue(VARIABLE_PARAM *Param, const UINT64 *Values, UINTN Count, BOOLEAN WriteThrough,
                        UINT32 *Item);
// One variable (by record index) back to the firmware, "Setup" with a fresh CRC-32 in tool mode 1.
EFI_STATUS WriteSetupVariable(UINT32 VariableIndex);
// Every variable of the database the tools may change (attributes 7), in record order: the last failed
// write, else EFI_SUCCESS.
EFI_STATUS WriteAllSetupVariables(VOID);

// ---- Commands (ReadWriteCommands.cpp) ----
// Words are the command's arguments; Status is what the run's status is when nothing changes it.
EFI_STATUS ReadItemsCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);
EFI_STATUS WriteItemsCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);
// An argument word as an item name (ASCII, at most 63 characters); FALSE after "%s not exist\n".
BOOLEAN NameFromWord(const CHAR16 *Word, UINTN Length, VARIABLE_PARAM *Param);

// ---- Firmware variables (FirmwareVariable.cpp) ----
// A whole variable in a pool buffer with two NUL bytes after its Size bytes, so that a text in it always
// ends. The probe's status when the variable reports no data (EFI_NOT_FOUND for one of size 0).
EFI_STATUS ReadWholeVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT8 **Data, UINTN *Size, UINT32 *Attributes);
// Replaces control characters (which would start a new line of a configuration file) with '?'.
VOID MaskControlCharacters(CHAR16 *Text);

// ---- Boot order and groups, platform language (BootOrder.cpp, BootGroups.cpp, PlatformLang.cpp) ----
// The texts of BootOrder (head line, then one line per listed option and per missing one), of a group
// order, of the language and of the supported codes, each in the form of its configuration file line.
// A value the line cannot show whole makes the line a comment that says why, so that a file made of it
// never writes back another value. Show: also printed. The read's status when the variable cannot be
// read (the text may still hold what could be read).
EFI_STATUS ReadBootOrder(ITEM_TEXT *Text, BOOLEAN Show);
EFI_STATUS ReadUefiBootGroupOrder(ITEM_TEXT *Text, BOOLEAN Show);
EFI_STATUS ReadLegacyBootGroupOrder(ITEM_TEXT *Text, BOOLEAN Show);
EFI_STATUS ReadPlatformLang(ITEM_TEXT *Text, BOOLEAN Show);
EFI_STATUS ReadPlatformLangSupport(ITEM_TEXT *Text, BOOLEAN Show);
// The supported codes as ASCII (control characters masked) in a pool buffer the caller frees.
EFI_STATUS ReadPlatformLangCodes(CHAR8 **Codes);
// The note that ends the comment line of a value that cannot be shown whole.
VOID AppendNotWrittenBack(ITEM_TEXT *Text, const CHAR16 *Reason);
// Writers. Values are the value texts: the first word's text after its ':', then the words that follow.
// FromFile (configuration files): the options of the current BootOrder that its text leaves out
// (hidden, inactive, missing) keep their places unless Values name them, and a language that is the
// current one is not written again.
EFI_STATUS WriteBootOrder(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN FromFile);
EFI_STATUS WriteUefiGroupOrder(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN FromFile);
EFI_STATUS WriteLegacyGroupOrder(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN FromFile);
EFI_STATUS WritePlatformLang(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN FromFile);
EFI_STATUS SetPlatformLang(const CHAR16 *Language, BOOLEAN Show);

// ---- The five special names (SpecialNames.cpp) ----
// How the configuration file line of a special name is written back.
enum class SPECIAL_LINE {
  Numbers,     // hexadecimal numbers after '=', separated by blanks
  GroupWords,  // group words after '=', separated by blanks, the last one followed by ';'
  Language,    // the code after " = ", up to ';' or a blank
  ReadOnly,    // shown, never written from a file: the firmware's own
};
typedef EFI_STATUS (*SPECIAL_READER)(ITEM_TEXT *Text, BOOLEAN Show);
typedef EFI_STATUS (*SPECIAL_WRITER)(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN FromFile);
typedef struct {
  const CHAR8 *Name;
  SPECIAL_READER Reader;
  const CHAR16 *ReadFailedLine;  // printed by -r and -rf when the reader fails
  SPECIAL_WRITER Writer;
  BOOLEAN TakesList;             // -w: the words after it up to the next word with a ':' are values too
  SPECIAL_LINE Line;
} SPECIAL_NAME;
// The special name that Name (Length characters, a word up to its ':') is exactly; NULL for any other.
const SPECIAL_NAME *FindSpecialName(const CHAR16 *Name, UINTN Length);
const SPECIAL_NAME *FindSpecialNameAscii(const CHAR8 *Name, UINTN Length);
// The special names in the order -dump shows them; NULL past the last.
const SPECIAL_NAME *SpecialNameAt(UINTN Index);

// ---- Configuration files (ConfigText.cpp, ConfigApply.cpp, ConfigRefresh.cpp, ConfigFileIo.cpp) ----
// A configuration file as 8-bit text: UTF-16LE with its mark narrowed to the low bytes, a NUL after it.
typedef struct {
  CHAR8 *Text;
  UINTN Length;
} CONFIG_TEXT;
// EFI_OUT_OF_RESOURCES after "Allocate buffer fail\n".
EFI_STATUS ConfigTextFromBytes(const UINT8 *Bytes, UINTN Size, CONFIG_TEXT *Text);
VOID ConfigTextFree(CONFIG_TEXT *Text);
// One line without its line end (LF, CR or CR LF).
typedef struct {
  const CHAR8 *Start;
  UINTN Length;
} CONFIG_LINE;
// The line at *Position, which moves past its line end; FALSE when the text has no more lines.
BOOLEAN ConfigNextLine(const CONFIG_TEXT *Text, UINTN *Position, CONFIG_LINE *Line);
// Comments (';' first) and lines of fewer than 5 characters carry nothing.
BOOLEAN ConfigLineCarriesItem(const CONFIG_LINE *Line);
// The blank of the first " =" of the line. StopAtSemicolon: a ';' before it means there is none.
BOOLEAN ConfigFindSeparator(const CONFIG_LINE *Line, BOOLEAN StopAtSemicolon, UINTN *Separator);
// Lenient hexadecimal over Length characters (blanks and tabs, then an optional 0x or 0X, then zeros
// skipped; stops at the first other character; empty is 0). FALSE when the digits need more than 64 bits.
BOOLEAN ConfigParseHex(const CHAR8 *Text, UINTN Length, UINT64 *Value);
// An item name of a line as the request record; FALSE after "%a not exist\n" when no item can have it
// (longer than 63 characters, or not plain ASCII).
BOOLEAN ConfigNameFromText(const CHAR8 *Name, UINTN Length, VARIABLE_PARAM *Param);

// Applies every line to the variable copies (items) and the firmware (boot, groups, language). A line that
// names no item, gives a refused value or is not written is reported and passed over, and its status is
// the result (the last such line's), else EFI_SUCCESS.
EFI_STATUS ApplyConfigText(const CONFIG_TEXT *Text);

// Where -rf puts the refreshed lines: the console, or a file (ASCII, LF line ends).
typedef struct {
  SHELL_FILE_HANDLE File;  // NULL: the console
  EFI_STATUS WriteStatus;  // the last failed write
} CONFIG_OUTPUT;
// Every line of Text again with the current values; the last line that failed (an item that cannot be
// read, a variable that cannot be read), else EFI_SUCCESS. Failed writes are in Output->WriteStatus.
EFI_STATUS RefreshConfigText(const CONFIG_TEXT *Text, CONFIG_OUTPUT *Output);
// Text into the output (narrowed to ASCII for a file; a failed write prints "WriteFile failed\n").
VOID ConfigOutputText(CONFIG_OUTPUT *Output, const CHAR16 *Text);

// The whole file, read through the shell, as configuration text; "Open file failed\n" when it cannot be
// opened, "ReadFile failed\n" when it cannot be read.
EFI_STATUS ConfigReadFile(const CHAR16 *Name, CONFIG_TEXT *Text);
// The output file of -rf, opened (created when missing) and emptied.
EFI_STATUS ConfigCreateOutput(const CHAR16 *Name, SHELL_FILE_HANDLE *File);
// TRUE when both names lead to the same file (by the shell's device paths, else by the names).
BOOLEAN ConfigSameFile(const CHAR16 *First, const CHAR16 *Second);

// ---- File and dump commands (ConfigCommands.cpp) ----
EFI_STATUS DumpCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);
EFI_STATUS ReadFileCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);
EFI_STATUS WriteFileCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);

// ---- Defaults and passwords (Defaults.cpp, Passwords.cpp) ----
// Every item to its default, then the language to the first supported one and the boot variables
// deleted; the last error recorded, else EFI_SUCCESS.
EFI_STATUS SetdefaultAllVariable(VOID);
EFI_STATUS SetdefaultCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);
#define NEW_PASSWORD_ADMIN 0
#define NEW_PASSWORD_POWERON 1
// A new administrator or power-on password typed twice; the mailbox status of the request.
EFI_STATUS SetPassword(UINTN Kind);
