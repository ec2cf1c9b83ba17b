// VornDmi views: the string walk, the row tables every type's view is written in, the interpreter
// that walks them, and the registry that picks a type's view.
//
// Adding a type: a View<Group>.cpp with its rows (one table in full-view order; the field view finds a
// key's lines by offset), the keys that print something else (VIEW_KEY), its VIEW_TYPE, and one row in
// gViewRegistry (SmbiosView.cpp). The interpreter checks every field against the record, so a row never
// reads past the structure.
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

// Values a table names at some version codes only (Until 0: no upper bound).
typedef struct {
  UINT16 Low;
  UINT16 High;
  UINT8 Since;
  UINT8 Until;
} VIEW_NAME_RANGE;

// Entries sorted by Value. A value without an entry, or outside every range valid at the run's version
// code when the table has ranges, prints Default, or, when DefaultFormat is set, that format with the
// value ("Reserved [%02X]").
typedef struct {
  const VIEW_NAME *Entries;
  UINT16 Count;
  const CHAR8 *Default;
  const CHAR8 *DefaultFormat;
  const VIEW_NAME_RANGE *Ranges;
  UINT8 RangeCount;
} VIEW_NAME_TABLE;

#define VIEW_NAME_SCRATCH 32
// The name of Value; generated names are written into Scratch (VIEW_NAME_SCRATCH bytes).
const CHAR8 *ViewLookupName(const VIEW_NAME_TABLE *Table, UINT64 Value, CHAR8 *Scratch);
// The entry's name of Value, NULL when the table has no entry for it at the run's version code.
const CHAR8 *ViewFindName(const VIEW_NAME_TABLE *Table, UINT64 Value);

// Bit names end with a NULL entry; entry i names bit i.
VOID PrintBitList(const CHAR8 *Title, const CHAR8 *const *Names, UINT32 Low, UINT32 High);

// ---- Rows ----
//
// A type's view is one table of rows in the order the full view prints them. Each row names its field
// (offset and width), so the field view finds a key's lines by offset: a key prints the rows whose field
// starts at it, or the whole key group of such a row. Keys that print something else than their rows
// are listed apart (VIEW_KEY).

enum VIEW_KIND : UINT8 {
  ViewValue,    // Label (optional), then Format with the value (one or two values)
  ViewString,   // Label, then the string at Position
  ViewNamed,    // Label (optional), then Format (default "%a\n") with the name of the value
  ViewText,     // Label, then Format with no argument: hints and fixed texts
  ViewBits,     // PrintBitList titled Title
  ViewGroup,    // a repeated group: the rows of Group once per entry
  ViewRoutine,  // a small routine prints the line(s)
  ViewPower,    // Label, then 2 to the power of the value in decimal (at least Digits digits, zero-padded)
                // through Format ("%a MB\n"); a value that Names has an entry for prints the name and "\n"
};

// Row flags.
#define VIEW_NO_ABSENT_TEST 0x01   // string line: an absent string prints an empty value
#define VIEW_BEFORE_FIELD 0x02     // shown from an earlier version than its field: the table check allows
                                   // the shorter structures of that version, where the line is omitted
#define VIEW_NO_KEY 0x04           // its offset is no field-view key (it may still belong to a key group)
#define VIEW_GATE_MESSAGE 0x08     // field view: a failed version gate prints the offset message
#define VIEW_PAST_GROUP 0x10       // Offset counts from the end of the last repeated group printed
#define VIEW_EXCEPT_VERSIONS 0x20  // shown when the version code lies outside Since..Until
#define VIEW_NUMBERED_LABEL 0x40   // group row: Label is a format that takes the entry's number
#define VIEW_POSITION_IN_FIELD 0x80  // string line: the position is the field's value, at least Position

struct VIEW_LINE;
struct VIEW_GROUP;
typedef VOID (*VIEW_LINE_ROUTINE)(const VIEW_RECORD *Record, const VIEW_LINE *Line);

