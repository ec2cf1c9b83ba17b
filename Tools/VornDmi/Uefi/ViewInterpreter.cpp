// The row interpreter: bounded field and string access, name lookup, bit lists, and the walk over a
// view's rows. Nothing here reads outside the record's extent.
#include "SmbiosView.h"

#include "PrintLib.h"

VOID ViewRecordInit(VIEW_RECORD *Record, const SMBIOS_STRUCTURE *Structure, UINT8 Type, UINT8 Number) {
  const UINT8 *Base = (const UINT8 *)Structure;
  const UINT8 *Limit = SmbiosRecordLimit(Structure);
  UINTN Available = (UINTN)(Limit - Base);

  Record->Base = Base;
  Record->Type = Type;
  Record->Number = Number;
  // A header cut by the end of the table has no readable Length byte.
  Record->Length = Available < 2 ? 0 : Structure->Length;
  if (Record->Length > Available) {
    Record->Length = Available;
  }
  Record->Strings = Base + Record->Length;

  // Find the end of the string set once: the empty string that ends it, or the limit.
  const UINT8 *Walk = Record->Strings;
  while (Walk < Limit && *Walk != 0) {
    while (Walk < Limit && *Walk != 0) {
      Walk++;
    }
    if (Walk < Limit) {
      Walk++;
    }
  }
  Record->StringsEnd = Walk;
}

BOOLEAN ViewReadField(const VIEW_RECORD *Record, UINTN Offset, UINTN Width, UINT64 *Value) {
  *Value = 0;
  if (Width == 0 || Width > 8 || Offset > Record->Length || Width > Record->Length - Offset) {
    return FALSE;
  }
  // Little-endian and unaligned.
  UINT64 Result = 0;
  for (UINTN Index = Width; Index > 0; Index--) {
    Result = (Result << 8) | Record->Base[Offset + Index - 1];
  }
  *Value = Result;
  return TRUE;
}

const CHAR8 *ViewStringAt(const VIEW_RECORD *Record, UINTN Position, UINTN *Length) {
  const UINT8 *Walk = Record->Strings;
  const UINT8 *End = Record->StringsEnd;

  *Length = 0;
  if (Position == 0) {
    return nullptr;
  }
  for (UINTN Index = 1; Index < Position; Index++) {
    while (Walk < End && *Walk != 0) {
      Walk++;
    }
    if (Walk >= End) {
      return nullptr;
    }
    Walk++;
  }
  // A NUL where a string should start ends the set.
  if (Walk >= End || *Walk == 0) {
    return nullptr;
  }
  const UINT8 *Stop = Walk;
  while (Stop < End && *Stop != 0) {
    Stop++;
  }
  *Length = (UINTN)(Stop - Walk);
  return (const CHAR8 *)Walk;
}

VOID ViewPrintString(const VIEW_RECORD *Record, UINTN Position, BOOLEAN AbsentTest) {
  UINTN Length;
  const CHAR8 *String = ViewStringAt(Record, Position, &Length);

  if (String == nullptr) {
    Print(AbsentTest ? u"NULL\n" : u"\n");
    return;
  }
  if ((const UINT8 *)String + Length < Record->StringsEnd) {
    // Its NUL lies inside the set.
    Print(u"%a\n", String);
    return;
  }
  // The set is cut by the end of the table: print what lies inside it, piece by piece.
  CHAR8 Piece[65];
  for (UINTN Done = 0; Done < Length;) {
    UINTN Size = Length - Done;
    if (Size > sizeof(Piece) - 1) {
      Size = sizeof(Piece) - 1;
    }
    for (UINTN Index = 0; Index < Size; Index++) {
      Piece[Index] = String[Done + Index];
    }
    Piece[Size] = 0;
    Print(u"%a", Piece);
    Done += Size;
  }
  Print(u"\n");
}

const CHAR8 *ViewLookupName(const VIEW_NAME_TABLE *Table, UINT64 Value, CHAR8 *Scratch) {
  UINTN Low = 0;
  UINTN High = Table->Count;
  while (Low < High) {
    UINTN Middle = Low + (High - Low) / 2;
    if (Table->Entries[Middle].Value == Value) {
      return Table->Entries[Middle].Name;
    }
    if (Table->Entries[Middle].Value < Value) {
      Low = Middle + 1;
    } else {
      High = Middle;
    }
  }
  if (Table->DefaultFormat != nullptr) {
    AsciiSPrint(Scratch, VIEW_NAME_SCRATCH, Table->DefaultFormat, (UINT32)Value);
    return Scratch;
  }
  return Table->Default != nullptr ? Table->Default : "";
}

