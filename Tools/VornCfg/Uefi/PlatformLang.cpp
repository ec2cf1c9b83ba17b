// The platform language: reading PlatformLang and PlatformLangCodes, and a new language from the codes.
#include "VornCfg.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServicesLib.h"
#include "StringLib.h"

namespace {

constexpr UINT32 kLanguageAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Far beyond any language tag; a longer text is no language, whatever prefix it starts with.
constexpr UINTN kLanguageMaxLength = 511;
constexpr const CHAR16 *kLanguageRefused = u"Input Language format error or not support\n";

// A character a language can hold and a file line carries as it is: printable ASCII, no blank, not the
// code separator.
BOOLEAN IsLanguageCharacter(UINT32 Char) { return Char > 0x20 && Char < 0x7F && Char != ';'; }

// A language variable as an ASCII text: up to its first NUL, control characters masked (the variable
// can be written by anyone at runtime, and its text goes into configuration files). *Whole: the text is
// a language that its line gives back as it is.
EFI_STATUS ReadLanguageText(const CHAR16 *Name, CHAR8 **Text, UINTN *Size, BOOLEAN *Whole) {
  UINT8 *Data;
  EFI_STATUS Status = ReadWholeVariable(Name, &gEfiGlobalVariableGuid, &Data, Size, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Length = 0;
  BOOLEAN Language = TRUE;
  for (UINT8 *Byte = Data; *Byte != 0; Byte++, Length++) {
    Language = Language && IsLanguageCharacter(*Byte);
    if (*Byte < 0x20 || *Byte == 0x7F) {
      *Byte = '?';
    }
  }
  if (Whole != nullptr) {
    *Whole = Language && Length > 0 && Length <= kLanguageMaxLength;
  }
  *Text = (CHAR8 *)Data;
  return EFI_SUCCESS;
}

// Whether Codes (Size bytes, as the variable holds them) accept Language: some entry E, split at ';',
// equals the first len(E) characters of the language. The last entry runs to the end of the data and
// so takes in the terminating NUL: it must be the whole language. An empty entry accepts any language.
BOOLEAN CodesAccept(const CHAR8 *Codes, UINTN Size, const CHAR8 *Language) {
  UINTN Start = 0;
  for (UINTN Index = 0; Index <= Size; Index++) {
    if (Index == Size || Codes[Index] == ';') {
      if (AsciiStrnCmp(Language, Codes + Start, Index - Start) == 0) {
        return TRUE;
      }
      Start = Index + 1;
    }
  }
  return FALSE;
}

// The language as ASCII; NULL when it cannot be one (too long, not plain printable ASCII, or holding the
// code separator or a blank).
CHAR8 *LanguageToAscii(const CHAR16 *Language) {
  UINTN Length = StrLen(Language);
  if (Length > kLanguageMaxLength) {
    return nullptr;
  }
  CHAR8 *Ascii = (CHAR8 *)AllocateZeroPool(Length + 1);
  if (Ascii == nullptr) {
    return nullptr;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    CHAR16 Char = Language[Index];
    if (!IsLanguageCharacter(Char)) {
      FreePool(Ascii);
      return nullptr;
    }
    Ascii[Index] = (CHAR8)Char;
  }
  return Ascii;
}

}  // namespace

EFI_STATUS ReadPlatformLang(ITEM_TEXT *Text, BOOLEAN Show) {
  CHAR8 *Language;
  UINTN Size;
  BOOLEAN Whole;
  EFI_STATUS Status = ReadLanguageText(u"PlatformLang", &Language, &Size, &Whole);
  if (EFI_ERROR(Status)) {
    if (Show) {
      Print(u"get PlatformLang failed\n");
    }
    return Status;
  }
  ItemTextClear(Text);
  ItemTextAppend(Text, Whole ? u"PlatformLang = %a;" : u";PlatformLang = %a;", Language);
  FreePool(Language);
  CHAR8 *Codes;
  Status = ReadPlatformLangCodes(&Codes);
  if (!EFI_ERROR(Status)) {
    ItemTextAppend(Text, u"(%a)", Codes);
    FreePool(Codes);
  }
  if (!Whole) {
    AppendNotWrittenBack(Text, u"characters its line cannot carry");
  }
  ItemTextAppend(Text, u"\n");
  if (Text->Text == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Show) {
    Print(u"%s", Text->Text);
  }
  return Status;
}

EFI_STATUS ReadPlatformLangCodes(CHAR8 **Codes) {
  UINTN Size;
  return ReadLanguageText(u"PlatformLangCodes", Codes, &Size, nullptr);
}

EFI_STATUS ReadPlatformLangSupport(ITEM_TEXT *Text, BOOLEAN Show) {
  CHAR8 *Codes;
  EFI_STATUS Status = ReadPlatformLangCodes(&Codes);
  if (EFI_ERROR(Status)) {
    if (Show) {
      Print(u"get PlatformLangCodes failed\n");
    }
    return Status;
  }
  ItemTextClear(Text);
  ItemTextAppend(Text, u"PlatformLangCodes = %a;\n", Codes);
  FreePool(Codes);
  if (Text->Text == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Show) {
    Print(u"%s", Text->Text);
  }
  return EFI_SUCCESS;
}

EFI_STATUS WritePlatformLang(UINTN, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN FromFile) {
  if (FromFile) {
    // The language of the file is the one there already: its variable stays as it is, byte for byte.
    UINT8 *Current;
    UINTN Size;
    if (!EFI_ERROR(ReadWholeVariable(u"PlatformLang", &gEfiGlobalVariableGuid, &Current, &Size, nullptr))) {
      const CHAR8 *Text = (const CHAR8 *)Current;
      UINTN Index = 0;
      while (Text[Index] != 0 && (CHAR16)(UINT8)Text[Index] == Values[0][Index]) {
        Index++;
      }
      BOOLEAN Same = Text[Index] == 0 && Values[0][Index] == 0;
      FreePool(Current);
      if (Same) {
        return EFI_SUCCESS;
      }
    }
  }
  return SetPlatformLang(Values[0], Show);
}

EFI_STATUS SetPlatformLang(const CHAR16 *Language, BOOLEAN Show) {
  UINT8 *Codes;
  UINTN Size;
  EFI_STATUS Status = ReadWholeVariable(u"PlatformLangCodes", &gEfiGlobalVariableGuid, &Codes, &Size, nullptr);
  if (EFI_ERROR(Status)) {
    Print(u"get PlatformLangCodes failed\n");
    return Status;
  }
  PoolPtr<UINT8> CodesBuffer(Codes);
  PoolPtr<CHAR8> Ascii(LanguageToAscii(Language));
  if (!Ascii || !CodesAccept((const CHAR8 *)Codes, Size, Ascii.Get())) {
    // Refused: a failure, not the status of the codes read.
    Print(kLanguageRefused);
    return EFI_INVALID_PARAMETER;
  }
  Status = gRT->SetVariable((CHAR16 *)u"PlatformLang", &gEfiGlobalVariableGuid, kLanguageAttributes,
                            AsciiStrLen(Ascii.Get()) + 1, Ascii.Get());
  if (EFI_ERROR(Status)) {
    Print(u"SetVariable Failed\n");
    return Status;
  }
  if (Show) {
    Print(u"Set PlatformLang = %a;", Ascii.Get());
    CHAR8 *Shown;
    if (EFI_ERROR(ReadPlatformLangCodes(&Shown))) {
      Print(u"\n");
    } else {
      Print(u"(%a)\n", Shown);
      FreePool(Shown);
    }
  }
  return EFI_SUCCESS;
}
