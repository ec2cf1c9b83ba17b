// The formatting engine: one walk over the format for both character types.
//
// Conversions: %s wide string, %a narrow string, %c (a CHAR16 passed as int), %d %u decimal,
// %x %X upper-case hex, %p pointer (16 upper-case hex digits), %g GUID (EFI_GUID *, 8-4-4-4-12
// upper-case), %r status text (16 hex digits when the status has no name), %%.
// Flags '0' and '-', a width (digits or '*'), a precision ('.' digits or '*': minimum digits of a
// number, maximum characters of a string), and 'l', 'll' or 'L' for 64-bit arguments; without
// them %d %u %x take an int. Anything else is printed as it stands in the format.
#include "PrintCore.h"

#include "MemoryLib.h"
#include "PrintLib.h"

namespace {

// Keeps a silly width or precision from overflowing; far beyond any real use.
constexpr UINTN kMaxFieldWidth = 0x10000;

constexpr CHAR8 kHexDigits[] = "0123456789ABCDEF";
constexpr CHAR8 kNullString[] = "<null string>";
constexpr CHAR8 kNullGuid[] = "<null guid>";

template <typename CharT>
inline VOID Put(PRINT_SINK<CharT> *Sink, CharT Char) {
  if (Sink->Used >= Sink->Capacity) {
    if (Sink->Flush == nullptr || Sink->Capacity == 0) {
      Sink->Full = TRUE;
      return;
    }
    Sink->Flush(Sink);
    Sink->Used = 0;
  }
  Sink->Buffer[Sink->Used++] = Char;
  Sink->Produced++;
}

// How many of Wanted characters fit now: a full buffer is flushed first; 0 when a cut sink is full
// (then marked Full, as Put marks it). Runs of characters go in with one check, not one a character.
template <typename CharT>
UINTN Room(PRINT_SINK<CharT> *Sink, UINTN Wanted) {
  if (Sink->Full) {
    return 0;
  }
  if (Sink->Used >= Sink->Capacity) {
    if (Sink->Flush == nullptr || Sink->Capacity == 0) {
      Sink->Full = TRUE;
      return 0;
    }
    Sink->Flush(Sink);
    Sink->Used = 0;
  }
  UINTN Free = Sink->Capacity - Sink->Used;
  return Wanted < Free ? Wanted : Free;
}

// Count characters are in the buffer: taken as written.
template <typename CharT>
inline VOID Took(PRINT_SINK<CharT> *Sink, UINTN Count) {
  Sink->Used += Count;
  Sink->Produced += Count;
}

template <typename CharT>
VOID PutRepeated(PRINT_SINK<CharT> *Sink, CharT Char, UINTN Count) {
  while (Count > 0) {
    UINTN Part = Room(Sink, Count);
    if (Part == 0) {
      return;
    }
    CharT *Target = Sink->Buffer + Sink->Used;
    for (UINTN Index = 0; Index < Part; Index++) {
      Target[Index] = Char;
    }
    Took(Sink, Part);
    Count -= Part;
  }
}

struct FIELD {
  UINTN Width;
  INTN Precision;  // -1: none
  BOOLEAN LeftAlign;
  BOOLEAN ZeroPad;
};

// A narrow character is one byte, 00h to FFh (CHAR8 is signed: widen it without its sign).
inline UINT16 CodeOf(CHAR8 Char) { return (UINT8)Char; }
inline UINT16 CodeOf(CHAR16 Char) { return Char; }

// A string of either character type into a sink of either type; wide to narrow keeps the low byte.
template <typename CharT, typename SourceT>
VOID PutString(PRINT_SINK<CharT> *Sink, const SourceT *String, const FIELD &Field) {
  UINTN Length = 0;
  UINTN Limit = Field.Precision < 0 ? ~(UINTN)0 : (UINTN)Field.Precision;
  while (Length < Limit && String[Length] != 0) {
    Length++;
  }
  UINTN Padding = Field.Width > Length ? Field.Width - Length : 0;
  if (!Field.LeftAlign) {
    PutRepeated(Sink, (CharT)' ', Padding);
  }
  for (UINTN Done = 0; Done < Length;) {
    UINTN Part = Room(Sink, Length - Done);
    if (Part == 0) {
      return;
    }
    CharT *Target = Sink->Buffer + Sink->Used;
    for (UINTN Index = 0; Index < Part; Index++) {
      Target[Index] = (CharT)CodeOf(String[Done + Index]);
    }
    Took(Sink, Part);
    Done += Part;
  }
  if (Field.LeftAlign) {
    PutRepeated(Sink, (CharT)' ', Padding);
  }
}

template <typename CharT>
VOID PutNumber(PRINT_SINK<CharT> *Sink, UINT64 Magnitude, BOOLEAN Negative, UINT32 Base, const FIELD &Field) {
  CHAR8 Digits[24];
  UINTN Count = 0;
  // C prints no digits for a zero with precision 0.
  if (!(Magnitude == 0 && Field.Precision == 0)) {
    do {
      Digits[Count++] = kHexDigits[Magnitude % Base];
      Magnitude /= Base;
    } while (Magnitude != 0);
  }
  UINTN Sign = Negative ? 1 : 0;
  UINTN Zeros = (Field.Precision > 0 && (UINTN)Field.Precision > Count) ? (UINTN)Field.Precision - Count : 0;
  if (Field.ZeroPad && !Field.LeftAlign && Field.Precision < 0 && Field.Width > Sign + Count) {
    Zeros = Field.Width - Sign - Count;
  }
  UINTN Used = Sign + Zeros + Count;
  UINTN Padding = Field.Width > Used ? Field.Width - Used : 0;
  if (!Field.LeftAlign) {
    PutRepeated(Sink, (CharT)' ', Padding);
  }
  if (Negative) {
    Put(Sink, (CharT)'-');
  }
  PutRepeated(Sink, (CharT)'0', Zeros);
  while (Count > 0 && !Sink->Full) {
    Put(Sink, (CharT)Digits[--Count]);
  }
  if (Field.LeftAlign) {
    PutRepeated(Sink, (CharT)' ', Padding);
  }
}

VOID HexInto(CHAR8 *Text, UINT64 Value, UINTN Digits) {
  for (UINTN Index = Digits; Index > 0; Index--) {
    Text[Index - 1] = kHexDigits[Value & 0xF];
    Value >>= 4;
  }
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" into Text[37].
VOID GuidInto(CHAR8 *Text, const EFI_GUID *Guid) {
  HexInto(Text, Guid->Data1, 8);
  Text[8] = '-';
  HexInto(Text + 9, Guid->Data2, 4);
  Text[13] = '-';
  HexInto(Text + 14, Guid->Data3, 4);
  Text[18] = '-';
  HexInto(Text + 19, Guid->Data4[0], 2);
  HexInto(Text + 21, Guid->Data4[1], 2);
  Text[23] = '-';
  for (UINTN Index = 0; Index < 6; Index++) {
    HexInto(Text + 24 + 2 * Index, Guid->Data4[2 + Index], 2);
  }
  Text[36] = 0;
}

template <typename CharT>
inline BOOLEAN IsDigit(CharT Char) {
  return Char >= '0' && Char <= '9';
}

// Width or precision digits, saturating.
template <typename CharT>
UINTN ReadCount(const CharT **Cursor) {
  UINTN Value = 0;
  while (IsDigit(**Cursor)) {
    Value = Value * 10 + (UINTN)(**Cursor - '0');
    if (Value > kMaxFieldWidth) {
      Value = kMaxFieldWidth;
    }
    (*Cursor)++;
  }
  return Value;
}

// Text of the format as it stands.
template <typename CharT>
VOID PutLiteral(PRINT_SINK<CharT> *Sink, const CharT *Start, const CharT *End) {
  while (Start < End) {
    UINTN Part = Room(Sink, (UINTN)(End - Start));
    if (Part == 0) {
      return;
    }
    CopyMem(Sink->Buffer + Sink->Used, Start, Part * sizeof(CharT));
    Took(Sink, Part);
    Start += Part;
  }
}

}  // namespace

template <typename CharT>
UINTN PrintFormat(PRINT_SINK<CharT> *Sink, const CharT *Format, va_list Marker) {
  if (Format == nullptr) {
    return 0;
  }
  const CharT *Cursor = Format;
  while (*Cursor != 0 && !Sink->Full) {
    if (*Cursor != '%') {
      const CharT *Run = Cursor;
      while (*Cursor != 0 && *Cursor != '%') {
        Cursor++;
      }
      PutLiteral(Sink, Run, Cursor);
      continue;
    }
    const CharT *Start = Cursor++;
    FIELD Field = {0, -1, FALSE, FALSE};
    for (;; Cursor++) {
      if (*Cursor == '0') {
        Field.ZeroPad = TRUE;
      } else if (*Cursor == '-') {
        Field.LeftAlign = TRUE;
      } else {
        break;
      }
    }
    if (*Cursor == '*') {
      INT32 Width = va_arg(Marker, int);
      if (Width < 0) {
        Field.LeftAlign = TRUE;
        Field.Width = (UINTN)0 - (UINTN)(INT64)Width;
      } else {
        Field.Width = (UINTN)Width;
      }
      if (Field.Width > kMaxFieldWidth) {
        Field.Width = kMaxFieldWidth;
      }
      Cursor++;
    } else {
      Field.Width = ReadCount(&Cursor);
    }
    if (*Cursor == '.') {
      Cursor++;
      if (*Cursor == '*') {
        INT32 Precision = va_arg(Marker, int);
        // A negative precision counts as none, as in C.
        Field.Precision = Precision < 0 ? -1 : (INTN)(Precision > (INT32)kMaxFieldWidth ? kMaxFieldWidth : Precision);
        Cursor++;
      } else {
        Field.Precision = (INTN)ReadCount(&Cursor);
      }
    }
    BOOLEAN Long = FALSE;
    if (*Cursor == 'l') {
      Long = TRUE;
      Cursor++;
      if (*Cursor == 'l') {
        Cursor++;
      }
    } else if (*Cursor == 'L') {
      Long = TRUE;
      Cursor++;
    }

    CHAR8 Text[40];
    switch (*Cursor) {
      case 'd': {
        INT64 Value = Long ? va_arg(Marker, INT64) : (INT64)va_arg(Marker, int);
        BOOLEAN Negative = Value < 0;
        UINT64 Magnitude = Negative ? (UINT64)0 - (UINT64)Value : (UINT64)Value;
        PutNumber(Sink, Magnitude, Negative, 10, Field);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        UINT64 Value = Long ? va_arg(Marker, UINT64) : (UINT64)va_arg(Marker, unsigned int);
        PutNumber(Sink, Value, FALSE, *Cursor == 'u' ? 10 : 16, Field);
        break;
      }
      case 's': {
        const CHAR16 *String = va_arg(Marker, const CHAR16 *);
        if (String == nullptr) {
          PutString(Sink, kNullString, Field);
        } else {
          PutString(Sink, String, Field);
        }
        break;
      }
      case 'a': {
        const CHAR8 *String = va_arg(Marker, const CHAR8 *);
        PutString(Sink, String == nullptr ? kNullString : String, Field);
        break;
      }
      case 'c': {
        // A NUL character prints nothing: it would hide the rest of the text from every reader.
        CHAR16 Char[2] = {(CHAR16)va_arg(Marker, int), 0};
        Field.Precision = -1;
        PutString(Sink, Char, Field);
        break;
      }
      case 'p': {
        const VOID *Pointer = va_arg(Marker, const VOID *);
        HexInto(Text, (UINT64)(UINTN)Pointer, 16);
        Text[16] = 0;
        Field.Precision = -1;
        PutString(Sink, Text, Field);
        break;
      }
      case 'g': {
        const EFI_GUID *Guid = va_arg(Marker, const EFI_GUID *);
        Field.Precision = -1;
        if (Guid == nullptr) {
          PutString(Sink, kNullGuid, Field);
        } else {
          GuidInto(Text, Guid);
          PutString(Sink, Text, Field);
        }
        break;
      }
      case 'r': {
        EFI_STATUS Status = va_arg(Marker, EFI_STATUS);
        const CHAR8 *Name = StatusText(Status);
        Field.Precision = -1;
        if (Name == nullptr) {
          HexInto(Text, Status, 16);
          Text[16] = 0;
          Name = Text;
        }
        PutString(Sink, Name, Field);
        break;
      }
      case '%':
        Put(Sink, (CharT)'%');
        break;
      case 0:
        // The format ends inside a conversion: show what there is.
        PutLiteral(Sink, Start, Cursor);
        continue;
      default:
        PutLiteral(Sink, Start, Cursor + 1);
        break;
    }
    Cursor++;
  }
  return Sink->Produced;
}

template UINTN PrintFormat<CHAR8>(PRINT_SINK<CHAR8> *Sink, const CHAR8 *Format, va_list Marker);
template UINTN PrintFormat<CHAR16>(PRINT_SINK<CHAR16> *Sink, const CHAR16 *Format, va_list Marker);
