// The change store against power cuts and flash faults: a cut after every operation of appends,
// later changes of a field and compactions, a write that fails or is lost at every place, and a read
// that returns a flipped bit. What is answered is what holds, and no acknowledged edit is lost.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "PnpFixture.h"

namespace {

typedef std::vector<std::vector<UINT8>> RECORDS;

std::vector<UINT8> Concat(const RECORDS &Parts) {
  std::vector<UINT8> Bytes;
  for (const std::vector<UINT8> &Part : Parts) {
    Bytes.insert(Bytes.end(), Part.begin(), Part.end());
  }
  return Bytes;
}

// A sealed spare holding Records.
std::vector<UINT8> SealedSpare(const RECORDS &Records) {
  std::vector<UINT8> Spare = Concat(Records);
  Spare.resize(SMBIOS_CHANGE_REGION_SIZE, 0xFF);
  SMBIOS_CHANGE_SPARE_TRAILER Trailer = {CalculateCrc32(Spare.data(), SMBIOS_CHANGE_LIST_CAPACITY),
                                         SMBIOS_CHANGE_SPARE_SIGNATURE};
  memcpy(&Spare[SMBIOS_CHANGE_LIST_CAPACITY], &Trailer, sizeof(Trailer));
  return Spare;
}

std::vector<UINT8> ProductChange(const std::string &Name) {
  return MakeChange(5, 0x05, 1, 0x1B, 1, StringData(Name));
}

class ChangeStorePowerTest : public PnpSmmTest {
 protected:
  typedef struct {
    std::vector<UINT8> Region;
    std::vector<UINT8> Spare;
  } FLASH_STATE;

  // A boot with SMRAM and memory new, as after a power cut; the flash stays.
  void PowerUp(const BOOT_OPTIONS &Options = BOOT_OPTIONS()) {
    HostMemoryReset();
    ServicesLibInit(nullptr, HostSystemTableInit());
    Boot(SmallTable(), Options);
    Sign();
  }

  void Start(const FLASH_STATE &State, const BOOT_OPTIONS &Options = BOOT_OPTIONS()) {
    PowerUp(Options);
    WriteRegion(State.Region);
    WriteSpare(State.Spare);
    StartFlashLog();
  }

  static UINTN OperationCount(NOR_FLASH_OP_KIND Kind) {
    UINTN Count = 0;
    for (const NOR_FLASH_OP &Op : FlashLog()) {
      Count += Op.Kind == Kind;
    }
    return Count;
  }

  // The product name (string 2 of type 1) that the next boot shows.
  static std::string BootedProduct() {
    std::vector<UINT8> Table = SmallTable();
    SmbiosChangeRegionApply(Table);
    return StructureString(Table, 1, 2);
  }