struct VIEW_LINE {
  VIEW_KIND Kind;
  UINT8 Offset;     // of the field in the record (in a group: in the entry)
  UINT8 Width;      // bytes read (1, 2, 4, 8); a string line names its string-number byte; 0 reads nothing
  UINT8 Shift;      // bit group: (field >> Shift) & Mask
  UINT8 Since;      // lowest version code that shows the line
  UINT8 Until;      // highest version code that shows the line (0: no upper bound)
  UINT8 MinLength;  // lowest Length byte that shows the line (0: no Length gate)
  UINT8 Offset2;    // a second field of the same width for a two-value format (0: none)
  UINT8 Flags;
  UINT8 KeyGroup;   // rows of one key group print together under the key of any of them (0: none)
  BOOLEAN Wide;     // Format takes 64-bit arguments
  UINT16 Position;  // string position (in a group: of entry 0)
  UINT16 ClampLow;  // a clamped value shows max(ClampLow, min(value, ClampHigh)) (ClampHigh 0: none)
  UINT16 ClampHigh;
  UINT8 Digits;     // power of two: fewest digits shown
  UINT64 Mask;      // 0 keeps the whole field
  UINT16 LabelLength;  // the characters of a Label without conversions, printed as text; 0: through Print
  const CHAR16 *Label;
  const CHAR16 *Format;
  const CHAR8 *Title;  // bit list title (narrow, as PrintBitList takes it)
  const VIEW_NAME_TABLE *Names;
  const CHAR8 *const *BitNames;
  VIEW_LINE_ROUTINE Routine;
  const VIEW_GROUP *Group;
};

// A repeated group: Count entries of Stride bytes from Base, each printed with Rows (offsets in the
// entry, string positions advancing by one per entry).
struct VIEW_GROUP {
  UINT8 Base;
  UINT8 Stride;
  UINT8 CountOffset;   // the BYTE that counts the entries (0: the count comes from the Length)
  UINT8 ScaleOffset;   // a BYTE the count is multiplied by (0: none)
  UINT8 LengthBase;    // count from the Length: (Length - LengthBase) / Stride, 0 when Length is smaller
  UINT8 MinCount;      // the count is raised to MinCount and lowered to MaxCount (0: no upper bound)
  UINT8 MaxCount;
  UINT8 FirstNumber;   // the number of entry 0 in numbered labels and index keys
  const VIEW_LINE *Rows;
  UINT8 RowCount;
  const CHAR16 *Trailer;  // printed after the entries (NULL: nothing)
};

// Field view: a key that prints other lines than the rows of its offset.
typedef struct {
  UINT8 Key;
  const VIEW_LINE *Lines;
  UINT8 Count;
  UINT8 Field;  // the offset of the field the key prints when it is not the key itself (0: the key)
} VIEW_KEY;

#define VIEW_KEY_LINES(Key, Lines) \
  { Key, Lines, (UINT8)ARRAY_SIZE(Lines), 0 }
// A key that prints the field at another offset (a field view whose keys are off by one from the fields).
#define VIEW_KEY_FIELD_LINES(Key, Field, Lines) \
  { Key, Lines, (UINT8)ARRAY_SIZE(Lines), Field }

// Field view of a type whose key is an entry number of a repeated group (device, string or item).
#define VIEW_INDEX_OUT_MESSAGE 0x01  // an entry that does not exist prints the offset message (else nothing)

typedef struct {
  const VIEW_GROUP *Group;
  const VIEW_LINE *Rows;  // the rows of one entry in the field view (NULL: the group's own rows)
  UINT8 RowCount;
  UINT8 Flags;
} VIEW_INDEX_KEY;

// Structure length that each version of a type defines (for the table checks).
typedef struct {
  UINT8 Since;
  UINT8 Length;
} VIEW_LENGTH;

// Type flags.
#define VIEW_TITLE_FROM_RECORD 0x01  // the title names the record's own type byte
#define VIEW_FIELD_NO_NUMBER 0x02    // the field view's header has no Number line

typedef struct {
  const VIEW_LINE *Lines;
  UINT8 LineCount;
  const VIEW_KEY *Keys;  // sorted by key
  UINT8 KeyCount;
  const VIEW_INDEX_KEY *IndexKey;
  UINT8 Flags;
  const VIEW_LENGTH *Lengths;
  UINT8 LengthCount;
} VIEW_TYPE;

#define VIEW_TYPE_OF(Lines, Keys, IndexKey, Flags, Lengths)                                                  \
  {                                                                                                           \
    Lines, (UINT8)ARRAY_SIZE(Lines), Keys, (UINT8)ARRAY_SIZE(Keys), IndexKey, Flags, Lengths,                 \
        (UINT8)ARRAY_SIZE(Lengths)                                                                            \
  }
#define VIEW_TYPE_NO_KEYS(Lines, IndexKey, Flags, Lengths) \
  { Lines, (UINT8)ARRAY_SIZE(Lines), nullptr, 0, IndexKey, Flags, Lengths, (UINT8)ARRAY_SIZE(Lengths) }

