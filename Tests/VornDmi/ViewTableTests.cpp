// Checks of the view tables themselves: dispatch order, keys, offsets within each version's length,
// labels and name tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ViewNames.h"

namespace {

// The Length the type defines at version code Since (the oldest one for lines shown always).
UINT8 LengthAt(const VIEW_TYPE *View, UINT8 Since) {
  UINT8 Length = View->Lengths[0].Length;
  for (UINTN Index = 0; Index < View->LengthCount; Index++) {
    if (View->Lengths[Index].Since <= Since) {
      Length = View->Lengths[Index].Length;
    }
  }
  return Length;
}

BOOLEAN HasPercent(const CHAR16 *Text) {
  for (; Text != nullptr && *Text != 0; Text++) {
    if (*Text == u'%') {
      return TRUE;
    }
  }
  return FALSE;
}

// Specials: names of a few values only, without a fallback (the other values print otherwise).
VOID CheckNames(const VIEW_NAME_TABLE *Table, const std::string &Where, BOOLEAN Specials = FALSE) {
  ASSERT_NE(Table, nullptr) << Where;
  ASSERT_GT(Table->Count, 0) << Where;
  for (UINTN Index = 0; Index < Table->Count; Index++) {
    EXPECT_NE(Table->Entries[Index].Name, nullptr) << Where;
    if (Index > 0) {
      EXPECT_LT(Table->Entries[Index - 1].Value, Table->Entries[Index].Value) << Where << " entry " << Index;
    }
  }
  if (!Specials) {
    EXPECT_TRUE(Table->Default != nullptr || Table->DefaultFormat != nullptr) << Where;
  }
}

VOID CheckLines(const VIEW_TYPE *View, const VIEW_LINE *Lines, UINTN Count, UINTN Extent, const std::string &Where);
constexpr UINTN kStringsOnly = ~(UINTN)0;

// A group's rows lie inside one entry, and its count has a source.
VOID CheckGroup(const VIEW_TYPE *View, const VIEW_GROUP *Group, const std::string &Where) {
  ASSERT_NE(Group, nullptr) << Where;
  ASSERT_GT(Group->RowCount, 0) << Where;
  EXPECT_TRUE(Group->CountOffset != 0 || Group->Stride != 0) << Where << " count from the Length needs a stride";
  EXPECT_TRUE(Group->MaxCount == 0 || Group->MinCount <= Group->MaxCount) << Where;
  CheckLines(View, Group->Rows, Group->RowCount, Group->Stride != 0 ? Group->Stride : kStringsOnly,
             Where + " group");
}

// Extent 0: rows of the structure, checked against the Length of their version; otherwise rows of a
// group entry of Extent bytes, or of an entry of strings only (kStringsOnly), whose rows read no field.
VOID CheckLines(const VIEW_TYPE *View, const VIEW_LINE *Lines, UINTN Count, UINTN Extent, const std::string &Where) {
  for (UINTN Index = 0; Index < Count; Index++) {
    const VIEW_LINE &Line = Lines[Index];
    std::string At = Where + " row " + std::to_string(Index);
    if (Extent == kStringsOnly) {
      EXPECT_EQ(Line.Width, 0) << At;
    } else if (Extent != 0) {
      EXPECT_LE(Line.Offset + Line.Width, Extent) << At;
    } else if (Line.Width != 0 && (Line.Flags & (VIEW_BEFORE_FIELD | VIEW_PAST_GROUP)) == 0) {
      EXPECT_LE(Line.Offset + Line.Width, LengthAt(View, Line.Since)) << At;
      if (Line.Offset2 != 0) {
        EXPECT_LE(Line.Offset2 + Line.Width, LengthAt(View, Line.Since)) << At;
      }
    }
    EXPECT_TRUE(Line.Width == 0 || Line.Width == 1 || Line.Width == 2 || Line.Width == 4 || Line.Width == 8) << At;
    if (Extent == 0 && (Line.Flags & VIEW_PAST_GROUP) == 0) {
      EXPECT_GE(Line.Offset, 4) << At;
    }
    EXPECT_EQ(Line.Wide, ViewFormatTakes64(Line.Format)) << At;
    EXPECT_FALSE((Line.Flags & VIEW_NUMBERED_LABEL) != 0 && Extent == 0 && Line.Kind != ViewString) << At;
    if ((Line.Flags & VIEW_NUMBERED_LABEL) == 0) {
      EXPECT_FALSE(HasPercent(Line.Label)) << At;
    }
    switch (Line.Kind) {
      case ViewValue:
        EXPECT_NE(Line.Format, nullptr) << At;
        break;
      case ViewString:
        EXPECT_NE(Line.Label, nullptr) << At;
        EXPECT_GE(Line.Position, 1) << At;
        break;
      case ViewNamed:
        CheckNames(Line.Names, At);
        break;
      case ViewText:
        EXPECT_NE(Line.Label, nullptr) << At;
        EXPECT_FALSE(HasPercent(Line.Format)) << At;
        break;
      case ViewBits: {
        ASSERT_NE(Line.BitNames, nullptr) << At;
        ASSERT_NE(Line.Title, nullptr) << At;
        UINTN Names = 0;
        while (Line.BitNames[Names] != nullptr) {
          Names++;
        }
        EXPECT_GT(Names, 0u) << At;
        // The event log's type list names more bits than its byte has; the rest print NO.
        if (strcmp(Line.Title, "List of event-log") != 0) {
          EXPECT_LE(Names, 8u * Line.Width) << At;
        }
        break;
      }
      case ViewGroup:
        EXPECT_EQ(Extent, 0u) << At << " groups do not nest";
        CheckGroup(View, Line.Group, At);
        break;
      case ViewRoutine:
        EXPECT_NE(Line.Routine, nullptr) << At;
        if (Line.Names != nullptr) {
          CheckNames(Line.Names, At);
        }
        break;
      case ViewPower:
        // The digits are exact for byte exponents only.
        EXPECT_EQ(Line.Width, 1) << At;
        EXPECT_NE(Line.Format, nullptr) << At;
        if (Line.Names != nullptr) {
          CheckNames(Line.Names, At, TRUE);
        }
        break;
    }
  }
}

// Whether a line's field holds the byte at Key.
BOOLEAN Covers(const VIEW_LINE &Line, UINT8 Key) {
  UINTN Width = Line.Width != 0 ? Line.Width : 1;
  return (BOOLEAN)(Line.Offset <= Key && Key < Line.Offset + Width);
}

VOID CheckView(const VIEW_TYPE *View, UINT8 Type) {
  std::string Where = "type " + std::to_string(Type);
  ASSERT_NE(View, nullptr) << Where;
  ASSERT_GT(View->LengthCount, 0) << Where;
  for (UINTN Index = 1; Index < View->LengthCount; Index++) {
    EXPECT_LT(View->Lengths[Index - 1].Since, View->Lengths[Index].Since) << Where;
    EXPECT_LE(View->Lengths[Index - 1].Length, View->Lengths[Index].Length) << Where;
  }
  CheckLines(View, View->Lines, View->LineCount, 0, Where + " full");

  // Every key group has a row that answers a key, so some key prints it.
  std::set<UINT8> Groups, Keyed;
  for (UINTN Index = 0; Index < View->LineCount; Index++) {
    const VIEW_LINE &Line = View->Lines[Index];
    if (Line.KeyGroup != 0) {
      Groups.insert(Line.KeyGroup);
      if (ViewRowAnswersKey(&Line, Line.Offset)) {
        Keyed.insert(Line.KeyGroup);
      }
    }
  }
  EXPECT_EQ(Groups, Keyed) << Where << " a key group without a key";

  // The keys that print other lines: unique, ordered, and each prints a line of the field at its offset,
  // so a key can never name another field's lines.
  for (UINTN Index = 0; Index < View->KeyCount; Index++) {
    const VIEW_KEY &Key = View->Keys[Index];
    std::string At = Where + " key " + std::to_string(Key.Key);
    if (Index > 0) {
      EXPECT_LT(View->Keys[Index - 1].Key, Key.Key) << Where << " keys unique and ordered";
    }
    ASSERT_GT(Key.Count, 0) << At;
    UINT8 Field = Key.Field != 0 ? Key.Field : Key.Key;
    BOOLEAN Covered = FALSE;
    for (UINTN Line = 0; Line < Key.Count; Line++) {
      Covered = (BOOLEAN)(Covered || Covers(Key.Lines[Line], Field));
    }
    EXPECT_TRUE(Covered) << At << " prints no line of the field at its offset";
    CheckLines(View, Key.Lines, Key.Count, 0, At);
  }
  if (View->IndexKey != nullptr) {
    ASSERT_NE(View->IndexKey->Group, nullptr) << Where;
    if (View->IndexKey->Rows != nullptr) {
      CheckLines(View, View->IndexKey->Rows, View->IndexKey->RowCount, View->IndexKey->Group->Stride,
                 Where + " index key");
    }
  }
}

TEST(ViewTables, RegistryAndItsViews) {
  for (UINTN Index = 0; Index < gViewRegistryCount; Index++) {
    const VIEW_REGISTRY_ROW &Row = gViewRegistry[Index];
    if (Index > 0) {
      EXPECT_LT(gViewRegistry[Index - 1].Type, Row.Type);
    }
    EXPECT_NE(Row.Type, SMBIOS_TYPE_END_OF_TABLE);
    EXPECT_EQ(FindViewRow(Row.Type), &Row);
    if (Row.Field == ViewFieldLanguageMessage) {
      EXPECT_EQ(Row.Type, 13);
    }
    if (Row.View != nullptr) {
      CheckView(Row.View, Row.Type);
    } else {
      // Only the language message stands without a view of its own.
      EXPECT_EQ(Row.Field, ViewFieldLanguageMessage) << (int)Row.Type;
    }
  }
}

// Every family byte has a name; the unnamed ones follow the reserved rule.
TEST(ViewTables, ProcessorFamilyNamesCoverEveryValue) {
  std::set<UINT16> Named;
  for (UINTN Index = 0; Index < gProcessorFamilyNames.Count; Index++) {
    Named.insert(gProcessorFamilyNames.Entries[Index].Value);
  }
  EXPECT_EQ(Named.size(), 133u);
  for (UINTN Value = 0; Value < 0x100; Value++) {
    CHAR8 Scratch[VIEW_NAME_SCRATCH];
    std::string Name = ViewLookupName(&gProcessorFamilyNames, Value, Scratch);
    ASSERT_FALSE(Name.empty()) << Value;
    if (Named.count((UINT16)Value) == 0) {
      char Expected[32];
      snprintf(Expected, sizeof(Expected), "Reserved [%02X]", (unsigned)Value);
      EXPECT_EQ(Name, Expected);
    }
  }
  for (UINTN Value = 0x100; Value < 0x200; Value++) {
    CHAR8 Scratch[VIEW_NAME_SCRATCH];
    std::string Name = ViewLookupName(&gProcessorFamily2Names, Value, Scratch);
    EXPECT_FALSE(Name.empty()) << Value;
  }
  CHAR8 Scratch[VIEW_NAME_SCRATCH];
  EXPECT_STREQ(ViewLookupName(&gProcessorFamily2Names, 0x1FF, Scratch), "Reserved [1FF]");
  EXPECT_STREQ(ViewLookupName(&gProcessorFamily2Names, 0x15E, Scratch), "DSP");
}

// Names of one table share their width where the table pads them.
TEST(ViewTables, PaddedNamesShareOneWidth) {
  const VIEW_NAME_TABLE *Padded[] = {&gCacheOperationalModeNames, &gCacheErrorCorrectionNames,
                                     &gCacheSystemTypeNames, &gCacheAssociativityNames};
  for (const VIEW_NAME_TABLE *Table : Padded) {
    size_t Width = strlen(Table->Entries[0].Name);
    for (UINTN Index = 0; Index < Table->Count; Index++) {
      EXPECT_EQ(strlen(Table->Entries[Index].Name), Width) << Table->Entries[Index].Name;
    }
    EXPECT_EQ(strlen(Table->Default), Width);
  }
  for (const CHAR8 *const *Bits : {gProcessorCharacteristicsBits, gCacheSramTypeBits}) {
    for (UINTN Index = 0; Bits[Index] != nullptr; Index++) {
      EXPECT_EQ(strlen(Bits[Index]), strlen(Bits[0])) << Bits[Index];
    }
  }
}

}  // namespace
