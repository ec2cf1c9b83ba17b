// The boot-time consumer: the records the driver leaves in flash rebuild, on the base table, the
// table the driver left in memory; bad records are skipped or end the walk, never read past.
#include "PnpFixture.h"

namespace {

// Checks the boot-time replay of change records against the tables the driver holds in memory,
// against a table edited by hand, and against a base table that must come back unchanged. Each
// test boots first and then fills the region, either through accepted SetStructure requests or
// with raw bytes from WriteRegion. SmbiosChangeRegionApply edits the table it is given in place,
// while SmbiosChangeRegionBootTable returns a table and reports a refusal through its warning
// string.
class ConsumerTest : public PnpSmmTest {};

TEST_F(ConsumerTest, TheRecordsRebuildTheRunningTableFromTheBaseTable) {
  Boot(SmallTable());
  Sign();
  std::vector<UINT8> Uuid(16, 0x5C);
  ASSERT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("A much longer product"))), 0u);
  ASSERT_EQ(SetStructure(MakeChange(6, 0x08, 1, 0x1B, 1, Uuid)), 0u);
  ASSERT_EQ(SetStructure(MakeChange(0, 0x05, 3, 0x16, 3, {}, 0x00, 0x09)), 0u);
  // For type 11 the second argument selects a string by its number, not a field by its offset:
  // offset 2 would fall inside the structure's header.
  ASSERT_EQ(SetStructure(MakeChange(5, 2, 11, 5, 11, StringData("2nd"))), 0u);
  // The length 6 is the 4-byte header plus the data bytes 1 and 2; "add" follows with its
  // terminating zero, and the last zero closes the string set.
  ASSERT_EQ(SetStructure(MakeChange(3, 0, 0xC4, 6, 0x40, {1, 2, 'a', 'd', 'd', 0, 0})), 0u);
  ASSERT_EQ(SetStructure(MakeChange(4, 0, 2, 0x0F, 2)), 0u);
  ASSERT_EQ(SetStructure(MakeChange(1, 0x25, 150, 0x28, 150, {}, 0, 0xBEEF)), 0u);

  // The replay starts from a fresh base table, so a change made in memory but not recorded, or
  // recorded differently, shows up as a difference below.
  std::vector<UINT8> Rebuilt = SmallTable();
  SmbiosChangeRegionApply(Rebuilt);
  EXPECT_EQ(Rebuilt, Table2());
  EXPECT_EQ(Rebuilt, Table3());
}

TEST_F(ConsumerTest, RecordsThatDoNotApplyAreSkippedAndADamagedListEndsTheWalk) {
  Boot(SmallTable());
  std::vector<UINT8> Good = Record(MakeChange(5, 0x04, 1, 0x1B, 1, StringData("Applied")));
  // Some of these fail on bounds: the block starts at 20h in a structure of 16h bytes, and the
  // four-byte change at 18h would end at 1Ch, past the length 1Bh. Others lack a string
  // terminator, or try to add or delete the end-of-table structure, type 127.
  std::vector<std::vector<UINT8>> Skipped = {
      Record(MakeChange(5, 0x05, 1, 0x1B, 0x99, StringData("no such handle"))),
      Record(MakeChange(5, 0x05, 3, 0x16, 1, StringData("type differs"))),
      Record(MakeChange(5, 0x08, 3, 0x16, 3, StringData("string number 0"))),
      Record(MakeChange(5, 0x0A, 2, 0x0F, 2, StringData("string 9 missing"))),
      Record(MakeChange(5, 0x05, 1, 0x1B, 1, {'n', 'o', 'n', 'u', 'l'})),
      Record(MakeChange(6, 0x20, 3, 0x16, 3, std::vector<UINT8>(8, 1))),
      Record(MakeChange(2, 0x18, 1, 0x1B, 1, {}, 0, 1)),
      Record(MakeChange(3, 0, 0xC4, 6, 0x40, {1, 2, 'x'})),
      Record(MakeChange(3, 0, 127, 4, 0x41, {0, 0})),
      Record(MakeChange(4, 0, 127, 4, 0xFEFF)),
  };
  std::vector<UINT8> Region;
  for (const std::vector<UINT8> &Bad : Skipped) {
    Region.insert(Region.end(), Bad.begin(), Bad.end());
  }
  // The good record stands behind all the skipped ones, so it is reached only if none of them ends
  // the walk.
  Region.insert(Region.end(), Good.begin(), Good.end());
  // A record whose length disagrees with its header ends the walk: the change after it is not taken.
  std::vector<UINT8> Damaged = Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("never")));
  Damaged[2]++;
  Region.insert(Region.end(), Damaged.begin(), Damaged.end());
  std::vector<UINT8> After = Record(MakeChange(5, 0x06, 1, 0x1B, 1, StringData("never")));
  Region.insert(Region.end(), After.begin(), After.end());
  WriteRegion(Region);

  std::vector<UINT8> Table = SmallTable();
  SmbiosChangeRegionApply(Table);
  std::vector<UINT8> Expected = SmallTable();
  long System = StructureOffset(Expected, 1);
  std::vector<UINT8> Applied = {'A', 'p', 'p', 'l', 'i', 'e', 'd'};
  // The strings start right after the 1Bh formatted bytes, so string 1 lies at the structure's
  // offset plus 1Bh. Replacing the five bytes of "Maker" with the seven of "Applied" makes the
  // table two bytes longer.
  UINTN First = (UINTN)System + 0x1B;
  Expected.erase(Expected.begin() + (long)First, Expected.begin() + (long)First + 5);  // "Maker"
  Expected.insert(Expected.begin() + (long)First, Applied.begin(), Applied.end());
  EXPECT_EQ(Table, Expected);
}

