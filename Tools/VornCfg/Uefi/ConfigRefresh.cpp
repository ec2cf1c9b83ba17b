// -rf: every line of a configuration file again, with the values the machine holds now.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ShellLib.h"
#include "StringLib.h"

namespace {

// Walks a configuration text line by line and puts out each item line again with current values,
// on the console when the output has no file handle, else into that file. The name before the
// separator decides which helper builds the line, and all helpers share one growing text that is
// freed after the walk. A line that fails is remembered as the result while the walk goes on.
// Write errors travel separately, in the output's WriteStatus.
constexpr UINTN kWriteChunk = 512;

BOOLEAN ToConsole(const CONFIG_OUTPUT *Output) { return Output->File == nullptr; }

EFI_STATUS RefreshListLine(CONFIG_LINE_KIND Kind, CONFIG_OUTPUT *Output, ITEM_TEXT *Text) {
  EFI_STATUS Status;
  const CHAR16 *FailedLine;
  switch (Kind) {
    case CONFIG_LINE_KIND::BootOrder:
      Status = ReadBootOrder(Text, ToConsole(Output));
      FailedLine = u"ReadBootOrder fail\n";
      break;
    case CONFIG_LINE_KIND::UefiGroups:
      Status = ReadUefiBootGroupOrder(Text, ToConsole(Output));
      FailedLine = u"ReadUefiBootGroupOrder fail\n";
      break;
    default:
      Status = ReadLegacyBootGroupOrder(Text, ToConsole(Output));
      FailedLine = u"ReadLegacyBootGroupOrder fail\n";
      break;
  }
  if (EFI_ERROR(Status)) {
    Print(FailedLine);
  } else if (!ToConsole(Output)) {
    // On the console nothing is output at this point; the reader was told the destination through
    // its flag.
    ConfigOutputText(Output, Text->Text);
  }
  return Status;
}

// The line is produced only when both the language and its codes can be read, on the console as in
// the file: a half line would run into the next one.
EFI_STATUS RefreshLanguageLine(CONFIG_OUTPUT *Output, ITEM_TEXT *Text) {
  CHAR8 *Language;
  EFI_STATUS Status = ReadPlatformLang(&Language, FALSE);
  if (EFI_ERROR(Status)) {
    Print(u"ReadPlatformLang fail\n");
    return Status;
  }
  CHAR8 *Codes;
  Status = ReadPlatformLangSupport(&Codes, FALSE);
  if (EFI_ERROR(Status)) {
    Print(u"ReadPlatformLangSupport fail\n");
    // Both language strings belong to this function, so the first must be released when the second
    // cannot be read.
    FreePool(Language);
    return Status;
  }
  ItemTextClear(Text);
  ItemTextAppend(Text, u"PlatformLang = %a;(%a)\n", Language, Codes);
  FreePool(Language);
  FreePool(Codes);
  // Still null after the append only if the first allocation failed.
  if (Text->Text == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ConfigOutputText(Output, Text->Text);
  return EFI_SUCCESS;
}

EFI_STATUS RefreshItemLine(const CONFIG_LINE *Line, UINTN Separator, CONFIG_OUTPUT *Output, ITEM_TEXT *Text) {
  VARIABLE_PARAM Param;
  // A refused name has already been reported on the console.
  if (!ConfigNameFromText(Line->Start, Separator, &Param)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Item;
  BOOLEAN OrderedList;
  EFI_STATUS Status = GetItemText(&Param, &Item, Text, &OrderedList);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A scalar text stops right after its semicolon, while a list text brings its own line ends.
  if (!OrderedList) {
    // A scalar line keeps what followed its value: the choices and the comment.
    UINTN Rest = Separator;
    // For "Foo = 0x1;( 0x0 0x1 )" the separator is 3 and the semicolon 9, so copying starts at 10.
    // Without a semicolon only the line end is added.
    while (Rest < Line->Length && Line->Start[Rest] != ';') {
      Rest++;
    }
    Rest = Rest < Line->Length ? Rest + 1 : Line->Length;
    ItemTextAppend(Text, u"%.*a\n", (UINT32)(Line->Length - Rest), Line->Start + Rest);
  }
  if (Text->Text == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ConfigOutputText(Output, Text->Text);
  return EFI_SUCCESS;
}

}  // namespace

VOID ConfigOutputText(CONFIG_OUTPUT *Output, const CHAR16 *Text) {
  if (ToConsole(Output)) {
    // Passed as an argument, so a percent sign in the text is not taken as a format.
    Print(u"%s", Text);
    return;
  }
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  CHAR8 Chunk[kWriteChunk];
  // The chunk needs no NUL, as its length is passed: 1300 characters go out as 512, 512 and 276
  // bytes.
  while (*Text != 0) {
    UINTN Length = 0;
    for (; Length < kWriteChunk && Text[Length] != 0; Length++) {
      // 8-bit text: a character beyond it must not turn into another one (or into a line end).
      Chunk[Length] = Text[Length] <= 0xFF ? (CHAR8)Text[Length] : '?';
    }
    UINTN Written = Length;
    EFI_STATUS Status = Shell->WriteFile(Output->File, &Written, Chunk);
    // A short write without an error still loses text, so it counts as a full volume.
    if (!EFI_ERROR(Status) && Written != Length) {
      Status = EFI_VOLUME_FULL;
    }
    if (EFI_ERROR(Status)) {
      Print(u"WriteFile failed\n");
      // The only trace of a failed write for the caller; a later successful write does not reset
      // it.
      Output->WriteStatus = Status;
      return;
    }
    Text += Length;
  }
}

EFI_STATUS RefreshConfigText(const CONFIG_TEXT *Text, CONFIG_OUTPUT *Output) {
  EFI_STATUS Result = EFI_SUCCESS;
  ITEM_TEXT Line = {};
  UINTN Position = 0;
  CONFIG_LINE Input = {};
  while (ConfigNextLine(Text, &Position, &Input)) {
    UINTN Separator;
    // Comments, lines under five characters and lines without " =" produce no output.
    if (!ConfigLineCarriesItem(&Input) || !ConfigFindSeparator(&Input, FALSE, &Separator)) {
      continue;
    }
    EFI_STATUS Status;
    CONFIG_LINE_KIND Kind = ConfigNameKind(Input.Start, Separator);
    switch (Kind) {
      case CONFIG_LINE_KIND::Item:
        Status = RefreshItemLine(&Input, Separator, Output, &Line);
        break;
      case CONFIG_LINE_KIND::Language:
        Status = RefreshLanguageLine(Output, &Line);
        break;
      default:
        Status = RefreshListLine(Kind, Output, &Line);
        break;
    }
    if (EFI_ERROR(Status)) {
      // The last error wins; a later success does not clear it.
      Result = Status;
    }
  }
  ItemTextFree(&Line);
  return Result;
}
