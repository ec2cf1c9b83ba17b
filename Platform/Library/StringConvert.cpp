// Text to number: the lenient forms the command lines have always accepted, and strict forms
// for values that must be exactly what was typed.
#include "StringLib.h"

namespace {

// Value of a digit in Base, or -1.
template <typename CharT>
INTN DigitValue(CharT Char, UINT32 Base) {
  INTN Value;
  if (Char >= '0' && Char <= '9') {
    Value = Char - '0';
  } else if (Char >= 'a' && Char <= 'f') {
    Value = Char - 'a' + 10;
  } else if (Char >= 'A' && Char <= 'F') {
    Value = Char - 'A' + 10;
  } else {
    return -1;
  }
  return Value < (INTN)Base ? Value : -1;
}

template <typename CharT>
BOOLEAN IsHexPrefix(const CharT *String) {
  return String[0] == '0' && (String[1] == 'x' || String[1] == 'X');
}

// Accumulates digits from String; FALSE when the value does not fit in 64 bits.
// *Stop is the first character that is not a digit.
template <typename CharT>
BOOLEAN Accumulate(const CharT *String, UINT32 Base, UINT64 *Value, const CharT **Stop) {
  UINT64 Result = 0;
  BOOLEAN Fits = TRUE;
  INTN Digit;
  while ((Digit = DigitValue(*String, Base)) >= 0) {
    if (Result > (~0ULL - (UINT64)Digit) / Base) {
      Fits = FALSE;
    } else {
      Result = Result * Base + (UINT64)Digit;
    }
    String++;
  }
  *Value = Result;
  *Stop = String;
  return Fits;
}

template <typename CharT>
UINT64 Lenient(const CharT *String, UINT32 Base) {
  if (String == nullptr) {
    return 0;
  }
  while (*String == ' ' || *String == '\t') {
    String++;
  }
  if (Base == 16 && IsHexPrefix(String)) {
    String += 2;
  }
  while (*String == '0') {
    String++;
  }
  UINT64 Value;
  const CharT *Stop;
  return Accumulate(String, Base, &Value, &Stop) ? Value : ~0ULL;
}

template <typename CharT>
EFI_STATUS Strict(const CharT *String, UINT32 Base, UINT64 *Value) {
  if (String == nullptr || Value == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Base == 16 && IsHexPrefix(String)) {
    String += 2;
  }
  UINT64 Result;
  const CharT *Stop;
  BOOLEAN Fits = Accumulate(String, Base, &Result, &Stop);
  // Bad text is reported before overflow: "99999999999999999999z" is not a number at all.
  if (Stop == String || *Stop != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Fits) {
    return EFI_UNSUPPORTED;
  }
  *Value = Result;
  return EFI_SUCCESS;
}

}  // namespace

UINTN StrDecimalToUintn(const CHAR16 *String) { return (UINTN)Lenient(String, 10); }
UINT64 StrDecimalToUint64(const CHAR16 *String) { return Lenient(String, 10); }
UINTN StrHexToUintn(const CHAR16 *String) { return (UINTN)Lenient(String, 16); }
UINT64 StrHexToUint64(const CHAR16 *String) { return Lenient(String, 16); }
UINTN AsciiStrDecimalToUintn(const CHAR8 *String) { return (UINTN)Lenient(String, 10); }
UINTN AsciiStrHexToUintn(const CHAR8 *String) { return (UINTN)Lenient(String, 16); }

EFI_STATUS StrDecimalToUint64Strict(const CHAR16 *String, UINT64 *Value) { return Strict(String, 10, Value); }
EFI_STATUS StrHexToUint64Strict(const CHAR16 *String, UINT64 *Value) { return Strict(String, 16, Value); }
EFI_STATUS AsciiStrDecimalToUint64Strict(const CHAR8 *String, UINT64 *Value) { return Strict(String, 10, Value); }
EFI_STATUS AsciiStrHexToUint64Strict(const CHAR8 *String, UINT64 *Value) { return Strict(String, 16, Value); }
