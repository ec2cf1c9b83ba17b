// The set engine on both tables: string, in-place, add and delete changes, the entry points and
// legacy copies kept consistent, and the changes it refuses without touching anything.
#include <cstring>

#include "HostPlatform.h"
#include "PnpFixture.h"
#include "SmbiosTable.h"

namespace {

// The change with its header claiming DataLength bytes, whatever follows it.
std::vector<UINT8> Claiming(std::vector<UINT8> Change, UINT16 DataLength) {
  // Change is a copy, so the caller's buffer keeps its true length. Only the claim is altered; no
  // data is added.
  WriteUnaligned<UINT16>(&Change[offsetof(DMI_CHANGE_HEADER, DataLength)], DataLength);
  return Change;
}

class SetEngineTest : public PnpSmmTest {
 protected:
  void SetUp() override {
    PnpSmmTest::SetUp();
    // Boot starts the environment that owns the mailbox, so signing comes after it.
    Boot(SmallTable());
    Sign();
  }
  // Entry points and tables as they stand, to show that a refused change leaves them alone.
  std::vector<UINT8> Snapshot() const {
    // Raw bytes rather than fields, so that a changed checksum or size shows up as well.
    std::vector<UINT8> Bytes((UINT8 *)Entry2(), (UINT8 *)Entry2() + sizeof(SMBIOS_TABLE_ENTRY_POINT));
    Bytes.insert(Bytes.end(), (UINT8 *)Entry3(), (UINT8 *)Entry3() + sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT));
    std::vector<UINT8> Two = Table2();
    std::vector<UINT8> Three = Table3();
    Bytes.insert(Bytes.end(), Two.begin(), Two.end());
    Bytes.insert(Bytes.end(), Three.begin(), Three.end());
    // The whole legacy area is taken, which also catches a stray write beside the copies.
    const UINT8 *Legacy = (const UINT8 *)(UINTN)HOST_LEGACY_BASE;
    Bytes.insert(Bytes.end(), Legacy, Legacy + HOST_LEGACY_SIZE);
    return Bytes;
  }
};

