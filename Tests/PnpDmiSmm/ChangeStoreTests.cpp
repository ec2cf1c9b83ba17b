// The change store: replace and accumulate, reload from the region, add and delete cancelling,
// and a region that cannot take another record.
#include <algorithm>

#include "Guids.h"
#include "PnpFixture.h"

namespace {

class ChangeStoreTest : public PnpSmmTest {
 protected:
  void BootSmall(const BOOT_OPTIONS &Options = BOOT_OPTIONS()) {
    Boot(SmallTable(), Options);
    Sign();
  }
  static std::vector<UINT8> Concat(const std::vector<std::vector<UINT8>> &Parts) {
    std::vector<UINT8> Bytes;
    for (const std::vector<UINT8> &Part : Parts) {
      Bytes.insert(Bytes.end(), Part.begin(), Part.end());
    }
    return Bytes;
  }
};

TEST_F(ChangeStoreTest, ALaterChangeOfAFieldIsAppendedAndWinsOtherFieldsAccumulate) {
  BootSmall();
  std::vector<UINT8> Product1 = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("First"));
  std::vector<UINT8> Product2 = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Second"));
  std::vector<UINT8> Serial = MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN9"));
  std::vector<UINT8> Product3 = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Third"));
  for (const std::vector<UINT8> *Change : {&Product1, &Product2, &Serial, &Product3}) {
    ASSERT_EQ(SetStructure(*Change), 0u);
  }
  // The log holds every change in order, written without an erase; the list that holds, one per field, a
  // string no longer than the field's latest one in that one's place.
  EXPECT_EQ(RegionRecords(),
            (std::vector<std::vector<UINT8>>{Record(Product1), Record(Product2), Record(Serial), Record(Product3)}));
  EXPECT_EQ(SmmEnvironmentFlash()->Erases, 0u);
  ReloadChangeStore();
  EXPECT_EQ(ListRecords(), (std::vector<std::vector<UINT8>>{Record(Product3), Record(Serial)}));
  // Bytes after the last record stay erased, and the same change again writes nothing.
  std::vector<UINT8> Bytes = Region();
  UINTN Used = Concat(RegionRecords()).size();
  EXPECT_EQ(std::vector<UINT8>(Bytes.begin() + Used, Bytes.end()), std::vector<UINT8>(Bytes.size() - Used, 0xFF));
  UINT64 Written = SmmEnvironmentFlash()->BytesWritten;
  ASSERT_EQ(SetStructure(Product3), 0u);
  EXPECT_EQ(SmmEnvironmentFlash()->BytesWritten, Written);
}

// A region that later changes of one field fill: the next change compacts the log through the spare (an
// erase of the region, and of the spare once it has been used), and the list that holds is the same.
TEST_F(ChangeStoreTest, AFullLogIsCompactedThroughTheSpare) {
  BootSmall();
  std::vector<UINT8> Serial = MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN9"));
  ASSERT_EQ(SetStructure(Serial), 0u);
  std::vector<UINT8> Product;
  UINTN Edits = 0;
  UINTN FirstRound = 0;
  for (UINT64 Erases : {1u, 3u}) {
    while (SmmEnvironmentFlash()->Erases < Erases && Edits < 400) {
      Product = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Product name " + std::to_string(Edits++)));
      ASSERT_EQ(SetStructure(Product), 0u) << Edits;
    }
    EXPECT_EQ(SmmEnvironmentFlash()->Erases, Erases);
    FirstRound = FirstRound == 0 ? Edits : FirstRound;
  }
  EXPECT_GT(FirstRound, 100u);
  EXPECT_GT(Edits - FirstRound, 100u);
  EXPECT_EQ(RegionRecords(), (std::vector<std::vector<UINT8>>{Record(Serial), Record(Product)}));
  EXPECT_EQ(HeldRecords(), RegionRecords());
  EXPECT_EQ(StructureString(Table2(), 1, 2), StructureString(Table3(), 1, 2));
  EXPECT_EQ(StructureString(Table2(), 1, 2), "Product name " + std::to_string(Edits - 1));
  EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u);
}

TEST_F(ChangeStoreTest, ReloadReadsRecordsInOrderAndStopsAtTheFirstBadOne) {
  BootSmall();
  std::vector<UINT8> A = Record(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("A")));
  std::vector<UINT8> B = Record(MakeChange(0, 0x05, 3, 0x16, 3, {}, 0xFF, 0));
  std::vector<UINT8> C = Record(MakeChange(3, 0, 0xC0, 5, 9, {1, 0, 0}));
  std::vector<UINT8> Bad = B;
  Bad[2] = 21;  // RecordLength that disagrees with the header it carries
  struct {
    const char *Why;
    std::vector<UINT8> Region;
    std::vector<std::vector<UINT8>> Expected;
  } Cases[] = {
      {"three records", Concat({A, B, C}), {A, B, C}},
      {"erased region", {}, {}},
      {"no signature first", Concat({{0x55, 0xAA}, A}), {}},
      {"bad length ends the walk", Concat({A, Bad, C}), {A}},
      {"record longer than the region", Concat({{0xAA, 0x55, 0x00, 0x20}, std::vector<UINT8>(16, 0)}), {}},
  };
  for (const auto &Case : Cases) {
    WriteRegion(Case.Region);
    ReloadChangeStore();
    EXPECT_EQ(ListRecords(), Case.Expected) << Case.Why;
  }
}