  // A serial number, then earlier names of the product and a block of a structure the table lacks, up to
  // Room + 10 bytes before the end of what a list may use: no record fits behind them unless Room allows.
  static RECORDS FullLog(UINTN Room) {
    RECORDS Log = {Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN7")))};
    UINTN Used = Log[0].size();
    for (UINTN Index = 0; Used + 46 + Room <= SMBIOS_CHANGE_LIST_CAPACITY; Index++) {
      Log.push_back(Record(ProductChange("Earlier product name " + std::to_string(1000 + Index))));
      Used += Log.back().size();
    }
    if (SMBIOS_CHANGE_LIST_CAPACITY - Used >= Room + 10 + SMBIOS_CHANGE_RECORD_MIN_LENGTH) {
      UINTN Left = SMBIOS_CHANGE_LIST_CAPACITY - Used - Room - 10;
      Log.push_back(Record(MakeChange(6, 0x05, 150, 0x28, 0x300, std::vector<UINT8>(Left - 20, 0x5A))));
    }
    return Log;
  }
};


// A cut after each operation of one set in turn: the list that holds is then the old one or the new
// one, and the next set with power records the change on top of what holds.
TEST_F(ChangeStorePowerTest, ACutAtAnyOperationLeavesTheOldListOrTheNewOne) {
  std::vector<UINT8> Serial = Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN7")));
  std::vector<UINT8> Chassis = Record(MakeChange(0, 0x05, 3, 0x16, 3, {}, 0xF0, 0x01));
  std::vector<UINT8> OldProduct = Record(ProductChange("Older"));
  std::vector<UINT8> Product = ProductChange("A longer product");
  RECORDS Full = FullLog(0);
  std::vector<UINT8> UsedSpare = SealedSpare({Serial});
  UsedSpare[SMBIOS_CHANGE_LIST_CAPACITY + 4] = 0;  // retired
  for (UINTN Index = 5; Index < 8; Index++) {
    UsedSpare[SMBIOS_CHANGE_LIST_CAPACITY + Index] = 0;
  }
  std::vector<UINT8> HalfCopied = Concat({Serial, OldProduct});
  HalfCopied.resize(Serial.size() + 5);
  struct {
    const char *Why;
    FLASH_STATE Before;
    UINTN Erases;
  } Cases[] = {
      {"an append to an empty region", {{}, {}}, 0},
      {"an append after two records", {Concat({Serial, Chassis}), {}}, 0},
      {"a later change of a recorded field", {Concat({OldProduct, Serial, Chassis}), {}}, 0},
      {"a compaction of a full log", {Concat(Full), {}}, 1},
      {"a compaction through a used spare", {Concat(Full), UsedSpare}, 2},
      {"a compaction that a cut stopped after its seal", {HalfCopied, SealedSpare({Serial, OldProduct})}, 1},
      {"a compaction that a cut stopped after its copy", {Concat({Serial, OldProduct}), SealedSpare({Serial, OldProduct})},
       0},
  };
  for (const auto &Case : Cases) {
    Start(Case.Before);
    RECORDS Old = HeldRecords();
    ASSERT_EQ(SetStructure(Product), 0u) << Case.Why;
    UINTN Operations = FlashLog().size();
    RECORDS New = HeldRecords();
    EXPECT_EQ(OperationCount(NorOpErase), Case.Erases) << Case.Why;
    EXPECT_EQ(New.back(), Record(Product)) << Case.Why;
    EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u) << Case.Why;
    ReloadChangeStore();
    RECORDS Expected = ListRecords();

    for (UINTN Cut = 0; Cut < Operations; Cut++) {
      std::string Why = std::string(Case.Why) + ", cut after operation " + std::to_string(Cut);
      Start(Case.Before);
      NorFlashCutPowerAfter(SmmEnvironmentFlash(), Cut);
      SetStructure(Product);
      NorFlashPowerOn(SmmEnvironmentFlash());
      RECORDS Held = HeldRecords();
      EXPECT_TRUE(Held == Old || Held == New) << Why;

      // With power again, the change is recorded on what held, and the list is the one without the cut.
      PowerUp();
      ASSERT_EQ(SetStructure(Product), 0u) << Why;
      ReloadChangeStore();
      EXPECT_EQ(ListRecords(), Expected) << Why;
      EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u) << Why;
    }
  }
}

// Firmware whose flash access reaches the region alone still takes every edit: appended as anywhere, and
// a full log compacted in the region itself.
TEST_F(ChangeStorePowerTest, WithoutASpareEditsAreStillRecorded) {
  Start({Concat(FullLog(0)), {}});
  ASSERT_EQ(NorFlashOpen(SmmEnvironmentFlash(), SMBIOS_CHANGE_REGION_ADDRESS, SMBIOS_CHANGE_REGION_SIZE,
                         SMBIOS_CHANGE_REGION_SIZE, ""),
            EFI_SUCCESS);
  WriteRegion(Concat(FullLog(0)));
  std::vector<UINT8> Product = ProductChange("Compacted in place");
  std::vector<UINT8> Maker = MakeChange(5, 0x04, 1, 0x1B, 1, StringData("Maker"));
  ASSERT_EQ(SetStructure(Product), 0u);
  ASSERT_EQ(SetStructure(Maker), 0u);
  EXPECT_EQ(BootedProduct(), "Compacted in place");
  RECORDS Held = RegionRecords();
  ASSERT_GE(Held.size(), 3u);
  EXPECT_EQ(Held.front(), Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN7"))));
  EXPECT_EQ(Held[Held.size() - 2], Record(Product));
  EXPECT_EQ(Held.back(), Record(Maker));
  EXPECT_NE(HostDebugLogTake().find("no spare block after the SMBIOS change region"), std::string::npos);
  EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u);
}

