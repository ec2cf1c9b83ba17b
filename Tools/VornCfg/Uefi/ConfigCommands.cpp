// -dump, -rf and -wf: every item in the form of a configuration file, a file refreshed, a file applied.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ShellLib.h"
#include "StringLib.h"

namespace {

constexpr const CHAR16 *PROCESS_FAILED = u"Vorncfg process failed\n";

VOID DumpItems(ITEM_TEXT *Text) {
  for (UINT32 Item = 1; Item <= mSetupItemDb.ItemCount; Item++) {
    const CHAR8 *Name = SetupItemDbItemName(&mSetupItemDb, Item);
    if (Name == nullptr) {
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
}

// The language line; "()" when the codes cannot be read, so that the line still ends.
VOID DumpLanguage(VOID) {
  CHAR8 *Language;
  if (EFI_ERROR(ReadPlatformLang(&Language, FALSE))) {
    return;
  }
  Print(u"PlatformLang = %a;(", Language);
  FreePool(Language);
  CHAR8 *Codes;
  if (EFI_ERROR(ReadPlatformLangSupport(&Codes, FALSE))) {
    Print(u")\n");
    return;
  }
  Print(u"%a)\n", Codes);
  FreePool(Codes);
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
  // Read failures of the boot and language settings print nothing here.
  ReadBootOrder(&Text, TRUE);
  ReadUefiBootGroupOrder(&Text, TRUE);
  ReadLegacyBootGroupOrder(&Text, TRUE);
  ItemTextFree(&Text);
  DumpLanguage();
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
