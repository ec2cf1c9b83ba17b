// Formatted output with the platform print conventions:
// %s wide, %a narrow, %c, %d %u decimal, %x %X upper-case hex, %p (16 upper-case hex digits),
// %g GUID (EFI_GUID *), %r status text, %%; flags 0 and -, a width (or *), a precision (.n or .*),
// l/ll/L for 64-bit arguments (32-bit without them). A NULL %s/%a prints "<null string>".
// An unknown conversion is printed as it stands.
#pragma once

#include "Uefi.h"

// Prints to the console; "\n" goes out as "\r\n". Returns the characters produced (before the CR).
UINTN Print(const CHAR16 *Format, ...);
UINTN VPrint(const CHAR16 *Format, va_list Marker);
// Prints the Length characters of Text as they stand, with no conversions (Text[Length] is NUL): for text
// whose length is known, without the walk of a format. Returns Length.
UINTN PrintText(const CHAR16 *Text, UINTN Length);

// Into a buffer of BufferSize bytes, always NUL-terminated when BufferSize allows one character;
// output that does not fit is cut. Returns the characters written without the NUL.
UINTN UnicodeSPrint(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...);
UINTN UnicodeVSPrint(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, va_list Marker);
UINTN AsciiSPrint(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, ...);
UINTN AsciiVSPrint(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, va_list Marker);

// The name %r prints for a status; NULL when it has none (%r then prints its 16 hex digits).
const CHAR8 *StatusText(EFI_STATUS Status);