// Field 05h of the system structure holds string number 2, "Prod1". Twelve characters replace
// five, so the table grows by 7 and everything behind the string moves up by 7.
TEST_F(SetEngineTest, StringChangeGrowingBySevenKeepsEveryCopyConsistent) {
  std::vector<UINT8> Before = Table2();
  long ChassisBefore = StructureOffset(Before, 3);
  ASSERT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Prod1234567X"))), 0u);

  std::vector<UINT8> After2 = Table2();
  std::vector<UINT8> After3 = Table3();
  EXPECT_EQ(After2.size(), Before.size() + 7);
  // Both tables start out the same and get the same change, so they have to stay equal byte for
  // byte.
  EXPECT_EQ(After3, After2);
  EXPECT_EQ(StructureString(After2, 1, 2), "Prod1234567X");
  // String 4 lies behind the replaced one; finding it by number shows that the rest of the set
  // moved as a whole.
  EXPECT_EQ(StructureString(After2, 1, 4), "SN0001");
  EXPECT_EQ(StructureOffset(After2, 3), ChassisBefore + 7);
  EXPECT_EQ(StructureOffset(After2, 0xFEFF), StructureOffset(Before, 0xFEFF) + 7);

  EXPECT_TRUE(SmbiosChecksumValid((UINT8 *)Entry2(), Entry2()->EntryPointLength));
  // The 2.x entry point has two checksums: one over all of it, and one over the intermediate part
  // that starts at 10h.
  EXPECT_TRUE(SmbiosChecksumValid((UINT8 *)Entry2() + 0x10, Entry2()->EntryPointLength - 0x10));
  EXPECT_TRUE(SmbiosChecksumValid((UINT8 *)Entry3(), Entry3()->EntryPointLength));
  // Only a lower bound of 34. The structure now really takes 66 bytes: 27 formatted, 38 of strings
  // with their NULs, and the closing NUL.
  EXPECT_GE(Entry2()->MaxStructureSize, (UINT16)(0x1B + 7));

  // The legacy copies below 1 MiB follow the tables.
  SMBIOS_TABLE_ENTRY_POINT *Legacy2 = LegacyEntry2();
  ASSERT_EQ(memcmp(Legacy2->AnchorString, "_SM_", 4), 0);
  EXPECT_EQ(Legacy2->TableLength, After2.size());
  EXPECT_EQ(Legacy2->MaxStructureSize, Entry2()->MaxStructureSize);
  // Compared through the address in the legacy entry point, so a stale pointer would fail as well
  // as a stale copy.
  EXPECT_EQ(memcmp((UINT8 *)(UINTN)Legacy2->TableAddress, After2.data(), After2.size()), 0);
  EXPECT_TRUE(SmbiosChecksumValid((UINT8 *)Legacy2, Legacy2->EntryPointLength));
  EXPECT_TRUE(SmbiosChecksumValid((UINT8 *)Legacy2 + 0x10, Legacy2->EntryPointLength - 0x10));
  SMBIOS_TABLE_3_0_ENTRY_POINT *Legacy3 = LegacyEntry3();
  EXPECT_EQ(Legacy3->TableMaximumSize, After3.size());
  EXPECT_EQ(memcmp((UINT8 *)(UINTN)Legacy3->TableAddress, After3.data(), After3.size()), 0);
  EXPECT_TRUE(SmbiosChecksumValid((UINT8 *)Legacy3, Legacy3->EntryPointLength));

  // One record for both tables.
  ASSERT_EQ(RegionRecords().size(), 1u);
  EXPECT_EQ(RegionRecords()[0], Record(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Prod1234567X"))));
}

TEST_F(SetEngineTest, StringChangeShrinksTheTableAndClearsWhatItLeft) {
  std::vector<UINT8> Before = Table2();
  // "Maker" becomes "M", 4 bytes less.
  ASSERT_EQ(SetStructure(MakeChange(5, 0x04, 1, 0x1B, 1, StringData("M"))), 0u);
  std::vector<UINT8> After = Table2();
  EXPECT_EQ(After.size(), Before.size() - 4);
  EXPECT_EQ(StructureString(After, 1, 1), "M");
  const UINT8 *Start = (const UINT8 *)(UINTN)Entry2()->TableAddress;
  // The last 4 bytes of the old extent lie past the new end and must read as zero, so no tail of
  // the old table remains.
  EXPECT_EQ(std::vector<UINT8>(Start + After.size(), Start + Before.size()), std::vector<UINT8>(4, 0));
}

TEST_F(SetEngineTest, InPlaceChangesKeepLengthsAndEntryPoints) {
  std::vector<UINT8> Entry2Before((UINT8 *)Entry2(), (UINT8 *)Entry2() + sizeof(SMBIOS_TABLE_ENTRY_POINT));
  std::vector<UINT8> Uuid(16);
  for (UINT8 Index = 0; Index < 16; Index++) {
    Uuid[Index] = (UINT8)(0x10 * Index + 1);
  }
  ASSERT_EQ(SetStructure(MakeChange(6, 0x08, 1, 0x1B, 1, Uuid)), 0u);
  // Word change: low byte kept by the mask, high byte set by the value.
  ASSERT_EQ(SetStructure(MakeChange(1, 0x05, 150, 0x28, 150, {}, 0x00FF, 0x1200)), 0u);
  ASSERT_EQ(SetStructure(MakeChange(0, 0x05, 3, 0x16, 3, {}, 0xF0, 0x01)), 0u);

  for (const std::vector<UINT8> &Table : {Table2(), Table3()}) {
    long System = StructureOffset(Table, 1);
    EXPECT_EQ(std::vector<UINT8>(Table.begin() + System + 8, Table.begin() + System + 24), Uuid);
    long Oem = StructureOffset(Table, 150);
    EXPECT_EQ(ReadUnaligned<UINT16>(&Table[(UINTN)Oem + 5]), 0x1211);
    EXPECT_EQ(Table[(UINTN)StructureOffset(Table, 3) + 5], 0x11);
  }
  EXPECT_EQ(std::vector<UINT8>((UINT8 *)Entry2(), (UINT8 *)Entry2() + sizeof(SMBIOS_TABLE_ENTRY_POINT)),
            Entry2Before);
  EXPECT_EQ(RegionRecords().size(), 3u);
  // The copies below 1 MiB follow each change at once.
  std::vector<UINT8> After2 = Table2();
  std::vector<UINT8> After3 = Table3();
  EXPECT_EQ(memcmp((UINT8 *)(UINTN)LegacyEntry2()->TableAddress, After2.data(), After2.size()), 0);
  EXPECT_EQ(memcmp((UINT8 *)(UINTN)LegacyEntry3()->TableAddress, After3.data(), After3.size()), 0);
}

// Each case breaks one rule against SmallTable. The asset tag at 08h of the chassis is 0, the
// baseboard's 0Ah names string 9 of five, and a type 11 change gives the string number in the
// field offset, here 4 of three. The block at 27h with 2 bytes would end at 29h, past the length
// of 28h.
TEST_F(SetEngineTest, RefusedChangesLeaveTablesAndRegionAlone) {
  struct {
    const char *Why;
    std::vector<UINT8> Change;
  } Cases[] = {
      {"header length differs", MakeChange(5, 0x05, 1, 0x1A, 1, StringData("New"))},
      {"header type differs", MakeChange(5, 0x04, 0, 0x1B, 1, StringData("New"))},
      {"no such handle", MakeChange(5, 0x05, 1, 0x1B, 0x77, StringData("New"))},
      {"string number byte is 0", MakeChange(5, 0x08, 3, 0x16, 3, StringData("Tag"))},
      {"string number past the string set", MakeChange(5, 0x0A, 2, 0x0F, 2, StringData("Bay"))},
      {"empty string", MakeChange(5, 0x05, 1, 0x1B, 1, StringData(""))},
      {"string without its NUL", MakeChange(5, 0x05, 1, 0x1B, 1, {'a', 'b'})},
      {"NUL inside the string", MakeChange(5, 0x05, 1, 0x1B, 1, {'a', 0, 'b', 0})},
      {"string of 66 bytes", MakeChange(5, 0x05, 1, 0x1B, 1, StringData(std::string(65, 'y')))},
      {"type 11 string past its count", MakeChange(5, 4, 11, 5, 11, StringData("x"))},
      {"block past the formatted area", MakeChange(6, 0x27, 150, 0x28, 150, {1, 2})},
      {"command 7", MakeChange(7, 0x05, 1, 0x1B, 1, StringData("x"))},
      {"add of a malformed structure", MakeChange(3, 0, 0xC0, 5, 0, {1, 'a'})},
      {"add of an end-of-table structure", MakeChange(3, 0, 127, 4, 0, {0, 0})},
      // Only the header is there: the data of a change this large must never be read.
      {"string larger than the region", Claiming(MakeChange(5, 0x05, 1, 0x1B, 1, {}), PNP_CHANGE_DATA_MAX + 1)},
      {"block larger than the region", Claiming(MakeChange(6, 0x27, 150, 0x28, 150, {}), 0xFFFF)},
      {"add larger than the region", Claiming(MakeChange(3, 0, 0xC0, 5, 0, {}), PNP_CHANGE_DATA_MAX + 1)},
  };
  // One snapshot serves all cases: a refused change may leave no trace, so every case starts from
  // the same state.
  std::vector<UINT8> Before = Snapshot();
  for (const auto &Case : Cases) {
    // Control is 1 here, so these are real attempts to apply the change and not just validations.
    EXPECT_EQ(SetStructure(Case.Change), (UINT64)DMI_SET_FAILED) << Case.Why;
    EXPECT_TRUE(Snapshot() == Before) << Case.Why;
    EXPECT_TRUE(RegionRecords().empty()) << Case.Why;
  }
}

TEST_F(SetEngineTest, RefusalsAreLoggedWithTheirReason) {
  SetStructure(MakeChange(5, 0x05, 1, 0x1A, 1, StringData("New")));
  std::string Log = HostDebugLogTake();
  // The patterns stop at "(L" and resume at ")", which leaves the number between them open.
  EXPECT_NE(Log.find("PnpSetSmbiosStructure64\n"), std::string::npos);
  EXPECT_NE(Log.find("PnpSetSmbiosStructure64 (L"), std::string::npos);
  // The type pair matches; of the lengths, the structure's own 1Bh comes first and the 1Ah from
  // the change second.
  EXPECT_NE(Log.find(") 1 1 1B 1A\n"), std::string::npos) << Log;
  SetStructure(MakeChange(5, 0x05, 1, 0x1B, 0x77, StringData("New")));
  EXPECT_NE(HostDebugLogTake().find(") type not found\n"), std::string::npos);
  SetStructure(MakeChange(5, 0x08, 3, 0x16, 3, StringData("Tag")));
  EXPECT_NE(HostDebugLogTake().find(") RC:84\n"), std::string::npos);
}

TEST_F(SetEngineTest, ValidateOnlyChangesNothing) {
  std::vector<UINT8> Before = Snapshot();
  // Control 0 asks for the check alone. "Other" is as long as "Prod1", so a change made by mistake
  // would not alter any length; only the byte comparison can reveal it.
  EXPECT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Other")), 0), 0u);
  EXPECT_TRUE(Snapshot() == Before);
  EXPECT_TRUE(RegionRecords().empty());
}

TEST_F(SetEngineTest, Type11StringChangeByNumber) {
  // For type 11 the field offset is the string number itself, counted from 1, so 3 replaces "Oem
  // three".
  ASSERT_EQ(SetStructure(MakeChange(5, 3, 11, 5, 11, StringData("Third string, longer"))), 0u);
  EXPECT_EQ(StructureString(Table2(), 11, 3), "Third string, longer");
  EXPECT_EQ(StructureString(Table3(), 11, 1), "Oem one");
}

TEST_F(SetEngineTest, DeleteRemovesTheStructureFromBothTables) {
  UINT16 Count = Entry2()->NumberOfSmbiosStructures;
  std::vector<UINT8> Before = Table2();
  // The chassis is directly followed by the type 11 structure, so the distance between them is its
  // full size with strings: 22 + 13 + 1 = 36 bytes.
  long Size = StructureOffset(Before, 11) - StructureOffset(Before, 3);
  ASSERT_EQ(SetStructure(MakeChange(4, 0, 3, 0x16, 3)), 0u);
  EXPECT_EQ(StructureOffset(Table2(), 3), -1);
  EXPECT_EQ(StructureOffset(Table3(), 3), -1);
  EXPECT_EQ(Table2().size(), Before.size() - (UINTN)Size);
  EXPECT_EQ(Entry2()->NumberOfSmbiosStructures, Count - 1);
  EXPECT_TRUE(SmbiosChecksumValid((UINT8 *)Entry2(), Entry2()->EntryPointLength));
  EXPECT_TRUE(SmbiosChecksumValid((UINT8 *)Entry3(), Entry3()->EntryPointLength));
}

// Boots nothing in SetUp: each test needs a table of its own shape and calls Boot and Sign itself.
class TableShapeTest : public PnpSmmTest {};

TEST_F(TableShapeTest, AddTakesTheNextFreeHandleBeforeTheEndOfTable) {
  // Handles 0 to 40 are taken, so 41 is the next free one. The 0 in the change is not used as the
  // handle.
  Boot(HandleRunTable(41));
  Sign();
  UINT16 Count = Entry2()->NumberOfSmbiosStructures;
  // One formatted byte for offset 04h, then "New" and the two NULs that end the set. With the
  // header the new structure is 10 bytes long.
  std::vector<UINT8> Data = {0x42, 'N', 'e', 'w', 0, 0};
  ASSERT_EQ(SetStructure(MakeChange(3, 0, 0xC1, 5, 0, Data)), 0u);
  for (const std::vector<UINT8> &Table : {Table2(), Table3()}) {
    long Added = StructureOffset(Table, 41);
    ASSERT_GE(Added, 0);
    EXPECT_EQ(Table[(UINTN)Added], 0xC1);
    EXPECT_EQ(Table[(UINTN)Added + 4], 0x42);
    // The end-of-table structure must come directly after the added one, since a reader stops
    // there.
    EXPECT_EQ((UINTN)StructureOffset(Table, 0xFEFF), (UINTN)Added + 4 + Data.size());
  }
  EXPECT_EQ(Entry2()->NumberOfSmbiosStructures, Count + 1);
  ASSERT_EQ(RegionRecords().size(), 1u);
  // The handle sits at 0Eh of the change header, behind the 4-byte record header. The record keeps
  // the handle that was assigned, not the 0 that was sent.
  EXPECT_EQ(ReadUnaligned<UINT16>(&RegionRecords()[0][4 + 0x0E]), 41);
}

// A table that fills its last page exactly has no room to grow.
TEST_F(TableShapeTest, GrowthBeyondTheTablesPagesIsRefused) {
  std::vector<UINT8> Table = SmbiosStructure(1, 0x1B, 1, {1, 2, 3, 4}, {"M", "P", "V", "S"});
  std::vector<UINT8> End = SmbiosStructure(127, 4, 0xFEFF, {}, {});
  // What is left of 4096 bytes after the first structure (36), the end (6), the pad's formatted
  // area (5) and two NULs (2): 4047 characters.
  UINTN Filler = 0x1000 - Table.size() - End.size() - 5 - 2;
  std::vector<UINT8> Pad = SmbiosStructure(0xC2, 5, 7, {0}, {std::string(Filler, 'f')});
  Table.insert(Table.end(), Pad.begin(), Pad.end());
  Table.insert(Table.end(), End.begin(), End.end());
  ASSERT_EQ(Table.size(), 0x1000u);
  BOOT_OPTIONS Options;
  Options.Legacy = FALSE;
  Boot(Table, Options);
  Sign();
  // "PP" is one character longer than "P" and would need byte 4097, the first of a page the table
  // does not have.
  EXPECT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("PP"))), (UINT64)DMI_SET_FAILED);
  EXPECT_EQ(StructureString(Table2(), 1, 2), "P");
  // The same length fits, and so does a shorter string.
  EXPECT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Q"))), 0u);
  EXPECT_EQ(StructureString(Table2(), 1, 2), "Q");
  // Strings longer than 63 characters are walked like any other.
  EXPECT_EQ(StructureString(Table2(), 7, 1), std::string(Filler, 'f'));
}

