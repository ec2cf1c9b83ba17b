// VornDmi views: the string walk, the row tables every type's view is written in, the interpreter
// that walks them, and the dispatch tables that pick a type's view.
//
// Adding a type: a View<Group>.cpp with its rows (VIEW_LINE), its field keys (VIEW_KEY), a VIEW_TYPE
// and, where a line needs it, a small VIEW_LINE_ROUTINE; then one entry in each dispatch table of
// SmbiosView.cpp. The interpreter checks every field against the record, so a row never reads past
// the structure.
#pragma once

#include "VornDmi.h"

// ---- Structure access (SmbiosAccess.cpp) ----

// 0 until the first view of the run, then major * 10 + minor.
extern UINT64 mSmbiosVersionCode;

// The first string of a structure (Structure + Length) and the string after String. Both trust the
// structure to be terminated; the views walk strings through the bounded VIEW_RECORD instead.
const CHAR8 *FirstString(const SMBIOS_STRUCTURE *Structure);
const CHAR8 *NextString(const CHAR8 *String);

// One past the last byte that may belong to Record: the end of the published 3.0 or 2.x table that
// holds it, else Record + SMBIOS_RECORD_CAP (a record that lives in neither table).
#define SMBIOS_RECORD_CAP 0x10000
const UINT8 *SmbiosRecordLimit(const VOID *Record);

// ---- Records as the views see them ----

typedef struct {
  const UINT8 *Base;        // the structure header
  UINTN Length;             // formatted bytes that may be read: the Length byte, cut at the limit
  const UINT8 *Strings;     // the first string
  const UINT8 *StringsEnd;  // the NUL that ends the string set, or the limit when it has none
  UINT8 Type;
  UINT8 Number;
} VIEW_RECORD;

VOID ViewRecordInit(VIEW_RECORD *Record, const SMBIOS_STRUCTURE *Structure, UINT8 Type, UINT8 Number);
// FALSE (and *Value 0) when the field does not lie inside the formatted area.
BOOLEAN ViewReadField(const VIEW_RECORD *Record, UINTN Offset, UINTN Width, UINT64 *Value);
// The string at Position (1 = first); NULL when the position is absent. *Length is its length, which
// may end at the limit without a NUL when the set is cut there.
const CHAR8 *ViewStringAt(const VIEW_RECORD *Record, UINTN Position, UINTN *Length);
// Prints the string at Position and "\n"; an absent position prints "NULL\n", or only "\n" when
// AbsentTest is FALSE.
VOID ViewPrintString(const VIEW_RECORD *Record, UINTN Position, BOOLEAN AbsentTest);

// ---- Name tables ----

typedef struct {
  UINT16 Value;
  const CHAR8 *Name;
} VIEW_NAME;

// Entries sorted by Value. A value without an entry prints Default, or, when DefaultFormat is set,
// that format with the value ("Reserved [%02X]").
typedef struct {
  const VIEW_NAME *Entries;
  UINT16 Count;
  const CHAR8 *Default;
  const CHAR8 *DefaultFormat;
} VIEW_NAME_TABLE;

#define VIEW_NAME_SCRATCH 32
// The name of Value; generated names are written into Scratch (VIEW_NAME_SCRATCH bytes).
const CHAR8 *ViewLookupName(const VIEW_NAME_TABLE *Table, UINT64 Value, CHAR8 *Scratch);

// Bit names end with a NULL entry; entry i names bit i.
VOID PrintBitList(const CHAR8 *Title, const CHAR8 *const *Names, UINT32 Low, UINT32 High);

// ---- Rows ----

enum VIEW_KIND : UINT8 {
  ViewValue,    // Label (optional), then Format with the value (one or two values)
  ViewString,   // Label, then the string at Position
  ViewNamed,    // Label (optional), then Format (default "%a\n") with the name of the value
  ViewText,     // Label, then Format with no argument: hints and fixed texts
  ViewBits,     // PrintBitList titled Label
  ViewRoutine,  // a small routine prints the line(s)
};

// Row flags.
#define VIEW_NO_ABSENT_TEST 0x01   // string line: an absent string prints an empty value
#define VIEW_BEFORE_FIELD 0x02     // shown from an earlier version than its field: the Length check omits it
                                   // on the shorter structures of that version

struct VIEW_LINE;
typedef VOID (*VIEW_LINE_ROUTINE)(const VIEW_RECORD *Record, const VIEW_LINE *Line);

