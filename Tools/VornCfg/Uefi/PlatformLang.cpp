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

// A language variable as an ASCII text: up to its first NUL, control characters masked (the variable
// can be written by anyone at runtime, and its text goes into configuration files).
EFI_STATUS ReadLanguageText(const CHAR16 *Name, CHAR8 **Text, UINTN *Size) {
  UINT8 *Data;
  EFI_STATUS Status = ReadWholeVariable(Name, &gEfiGlobalVariableGuid, &Data, Size, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINT8 *Byte = Data; *Byte != 0; Byte++) {
    if (*Byte < 0x20 || *Byte == 0x7F) {
      *Byte = '?';
    }
  }
  *Text = (CHAR8 *)Data;
  return EFI_SUCCESS;
}

// The same for a reader: FailedLine printed with Show when the variable cannot be read.
EFI_STATUS ReadShownLanguageText(const CHAR16 *Name, const CHAR16 *FailedLine, CHAR8 **Text, BOOLEAN Show) {
  *Text = nullptr;
  UINTN Size;
  EFI_STATUS Status = ReadLanguageText(Name, Text, &Size);
  if (EFI_ERROR(Status) && Show) {
    Print(FailedLine);
  }
  return Status;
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
    if (Char <= 0x20 || Char >= 0x7F || Char == u';') {
      FreePool(Ascii);
      return nullptr;
    }
    Ascii[Index] = (CHAR8)Char;
  }
  return Ascii;
}

}  // namespace

EFI_STATUS ReadPlatformLang(CHAR8 **Language, BOOLEAN Show) {
  EFI_STATUS Status = ReadShownLanguageText(u"PlatformLang", u"get PlatformLang failed\n", Language, Show);
  if (EFI_ERROR(Status) || !Show) {
    return Status;
  }
  Print(u"PlatformLang = %a;", *Language);
  CHAR8 *Codes;
  UINTN Size;
  Status = ReadLanguageText(u"PlatformLangCodes", &Codes, &Size);
  if (EFI_ERROR(Status)) {
    Print(u"\n");
  } else {
    Print(u"(%a)\n", Codes);
    FreePool(Codes);
  }
  return Status;
}

EFI_STATUS ReadPlatformLangSupport(CHAR8 **Codes, BOOLEAN Show) {
  EFI_STATUS Status = ReadShownLanguageText(u"PlatformLangCodes", u"get PlatformLangCodes failed\n", Codes, Show);
  if (!EFI_ERROR(Status) && Show) {
    Print(u"PlatformLangCodes = %a;\n", *Codes);
  }
  return Status;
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
    if (EFI_ERROR(ReadLanguageText(u"PlatformLangCodes", &Shown, &Size))) {
      Print(u"\n");
    } else {
      Print(u"(%a)\n", Shown);
      FreePool(Shown);
    }
  }
  return EFI_SUCCESS;
}
