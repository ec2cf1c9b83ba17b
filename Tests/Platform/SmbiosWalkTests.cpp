// The bounded structure walk: what it visits, where it stops and why, on tables cut at every kind
// of place. Each table is a buffer of exactly its own length, so a read past it is caught under ASan.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SmbiosLib.h"

namespace {

typedef std::vector<UINT8> BYTES;

BYTES Join(std::initializer_list<BYTES> Parts) {
  BYTES Table;
  for (const BYTES &Part : Parts) {
    Table.insert(Table.end(), Part.begin(), Part.end());
  }
  return Table;
}

// Type 1 with two strings (13 bytes), type 2 without strings (7), end of table (6).
const BYTES kSystem = {1, 5, 1, 0, 1, 'a', 0, 'b', 'c', 0, 0};
const BYTES kBoard = {2, 5, 2, 0, 0, 0, 0};
const BYTES kEnd = {127, 4, 0xFF, 0xFE, 0, 0};

struct WALK_CASE {
  const char *Name;
  BYTES Table;
  std::vector<std::pair<UINTN, UINTN>> Visited;  // (offset, size) of each structure, in order
  UINTN StopOffset;
  BOOLEAN EndOfTable;
};

TEST(SmbiosWalk, VisitsWholeStructuresAndStopsAtTheEndOrTheFirstThatDoesNotFit) {
  const WALK_CASE Cases[] = {
      {"end of table, bytes after it left alone", Join({kSystem, kBoard, kEnd, kBoard}),
       {{0, 11}, {11, 7}, {18, 6}}, 24, TRUE},
      {"end of table as the last bytes", Join({kSystem, kEnd}), {{0, 11}, {11, 6}}, 17, TRUE},
      {"bytes run out between structures", Join({kSystem, kBoard}), {{0, 11}, {11, 7}}, 18, FALSE},
      {"header cut short", Join({kSystem, {2, 5, 2}}), {{0, 11}}, 11, FALSE},
      {"formatted area runs past the end", Join({kSystem, {2, 0x20, 2, 0, 0, 0}}), {{0, 11}}, 11, FALSE},
      {"strings run past the end", Join({kSystem, {2, 5, 2, 0, 0, 'x', 0}}), {{0, 11}}, 11, FALSE},
      {"formatted length below 4", Join({kSystem, {2, 3, 2, 0, 0, 0}, kEnd}), {{0, 11}}, 11, FALSE},
      {"end of table without its double NUL", Join({kSystem, {127, 4, 0xFF, 0xFE, 0}}), {{0, 11}}, 11, FALSE},
      {"empty table", {}, {}, 0, FALSE},
  };
  for (const WALK_CASE &Case : Cases) {
    BYTES Table = Case.Table;
    SMBIOS_WALK Walk;
    SmbiosWalkStart(&Walk, Table.empty() ? nullptr : Table.data(), Table.size());
    std::vector<std::pair<UINTN, UINTN>> Visited;
    while (SmbiosWalkNext(&Walk)) {
      EXPECT_EQ(Walk.Structure, Table.data() + Walk.Offset) << Case.Name;
      Visited.push_back({Walk.Offset, Walk.Size});
    }
    EXPECT_EQ(Visited, Case.Visited) << Case.Name;
    EXPECT_EQ(Walk.Offset, Case.StopOffset) << Case.Name;
    EXPECT_EQ(Walk.EndOfTable, Case.EndOfTable) << Case.Name;
    EXPECT_EQ(Walk.Structure, nullptr) << Case.Name;
    EXPECT_EQ(Walk.Size, 0u) << Case.Name;
    EXPECT_FALSE(SmbiosWalkNext(&Walk)) << Case.Name << ": a finished walk stays finished";
    EXPECT_EQ(SmbiosTableLength(Table.data(), Table.size()), Case.EndOfTable ? Case.StopOffset : 0) << Case.Name;
  }
}

TEST(SmbiosWalk, LengthBoundsTheWalkNotTheBuffer) {
  BYTES Table = Join({kSystem, kBoard, kEnd});
  // The same bytes seen through a shorter length: the end-of-table structure is not part of it.
  EXPECT_EQ(SmbiosTableLength(Table.data(), 23), 0u);
  EXPECT_EQ(SmbiosTableLength(Table.data(), 24), 24u);
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, nullptr, 100);
  EXPECT_FALSE(SmbiosWalkNext(&Walk)) << "a missing table has no structures";
  EXPECT_EQ(Walk.Offset, 0u);
}

// What the size of a structure is, by its definition: the first double NUL after the formatted area.
UINTN SizeByteByByte(const BYTES &Bytes) {
  if (Bytes.size() < 6 || Bytes[1] < 4 || Bytes[1] + 2u > Bytes.size()) {
    return 0;
  }
  for (UINTN Index = Bytes[1]; Index + 1 < Bytes.size(); Index++) {
    if (Bytes[Index] == 0 && Bytes[Index + 1] == 0) {
      return Index + 2;
    }
  }
  return 0;
}

// A walk looks at the string set eight bytes a step: its end is found wherever it falls against the
// steps, after single NULs at any spacing, and never looked for past the bytes the table has. A size asked
// for with a mere bound reads nothing past the double NUL (the buffer is exactly the structure).
TEST(SmbiosWalk, StringSetEndAtEveryPlaceAndEveryCut) {
  for (UINT8 Length : {4, 5, 11}) {
    for (UINTN Spacing : {2, 3, 8, 9, 100}) {
      for (UINTN End = 0; End < 26; End++) {
        SCOPED_TRACE(testing::Message() << "length " << (UINTN)Length << ", NUL every " << Spacing << ", end at "
                                        << End);
        BYTES Structure(Length, 0x11);
        Structure[0] = 1;
        Structure[1] = Length;
        for (UINTN Index = 0; Index < End; Index++) {
          Structure.push_back(Index % Spacing == Spacing - 1 ? 0 : (UINT8)('a' + Index));
        }
        Structure.insert(Structure.end(), {0, 0});
        BYTES Exact = Structure;
        EXPECT_EQ(SmbiosStructureSize(Exact.data(), 0xFFFF), SizeByteByByte(Exact));
        // Bytes after it: the step that holds its second NUL is a whole one when the cut allows.
        Structure.insert(Structure.end(), {'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'});
        for (UINTN Cut = 0; Cut <= Structure.size(); Cut++) {
          BYTES Table(Structure.begin(), Structure.begin() + (std::ptrdiff_t)Cut);
          SMBIOS_WALK Walk;
          SmbiosWalkStart(&Walk, Table.empty() ? nullptr : Table.data(), Table.size());
          UINTN Size = SmbiosWalkNext(&Walk) ? Walk.Size : 0;
          EXPECT_EQ(Size, SizeByteByByte(Table)) << "cut at " << Cut;
          EXPECT_EQ(SmbiosStructureSize(Table.data(), Table.size()), Size) << "cut at " << Cut;
        }
      }
    }
  }
}

}  // namespace