struct VIEW_LINE {
  VIEW_KIND Kind;
  UINT8 Offset;     // of the field in the record
  UINT8 Width;      // bytes read (1, 2, 4, 8); a string line names its string-number byte; 0 reads nothing
  UINT8 Shift;      // bit group: (field >> Shift) & Mask
  UINT64 Mask;      // 0 keeps the whole field
  UINT8 Since;      // lowest version code that shows the line
  UINT8 MinLength;  // lowest Length byte that shows the line (0: no Length gate)
  UINT8 Position;   // string position
  UINT8 Offset2;    // a second field of the same width for a two-value format (0: none)
  UINT8 Flags;
  const CHAR16 *Label;
  const CHAR16 *Format;
  const CHAR8 *Title;  // bit list title (narrow, as PrintBitList takes it)
  const VIEW_NAME_TABLE *Names;
  const CHAR8 *const *BitNames;
  VIEW_LINE_ROUTINE Routine;
};

// Field view: the key the user types (the field's decimal offset) and the rows it prints.
#define VIEW_KEY_GATE_MESSAGE 0x01  // a failed gate prints the offset message instead of nothing

typedef struct {
  UINT8 Key;
  UINT8 Since;
  const VIEW_LINE *Lines;
  UINT8 Count;
  UINT8 Flags;
} VIEW_KEY;

// A key that prints Count rows of Lines from First, or all rows of Lines.
#define VIEW_KEY_ROWS(Key, Since, Lines, First, Count) \
  { Key, Since, &(Lines)[First], Count, 0 }
#define VIEW_KEY_ALL(Key, Since, Lines) \
  { Key, Since, Lines, (UINT8)ARRAY_SIZE(Lines), 0 }

// Structure length that each version of a type defines (for the table checks).
typedef struct {
  UINT8 Since;
  UINT8 Length;
} VIEW_LENGTH;

// A field routine replaces key matching (types whose key is an index).
typedef VOID (*VIEW_FIELD_ROUTINE)(const VIEW_RECORD *Record, UINT8 Key);

// Type flags.
#define VIEW_TITLE_FROM_RECORD 0x01  // the title names the record's own type byte
#define VIEW_FIELD_OWN_HEADER 0x02   // the field routine prints its own header

typedef struct {
  const VIEW_LINE *Lines;
  UINT8 LineCount;
  const VIEW_KEY *Keys;
  UINT8 KeyCount;
  VIEW_FIELD_ROUTINE FieldRoutine;
  UINT8 Flags;
  const VIEW_LENGTH *Lengths;
  UINT8 LengthCount;
} VIEW_TYPE;

