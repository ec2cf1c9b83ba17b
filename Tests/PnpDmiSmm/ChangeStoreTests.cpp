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
  // The entries of the list in order, as records.
  static std::vector<std::vector<UINT8>> Entries() {
    std::vector<std::vector<UINT8>> Result;
    UINT16 Length;
    const UINT8 *Data;
    for (UINTN Index = 0; ChangeStoreEntry(Index, &Length, &Data); Index++) {
      std::vector<UINT8> Bytes = {0xAA, 0x55, (UINT8)Length, (UINT8)(Length >> 8)};
      Bytes.insert(Bytes.end(), Data, Data + Length - 4);
      Result.push_back(Bytes);
    }
    return Result;
  }
};

TEST_F(ChangeStoreTest, SameFieldReplacesAndMovesToTheEndOtherFieldsAccumulate) {
  BootSmall();
  std::vector<UINT8> Product1 = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("First"));
  std::vector<UINT8> Product2 = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Second"));
  std::vector<UINT8> Serial = MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN9"));
  std::vector<UINT8> Product3 = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Third"));
  ASSERT_EQ(SetStructure(Product1), 0u);
  ASSERT_EQ(SetStructure(Product2), 0u);
  EXPECT_EQ(RegionRecords(), (std::vector<std::vector<UINT8>>{Record(Product2)}));
  ASSERT_EQ(SetStructure(Serial), 0u);
  EXPECT_EQ(RegionRecords(), (std::vector<std::vector<UINT8>>{Record(Product2), Record(Serial)}));
  ASSERT_EQ(SetStructure(Product3), 0u);
  EXPECT_EQ(RegionRecords(), (std::vector<std::vector<UINT8>>{Record(Serial), Record(Product3)}));
  // Bytes after the last record stay erased.
  std::vector<UINT8> Bytes = Region();
  UINTN Used = Record(Serial).size() + Record(Product3).size();
  EXPECT_EQ(std::vector<UINT8>(Bytes.begin() + Used, Bytes.end()), std::vector<UINT8>(Bytes.size() - Used, 0xFF));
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
    EXPECT_EQ(Entries(), Case.Expected) << Case.Why;
  }
}

TEST_F(ChangeStoreTest, DeleteCancelsAPendingAddWithOnlyThe2xTable) {
  BOOT_OPTIONS Options;
  Options.Table30 = FALSE;
  BootSmall(Options);
  std::vector<UINT8> Add = MakeChange(3, 0, 0xC3, 6, 0x200, {7, 8, 'x', 0, 0});
  ASSERT_EQ(SetStructure(Add), 0u);
  ASSERT_EQ(RegionRecords().size(), 1u);
  ASSERT_GE(StructureOffset(Table2(), 0x200), 0);
  ASSERT_EQ(SetStructure(MakeChange(4, 0, 0xC3, 6, 0x200)), 0u);
  EXPECT_EQ(StructureOffset(Table2(), 0x200), -1);
  EXPECT_TRUE(RegionRecords().empty());
}

TEST_F(ChangeStoreTest, AChangeTheRegionCannotHoldIsRefusedBeforeAnythingChanges) {
  BootSmall();
  // Four records of 1020 bytes: 4080 of the 4096 in use.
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
  EXPECT_EQ(FlashLog(), (std::vector<NOR_FLASH_OP>{RegionOp(NorOpRead, 0, SMBIOS_CHANGE_REGION_SIZE)}));

  // A change that rewrites every byte of one of the records replaces it, and still fits; a shorter block
  // leaves the rest of the recorded one to show, so it is a record of its own and does not.
  std::vector<UINT8> Covering = MakeChange(6, 0x05, 150, 0x28, 0x300, std::vector<UINT8>(1000, 1));
  std::vector<UINT8> Shorter = MakeChange(6, 0x05, 150, 0x28, 0x300, std::vector<UINT8>(2, 1));
  ReloadChangeStore();
  EXPECT_TRUE(ChangeStoreFits((const DMI_CHANGE_HEADER *)Covering.data()));
  EXPECT_FALSE(ChangeStoreFits((const DMI_CHANGE_HEADER *)Shorter.data()));
}