TEST_F(ChangeStoreTest, DeleteCancelsAPendingAddWithOnlyThe2xTable) {
  BOOT_OPTIONS Options;
  Options.Table30 = FALSE;
  BootSmall(Options);
  std::vector<UINT8> Add = MakeChange(3, 0, 0xC3, 6, 0x200, {7, 8, 'x', 0, 0});
  std::vector<UINT8> Delete = MakeChange(4, 0, 0xC3, 6, 0x200);
  ASSERT_EQ(SetStructure(Add), 0u);
  ASSERT_EQ(RegionRecords().size(), 1u);
  ASSERT_GE(StructureOffset(Table2(), 0x200), 0);
  ASSERT_EQ(SetStructure(Delete), 0u);
  EXPECT_EQ(StructureOffset(Table2(), 0x200), -1);
  // The log nets to nothing for the boot, and the list keeps neither.
  EXPECT_EQ(RegionRecords(), (std::vector<std::vector<UINT8>>{Record(Add), Record(Delete)}));
  ReloadChangeStore();
  EXPECT_TRUE(ListRecords().empty());
  std::vector<UINT8> Booted = SmallTable();
  SmbiosChangeRegionApply(Booted);
  EXPECT_EQ(Booted, SmallTable());
}

// A delete holds through the compaction that writes the list alone: the list must net out as the log.
TEST_F(ChangeStoreTest, ADeleteHoldsThroughACompaction) {
  std::vector<UINT8> DeleteBase = MakeChange(4, 0, 150, 0x28, 150);
  std::vector<UINT8> AddBack = MakeChange(3, 0, 150, 0x28, 150, std::vector<UINT8>(0x26, 0));
  std::vector<UINT8> Add = MakeChange(3, 0, 0xC4, 6, 0x200, {7, 8, 'x', 0, 0});
  std::vector<UINT8> DeleteAdded = MakeChange(4, 0, 0xC4, 6, 0x200);
  struct {
    const char *Why;
    std::vector<std::vector<UINT8>> Changes;
    UINT16 Gone;
  } Cases[] = {
      {"a base structure deleted, added again with its handle and deleted again", {DeleteBase, AddBack, DeleteBase},
       150},
      {"the same, the last delete naming another type", {DeleteBase, AddBack, MakeChange(4, 0, 0xC4, 6, 150)}, 150},
      {"a base structure deleted twice", {DeleteBase, DeleteBase}, 150},
      {"an added structure deleted twice", {Add, DeleteAdded, DeleteAdded}, 0x200},
  };
  for (const auto &Case : Cases) {
    BootSmall();
    WriteRegion({});
    WriteSpare({});
    for (const std::vector<UINT8> &Change : Case.Changes) {
      ASSERT_EQ(SetStructure(Change), 0u) << Case.Why;
    }
    ASSERT_EQ(StructureOffset(Table2(), Case.Gone), -1) << Case.Why;
    SmmEnvironmentFlash()->Erases = 0;
    for (UINTN Edit = 0; SmmEnvironmentFlash()->Erases == 0 && Edit < 400; Edit++) {
      ASSERT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Product " + std::to_string(Edit)))), 0u);
    }
    ASSERT_GT(SmmEnvironmentFlash()->Erases, 0u) << Case.Why;
    std::vector<UINT8> Booted = SmallTable();
    SmbiosChangeRegionApply(Booted);
    EXPECT_EQ(Booted, Table2()) << Case.Why;
    EXPECT_EQ(StructureOffset(Booted, Case.Gone), -1) << Case.Why;
  }
}