// Whether the first conversion of Format takes a 64-bit argument (an l before the conversion).
constexpr BOOLEAN ViewFormatTakes64(const CHAR16 *Format) {
  if (Format == nullptr) {
    return FALSE;
  }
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

// The length of a label that holds no conversion and so prints as it stands; 0 for any other.
constexpr UINT16 ViewPlainLength(const CHAR16 *Label) {
  if (Label == nullptr) {
    return 0;
  }
  UINTN Length = 0;
  for (; Label[Length] != 0; Length++) {
    if (Label[Length] == u'%' || Length == 0xFFFF) {
      return 0;
    }
  }
  return (UINT16)Length;
}

// Row builders, so that a view reads as its table.
constexpr VIEW_LINE ViewLine(VIEW_KIND Kind, UINT8 Offset, UINT8 Width, const CHAR16 *Label, const CHAR16 *Format,
                             UINT8 Since) {
  VIEW_LINE Line{};
  Line.Kind = Kind;
  Line.Offset = Offset;
  Line.Width = Width;
  Line.Since = Since;
  Line.Label = Label;
  Line.LabelLength = ViewPlainLength(Label);
  Line.Format = Format;
  Line.Wide = ViewFormatTakes64(Format);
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
// A string of a group entry that names no string-number byte: entry i shows position Position + i.
constexpr VIEW_LINE EntryString(const CHAR16 *Label, UINT8 Position, UINT8 Flags = 0) {
  VIEW_LINE Line = ViewLine(ViewString, 0, 0, Label, nullptr, 0);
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
// 2 to the power of the byte at Offset (bits Mask of it; 0: all) in decimal with at least Digits digits,
// through Format, which takes the digits as %a; a value that Specials names prints that name instead.
constexpr VIEW_LINE PowerOfTwo(const CHAR16 *Label, UINT8 Offset, UINT64 Mask, UINT8 Digits, const CHAR16 *Format,
                               const VIEW_NAME_TABLE *Specials = nullptr, UINT8 Since = 0) {
  VIEW_LINE Line = ViewLine(ViewPower, Offset, 1, Label, Format, Since);
  Line.Mask = Mask;
  Line.Digits = Digits;
  Line.Names = Specials;
  return Line;
}
// The rows of Group once per entry; the row stands at the group's base and reads no field itself.
constexpr VIEW_LINE GroupLine(const VIEW_GROUP *Group, UINT8 Since = 0) {
  VIEW_LINE Line = ViewLine(ViewGroup, Group->Base, 0, nullptr, nullptr, Since);
  Line.Group = Group;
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
// Shows a line up to version code Until only.
constexpr VIEW_LINE UpTo(VIEW_LINE Line, UINT8 Until) {
  Line.Until = Until;
  return Line;
}
// Shows a line at every version code but Since..Until.
constexpr VIEW_LINE ExceptVersions(VIEW_LINE Line, UINT8 Since, UINT8 Until) {
  Line.Since = Since;
  Line.Until = Until;
  Line.Flags |= VIEW_EXCEPT_VERSIONS;
  return Line;
}
constexpr VIEW_LINE Clamped(VIEW_LINE Line, UINT16 Low, UINT16 High) {
  Line.ClampLow = Low;
  Line.ClampHigh = High;
  return Line;
}
// Puts a row into key group Group: the key of any keyed row of the group prints all its rows.
constexpr VIEW_LINE InKeyGroup(VIEW_LINE Line, UINT8 Group) {
  Line.KeyGroup = Group;
  return Line;
}

// ---- Interpreter (ViewInterpreter.cpp) ----

// Whether the version code lets Line print (its Since, Until and VIEW_EXCEPT_VERSIONS).
BOOLEAN ViewVersionShown(const VIEW_LINE *Line);
// Whether the version code, the Length gate and the record's extent let Line print.
BOOLEAN ViewLineShown(const VIEW_RECORD *Record, const VIEW_LINE *Line);
// Prints Count rows in order, skipping the rows that are not shown.
VOID ViewPrintLines(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count);
// Whether Line is one of the rows that field-view key Key prints by itself.
BOOLEAN ViewRowAnswersKey(const VIEW_LINE *Line, UINT8 Key);
// The rows that answer Key, in order.
VOID ViewPrintKeyRows(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count, UINT8 Key);
// The rows of a key group, in order.
VOID ViewPrintKeyGroup(const VIEW_RECORD *Record, const VIEW_LINE *Lines, UINTN Count, UINT8 KeyGroup);
// The number of entries of Group in Record.
UINTN ViewGroupCount(const VIEW_RECORD *Record, const VIEW_GROUP *Group);
// Prints entry Index of Group with Rows.
VOID ViewPrintGroupEntry(const VIEW_RECORD *Record, const VIEW_GROUP *Group, const VIEW_LINE *Rows,
                         UINTN RowCount, UINTN Index);
// Prints the Label of a row that has no number in it (a routine's too).
VOID ViewPrintLabel(const VIEW_LINE *Line);
// Prints Format with Value (or two values), with 64-bit arguments when Wide.
VOID ViewPrintValue(const CHAR16 *Format, BOOLEAN Wide, UINT64 Value);
VOID ViewPrintTwoValues(const CHAR16 *Format, BOOLEAN Wide, UINT64 Value, UINT64 Value2);
// The field of Line with its bit group and clamp applied; FALSE when it lies outside the record.
BOOLEAN ViewLineValue(const VIEW_RECORD *Record, const VIEW_LINE *Line, UINT64 *Value);

// ---- Framework (SmbiosView.cpp) ----

// The title, the dash line and "Number: %d\n" (the last when WithNumber).
VOID ViewPrintHeader(UINT8 Type, UINT8 Number, BOOLEAN WithNumber);
VOID ViewPrintOffsetMessage(VOID);
// The full view and the field view of one record with View (the dispatchers' work once the registry
// has picked the view).
VOID ViewShowFull(const VIEW_TYPE *View, const VIEW_RECORD *Record);
VOID ViewShowByKey(const VIEW_TYPE *View, const VIEW_RECORD *Record, UINT8 Offset);

enum VIEW_FIELD_MODE : UINT8 {
  ViewFieldNone,            // "This type not support or not exist\n"
  ViewFieldByKey,           // the type's own field view
  ViewFieldAsFull,          // the full view; the offset is not used
  ViewFieldLanguageMessage  // type 13: one message, no header
};

// One row per type that has a view: its rows feed both dispatchers. View NULL: no full view.
typedef struct {
  UINT8 Type;
  VIEW_FIELD_MODE Field;
  const VIEW_TYPE *View;
} VIEW_REGISTRY_ROW;

// Sorted by type; a type without a row is not decoded.
extern const VIEW_REGISTRY_ROW gViewRegistry[];
extern const UINTN gViewRegistryCount;
const VIEW_REGISTRY_ROW *FindViewRow(UINT8 Type);

// ---- The views of each type ----
extern const VIEW_TYPE gViewBios;               // type 0
extern const VIEW_TYPE gViewSystem;             // type 1
extern const VIEW_TYPE gViewBaseboard;          // type 2
extern const VIEW_TYPE gViewChassis;            // type 3
extern const VIEW_TYPE gViewOemStrings;         // types 11 and 12
extern const VIEW_TYPE gViewLanguage;           // type 13 (full view only)
extern const VIEW_TYPE gViewGroupAssociations;  // type 14
extern const VIEW_TYPE gViewEventLog;           // type 15
extern const VIEW_TYPE gViewSystemReset;        // type 23
extern const VIEW_TYPE gViewHardwareSecurity;   // type 24
extern const VIEW_TYPE gViewPowerControls;      // type 25
extern const VIEW_TYPE gViewRemoteAccess;       // type 30
extern const VIEW_TYPE gViewSystemBoot;         // type 32
extern const VIEW_TYPE gViewProcessor;  // type 4
extern const VIEW_TYPE gViewCache;      // type 7

// Memory (ViewMemory.cpp).
extern const VIEW_TYPE gViewMemoryController;     // type 5
extern const VIEW_TYPE gViewMemoryModule;         // type 6
extern const VIEW_TYPE gViewMemoryArray;          // type 16
extern const VIEW_TYPE gViewMemoryDevice;         // type 17
extern const VIEW_TYPE gViewMemoryError32;        // type 18
extern const VIEW_TYPE gViewArrayMappedAddress;   // type 19
extern const VIEW_TYPE gViewDeviceMappedAddress;  // type 20
extern const VIEW_TYPE gViewMemoryError64;        // type 33
extern const VIEW_TYPE gViewMemoryChannel;        // type 37

// Ports, slots and on-board devices (ViewPorts.cpp).
extern const VIEW_TYPE gViewPortConnector;           // type 8
extern const VIEW_TYPE gViewSystemSlot;              // type 9
extern const VIEW_TYPE gViewOnboardDevices;          // type 10
extern const VIEW_TYPE gViewPointingDevice;          // type 21
extern const VIEW_TYPE gViewPortableBattery;         // type 22
extern const VIEW_TYPE gViewAdditionalInformation;   // type 40
extern const VIEW_TYPE gViewOnboardDevicesExtended;  // type 41

// Management devices, probes, cooling and power supplies (ViewManagement.cpp).
extern const VIEW_TYPE gViewVoltageProbe;         // type 26
extern const VIEW_TYPE gViewCoolingDevice;        // type 27
extern const VIEW_TYPE gViewTemperatureProbe;     // type 28
extern const VIEW_TYPE gViewManagementDevice;     // type 34
extern const VIEW_TYPE gViewManagementComponent;  // type 35
extern const VIEW_TYPE gViewManagementThreshold;  // type 36
extern const VIEW_TYPE gViewIpmiDevice;           // type 38
extern const VIEW_TYPE gViewPowerSupply;          // type 39