// What the flash sees for one set request, whole and in order: the reload reads the region, each
// table's persist reads it again and writes only what the region lacks.
TEST_F(ChangeStoreTest, EachSetShowsTheFlashOperationsItNeeds) {
  std::vector<UINT8> Product = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Counted"));
  std::vector<UINT8> Serial = Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN7")));
  std::vector<UINT8> OldProduct = Record(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Older")));
  UINTN P = Record(Product).size();
  UINTN S = Serial.size();
  std::vector<UINT8> CutProduct = Record(Product);
  CutProduct[0] = CutProduct[1] = 0xFF;  // a record a power cut left without its 55AAh word
  NOR_FLASH_OP Read = RegionOp(NorOpRead, 0, SMBIOS_CHANGE_REGION_SIZE);
  NOR_FLASH_OP Erase = RegionOp(NorOpErase, 0, SMBIOS_CHANGE_REGION_SIZE);
  struct {
    const char *Why;
    std::vector<UINT8> Region;
    std::vector<UINT8> Change;
    UINT8 Control;
    std::vector<NOR_FLASH_OP> Expected;
  } Cases[] = {
      // The 2.x persist finds the list the 3.0 persist wrote, and writes nothing.
      {"a first record", {}, Product, 1,
       {Read, Read, RegionOp(NorOpWrite, 2, P - 2), RegionOp(NorOpWrite, 0, 2), Read}},
      {"a record after another", Serial, Product, 1,
       {Read, Read, RegionOp(NorOpWrite, S + 2, P - 2), RegionOp(NorOpWrite, S, 2), Read}},
      {"the list the region holds", Concat({Serial, Record(Product)}), Product, 1, {Read, Read, Read}},
      // The replaced record moves to the end: the list differs before its end.
      {"a replaced record", Concat({OldProduct, Serial}), Product, 1,
       {Read, Read, Erase, RegionOp(NorOpWrite, 2, S - 2), RegionOp(NorOpWrite, 0, 2),
        RegionOp(NorOpWrite, S + 2, P - 2), RegionOp(NorOpWrite, S, 2), Read}},
      {"a region with a record cut short", Concat({Serial, CutProduct}), Product, 1,
       {Read, Read, Erase, RegionOp(NorOpWrite, 2, S - 2), RegionOp(NorOpWrite, 0, 2),
        RegionOp(NorOpWrite, S + 2, P - 2), RegionOp(NorOpWrite, S, 2), Read}},
      {"validation only", {}, Product, 0, {Read}},
      {"a refused change", {}, MakeChange(5, 0x05, 1, 0x1A, 1, StringData("Refused")), 1, {Read}},
  };
  for (const auto &Case : Cases) {
    BootSmall();
    WriteRegion(Case.Region);
    StartFlashLog();
    SetStructure(Case.Change, Case.Control);
    EXPECT_EQ(FlashLog(), Case.Expected) << Case.Why;
    EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u) << Case.Why;
  }
}

// A power cut after each operation of a set in turn: the region then holds the old list, or, after an
// erase, a part of the new list from its start, and never a record that was not written; an append
// keeps every earlier record whatever the cut. The next set with power writes a sound region again.
TEST_F(ChangeStoreTest, APowerCutAtAnyPointOfAPersistLosesNoEarlierRecord) {
  std::vector<UINT8> Serial = Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN7")));
  std::vector<UINT8> Chassis = Record(MakeChange(0, 0x05, 3, 0x16, 3, {}, 0xF0, 0x01));
  std::vector<UINT8> OldProduct = Record(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Older")));
  std::vector<UINT8> Product = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("A longer product"));
  struct {
    const char *Why;
    std::vector<std::vector<UINT8>> Old;
    BOOLEAN Appends;
  } Cases[] = {
      {"an append to an empty region", {}, TRUE},
      {"an append after two records", {Serial, Chassis}, TRUE},
      {"a rewrite that moves the replaced record to the end", {OldProduct, Serial, Chassis}, FALSE},
  };
  for (const auto &Case : Cases) {
    // Uncut, to learn the new list and the number of operations.
    BootSmall();
    WriteRegion(Concat(Case.Old));
    StartFlashLog();
    ASSERT_EQ(SetStructure(Product), 0u) << Case.Why;
    std::vector<NOR_FLASH_OP> Operations = FlashLog();
    std::vector<std::vector<UINT8>> New = RegionRecords();
    BOOLEAN Erased = std::count_if(Operations.begin(), Operations.end(),
                                   [](const NOR_FLASH_OP &Op) { return Op.Kind == NorOpErase; }) != 0;
    EXPECT_EQ(Erased, !Case.Appends) << Case.Why;

    for (UINTN Cut = 0; Cut < Operations.size(); Cut++) {
      std::string Why = std::string(Case.Why) + ", cut after operation " + std::to_string(Cut);
      BootSmall();
      WriteRegion(Concat(Case.Old));
      NorFlashCutPowerAfter(SmmEnvironmentFlash(), Cut);
      SetStructure(Product);
      NorFlashPowerOn(SmmEnvironmentFlash());

      std::vector<std::vector<UINT8>> Found = RegionRecords();
      BOOLEAN PrefixOfNew = Found.size() <= New.size() && std::equal(Found.begin(), Found.end(), New.begin());
      if (Case.Appends) {
        EXPECT_TRUE(PrefixOfNew && Found.size() >= Case.Old.size()) << Why;
      } else {
        EXPECT_TRUE(Found == Case.Old || PrefixOfNew) << Why;
      }
      // What the driver reloads is what a walk of the signatures finds.
      ReloadChangeStore();
      EXPECT_EQ(Entries(), Found) << Why;

      // The set again, with power: what survived, the product's record at the end.
      std::vector<std::vector<UINT8>> Mended;
      for (const std::vector<UINT8> &Kept : Found) {
        if (Kept != OldProduct && Kept != Record(Product)) {
          Mended.push_back(Kept);
        }
      }
      Mended.push_back(Record(Product));
      ASSERT_EQ(SetStructure(Product), 0u) << Why;
      EXPECT_EQ(RegionRecords(), Mended) << Why;
      EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u) << Why;
    }
  }
}

TEST_F(ChangeStoreTest, WithoutTheFlashProtocolTheChangeHoldsInMemoryButFails) {
  SmmEnvironmentLeaveOut(&gSmmFlashAccessProtocolGuid);
  BootSmall();
  EXPECT_NE(mBootLog.find("\nASSERT_EFI_ERROR (Status = "), std::string::npos) << mBootLog;
  EXPECT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Volatile"))), (UINT64)DMI_SET_FAILED);
  EXPECT_EQ(StructureString(Table2(), 1, 2), "Volatile");
  EXPECT_TRUE(RegionRecords().empty());
}

}  // namespace