// A run of mixed edits on a nearly full region, cut after every operation of the whole run in turn:
// after each cut the next boot shows every edit that was acknowledged, and the one in flight or the
// value before it.
TEST_F(ChangeStorePowerTest, EveryAcknowledgedEditHoldsAfterACutAnywhereInARunOfEdits) {
  typedef struct {
    UINT8 Offset;  // of a type-1 string
    const char *Value;
  } EDIT;
  const EDIT Edits[] = {{0x05, "Product one"}, {0x07, "Serial one"}, {0x05, "Product two"},
                        {0x04, "Maker one"},    {0x05, "P3"},         {0x07, "Serial two, longer"},
                        {0x05, "Product four"}, {0x04, "Maker two"},  {0x05, "Product five"}};
  FLASH_STATE Before = {Concat(FullLog(200)), {}};
  // String numbers of the fields in SmallTable's type 1.
  std::map<UINT8, UINTN> Number = {{0x04, 1}, {0x05, 2}, {0x07, 4}};
  auto Booted = [&](UINT8 Offset) {
    std::vector<UINT8> Table = SmallTable();
    SmbiosChangeRegionApply(Table);
    return StructureString(Table, 1, Number[Offset]);
  };
  Start(Before);
  for (const EDIT &Edit : Edits) {
    ASSERT_EQ(SetStructure(MakeChange(5, Edit.Offset, 1, 0x1B, 1, StringData(Edit.Value))), 0u) << Edit.Value;
  }
  UINTN Operations = FlashLog().size();
  EXPECT_GE(OperationCount(NorOpErase), 1u);

  for (UINTN Cut = 0; Cut < Operations; Cut++) {
    Start(Before);
    std::map<UINT8, std::string> Acknowledged;
    for (UINT8 Offset : {0x04, 0x05, 0x07}) {
      Acknowledged[Offset] = Booted(Offset);
    }
    NorFlashCutPowerAfter(SmmEnvironmentFlash(), Cut);
    const EDIT *InFlight = NULL;
    for (const EDIT &Edit : Edits) {
      if (SetStructure(MakeChange(5, Edit.Offset, 1, 0x1B, 1, StringData(Edit.Value))) != 0) {
        InFlight = &Edit;
        break;
      }
      Acknowledged[Edit.Offset] = Edit.Value;
    }
    NorFlashPowerOn(SmmEnvironmentFlash());
    for (const auto &[Offset, Value] : Acknowledged) {
      std::string Shown = Booted(Offset);
      BOOLEAN Allowed = Shown == Value || (InFlight != NULL && InFlight->Offset == Offset && Shown == InFlight->Value);
      EXPECT_TRUE(Allowed) << "cut after operation " << Cut << ": field " << (UINT32)Offset << " shows \"" << Shown
                           << "\", acknowledged \"" << Value << "\"";
    }
  }
}

// Edits of every kind: strings of types 1, 2 and 11, bytes, double words and the UUID, adds, deletes
// of added structures (which cancel their adds) and of a base structure added again with its handle.
std::vector<std::vector<UINT8>> MixedEdits(UINT32 Seed, UINTN Count) {
  std::mt19937 Random(Seed);
  auto Text = [&](UINTN Longest) {
    std::string Value(1 + Random() % Longest, 'a');
    for (char &Letter : Value) {
      Letter = (char)('a' + Random() % 26);
    }
    return StringData(Value);
  };
  std::vector<std::vector<UINT8>> Edits;
  std::vector<UINT16> Added;
  UINT16 NextHandle = 0x40;
  BOOLEAN BaseDeleted = FALSE;
  while (Edits.size() < Count) {
    switch (Random() % 10) {
      case 0:
      case 1:
        Edits.push_back(MakeChange(5, (UINT8)(0x04 + Random() % 4), 1, 0x1B, 1, Text(60)));
        break;
      case 2:
        Edits.push_back(MakeChange(5, (UINT8)(0x04 + Random() % 2), 2, 0x0F, 2, Text(30)));
        break;
      case 3:
        Edits.push_back(MakeChange(5, (UINT8)(1 + Random() % 3), 11, 5, 11, Text(50)));
        break;
      case 4:
        Edits.push_back(MakeChange(0, 0x05, 3, 0x16, 3, {}, Random() & 0xFF, Random() & 0x0F));
        break;
      case 5: {
        std::vector<UINT8> Uuid(16);
        for (UINT8 &Byte : Uuid) {
          Byte = (UINT8)Random();
        }
        Edits.push_back(Random() % 2 ? MakeChange(6, 0x08, 1, 0x1B, 1, Uuid) : MakeChange(2, 0x0C, 1, 0x1B, 1, {}, 0, Random()));
        break;
      }
      case 6:
      case 7: {
        std::vector<UINT8> Data = Text(20);
        Data.insert(Data.begin(), {(UINT8)Random(), (UINT8)Random()});
        Data.push_back(0);
        Edits.push_back(MakeChange(3, 0, 0xC4, 6, NextHandle, Data));
        Added.push_back(NextHandle++);
        break;
      }
      case 8:
        if (!Added.empty()) {
          UINTN Pick = Random() % Added.size();
          Edits.push_back(MakeChange(4, 0, 0xC4, 6, Added[Pick]));
          Added.erase(Added.begin() + (long)Pick);
        }
        break;
      default:
        Edits.push_back(BaseDeleted ? MakeChange(3, 0, 150, 0x28, 150, std::vector<UINT8>(0x26, 0))
                                    : MakeChange(4, 0, 150, 0x28, 150));
        BaseDeleted = !BaseDeleted;
        break;
    }
  }
  return Edits;
}