// On a table at its limit a string edit may need the room an earlier edit freed: the compacted list
// must give every record the room the log gave it, or the boot skips it.
TEST_F(ChangeStoreTest, AStringEditThatNeedsTheRoomAnEarlierOneFreedHoldsThroughACompaction) {
  struct {
    const char *Why;
    const char *Shrunk;  // OEM string 3 ("Oem three") first
    const char *Again;   // then OEM string 3 once more, after OEM string 1 took the room
  } Cases[] = {{"the shrunk string changed again to one as long", "x", "z"},
               {"the shrunk string changed again to a longer one", "x", "xy"}};
  for (const auto &Case : Cases) {
    std::vector<UINT8> Base = SmallTableOfLength(0xFFFF - 2);
    Boot(Base);
    Sign();
    WriteRegion({});
    WriteSpare({});
    ASSERT_EQ(SetStructure(MakeChange(5, 3, 11, 5, 11, StringData(Case.Shrunk))), 0u) << Case.Why;
    ASSERT_EQ(SetStructure(MakeChange(5, 1, 11, 5, 11, StringData(std::string(15, 'r')))), 0u) << Case.Why;
    ASSERT_EQ(SetStructure(MakeChange(5, 3, 11, 5, 11, StringData(Case.Again))), 0u) << Case.Why;
    SmmEnvironmentFlash()->Erases = 0;
    for (UINTN Edit = 0; SmmEnvironmentFlash()->Erases == 0 && Edit < 400; Edit++) {
      ASSERT_EQ(SetStructure(MakeChange(5, 2, 11, 5, 11, StringData("Oem " + std::to_string(100 + Edit)))), 0u);
    }
    ASSERT_GT(SmmEnvironmentFlash()->Erases, 0u) << Case.Why;
    std::string Warning;
    std::vector<UINT8> Booted = SmbiosChangeRegionBootTable(Base, &Warning);
    EXPECT_EQ(Warning, "") << Case.Why;
    EXPECT_EQ(Booted, Table2()) << Case.Why;
    EXPECT_EQ(StructureString(Booted, 11, 1), std::string(15, 'r')) << Case.Why;
  }
}

// Two adds with the same header are two structures: each has its own record, or neither is made.
TEST_F(ChangeStoreTest, ASecondAddWithTheSameHeaderIsAStructureOfItsOwnOrNothing) {
  BootSmall();
  std::vector<UINT8> Add = MakeChange(3, 0, 0xC4, 6, 0x200, {7, 8, 'x', 0, 0});
  ASSERT_EQ(SetStructure(Add), 0u);
  // The add's record is 25 bytes: room for 24 more, compacted or not.
  std::vector<UINT8> Filler = Record(MakeChange(6, 0x05, 150, 0x28, 0x300, std::vector<UINT8>(4088 - 25 - 24 - 20, 1)));
  ASSERT_EQ(NorFlashWrite(SmmEnvironmentFlash(), SMBIOS_CHANGE_REGION_ADDRESS + 25, Filler.data(), Filler.size()),
            EFI_SUCCESS);
  std::vector<UINT8> Table2Before = Table2();
  std::vector<UINT8> Table3Before = Table3();
  EXPECT_EQ(SetStructure(Add), (UINT64)DMI_SET_FAILED);
  EXPECT_EQ(Table2(), Table2Before);
  EXPECT_EQ(Table3(), Table3Before);
  EXPECT_EQ(RegionRecords().size(), 2u);
}

TEST_F(ChangeStoreTest, AChangeTheRegionCannotHoldIsRefusedBeforeAnythingChanges) {
  BootSmall();
  // Four records of 1020 bytes: 4080 of the 4088 a list may use.
  std::vector<UINT8> Filled;
  for (UINT16 Handle = 0x300; Handle < 0x304; Handle++) {
    std::vector<UINT8> Filler = Record(MakeChange(6, 0x05, 150, 0x28, Handle, std::vector<UINT8>(1000, 0x5A)));
    Filled.insert(Filled.end(), Filler.begin(), Filler.end());
  }
  ASSERT_EQ(Filled.size(), 4080u);
  WriteRegion(Filled);
  std::vector<UINT8> RegionBefore = Region();
  std::vector<UINT8> TableBefore = Table2();
  StartFlashLog();

  EXPECT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Fits?"))), (UINT64)DMI_SET_FAILED);
  EXPECT_EQ(Region(), RegionBefore);
  EXPECT_EQ(Table2(), TableBefore);
  EXPECT_EQ(FlashLog(), ReloadReads());

  // A change that rewrites every byte of one of the records replaces it, and still fits once compacted; a
  // shorter block leaves the rest of the recorded one to show, so it is a record of its own and does not.
  std::vector<UINT8> Covering = MakeChange(6, 0x05, 150, 0x28, 0x300, std::vector<UINT8>(1000, 1));
  std::vector<UINT8> Shorter = MakeChange(6, 0x05, 150, 0x28, 0x300, std::vector<UINT8>(2, 1));
  ReloadChangeStore();
  EXPECT_TRUE(ChangeStoreFits((const DMI_CHANGE_HEADER *)Covering.data()));
  EXPECT_FALSE(ChangeStoreFits((const DMI_CHANGE_HEADER *)Shorter.data()));

  // The change a full log ends with holds already: asked again, it succeeds without a write (a compaction
  // would have found room for it).
  std::vector<UINT8> Product = MakeChange(5, 0x05, 1, 0x1B, 1, StringData(std::string(64, 'p')));
  Filled.clear();
  for (UINT16 Handle = 0x300; Handle < 0x303; Handle++) {
    std::vector<UINT8> Filler = Record(MakeChange(6, 0x05, 150, 0x28, Handle, std::vector<UINT8>(1310, 0x5A)));
    Filled.insert(Filled.end(), Filler.begin(), Filler.end());
  }
  std::vector<UINT8> ProductRecord = Record(Product);
  Filled.insert(Filled.end(), ProductRecord.begin(), ProductRecord.end());
  ASSERT_EQ(Filled.size(), 4075u);
  WriteRegion(Filled);
  StartFlashLog();
  EXPECT_EQ(SetStructure(Product), 0u);
  EXPECT_EQ(FlashLog(), ReloadReads());
}

