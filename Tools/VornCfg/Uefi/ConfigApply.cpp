// -wf: every line of a configuration file applied. Items go into the variable copies; boot order, boot
// groups and the language go to their writers at once.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"

namespace {

BOOLEAN IsBlank(CHAR8 Char) { return Char == ' ' || Char == '\t'; }

// A character of the file in a word for a writer. A NUL would end the word early and make a shorter,
// perhaps valid, word of it: it becomes a character no word holds.
CHAR16 WordCharacter(CHAR8 Char) { return Char == 0 ? (CHAR16)0xFFFD : (CHAR16)(UINT8)Char; }

// The pieces of a boot or group list as wide words for their writer.
struct WORD_LIST {
  PoolPtr<CHAR16> Storage;
  PoolPtr<const CHAR16 *> Words;
  UINTN Count;
};

// Splits at blanks; pieces of fewer than 2 characters are left out. Closing: the last piece loses the
// ';' that closes a group list (only a ';': a last word without it keeps all its letters).
EFI_STATUS SplitPieces(const CHAR8 *Text, UINTN Length, BOOLEAN Closing, WORD_LIST *List) {
  List->Count = 0;
  UINTN Pieces = 1;
  for (UINTN Index = 0; Index < Length; Index++) {
    Pieces += Text[Index] == ' ' ? 1 : 0;
  }
  List->Storage.Reset((CHAR16 *)AllocateZeroPool((Length + Pieces) * sizeof(CHAR16)));
  List->Words.Reset((const CHAR16 **)AllocateZeroPool(Pieces * sizeof(CHAR16 *)));
  if (!List->Storage || !List->Words) {
    Print(u"Allocate buffer fail\n");
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Out = List->Storage.Get();
  UINTN Start = 0;
  for (UINTN Index = 0; Index <= Length; Index++) {
    if (Index < Length && Text[Index] != ' ') {
      continue;
    }
    if (Index - Start >= 2) {
      List->Words[List->Count++] = Out;
      for (UINTN Char = Start; Char < Index; Char++) {
        *Out++ = WordCharacter(Text[Char]);
      }
      *Out++ = 0;
    }
    Start = Index + 1;
  }
  if (Closing && List->Count > 0) {
    CHAR16 *Last = (CHAR16 *)List->Words[List->Count - 1];
    UINTN LastLength = StrLen(Last);
    if (LastLength > 0 && Last[LastLength - 1] == u';') {
      Last[LastLength - 1] = 0;
    }
  }
  return EFI_SUCCESS;
}

// BootOrder and the group orders: the words after '=', separated by blanks.
EFI_STATUS ApplyListLine(const SPECIAL_NAME *Special, const CONFIG_LINE *Line, UINTN Separator) {
  const CHAR8 *Text = Line->Start + Separator + 2;
  UINTN Length = Line->Length - Separator - 2;
  BOOLEAN HasBlank = FALSE;
  for (UINTN Index = 0; Index < Length && !HasBlank; Index++) {
    HasBlank = Text[Index] == ' ';
  }
  if (!HasBlank) {
    return EFI_SUCCESS;
  }
  WORD_LIST List;
  EFI_STATUS Status = SplitPieces(Text, Length, Special->Line == SPECIAL_LINE::GroupWords, &List);
  if (EFI_ERROR(Status) || List.Count == 0) {
    return Status;
  }
  // The file shows only the options a boot menu shows; the others keep their places.
  return Special->Writer(List.Count, List.Words.Get(), FALSE, TRUE);
}

// PlatformLang: the code from three characters after the separator up to ';', a blank or the line end.
EFI_STATUS ApplyLanguageLine(const SPECIAL_NAME *Special, const CONFIG_LINE *Line, UINTN Separator) {
  UINTN Start = Separator + 3 < Line->Length ? Separator + 3 : Line->Length;
  UINTN End = Start;
  while (End < Line->Length && Line->Start[End] != ';' && Line->Start[End] != ' ') {
    End++;
  }
  PoolPtr<CHAR16> Language((CHAR16 *)AllocateZeroPool((End - Start + 1) * sizeof(CHAR16)));
  if (!Language) {
    Print(u"Allocate buffer fail\n");
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = Start; Index < End; Index++) {
    Language[Index - Start] = WordCharacter(Line->Start[Index]);
  }
  const CHAR16 *Values[] = {Language.Get()};
  return Special->Writer(1, Values, FALSE, TRUE);
}

// An item line: its value from three characters after the separator up to the next ';', one hexadecimal
// number, or a list of them separated by blanks (an empty piece is 0).
EFI_STATUS ApplyItemLine(const CONFIG_LINE *Line, UINTN Separator) {
  UINTN Semicolon = Separator;
  while (Semicolon < Line->Length && Line->Start[Semicolon] != ';') {
    Semicolon++;
  }
  if (Semicolon == Line->Length) {
    return EFI_SUCCESS;
  }
  // A ';' before the value start leaves the value empty.
  UINTN Start = Separator + 3 < Semicolon ? Separator + 3 : Semicolon;
  UINTN End = Semicolon;
  // Blanks around the value are no pieces of a list: "0x5 " is the value 5, not the list 5, 0.
  while (Start < End && IsBlank(Line->Start[Start])) {
    Start++;
  }
  while (End > Start && IsBlank(Line->Start[End - 1])) {
    End--;
  }
  VARIABLE_PARAM Param;
  if (!ConfigNameFromText(Line->Start, Separator, &Param)) {
    return EFI_INVALID_PARAMETER;
  }
  const CHAR8 *Value = Line->Start + Start;
  UINTN Length = End - Start;
  UINTN Count = 1;
  for (UINTN Index = 0; Index < Length; Index++) {
    Count += Value[Index] == ' ' ? 1 : 0;
  }
  PoolPtr<UINT64> Values((UINT64 *)AllocateZeroPool(Count * sizeof(UINT64)));
  if (!Values) {
    Print(u"Allocate buffer fail\n");
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Piece = 0;
  UINTN PieceStart = 0;
  for (UINTN Index = 0; Index <= Length; Index++) {
    if (Index < Length && Value[Index] != ' ') {
      continue;
    }
    if (!ConfigParseHex(Value + PieceStart, Index - PieceStart, &Values[Piece])) {
      Print(u"Set %a failed;%.*a does not fit in 64 bits\n", Param.NameString, (UINT32)(Index - PieceStart),
            Value + PieceStart);
      return EFI_INVALID_PARAMETER;
    }
    Piece++;
    PieceStart = Index + 1;
  }
  UINT32 Item;
  if (Count == 1) {
    // Also as a list of one: an ordered list of one entry is written like any other.
    Param.ModifyValue = Values[0];
    return SetItemValue(&Param, Values.Get(), 1, FALSE, &Item);
  }
  // The list form would store ModifyValue 0, a value the line never gave.
  EFI_STATUS Status = CheckValueCount(&Param, Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Param.ModifyValue = 0;
  return SetItemValue(&Param, Values.Get(), Count, FALSE, &Item);
}

}  // namespace

EFI_STATUS ApplyConfigText(const CONFIG_TEXT *Text) {
  EFI_STATUS Result = EFI_SUCCESS;
  UINTN Position = 0;
  CONFIG_LINE Line = {};
  while (ConfigNextLine(Text, &Position, &Line)) {
    UINTN Separator;
    if (!ConfigLineCarriesItem(&Line) || !ConfigFindSeparator(&Line, TRUE, &Separator)) {
      continue;
    }
    EFI_STATUS Status;
    const SPECIAL_NAME *Special = FindSpecialNameAscii(Line.Start, Separator);
    if (Special == nullptr) {
      Status = ApplyItemLine(&Line, Separator);
    } else if (Special->Line == SPECIAL_LINE::Language) {
      Status = ApplyLanguageLine(Special, &Line, Separator);
    } else if (Special->Line == SPECIAL_LINE::ReadOnly) {
      // The firmware's own: shown by -rf, never written from a file.
      Status = EFI_SUCCESS;
    } else {
      Status = ApplyListLine(Special, &Line, Separator);
    }
    if (EFI_ERROR(Status)) {
      Result = Status;
    }
  }
  return Result;
}
