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

VOID CheckNames(const VIEW_NAME_TABLE *Table, const std::string &Where) {
  ASSERT_NE(Table, nullptr) << Where;
  ASSERT_GT(Table->Count, 0) << Where;
  for (UINTN Index = 0; Index < Table->Count; Index++) {
    EXPECT_NE(Table->Entries[Index].Name, nullptr) << Where;
    if (Index > 0) {
      EXPECT_LT(Table->Entries[Index - 1].Value, Table->Entries[Index].Value) << Where << " entry " << Index;
    }
  }
  EXPECT_TRUE(Table->Default != nullptr || Table->DefaultFormat != nullptr) << Where;
}

VOID CheckLines(const VIEW_TYPE *View, const VIEW_LINE *Lines, UINTN Count, UINT8 KeySince, const std::string &Where) {
  for (UINTN Index = 0; Index < Count; Index++) {
    const VIEW_LINE &Line = Lines[Index];
    std::string At = Where + " row " + std::to_string(Index);
    UINT8 Since = Line.Since > KeySince ? Line.Since : KeySince;
    if (Line.Width != 0 && (Line.Flags & VIEW_BEFORE_FIELD) == 0) {
      EXPECT_LE(Line.Offset + Line.Width, LengthAt(View, Since)) << At;
      if (Line.Offset2 != 0) {
        EXPECT_LE(Line.Offset2 + Line.Width, LengthAt(View, Since)) << At;
      }
    }
    EXPECT_TRUE(Line.Width == 0 || Line.Width == 1 || Line.Width == 2 || Line.Width == 4 || Line.Width == 8) << At;
    EXPECT_GE(Line.Offset, 4) << At;
    switch (Line.Kind) {
      case ViewValue:
        EXPECT_NE(Line.Format, nullptr) << At;
        EXPECT_FALSE(HasPercent(Line.Label)) << At;
        break;
      case ViewString:
        EXPECT_NE(Line.Label, nullptr) << At;
        EXPECT_FALSE(HasPercent(Line.Label)) << At;
        EXPECT_GE(Line.Position, 1) << At;
        break;
      case ViewNamed:
        CheckNames(Line.Names, At);
        EXPECT_FALSE(HasPercent(Line.Label)) << At;
        break;
      case ViewText:
        EXPECT_NE(Line.Label, nullptr) << At;
        EXPECT_FALSE(HasPercent(Line.Label) || HasPercent(Line.Format)) << At;
        break;
      case ViewBits: {
        ASSERT_NE(Line.BitNames, nullptr) << At;
        ASSERT_NE(Line.Title, nullptr) << At;
        UINTN Names = 0;
        while (Line.BitNames[Names] != nullptr) {
          Names++;
        }
        EXPECT_GT(Names, 0u) << At;
        EXPECT_LE(Names, 8u * Line.Width) << At;
        break;
      }
      case ViewRoutine:
        EXPECT_NE(Line.Routine, nullptr) << At;
        if (Line.Names != nullptr) {
          CheckNames(Line.Names, At);
        }
        break;
    }
  }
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
  for (UINTN Index = 0; Index < View->KeyCount; Index++) {
    const VIEW_KEY &Key = View->Keys[Index];
    if (Index > 0) {
      EXPECT_LT(View->Keys[Index - 1].Key, Key.Key) << Where << " keys unique and ordered";
    }
    EXPECT_GT(Key.Count, 0) << Where;
    CheckLines(View, Key.Lines, Key.Count, Key.Since, Where + " key " + std::to_string(Key.Key));
  }
}

TEST(ViewTables, DispatchTablesAndTheirViews) {
  for (UINTN Index = 0; Index < gFullViewCount; Index++) {
    if (Index > 0) {
      EXPECT_LT(gFullViews[Index - 1].Type, gFullViews[Index].Type);
    }
    EXPECT_NE(gFullViews[Index].Type, SMBIOS_TYPE_END_OF_TABLE);
    CheckView(gFullViews[Index].View, gFullViews[Index].Type);
  }
  std::set<UINT8> Full;
  for (UINTN Index = 0; Index < gFullViewCount; Index++) {
    Full.insert(gFullViews[Index].Type);
  }
  for (UINTN Index = 0; Index < gFieldViewCount; Index++) {
    const VIEW_FIELD_ENTRY &Entry = gFieldViews[Index];
    if (Index > 0) {
      EXPECT_LT(gFieldViews[Index - 1].Type, Entry.Type);
    }
    if (Entry.Mode == ViewFieldLanguageMessage) {
      EXPECT_EQ(Entry.Type, 13);
      continue;
    }
    CheckView(Entry.View, Entry.Type);
    // A field view comes with the full view of its type.
    EXPECT_EQ(Full.count(Entry.Type), 1u) << (int)Entry.Type;
    if (Entry.Mode == ViewFieldByKey) {
      EXPECT_TRUE(Entry.View->KeyCount > 0 || Entry.View->FieldRoutine != nullptr) << (int)Entry.Type;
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
