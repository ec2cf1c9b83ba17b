// Configuration file text: the two encodings, the line ends, the separator, names and lenient numbers.
// Lines are read where they lie: no line, name or value is ever copied into a buffer of fixed size.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"

namespace {

constexpr UINTN kShortestItemLine = 5;

BOOLEAN IsHexDigit(CHAR8 Char, UINT64 *Value) {
  if (Char >= '0' && Char <= '9') {
    *Value = (UINT64)(Char - '0');
  } else if (Char >= 'a' && Char <= 'f') {
    *Value = (UINT64)(Char - 'a' + 10);
  } else if (Char >= 'A' && Char <= 'F') {
    *Value = (UINT64)(Char - 'A' + 10);
  } else {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

EFI_STATUS ConfigTextFromBytes(const UINT8 *Bytes, UINTN Size, CONFIG_TEXT *Text) {
  Text->Text = nullptr;
  Text->Length = 0;
  BOOLEAN Wide = Size >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xFE;
  UINTN Length = Wide ? (Size - 2) / 2 : Size;
  CHAR8 *Narrow = (CHAR8 *)AllocatePool(Length + 1);
  if (Narrow == nullptr) {
    Print(u"Allocate buffer fail\n");
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    // UTF-16LE: each code unit becomes its low byte.
    Narrow[Index] = (CHAR8)(Wide ? Bytes[2 + Index * 2] : Bytes[Index]);
  }
  Narrow[Length] = 0;
  Text->Text = Narrow;
  Text->Length = Length;
  return EFI_SUCCESS;
}

VOID ConfigTextFree(CONFIG_TEXT *Text) {
  if (Text->Text != nullptr) {
    FreePool(Text->Text);
  }
  Text->Text = nullptr;
  Text->Length = 0;
}

BOOLEAN ConfigNextLine(const CONFIG_TEXT *Text, UINTN *Position, CONFIG_LINE *Line) {
  UINTN Start = *Position;
  // The text after the last line end is the last line; a text that ends in a line end has no more.
  if (Start >= Text->Length) {
    return FALSE;
  }
  UINTN End = Start;
  while (End < Text->Length && Text->Text[End] != '\n' && Text->Text[End] != '\r') {
    End++;
  }
  UINTN Next = End;
  if (Next < Text->Length) {
    Next += Text->Text[Next] == '\r' && Next + 1 < Text->Length && Text->Text[Next + 1] == '\n' ? 2 : 1;
  }
  Line->Start = Text->Text + Start;
  Line->Length = End - Start;
  *Position = Next;
  return TRUE;
}

BOOLEAN ConfigLineCarriesItem(const CONFIG_LINE *Line) {
  return Line->Length >= kShortestItemLine && Line->Start[0] != ';';
}

BOOLEAN ConfigFindSeparator(const CONFIG_LINE *Line, BOOLEAN StopAtSemicolon, UINTN *Separator) {
  for (UINTN Index = 0; Index + 1 < Line->Length; Index++) {
    if (StopAtSemicolon && Line->Start[Index] == ';') {
      return FALSE;
    }
    if (Line->Start[Index] == ' ' && Line->Start[Index + 1] == '=') {
      *Separator = Index;
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN ConfigParseHex(const CHAR8 *Text, UINTN Length, UINT64 *Value) {
  UINTN Index = 0;
  while (Index < Length && (Text[Index] == ' ' || Text[Index] == '\t')) {
    Index++;
  }
  if (Index + 1 < Length && Text[Index] == '0' && (Text[Index + 1] == 'x' || Text[Index + 1] == 'X')) {
    Index += 2;
  }
  while (Index < Length && Text[Index] == '0') {
    Index++;
  }
  UINT64 Result = 0;
  UINTN Digits = 0;
  UINT64 Digit;
  for (; Index < Length && IsHexDigit(Text[Index], &Digit); Index++) {
    // Leading zeros are gone: a 17th digit always overflows.
    if (++Digits > 16) {
      return FALSE;
    }
    Result = (Result << 4) | Digit;
  }
  *Value = Result;
  return TRUE;
}

BOOLEAN ConfigNameFromText(const CHAR8 *Name, UINTN Length, VARIABLE_PARAM *Param) {
  ZeroMem(Param, sizeof(*Param));
  BOOLEAN Usable = Length <= SETUP_ITEM_NAME_MAX_LENGTH;
  for (UINTN Index = 0; Usable && Index < Length; Index++) {
    UINT8 Char = (UINT8)Name[Index];
    Usable = Char != 0 && Char <= 0x7F;
    Param->NameString[Index] = (CHAR8)Char;
  }
  if (!Usable) {
    // No item has such a name: names are 1 to 63 ASCII characters.
    Print(u"%.*a not exist\n", (UINT32)Length, Name);
    ZeroMem(Param, sizeof(*Param));
    return FALSE;
  }
  return TRUE;
}