// The 3.0 table may grow to the end of its last page, the 2.x table only to FFFFh bytes: a change
// that only the 3.0 table could take is applied to neither and not recorded.
TEST_F(TableShapeTest, AChangeThatOneTableCannotTakeIsAppliedToNone) {
  // OEM string 1 is "Oem one": 30 characters in its place make the table 65 536 bytes.
  Boot(SmallTableOfLength(0x10000 - (30 - 7)));
  Sign();
  auto Tables = [this]() {
    std::vector<UINT8> Bytes((UINT8 *)Entry2(), (UINT8 *)Entry2() + sizeof(SMBIOS_TABLE_ENTRY_POINT));
    Bytes.insert(Bytes.end(), (UINT8 *)Entry3(), (UINT8 *)Entry3() + sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT));
    for (const std::vector<UINT8> &Part : {Table2(), Table3()}) {
      Bytes.insert(Bytes.end(), Part.begin(), Part.end());
    }
    return Bytes;
  };
  std::vector<UINT8> Before = Tables();
  StartFlashLog();
  EXPECT_EQ(SetStructure(MakeChange(5, 1, 11, 5, 11, StringData(std::string(30, 'o')))), (UINT64)DMI_SET_FAILED);
  EXPECT_TRUE(Tables() == Before);
  EXPECT_TRUE(RegionRecords().empty());
  EXPECT_EQ(FlashLog(), ReloadReads());
  EXPECT_NE(HostDebugLogTake().find("PnpSetSmbiosStructure32 (L"), std::string::npos);

  // One character less fits both.
  std::vector<UINT8> Fits = MakeChange(5, 1, 11, 5, 11, StringData(std::string(29, 'o')));
  ASSERT_EQ(SetStructure(Fits), 0u);
  EXPECT_EQ(Table2().size(), 0xFFFFu);
  EXPECT_EQ(Table3(), Table2());
  EXPECT_EQ(RegionRecords(), (std::vector<std::vector<UINT8>>{Record(Fits)}));
}