// What the flash sees for one set request, whole and in order: the reload reads the region and the spare
// twice each (a read the next one agrees with); every write and erase is read back.
TEST_F(ChangeStoreTest, EachSetShowsTheFlashOperationsItNeeds) {
  std::vector<UINT8> Product = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Counted"));
  std::vector<UINT8> Serial = Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN7")));
  std::vector<UINT8> OldProduct = Record(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Older")));
  UINTN P = Record(Product).size();
  UINTN S = Serial.size();
  UINTN O = OldProduct.size();
  std::vector<UINT8> CutProduct = Record(Product);
  CutProduct[0] = CutProduct[1] = 0xFF;  // a record a power cut left without its 55AAh word
  auto Write = [](UINTN Offset, UINTN Length) {
    return std::vector<NOR_FLASH_OP>{RegionOp(NorOpWrite, Offset, Length), RegionOp(NorOpRead, Offset, Length)};
  };
  auto Erase = [](UINTN Offset) {
    return std::vector<NOR_FLASH_OP>{RegionOp(NorOpErase, Offset, SMBIOS_CHANGE_REGION_SIZE),
                                     RegionOp(NorOpRead, Offset, SMBIOS_CHANGE_REGION_SIZE)};
  };
  auto Ops = [](const std::vector<std::vector<NOR_FLASH_OP>> &Parts) {
    std::vector<NOR_FLASH_OP> All;
    for (const std::vector<NOR_FLASH_OP> &Part : Parts) {
      All.insert(All.end(), Part.begin(), Part.end());
    }
    return All;
  };
  std::vector<NOR_FLASH_OP> Reload = ReloadReads();
  UINTN Trailer = SMBIOS_CHANGE_REGION_SIZE + SMBIOS_CHANGE_LIST_CAPACITY;
  struct {
    const char *Why;
    std::vector<UINT8> Region;
    std::vector<UINT8> Change;
    UINT8 Control;
    std::vector<NOR_FLASH_OP> Expected;
  } Cases[] = {
      {"a first record", {}, Product, 1, Ops({Reload, Write(2, P - 2), Write(0, 2)})},
      {"a record after another", Serial, Product, 1, Ops({Reload, Write(S + 2, P - 2), Write(S, 2)})},
      {"the change the log ends with", Concat({Serial, Record(Product)}), Product, 1, Reload},
      {"a later change of a recorded field", Concat({OldProduct, Serial}), Product, 1,
       Ops({Reload, Write(O + S + 2, P - 2), Write(O + S, 2)})},
      // The part after the list is not erased: the compacted list goes through the spare.
      {"a region with a record cut short", Concat({Serial, CutProduct}), Product, 1,
       Ops({Reload, Write(SMBIOS_CHANGE_REGION_SIZE, S + P), Write(Trailer, 4), Write(Trailer + 4, 4), Erase(0),
            Write(0, S + P), Write(Trailer + 4, 4)})},
      {"validation only", {}, Product, 0, Reload},
      {"a refused change", {}, MakeChange(5, 0x05, 1, 0x1A, 1, StringData("Refused")), 1, Reload},
  };
  for (const auto &Case : Cases) {
    BootSmall();
    WriteRegion(Case.Region);
    WriteSpare({});
    StartFlashLog();
    SetStructure(Case.Change, Case.Control);
    EXPECT_EQ(FlashLog(), Case.Expected) << Case.Why;
    EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u) << Case.Why;
  }
}

TEST_F(ChangeStoreTest, WithoutTheFlashProtocolAChangeIsRefusedAndNothingChanges) {
  SmmEnvironmentLeaveOut(&gSmmFlashAccessProtocolGuid);
  BootSmall();
  EXPECT_NE(mBootLog.find("\nASSERT_EFI_ERROR (Status = "), std::string::npos) << mBootLog;
  std::vector<UINT8> Before = Table2();
  EXPECT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Volatile"))), (UINT64)DMI_SET_FAILED);
  EXPECT_EQ(Table2(), Before);
  EXPECT_TRUE(RegionRecords().empty());
}

}  // namespace