VOID PrintBitList(const CHAR8 *Title, const CHAR8 *const *Names, UINT32 Low, UINT32 High) {
  UINTN Count = 0;
  while (Count < 255 && Names[Count] != nullptr) {
    Count++;
  }
  Print(u"                       *%a*\n", Title);
  for (UINTN Bit = 0; Bit < Count; Bit++) {
    BOOLEAN Set = FALSE;
    if (Bit < 32) {
      Set = (BOOLEAN)((Low >> Bit) & 1);
    } else if (Bit < 64) {
      Set = (BOOLEAN)((High >> (Bit - 32)) & 1);
    }
    Print(u"%a:", Names[Bit]);
    Print(u"%a\n", Set ? "YES" : "NO");
  }
}

BOOLEAN ViewLineShown(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  if (mSmbiosVersionCode < Line->Since) {
    return FALSE;
  }
  if (Line->MinLength != 0 && Record->Length < Line->MinLength) {
    return FALSE;
  }
  // A field beyond the formatted area does not exist in this structure: omit its line.
  if (Line->Width != 0) {
    if ((UINTN)Line->Offset + Line->Width > Record->Length) {
      return FALSE;
    }
    if (Line->Offset2 != 0 && (UINTN)Line->Offset2 + Line->Width > Record->Length) {
      return FALSE;
    }
  }
  return TRUE;
}

static UINT64 ApplyBits(const VIEW_LINE *Line, UINT64 Value) {
  Value >>= Line->Shift;
  return Line->Mask != 0 ? (Value & Line->Mask) : Value;
}

BOOLEAN ViewLineValue(const VIEW_RECORD *Record, const VIEW_LINE *Line, UINT64 *Value) {
  if (!ViewReadField(Record, Line->Offset, Line->Width, Value)) {
    return FALSE;
  }
  *Value = ApplyBits(Line, *Value);
  return TRUE;
}

// Whether the first conversion of Format takes a 64-bit argument (an l before the conversion).
static BOOLEAN FormatTakes64(const CHAR16 *Format) {
  for (const CHAR16 *Walk = Format; *Walk != 0; Walk++) {
    if (*Walk != u'%') {
      continue;
    }
    Walk++;
    if (*Walk == u'%') {
      continue;
    }
    while (*Walk == u'-' || *Walk == u'0' || *Walk == u'+' || *Walk == u' ' || *Walk == u'#') {
      Walk++;
    }
    while (*Walk >= u'0' && *Walk <= u'9') {
      Walk++;
    }
    return (BOOLEAN)(*Walk == u'l' || *Walk == u'L');
  }
  return FALSE;
}

VOID ViewPrintValue(const CHAR16 *Format, UINT64 Value) {
  if (FormatTakes64(Format)) {
    Print(Format, Value);
  } else {
    Print(Format, (UINT32)Value);
  }
}

VOID ViewPrintTwoValues(const CHAR16 *Format, UINT64 Value, UINT64 Value2) {
  if (FormatTakes64(Format)) {
    Print(Format, Value, Value2);
  } else {
    Print(Format, (UINT32)Value, (UINT32)Value2);
  }
}

static VOID PrintLine(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINT64 Value = 0;
  CHAR8 Scratch[VIEW_NAME_SCRATCH];

  switch (Line->Kind) {
    case ViewValue:
      if (Line->Label != nullptr) {
        Print(Line->Label);
      }
      ViewLineValue(Record, Line, &Value);
      if (Line->Offset2 != 0) {
        UINT64 Value2 = 0;
        ViewReadField(Record, Line->Offset2, Line->Width, &Value2);
        ViewPrintTwoValues(Line->Format, Value, ApplyBits(Line, Value2));
      } else {
        ViewPrintValue(Line->Format, Value);
      }
      break;
    case ViewString:
      Print(Line->Label);
      ViewPrintString(Record, Line->Position, (BOOLEAN)((Line->Flags & VIEW_NO_ABSENT_TEST) == 0));
      break;
    case ViewNamed:
      if (Line->Label != nullptr) {
        Print(Line->Label);
      }
      ViewLineValue(Record, Line, &Value);
      Print(Line->Format != nullptr ? Line->Format : u"%a\n", ViewLookupName(Line->Names, Value, Scratch));
      break;
    case ViewText:
      if (Line->Label != nullptr) {
        Print(Line->Label);
      }
      if (Line->Format != nullptr) {
        Print(Line->Format);
      }
      break;
    case ViewBits:
      ViewLineValue(Record, Line, &Value);
      PrintBitList(Line->Title, Line->BitNames, (UINT32)Value, (UINT32)(Value >> 32));
      break;
    case ViewRoutine:
      Line->Routine(Record, Line);
      break;
  }
}

VOID ViewPrintLines(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (ViewLineShown(Record, &Lines[Index])) {
      PrintLine(Record, &Lines[Index]);
    }
  }
}