// A string change moves the rest of its table in place: a structure near the start of a table of any
// size the firmware publishes changes, in both tables, and its record holds at the next boot.
TEST_F(TableShapeTest, AStringChangeNearTheStartOfALargeTableHolds) {
  struct {
    const char *Why;
    UINT16 Fillers;
    UINTN FillerString;
  } Cases[] = {{"a 2.x and 3.0 table of 36 KiB", 9, 4000}, {"a 3.0 table of 1 MB", 2000, 500}};
  for (const auto &Case : Cases) {
    std::vector<UINT8> Table = SmbiosStructure(1, 0x1B, 1, {1, 2, 3, 4}, {"M", "P", "V", "S"});
    for (UINT16 Handle = 10; Handle < 10 + Case.Fillers; Handle++) {
      std::vector<UINT8> Big = SmbiosStructure(0xC2, 5, Handle, {0}, {std::string(Case.FillerString, 'b')});
      Table.insert(Table.end(), Big.begin(), Big.end());
    }
    std::vector<UINT8> End = SmbiosStructure(127, 4, 0xFEFF, {}, {});
    Table.insert(Table.end(), End.begin(), End.end());
    ASSERT_GT(Table.size(), (UINTN)PNP_WORK_AREA_SIZE) << Case.Why;
    Boot(Table);
    Sign();
    WriteRegion({});
    for (const char *Product : {"A longer product name", "Q"}) {
      ASSERT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData(Product))), 0u) << Case.Why;
      std::vector<UINT8> Now = Table3();
      EXPECT_EQ(StructureString(Now, 1, 2), Product) << Case.Why;
      EXPECT_EQ(StructureString(Now, 1, 4), "S") << Case.Why;
      EXPECT_EQ(StructureString(Now, 10 + Case.Fillers - 1, 1), std::string(Case.FillerString, 'b')) << Case.Why;
      EXPECT_EQ(Now.size(), Table.size() + strlen(Product) - 1) << Case.Why;
      if (Table.size() <= 0xFFFF) {
        EXPECT_EQ(Table2(), Now) << Case.Why;
      }
      std::vector<UINT8> Booted = Table;
      SmbiosChangeRegionApply(Booted);
      EXPECT_EQ(Booted, Now) << Case.Why;
    }
  }
}

}  // namespace
