// The row interpreter: bounded field and string access, name lookup, bit lists, and the walk over a
// view's rows. Nothing here reads outside the record's extent.
#include "SmbiosView.h"

#include "PrintLib.h"

// Turns one SMBIOS structure into printed text by walking a table of rows, each naming a field,
// its version and length gates, and a way to print it. ViewRecordInit must run first, because
// every later read is measured against the Length, Strings and StringsEnd it stores. The public
// walks all pass through WalkRows, which filters rows and hands them to ShowRow; that places and
// gates a row before PrintLine prints it. A group row re-enters ShowRow once per row of each
// entry, with offsets moved to that entry. The version gates also read the global
// mSmbiosVersionCode, so it has to be set before a walk.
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
  // Each outer pass consumes one string and its NUL, so the walk stops at the NUL standing where a
  // string should start. For the bytes "A", NUL, "BC", NUL, NUL it stops at index 5. An empty set
  // stops at once, with StringsEnd equal to Strings.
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
  // Offset is compared first so that Length - Offset cannot wrap. With Length 12h, a two-byte
  // field at 11h fails because only one byte is left.
  if (Width == 0 || Width > 8 || Offset > Record->Length || Width > Record->Length - Offset) {
    return FALSE;
  }
  // Little-endian and unaligned.
  UINT64 Result = 0;
  // Goes from the highest byte down, so bytes 34h 12h give 1234h. Reading bytewise avoids an
  // unaligned load.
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
  // Skips Position - 1 strings with their NULs. In "A", NUL, "BC", NUL, NUL, position 2 lands on
  // "BC" with length 2, and position 3 lands on StringsEnd and counts as absent.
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
  // %a reads up to a NUL, so the string may go to Print directly only when its NUL comes before
  // StringsEnd. A string cut at the limit ends exactly at StringsEnd and has to be copied instead.
  if ((const UINT8 *)String + Length < Record->StringsEnd) {
    // Its NUL lies inside the set.
    Print(u"%a\n", String);
    return;
  }
  // The set is cut by the end of the table: print what lies inside it, piece by piece.
  CHAR8 Piece[65];
  for (UINTN Done = 0; Done < Length;) {
    UINTN Size = Length - Done;
    // One byte of Piece is kept for the NUL, so a cut string of 150 characters prints as 64, 64
    // and 22.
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

// Whether the table names Value at the run's version code.
static BOOLEAN NameInRange(const VIEW_NAME_TABLE *Table, UINT64 Value) {
  // A table without ranges is valid at every version code, so its entries alone decide.
  if (Table->RangeCount == 0) {
    return TRUE;
  }
  for (UINTN Index = 0; Index < Table->RangeCount; Index++) {
    const VIEW_NAME_RANGE *Range = &Table->Ranges[Index];
    if (Value >= Range->Low && Value <= Range->High && mSmbiosVersionCode >= Range->Since &&
        (Range->Until == 0 || mSmbiosVersionCode <= Range->Until)) {
      return TRUE;
    }
  }
  return FALSE;
}

const CHAR8 *ViewFindName(const VIEW_NAME_TABLE *Table, UINT64 Value) {
  UINTN Low = 0;
  // A value outside the valid ranges gets an empty search interval, so it returns NULL even if
  // Entries holds it.
  UINTN High = NameInRange(Table, Value) ? Table->Count : 0;
  // Binary search over the half-open interval Low..High. It relies on Entries being sorted by
  // Value; an unsorted table would miss names it contains.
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
  return nullptr;
}

const CHAR8 *ViewLookupName(const VIEW_NAME_TABLE *Table, UINT64 Value, CHAR8 *Scratch) {
  const CHAR8 *Name = ViewFindName(Table, Value);
  if (Name != nullptr) {
    return Name;
  }
  if (Table->DefaultFormat != nullptr) {
    // The format receives a 32-bit argument, so DefaultFormat must use conversions without an l.
    // The result points into the caller's Scratch and lasts only as long as that buffer.
    AsciiSPrint(Scratch, VIEW_NAME_SCRATCH, Table->DefaultFormat, (UINT32)Value);
    return Scratch;
  }
  // Falls back to an empty string, so callers can pass the result to %a without a NULL test.
  return Table->Default != nullptr ? Table->Default : "";
}

VOID PrintBitList(const CHAR8 *Title, const CHAR8 *const *Names, UINT32 Low, UINT32 High) {
  UINTN Count = 0;
  // The names alone decide how many lines print, whatever the field's width. The list must end
  // with NULL unless it holds at least 255 names.
  while (Count < 255 && Names[Count] != nullptr) {
    Count++;
  }
  Print(u"                       *%a*\n", Title);
  for (UINTN Bit = 0; Bit < Count; Bit++) {
    BOOLEAN Set = FALSE;
    // The two halves are tested apart because shifting a 32-bit value by 32 or more is undefined.
    // Names from bit 64 on print NO.
    if (Bit < 32) {
      Set = (BOOLEAN)((Low >> Bit) & 1);
    } else if (Bit < 64) {
      Set = (BOOLEAN)((High >> (Bit - 32)) & 1);
    }
    Print(u"%a:", Names[Bit]);
    Print(u"%a\n", Set ? "YES" : "NO");
  }
}

BOOLEAN ViewVersionShown(const VIEW_LINE *Line) {
  BOOLEAN Inside = (BOOLEAN)(mSmbiosVersionCode >= Line->Since && (Line->Until == 0 || mSmbiosVersionCode <= Line->Until));
  // With Since 21 and Until 25, code 24 shows a normal row and hides one flagged
  // VIEW_EXCEPT_VERSIONS; code 27 does the reverse.
  return (Line->Flags & VIEW_EXCEPT_VERSIONS) != 0 ? (BOOLEAN)!Inside : Inside;
}

BOOLEAN ViewLineShown(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  if (!ViewVersionShown(Line)) {
    return FALSE;
  }
  // Compares with the length already cut at the table's limit, which can be smaller than the
  // structure's own Length byte.
  if (Line->MinLength != 0 && Record->Length < Line->MinLength) {
    return FALSE;
  }
  // A field beyond the formatted area does not exist in this structure: omit its line.
  if (Line->Width != 0) {
    // The whole field must fit: offset 1Ah with width 2 needs a Length of at least 1Ch. Rows of
    // width 0, such as group rows, skip this test.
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
  // Shift comes before mask, so Mask is written for the shifted value: B5h with Shift 4 and Mask 7
  // gives Bh, then 3. The clamp comes last and works on the extracted bits.
  Value >>= Line->Shift;
  if (Line->Mask != 0) {
    Value &= Line->Mask;
  }
  // ClampHigh 0 turns off both bounds, so a row with only ClampLow set is not clamped.
  if (Line->ClampHigh != 0) {
    Value = Value < Line->ClampLow ? Line->ClampLow : (Value > Line->ClampHigh ? Line->ClampHigh : Value);
  }
  return Value;
}

BOOLEAN ViewLineValue(const VIEW_RECORD *Record, const VIEW_LINE *Line, UINT64 *Value) {
  // On failure *Value stays 0 and no clamp is applied, so ClampLow does not raise it.
  if (!ViewReadField(Record, Line->Offset, Line->Width, Value)) {
    return FALSE;
  }
  *Value = ApplyBits(Line, *Value);
  return TRUE;
}

VOID ViewPrintLabel(const VIEW_LINE *Line) {
  if (Line->LabelLength != 0) {
    PrintText(Line->Label, Line->LabelLength);
  } else {
    // Here the label is itself the format string, passed without arguments. Label must not be
    // NULL; PrintLine tests that before calling.
    Print(Line->Label);
  }
}

VOID ViewPrintValue(const CHAR16 *Format, BOOLEAN Wide, UINT64 Value) {
  // The argument's size must match the conversion, since Print takes 64 bits for %lx and 32 bits
  // for %x. A mismatch would misread the arguments.
  if (Wide) {
    Print(Format, Value);
  } else {
    Print(Format, (UINT32)Value);
  }
}

VOID ViewPrintTwoValues(const CHAR16 *Format, BOOLEAN Wide, UINT64 Value, UINT64 Value2) {
  // One flag covers both values, so the two conversions in Format must have the same width.
  if (Wide) {
    Print(Format, Value, Value2);
  } else {
    Print(Format, (UINT32)Value, (UINT32)Value2);
  }
}

// 2^255 has 77 decimal digits.
#define VIEW_POWER_DIGITS 80

// 2 to the power of Exponent in decimal, exact for every byte exponent, zero-padded to MinDigits.
static VOID FormatPowerOfTwo(UINT64 Exponent, UINTN MinDigits, CHAR8 Text[VIEW_POWER_DIGITS]) {
  UINT8 Digits[VIEW_POWER_DIGITS - 1];  // least significant first
  UINTN Count = 1;
  Digits[0] = 1;
  for (UINT64 Step = 0; Step < Exponent; Step++) {
    UINT8 Carry = 0;
    for (UINTN Index = 0; Index < Count; Index++) {
      // At most 9 * 2 + 1 = 19, so the carry is 0 or 1 and one new digit per doubling is enough.
      UINT8 Doubled = (UINT8)(Digits[Index] * 2 + Carry);
      Digits[Index] = (UINT8)(Doubled % 10);
      Carry = (UINT8)(Doubled / 10);
    }
    if (Carry != 0) {
      if (Count == sizeof(Digits)) {
        break;  // beyond any byte exponent; the row check allows byte fields only
      }
      Digits[Count++] = Carry;
    }
  }
  // Zeros added at the top of the array become leading zeros once the order is reversed. The cap
  // leaves room in Text for the NUL.
  while (Count < MinDigits && Count < sizeof(Digits)) {
    Digits[Count++] = 0;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    Text[Index] = (CHAR8)('0' + Digits[Count - 1 - Index]);
  }
  Text[Count] = 0;
}

// Where a walk over rows stands: the end of the last repeated group, for the rows placed after it.
typedef struct {
  // Counted from the record's base; 0 until PrintGroup sets it.
  UINTN GroupEnd;
} VIEW_WALK;

// Which rows a walk prints.
typedef enum { WalkAll, WalkKeyGroup, WalkOffset } VIEW_WALK_FILTER;

// Declared early because the calls form a cycle: ShowRow, PrintLine, PrintGroup,
// ViewPrintGroupEntry and ShowRow again.
static VOID ShowRow(const VIEW_RECORD *Record, const VIEW_LINE *Line, VIEW_WALK *Walk, UINT32 Number);

static VOID PrintStringLine(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINTN Position = Line->Position;
  if ((Line->Flags & VIEW_POSITION_IN_FIELD) != 0) {
    UINT64 Value;
    ViewLineValue(Record, Line, &Value);
    // The row's Position is the lower bound: with Position 1, a field of 0 shows string 1 and a
    // field of 3 shows string 3.
    if (Value > Position) {
      Position = (UINTN)Value;
    }
  }
  ViewPrintString(Record, Position, (BOOLEAN)((Line->Flags & VIEW_NO_ABSENT_TEST) == 0));
}

UINTN ViewGroupCount(const VIEW_RECORD *Record, const VIEW_GROUP *Group) {
  UINT64 Count = 0;
  if (Group->CountOffset != 0) {
    ViewReadField(Record, Group->CountOffset, 1, &Count);
  } else if (Group->Stride != 0 && Record->Length > Group->LengthBase) {
    // Division drops a partial last entry: Length 15, LengthBase 5 and Stride 3 give 3 entries.
    Count = (Record->Length - Group->LengthBase) / Group->Stride;
  }
  // An unreadable scale byte leaves Scale at 0, and so the product too. MinCount is applied after
  // this and can still raise the count.
  if (Group->ScaleOffset != 0) {
    UINT64 Scale = 0;
    ViewReadField(Record, Group->ScaleOffset, 1, &Scale);
    Count *= Scale;
  }
  if (Count < Group->MinCount) {
    Count = Group->MinCount;
  }
  // Applied last, so MaxCount wins if the two bounds conflict.
  if (Group->MaxCount != 0 && Count > Group->MaxCount) {
    Count = Group->MaxCount;
  }
  return (UINTN)Count;
}

VOID ViewPrintGroupEntry(const VIEW_RECORD *Record, const VIEW_GROUP *Group, const VIEW_LINE *Rows,
                         UINTN RowCount, UINTN Index) {
  // With Base 5 and Stride 2, entry 3 starts at 11, and its row at offset 1 reads byte 12.
  UINTN Base = Group->Base + Index * Group->Stride;
  VIEW_WALK Walk = {0};
  for (UINTN Row = 0; Row < RowCount; Row++) {
    // The row as it stands in this entry; a field past FFh lies past any Length.
    VIEW_LINE Entry = Rows[Row];
    UINTN Offset = Base + Entry.Offset;
    // 0 means no second field, so it must stay 0 and not be moved by Base.
    UINTN Offset2 = Entry.Offset2 != 0 ? Base + Entry.Offset2 : 0;
    if (Offset > 0xFF || Offset2 > 0xFF) {
      continue;
    }
    Entry.Offset = (UINT8)Offset;
    Entry.Offset2 = (UINT8)Offset2;
    // Position 0 means the row has no string, and adding Index would turn it into a real position.
    if (Entry.Position != 0) {
      Entry.Position = (UINT16)(Entry.Position + Index);
    }
    ShowRow(Record, &Entry, &Walk, (UINT32)(Group->FirstNumber + Index));
  }
}

static VOID PrintGroup(const VIEW_RECORD *Record, const VIEW_GROUP *Group, VIEW_WALK *Walk) {
  UINTN Count = ViewGroupCount(Record, Group);
  for (UINTN Index = 0; Index < Count; Index++) {
    // Entries that start past the formatted area hold no field; a string-only group (stride 0) has none.
    if (Group->Stride != 0 && Group->Base + Index * Group->Stride >= Record->Length) {
      break;
    }
    ViewPrintGroupEntry(Record, Group, Group->Rows, Group->RowCount, Index);
  }
  if (Group->Trailer != nullptr) {
    Print(Group->Trailer);
  }
  // Uses the full Count even if the loop stopped early, so later rows stay where the record's
  // count puts them. Base 5, 3 entries and Stride 2 give 11; ViewLineShown then omits fields past
  // the Length.
  Walk->GroupEnd = Group->Base + Count * Group->Stride;
}

static VOID PrintLine(const VIEW_RECORD *Record, const VIEW_LINE *Line, VIEW_WALK *Walk, UINT32 Number) {
  UINT64 Value = 0;
  CHAR8 Scratch[VIEW_NAME_SCRATCH];

  // A routine prints its own label.
  if (Line->Label != nullptr && Line->Kind != ViewRoutine) {
    if ((Line->Flags & VIEW_NUMBERED_LABEL) != 0) {
      Print(Line->Label, Number);
    } else {
      ViewPrintLabel(Line);
    }
  }
  switch (Line->Kind) {
    case ViewValue:
      ViewLineValue(Record, Line, &Value);
      if (Line->Offset2 != 0) {
        UINT64 Value2 = 0;
        ViewReadField(Record, Line->Offset2, Line->Width, &Value2);
        // The second field goes through the same shift, mask and clamp as the first.
        ViewPrintTwoValues(Line->Format, Line->Wide, Value, ApplyBits(Line, Value2));
      } else {
        ViewPrintValue(Line->Format, Line->Wide, Value);
      }
      break;
    case ViewString:
      PrintStringLine(Record, Line);
      break;
    case ViewNamed:
      ViewLineValue(Record, Line, &Value);
      Print(Line->Format != nullptr ? Line->Format : u"%a\n", ViewLookupName(Line->Names, Value, Scratch));
      break;
    case ViewText:
      if (Line->Format != nullptr) {
        Print(Line->Format);
      }
      break;
    case ViewBits:
      ViewLineValue(Record, Line, &Value);
      // Splits the field into bits 0..31 and 32..63, the form PrintBitList takes.
      PrintBitList(Line->Title, Line->BitNames, (UINT32)Value, (UINT32)(Value >> 32));
      break;
    case ViewGroup:
      PrintGroup(Record, Line->Group, Walk);
      break;
    case ViewRoutine:
      Line->Routine(Record, Line);
      break;
    case ViewPower: {
      ViewLineValue(Record, Line, &Value);
      // The lookup uses the value after its mask, so the table must list masked values.
      const CHAR8 *Special = Line->Names != nullptr ? ViewFindName(Line->Names, Value) : nullptr;
      if (Special != nullptr) {
        Print(u"%a\n", Special);
        break;
      }
      CHAR8 Digits[VIEW_POWER_DIGITS];
      FormatPowerOfTwo(Value, Line->Digits, Digits);
      Print(Line->Format, Digits);
      break;
    }
  }
}

static VOID ShowRow(const VIEW_RECORD *Record, const VIEW_LINE *Line, VIEW_WALK *Walk, UINT32 Number) {
  // Declared outside the if because Line may point to it until PrintLine returns. The copy keeps
  // the shared row table unchanged.
  VIEW_LINE Placed;
  if ((Line->Flags & VIEW_PAST_GROUP) != 0) {
    UINTN Offset = Walk->GroupEnd + Line->Offset;
    if (Offset > 0xFF) {
      return;
    }
    Placed = *Line;
    Placed.Offset = (UINT8)Offset;
    Line = &Placed;
  }
  // The gate runs after placement, so the extent test sees the real offset: GroupEnd 11 and Offset
  // 1 test byte 12.
  if (ViewLineShown(Record, Line)) {
    PrintLine(Record, Line, Walk, Number);
  }
}

static VOID WalkRows(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count, VIEW_WALK_FILTER Filter,
                     UINT8 Value) {
  // One walk state serves the whole table, which is how a group's end reaches the rows after it.
  VIEW_WALK Walk = {0};
  for (UINTN Index = 0; Index < Count; Index++) {
    const VIEW_LINE *Line = &Lines[Index];
    if ((Filter == WalkKeyGroup && Line->KeyGroup != Value) ||
        (Filter == WalkOffset && !ViewRowAnswersKey(Line, Value))) {
      continue;
    }
    ShowRow(Record, Line, &Walk, 0);
  }
}

BOOLEAN ViewRowAnswersKey(const VIEW_LINE *Line, UINT8 Key) {
  // The key must equal the field's first byte: a two-byte field at 12h answers 12h but not 13h.
  // Rows placed past a group are left out because their Offset is relative, not a record offset.
  return (BOOLEAN)(Line->Offset == Key && (Line->Flags & (VIEW_NO_KEY | VIEW_PAST_GROUP)) == 0);
}

VOID ViewPrintLines(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count) {
  WalkRows(Record, Lines, Count, WalkAll, 0);
}

VOID ViewPrintKeyGroup(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count, UINT8 KeyGroup) {
  // KeyGroup should be nonzero, since 0 would select all the rows that belong to no group.
  WalkRows(Record, Lines, Count, WalkKeyGroup, KeyGroup);
}

VOID ViewPrintKeyRows(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count, UINT8 Key) {
  WalkRows(Record, Lines, Count, WalkOffset, Key);
}