// Row builders, so that a view reads as its table.
constexpr VIEW_LINE ViewLine(VIEW_KIND Kind, UINT8 Offset, UINT8 Width, const CHAR16 *Label, const CHAR16 *Format,
                             UINT8 Since) {
  VIEW_LINE Line{};
  Line.Kind = Kind;
  Line.Offset = Offset;
  Line.Width = Width;
  Line.Since = Since;
  Line.Label = Label;
  Line.Format = Format;
  return Line;
}
// Label and value ("Max Speed :" then "%-5uMHz\n"); Label NULL for a formatted value.
constexpr VIEW_LINE LabelValue(const CHAR16 *Label, UINT8 Offset, UINT8 Width, const CHAR16 *Format,
                               UINT8 Since = 0) {
  return ViewLine(ViewValue, Offset, Width, Label, Format, Since);
}
constexpr VIEW_LINE Formatted(UINT8 Offset, UINT8 Width, const CHAR16 *Format, UINT8 Since = 0) {
  return ViewLine(ViewValue, Offset, Width, nullptr, Format, Since);
}
// Two fields of one width in one format ("%08lx %08lx\n").
constexpr VIEW_LINE LabelTwoValues(const CHAR16 *Label, UINT8 Offset, UINT8 Offset2, UINT8 Width,
                                   const CHAR16 *Format, UINT8 Since = 0) {
  VIEW_LINE Line = ViewLine(ViewValue, Offset, Width, Label, Format, Since);
  Line.Offset2 = Offset2;
  return Line;
}
constexpr VIEW_LINE StringLine(const CHAR16 *Label, UINT8 Offset, UINT8 Position, UINT8 Since = 0,
                               UINT8 Flags = 0) {
  VIEW_LINE Line = ViewLine(ViewString, Offset, 1, Label, nullptr, Since);
  Line.Position = Position;
  Line.Flags = Flags;
  return Line;
}
constexpr VIEW_LINE Named(const CHAR16 *Label, UINT8 Offset, UINT8 Width, const VIEW_NAME_TABLE *Names,
                          UINT8 Since = 0) {
  VIEW_LINE Line = ViewLine(ViewNamed, Offset, Width, Label, u"%a\n", Since);
  Line.Names = Names;
  return Line;
}
// A named bit group: (field >> Shift) & Mask.
constexpr VIEW_LINE NamedBits(const CHAR16 *Label, UINT8 Offset, UINT8 Width, UINT8 Shift, UINT64 Mask,
                              const VIEW_NAME_TABLE *Names, UINT8 Since = 0) {
  VIEW_LINE Line = Named(Label, Offset, Width, Names, Since);
  Line.Shift = Shift;
  Line.Mask = Mask;
  return Line;
}
// A masked value ("%04X KB\n" of bits 14:0).
constexpr VIEW_LINE LabelValueBits(const CHAR16 *Label, UINT8 Offset, UINT8 Width, UINT8 Shift, UINT64 Mask,
                                   const CHAR16 *Format, UINT8 Since = 0) {
  VIEW_LINE Line = LabelValue(Label, Offset, Width, Format, Since);
  Line.Shift = Shift;
  Line.Mask = Mask;
  return Line;
}
// Hint or fixed text; Text may be NULL when Label holds it all.
constexpr VIEW_LINE Hint(const CHAR16 *Label, UINT8 Offset, UINT8 Width, const CHAR16 *Text, UINT8 Since = 0) {
  return ViewLine(ViewText, Offset, Width, Label, Text, Since);
}
constexpr VIEW_LINE BitList(const CHAR8 *Title, UINT8 Offset, UINT8 Width, const CHAR8 *const *Names,
                            UINT8 Since = 0) {
  VIEW_LINE Line = ViewLine(ViewBits, Offset, Width, nullptr, nullptr, Since);
  Line.Title = Title;
  Line.BitNames = Names;
  return Line;
}
// A routine line; Label, Format and Names are there for the routine to use.
constexpr VIEW_LINE RoutineLine(VIEW_LINE_ROUTINE Routine, const CHAR16 *Label, UINT8 Offset, UINT8 Width,
                                UINT8 Since = 0, const VIEW_NAME_TABLE *Names = nullptr,
                                const CHAR16 *Format = nullptr) {
  VIEW_LINE Line = ViewLine(ViewRoutine, Offset, Width, Label, Format, Since);
  Line.Routine = Routine;
  Line.Names = Names;
  return Line;
}
constexpr VIEW_LINE WithFlags(VIEW_LINE Line, UINT8 Flags) {
  Line.Flags |= Flags;
  return Line;
}
// Gates a line on the structure's Length byte rather than (or besides) the version.
constexpr VIEW_LINE WithMinLength(VIEW_LINE Line, UINT8 MinLength) {
  Line.MinLength = MinLength;
  return Line;
}

// ---- Interpreter (ViewInterpreter.cpp) ----

// Whether the version code, the Length gate and the record's extent let Line print.
BOOLEAN ViewLineShown(const VIEW_RECORD *Record, const VIEW_LINE *Line);
// Prints Count rows in order, skipping the rows that are not shown.
VOID ViewPrintLines(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count);
// Prints Format with Value (or two values), passing 64-bit arguments when the format asks for them.
VOID ViewPrintValue(const CHAR16 *Format, UINT64 Value);
VOID ViewPrintTwoValues(const CHAR16 *Format, UINT64 Value, UINT64 Value2);
// The field of Line with its bit group applied; FALSE when it lies outside the record.
BOOLEAN ViewLineValue(const VIEW_RECORD *Record, const VIEW_LINE *Line, UINT64 *Value);

// ---- Framework (SmbiosView.cpp) ----

// The title, the dash line and "Number: %d\n" (the last when WithNumber).
VOID ViewPrintHeader(UINT8 Type, UINT8 Number, BOOLEAN WithNumber);
VOID ViewPrintOffsetMessage(VOID);

enum VIEW_FIELD_MODE : UINT8 {
  ViewFieldByKey,           // the type's own field view
  ViewFieldAsFull,          // the full view; the offset is not used
  ViewFieldLanguageMessage  // type 13: one message, no header
};

typedef struct {
  UINT8 Type;
  const VIEW_TYPE *View;
} VIEW_FULL_ENTRY;

typedef struct {
  UINT8 Type;
  VIEW_FIELD_MODE Mode;
  const VIEW_TYPE *View;
} VIEW_FIELD_ENTRY;

// Sorted by type; a type without an entry is not decoded.
extern const VIEW_FULL_ENTRY gFullViews[];
extern const UINTN gFullViewCount;
extern const VIEW_FIELD_ENTRY gFieldViews[];
extern const UINTN gFieldViewCount;

// ---- The views of each type ----
extern const VIEW_TYPE gViewProcessor;  // type 4
extern const VIEW_TYPE gViewCache;      // type 7
