// UTF-16 and ASCII string helpers and number conversions.
#pragma once

#include "Uefi.h"

UINTN StrLen(const CHAR16 *String);
UINTN StrSize(const CHAR16 *String);  // bytes, NUL included
INTN StrCmp(const CHAR16 *Left, const CHAR16 *Right);
INTN StrnCmp(const CHAR16 *Left, const CHAR16 *Right, UINTN Length);
// Bounded copies: EFI_BUFFER_TOO_SMALL (and nothing written) when the text does not fit in DestMax characters.
EFI_STATUS StrCpyS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source);
EFI_STATUS StrCatS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source);

UINTN AsciiStrLen(const CHAR8 *String);
UINTN AsciiStrSize(const CHAR8 *String);
INTN AsciiStrCmp(const CHAR8 *Left, const CHAR8 *Right);
INTN AsciiStrnCmp(const CHAR8 *Left, const CHAR8 *Right, UINTN Length);
EFI_STATUS AsciiStrCpyS(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source);

// Narrowing keeps the low byte of every character; widening zero-extends.
EFI_STATUS UnicodeStrToAsciiStrS(const CHAR16 *Source, CHAR8 *Destination, UINTN DestMax);
EFI_STATUS AsciiStrToUnicodeStrS(const CHAR8 *Source, CHAR16 *Destination, UINTN DestMax);

// Lenient conversions: leading blanks and zeros skipped, optional 0x/0X for hex,
// stop at the first non-digit, overflow gives all ones. NULL or empty gives 0.
UINTN StrDecimalToUintn(const CHAR16 *String);
UINT64 StrDecimalToUint64(const CHAR16 *String);
UINTN StrHexToUintn(const CHAR16 *String);
UINT64 StrHexToUint64(const CHAR16 *String);
UINTN AsciiStrDecimalToUintn(const CHAR8 *String);
UINTN AsciiStrHexToUintn(const CHAR8 *String);

// Strict conversions: the whole text must be digits (hex: optional 0x/0X), at least one.
// EFI_INVALID_PARAMETER for other text, EFI_UNSUPPORTED on overflow; *Value untouched then.
EFI_STATUS StrDecimalToUint64Strict(const CHAR16 *String, UINT64 *Value);
EFI_STATUS StrHexToUint64Strict(const CHAR16 *String, UINT64 *Value);
EFI_STATUS AsciiStrDecimalToUint64Strict(const CHAR8 *String, UINT64 *Value);
EFI_STATUS AsciiStrHexToUint64Strict(const CHAR8 *String, UINT64 *Value);