// Mixed edits over several compactions, cut after every operation of the whole run in turn: the next
// boot shows the tables of the last acknowledged edit or of the one in flight, and the rest of the run
// with power ends with the tables of a run without a cut, which the boot after it shows too.
TEST_F(ChangeStorePowerTest, EveryAcknowledgedMixedEditHoldsAfterACutAnywhereAcrossCompactions) {
  std::vector<std::vector<UINT8>> Edits = MixedEdits(7, 160);
  FLASH_STATE Before = {Concat(FullLog(600)), {}};
  auto Running = [&]() {
    std::vector<UINT8> Table = Table3();
    Table.resize(SmbiosTableLength(Table.data(), Table.size()));
    EXPECT_EQ(Table, Table2());
    return Table;
  };
  auto Booted = []() {
    std::string Warning;
    return SmbiosChangeRegionBootTable(SmallTable(), &Warning);
  };
  auto Resume = [&]() {
    HostMemoryReset();
    ServicesLibInit(nullptr, HostSystemTableInit());
    Boot(Booted());
    Sign();
  };
  // Tables[i]: after the first i edits; an edit that is refused leaves them as they were.
  Start(Before);
  Resume();
  StartFlashLog();
  std::vector<std::vector<UINT8>> Tables = {Running()};
  for (const std::vector<UINT8> &Edit : Edits) {
    SetStructure(Edit);
    Tables.push_back(Running());
  }
  UINTN Operations = FlashLog().size();
  EXPECT_GE(OperationCount(NorOpErase), 3u);
  EXPECT_EQ(Booted(), Tables.back());

  for (UINTN Cut = 0; Cut < Operations; Cut++) {
    Start(Before);
    Resume();
    NOR_FLASH *Flash = SmmEnvironmentFlash();
    NorFlashCutPowerAfter(Flash, Cut);
    UINTN InFlight = Edits.size();
    for (UINTN Index = 0; Index < Edits.size(); Index++) {
      if (SetStructure(Edits[Index]) != 0 && Flash->PowerCutArmed && Flash->OperationsLeft == 0) {
        InFlight = Index;
        break;
      }
    }
    NorFlashPowerOn(Flash);
    std::vector<UINT8> Shown = Booted();
    BOOLEAN Done = InFlight < Edits.size() && Shown == Tables[InFlight + 1];
    ASSERT_TRUE(Shown == Tables[InFlight] || Done) << "cut after operation " << Cut << ", edit " << InFlight;
    Resume();
    for (UINTN Next = InFlight + (Done ? 1 : 0); Next < Edits.size(); Next++) {
      SetStructure(Edits[Next]);
    }
    ASSERT_EQ(Running(), Tables.back()) << "cut after operation " << Cut;
    ASSERT_EQ(Booted(), Tables.back()) << "cut after operation " << Cut;
    EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u) << "cut after operation " << Cut;
  }
}