TEST_F(ConsumerTest, AGarbledRegionOrTableIsLeftAlone) {
  Boot(SmallTable());
  WriteRegion(std::vector<UINT8>(64, 0x00));
  std::vector<UINT8> Table = SmallTable();
  SmbiosChangeRegionApply(Table);
  EXPECT_EQ(Table, SmallTable());

  // A table without its end-of-table structure takes no record.
  WriteRegion(Record(MakeChange(5, 0x04, 1, 0x1B, 1, StringData("x"))));
  std::vector<UINT8> Cut = SmallTable();
  // The end-of-table structure takes six bytes: a 4-byte header and the two zeros that close an
  // empty string set.
  Cut.resize(Cut.size() - 6);
  std::vector<UINT8> Copy = Cut;
  SmbiosChangeRegionApply(Copy);
  EXPECT_EQ(Copy, Cut);
}

// A boot always has a table: a record that would grow the table past what the producer can publish is
// skipped, and records that leave no sound table give the base table.
TEST_F(ConsumerTest, ABootPublishesTheChangedTableOrElseTheBaseTableWithAWarning) {
  Boot(SmallTable());
  std::vector<UINT8> Cut = SmallTable();
  Cut.resize(Cut.size() - 6);
  std::vector<UINT8> Large = SmallTableOfLength(0x10000 - (30 - 7));
  std::vector<UINT8> Product = Record(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Booted")));
  std::vector<UINT8> LongOem = Record(MakeChange(5, 1, 11, 5, 11, StringData(std::string(30, 'o'))));
  struct {
    const char *Why;
    std::vector<UINT8> Base;
    std::vector<UINT8> Region;
    BOOLEAN Applied;
    std::string Warning;
  } Cases[] = {
      {"records that apply", SmallTable(), Product, TRUE, ""},
      {"a table past the producer's limit", Large, LongOem, FALSE,
       "1 of 1 flash change records do not apply to the base table and are skipped"},
      {"one byte less", Large, Record(MakeChange(5, 1, 11, 5, 11, StringData(std::string(29, 'o')))), TRUE, ""},
      {"a base table without its end", Cut, Product, FALSE, "the flash change records give no sound table ("},
  };
  for (const auto &Case : Cases) {
    WriteRegion(Case.Region);
    std::vector<UINT8> Expected = Case.Base;
    if (Case.Applied) {
      SmbiosChangeRegionApply(Expected);
    }
    std::string Warning = "stale";
    EXPECT_EQ(SmbiosChangeRegionBootTable(Case.Base, &Warning), Expected) << Case.Why;
    EXPECT_EQ(Warning.substr(0, Case.Warning.size()), Case.Warning) << Case.Why;
    EXPECT_EQ(Warning.empty(), Case.Warning.empty()) << Case.Why;
    if (Case.Applied) {
      EXPECT_NE(Expected, Case.Base) << Case.Why;
    }
  }
}

// Records that a new base table cannot take are skipped at every boot alike, so that an edit made on the
// table of such a boot holds at the next one.
TEST_F(ConsumerTest, AnEditAfterRecordsTheBaseNoLongerTakesHoldsAtTheNextBoot) {
  std::vector<UINT8> Large = SmallTableOfLength(0x10000 - 20);
  std::vector<UINT8> LongOem = Record(MakeChange(5, 1, 11, 5, 11, StringData(std::string(60, 'o'))));
  Boot(Large);
  WriteRegion(LongOem);
  WriteSpare({});
  std::string Warning;
  SMBIOS_CHANGE_APPLY_COUNTS Counts;
  std::vector<UINT8> Booted = SmbiosChangeRegionBootTable(Large, &Warning, &Counts);
  EXPECT_EQ(Booted, Large);
  EXPECT_EQ(Counts.Records, 1u);
  EXPECT_EQ(Counts.Applied, 0u);

  Boot(Booted);
  Sign();
  ASSERT_EQ(SetStructure(MakeChange(5, 2, 11, 5, 11, StringData("Two"))), 0u);
  ASSERT_EQ(SetStructure(MakeChange(5, 3, 11, 5, 11, StringData("NEWSERIAL"))), 0u);
  std::vector<UINT8> Running = Table3();
  Booted = SmbiosChangeRegionBootTable(Large, &Warning, &Counts);
  EXPECT_EQ(Booted, Running);
  EXPECT_EQ(StructureString(Booted, 11, 3), "NEWSERIAL");
  EXPECT_EQ(Counts.Records, 3u);
  EXPECT_EQ(Counts.Applied, 2u);
  EXPECT_EQ(Warning, "1 of 3 flash change records do not apply to the base table and are skipped");
}

}  // namespace
