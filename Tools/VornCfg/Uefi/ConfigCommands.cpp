// -dump, -rf and -wf: every item in the form of a configuration file, a file refreshed, a file applied.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ShellLib.h"
#include "StringLib.h"

namespace {

constexpr const CHAR16 *PROCESS_FAILED = u"Vorncfg process failed\n";

// Why no command line word or file line can name the item; NULL when they all can.
const CHAR16 *NameFaultReason(const CHAR8 *Name) {
  switch (SetupItemNameFault(Name)) {
    case SETUP_NAME_FAULT_NONE:
      return nullptr;
    case SETUP_NAME_FAULT_COLON:
      return u"a ':' in its name";
    case SETUP_NAME_FAULT_SEMICOLON:
      return u"a ';' in its name";
    case SETUP_NAME_FAULT_RESERVED:
      return u"its name is that of a boot or language setting";
    default:
      return u"a blank or a character beyond printable ASCII in its name";
  }
}

// An item a file line cannot name: its text as a comment (first line, the reason, the rest), so that a
// dump fed back never writes it, nor another setting in its place.
VOID DumpUnaddressable(const CHAR8 *Name, const CHAR16 *Reason, ITEM_TEXT *Text, ITEM_TEXT *Line) {
  VARIABLE_PARAM Param = {};
  CopyMem(Param.NameString, Name, AsciiStrLen(Name) + 1);
  // Shown with its control characters masked: a line end in it would start a line of its own.
  CHAR8 Shown[sizeof(Param.NameString)];
  CopyMem(Shown, Param.NameString, sizeof(Shown));
  for (CHAR8 *Char = Shown; *Char != 0; Char++) {
    *Char = (UINT8)*Char < 0x20 || (UINT8)*Char == 0x7F ? '?' : *Char;
  }
  UINT32 Found;
  BOOLEAN OrderedList;
  if (EFI_ERROR(GetItemTextAs(&Param, Shown, &Found, Text, &OrderedList))) {
    return;
  }
  UINTN End = 0;
  while (Text->Text[End] != 0 && Text->Text[End] != u'\n') {
    End++;
  }
  ItemTextClear(Line);
  ItemTextAppend(Line, u";%.*s", (UINT32)End, Text->Text);
  AppendNotWrittenBack(Line, Reason);
  ItemTextAppend(Line, u"\n%s", Text->Text[End] == 0 ? u"" : Text->Text + End + 1);
  if (Line->Text != nullptr) {
    Print(u"%s", Line->Text);
  }
}

VOID DumpItems(ITEM_TEXT *Text) {
  ITEM_TEXT Line = {};
  for (UINT32 Item = 1; Item <= mSetupItemDb.ItemCount; Item++) {
    const CHAR8 *Name = SetupItemDbItemName(&mSetupItemDb, Item);
    if (Name == nullptr) {
      continue;
    }
    const CHAR16 *Reason = NameFaultReason(Name);
    if (Reason != nullptr) {
      DumpUnaddressable(Name, Reason, Text, &Line);
      continue;
    }
    VARIABLE_PARAM Param = {};
    CopyMem(Param.NameString, Name, AsciiStrLen(Name) + 1);
    UINT32 Found;
    BOOLEAN OrderedList;
    if (!EFI_ERROR(GetItemText(&Param, &Found, Text, &OrderedList))) {
      Print(u"%s", Text->Text);
      PrintItemChoices(Found);
    }
  }
  ItemTextFree(&Line);
}

// The boot and language settings in the table's order; read failures print nothing here.
VOID DumpSpecialNames(ITEM_TEXT *Text) {
  for (UINTN Index = 0; SpecialNameAt(Index) != nullptr; Index++) {
    const SPECIAL_NAME *Special = SpecialNameAt(Index);
    if (Special->Line == SPECIAL_LINE::ReadOnly) {
      continue;
    }
    ItemTextClear(Text);
    Special->Reader(Text, FALSE);
    if (Text->Text != nullptr && Text->Length > 0) {
      Print(u"%s", Text->Text);
    }
  }
}

// Refreshes into the output file; the input has been read already, so nothing is lost whatever happens to
// the output.
EFI_STATUS RefreshIntoFile(const CONFIG_TEXT *Text, const CHAR16 *Input, const CHAR16 *OutputName) {
  if (ConfigSameFile(Input, OutputName)) {
    // Emptying the output would destroy the input.
    Print(u"The output file is the input file\n");
    return EFI_INVALID_PARAMETER;
  }
  CONFIG_OUTPUT Output = {nullptr, EFI_SUCCESS};
  EFI_STATUS Status = ConfigCreateOutput(OutputName, &Output.File);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = RefreshConfigText(Text, &Output);
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  EFI_STATUS Flushed = Shell->FlushFile(Output.File);
  if (EFI_ERROR(Flushed) && !EFI_ERROR(Output.WriteStatus)) {
    Print(u"WriteFile failed\n");
    Output.WriteStatus = Flushed;
  }
  Shell->CloseFile(Output.File);
  // A file that could not be written is no success, whatever the lines did.
  return EFI_ERROR(Output.WriteStatus) ? Output.WriteStatus : Status;
}

}  // namespace

EFI_STATUS DumpCommand(UINTN, CHAR16 **, EFI_STATUS Status) {
  ITEM_TEXT Text = {};
  DumpItems(&Text);
  DumpSpecialNames(&Text);
  ItemTextFree(&Text);
  return Status;
}

EFI_STATUS ReadFileCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS) {
  BOOLEAN ToFile = WordCount >= 3 && StrCmp(Words[1], u"-o") == 0;
  // Three words or more without "-o" as the second are a mistyped command as much as two words are.
  if (WordCount != 1 && !ToFile) {
    PrintUsage();
    Print(PROCESS_FAILED);
    return EFI_INVALID_PARAMETER;
  }
  CONFIG_TEXT Text;
  EFI_STATUS Status = ConfigReadFile(Words[0], &Text);
  if (!EFI_ERROR(Status)) {
    if (ToFile) {
      Status = RefreshIntoFile(&Text, Words[0], Words[2]);
    } else {
      CONFIG_OUTPUT Console = {nullptr, EFI_SUCCESS};
      Status = RefreshConfigText(&Text, &Console);
    }
    ConfigTextFree(&Text);
  }
  if (ToFile) {
    Print(EFI_ERROR(Status) ? u"GetVariableValueGroup failed\n" : u"GetVariableValueGroup success\n");
  }
  return Status;
}

EFI_STATUS WriteFileCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS) {
  if (WordCount == 0) {
    Print(PROCESS_FAILED);
    return EFI_INVALID_PARAMETER;
  }
  CONFIG_TEXT Text;
  EFI_STATUS Status = ConfigReadFile(Words[0], &Text);
  if (!EFI_ERROR(Status)) {
    Status = ApplyConfigText(&Text);
    ConfigTextFree(&Text);
    // Every variable once, changed or not; a failed write is a failed run.
    EFI_STATUS Written = WriteAllSetupVariables();
    if (EFI_ERROR(Written)) {
      Status = Written;
    }
  }
  if (EFI_ERROR(Status)) {
    Print(u"SetVariable by file failed\n");
    Print(PROCESS_FAILED);
  } else {
    Print(u"SetVariable by file success\n");
  }
  return Status;
}