// One write that fails, is lost or is only half done, at every write of a set in turn, on a machine with
// both tables, the 2.x table alone and the 3.0 table alone: the answer is what holds, the tables change
// only with a success, and the next set without a fault records the change on top of every earlier one.
TEST_F(ChangeStorePowerTest, AFailedWriteLeavesTheRegionAndTheTablesAsTheyWereOrTheChangeHolds) {
  std::vector<UINT8> Serial = Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN7")));
  std::vector<UINT8> Product = ProductChange("Product after a fault");
  const NOR_FLASH_FAULT Faults[] = {NorFaultWriteFails, NorFaultWriteLost, NorFaultWritePartial};
  struct {
    const char *Why;
    BOOLEAN Table30;
    BOOLEAN Table2x;
  } Machines[] = {{"both tables", TRUE, TRUE}, {"2.x only", FALSE, TRUE}, {"3.0 only", TRUE, FALSE}};
  struct {
    const char *Why;
    FLASH_STATE Before;
  } Cases[] = {{"an append", {Concat({Serial}), {}}}, {"a compaction", {Concat(FullLog(0)), {}}}};
  for (const auto &Machine : Machines) {
    BOOT_OPTIONS Options;
    Options.Table30 = Machine.Table30;
    for (const auto &Case : Cases) {
      Start(Case.Before, Options);
      if (!Machine.Table2x) {
        mSmbiosTableKnown = FALSE;
      }
      ASSERT_EQ(SetStructure(Product), 0u);
      UINTN Writes = OperationCount(NorOpWrite);
      RECORDS New = HeldRecords();
      for (NOR_FLASH_FAULT Fault : Faults) {
        for (UINTN Write = 0; Write < Writes; Write++) {
          std::string Why = std::string(Machine.Why) + ", " + Case.Why + ", fault " + std::to_string(Fault) +
                            " at write " + std::to_string(Write);
          Start(Case.Before, Options);
          if (!Machine.Table2x) {
            mSmbiosTableKnown = FALSE;
          }
          RECORDS Old = HeldRecords();
          std::vector<UINT8> Table2Before = Table2();
          std::vector<UINT8> Table3Before = Machine.Table30 ? Table3() : std::vector<UINT8>();
          NorFlashSeedFault(SmmEnvironmentFlash(), Fault, Write);
          UINT64 Status = SetStructure(Product);
          if (Status == 0) {
            EXPECT_EQ(HeldRecords(), New) << Why;
            EXPECT_EQ(BootedProduct(), "Product after a fault") << Why;
          } else {
            EXPECT_EQ(HeldRecords(), Old) << Why;
            EXPECT_EQ(Table2(), Table2Before) << Why;
            if (Machine.Table30) {
              EXPECT_EQ(Table3(), Table3Before) << Why;
            }
          }
          NorFlashSeedFault(SmmEnvironmentFlash(), NorFaultNone, 0);
          ASSERT_EQ(SetStructure(Product), 0u) << Why;
          EXPECT_EQ(BootedProduct(), "Product after a fault") << Why;
          RECORDS Held = HeldRecords();
          EXPECT_NE(std::find(Held.begin(), Held.end(), Serial), Held.end()) << Why;
        }
      }
    }
  }
}

// A bit flipped in any one read of a set is never taken for what the flash holds: the list written is
// the one a sound read gives.
TEST_F(ChangeStorePowerTest, AFlippedBitInOneReadIsNotWrittenBack) {
  std::vector<UINT8> Serial = Record(MakeChange(5, 0x07, 1, 0x1B, 1, StringData("SN7")));
  std::vector<UINT8> Product = ProductChange("Product read twice");
  for (const FLASH_STATE &Before : {FLASH_STATE{Concat({Serial}), {}}, FLASH_STATE{Concat(FullLog(0)), {}}}) {
    Start(Before);
    ASSERT_EQ(SetStructure(Product), 0u);
    RECORDS New = HeldRecords();
    UINTN Reads = OperationCount(NorOpRead);
    for (UINTN Read = 0; Read < Reads; Read++) {
      Start(Before);
      NorFlashSeedFault(SmmEnvironmentFlash(), NorFaultReadFlip, Read);
      EXPECT_EQ(SetStructure(Product), 0u) << "flip in read " << Read;
      EXPECT_EQ(HeldRecords(), New) << "flip in read " << Read;
      EXPECT_EQ(SmmEnvironmentFlash()->WriteFaults, 0u) << "flip in read " << Read;
    }
  }
}

}  // namespace
