// The stand-in's flash layer: the protocol's 4 KiB blocks on a part with 256 KiB sectors. A partial
// erase keeps the rest of its sector, a write only clears bits, and a cut at any part operation loses
// at most the blocks of the one sector being rewritten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "FirmwareImageBank.h"
#include "FlashPart.h"

namespace {

constexpr UINT32 kSector = 0x40000;
constexpr UINT64 kSize = 4 * kSector;

// A RAM part that counts what reaches it and, from the cut on, changes nothing any more.
struct COUNTED_PART {
  STUB_FLASH_PART Part;
  STUB_FLASH_PART Ram;
  UINTN Erases = 0;
  UINTN Programs = 0;
  UINTN CutAfter = ~(UINTN)0;
  UINT8 DropBit = 0;  // a bit the part fails to program
};

COUNTED_PART *Of(STUB_FLASH_PART *Part) { return (COUNTED_PART *)Part->Context; }

BOOLEAN Cut(COUNTED_PART *Counted) { return Counted->Erases + Counted->Programs >= Counted->CutAfter; }

EFI_STATUS CountedRead(STUB_FLASH_PART *Part, UINT64 Offset, VOID *Buffer, UINT64 Size) {
  return Of(Part)->Ram.Read(&Of(Part)->Ram, Offset, Buffer, Size);
}

EFI_STATUS CountedErase(STUB_FLASH_PART *Part, UINT64 Sector) {
  COUNTED_PART *Counted = Of(Part);
  if (Cut(Counted)) {
    return EFI_DEVICE_ERROR;
  }
  Counted->Erases++;
  return Counted->Ram.EraseSector(&Counted->Ram, Sector);
}

EFI_STATUS CountedProgram(STUB_FLASH_PART *Part, UINT64 Offset, const VOID *Data, UINT64 Size) {
  COUNTED_PART *Counted = Of(Part);
  if (Cut(Counted)) {
    return EFI_DEVICE_ERROR;
  }
  Counted->Programs++;
  std::vector<UINT8> Bytes((const UINT8 *)Data, (const UINT8 *)Data + Size);
  Bytes[0] |= Counted->DropBit;
  return Counted->Ram.Program(&Counted->Ram, Offset, Bytes.data(), Size);
}

class StubFlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (UINT64 Index = 0; Index < kSize; Index++) {
      mBytes[Index] = (UINT8)(Index / STUB_FLASH_BLOCK * 13 + Index);
    }
    mOld = mBytes;
    mCounted = COUNTED_PART();
    StubRamPartOpen(&mCounted.Ram, mBytes.data(), kSize, kSector);
    mCounted.Part = {kSize, kSector, CountedRead, CountedErase, CountedProgram, &mCounted};
    mFlash = {&mCounted.Part, mScratch.data(), mCheck.data()};
  }
  BOOLEAN BlockIs(UINT64 Offset, const std::vector<UINT8> &Expected) {
    return std::equal(mBytes.begin() + Offset, mBytes.begin() + Offset + STUB_FLASH_BLOCK, Expected.begin() + Offset);
  }
  BOOLEAN BlockErased(UINT64 Offset) {
    return std::all_of(mBytes.begin() + Offset, mBytes.begin() + Offset + STUB_FLASH_BLOCK,
                       [](UINT8 Byte) { return Byte == 0xFF; });
  }
  std::vector<UINT8> mBytes = std::vector<UINT8>(kSize);
  std::vector<UINT8> mOld;
  std::vector<UINT8> mScratch = std::vector<UINT8>(kSector);
  std::vector<UINT8> mCheck = std::vector<UINT8>(STUB_FLASH_BLOCK);
  COUNTED_PART mCounted;
  STUB_FLASH mFlash;
};

TEST_F(StubFlashTest, AnEraseOfBlocksKeepsTheRestOfTheirSectorsAndSkipsWhatIsErased) {
  // 64 KiB across the end of sector 0 and the start of sector 1: each is erased once and rewritten.
  ASSERT_EQ(StubFlashEraseBlocks(&mFlash, kSector - 0x8000, 0x10000), EFI_SUCCESS);
  EXPECT_EQ(mCounted.Erases, 2u);
  for (UINT64 Offset = 0; Offset < kSize; Offset += STUB_FLASH_BLOCK) {
    const BOOLEAN Inside = Offset >= kSector - 0x8000 && Offset < kSector + 0x8000;
    EXPECT_TRUE(Inside ? BlockErased(Offset) : BlockIs(Offset, mOld)) << std::hex << Offset;
  }
  // Erased already: no erase at all. A whole sector: one erase, nothing programmed back.
  mCounted.Erases = mCounted.Programs = 0;
  ASSERT_EQ(StubFlashEraseBlocks(&mFlash, kSector, 0x8000), EFI_SUCCESS);
  EXPECT_EQ(mCounted.Erases + mCounted.Programs, 0u);
  ASSERT_EQ(StubFlashEraseBlocks(&mFlash, 2 * kSector, kSector), EFI_SUCCESS);
  EXPECT_EQ(mCounted.Erases, 1u);
  EXPECT_EQ(mCounted.Programs, 0u);

  for (auto [Offset, Size] : {std::pair<UINT64, UINT64>{0x800, 0x1000}, {0, 0x800}, {kSize, 0x1000}, {0, kSize + 0x1000}}) {
    EXPECT_EQ(StubFlashEraseBlocks(&mFlash, Offset, Size), EFI_INVALID_PARAMETER) << Offset << " " << Size;
  }
}

TEST_F(StubFlashTest, AWriteOnlyClearsBitsAndIsRefusedWholeWhenItWouldSetOne) {
  ASSERT_EQ(StubFlashEraseBlocks(&mFlash, 0, kSector), EFI_SUCCESS);
  std::vector<UINT8> Data(0x2000, 0x5A);
  ASSERT_EQ(StubFlashProgram(&mFlash, 0x1000, Data.data(), Data.size()), EFI_SUCCESS);
  EXPECT_EQ(mBytes[0x1000], 0x5A);
  // The last word would need a bit set: nothing of the write reaches the part.
  Data.assign(0x3000, 0x00);
  Data.back() = 0xFF;
  mCounted.Programs = 0;
  EXPECT_EQ(StubFlashProgram(&mFlash, 0x0, Data.data(), Data.size()), EFI_DEVICE_ERROR);
  EXPECT_EQ(mCounted.Programs, 0u);
  EXPECT_EQ(mBytes[0], 0xFF);
  EXPECT_EQ(StubFlashProgram(&mFlash, 2, Data.data(), 4), EFI_INVALID_PARAMETER);
  EXPECT_EQ(StubFlashProgram(&mFlash, 0, Data.data(), 6), EFI_INVALID_PARAMETER);
  EXPECT_EQ(StubFlashProgram(&mFlash, kSize - 4, Data.data(), 8), EFI_INVALID_PARAMETER);
  // A word that reads back otherwise is an error, not a success.
  mCounted.DropBit = 0x01;
  UINT32 Zero = 0;
  EXPECT_EQ(StubFlashProgram(&mFlash, 0x8000, &Zero, sizeof(Zero)), EFI_DEVICE_ERROR);
}

TEST_F(StubFlashTest, AnUpdateProgramsWhatOnlyClearsBitsErasesWhatMustAndHoldsTheSignatureBack) {
  // Clearing bits only: programmed in place, no erase.
  std::vector<UINT8> Data(0x10, 0x00);
  ASSERT_EQ(StubFlashUpdate(&mFlash, 0x123, Data.data(), Data.size(), STUB_FLASH_NO_HOLD), EFI_SUCCESS);
  EXPECT_EQ(mCounted.Erases, 0u);
  EXPECT_EQ(mBytes[0x122], mOld[0x122]);
  EXPECT_EQ(mBytes[0x123], 0x00);
  EXPECT_EQ(mBytes[0x133], mOld[0x133]);
  // Setting bits: the sector is erased and its other bytes come back; the held word stays erased.
  std::vector<UINT8> Volume(0x30000, 0xA5);
  ASSERT_EQ(StubFlashUpdate(&mFlash, kSector + 0x5000, Volume.data(), Volume.size(), kSector + 0x5028), EFI_SUCCESS);
  EXPECT_EQ(mCounted.Erases, 1u);
  EXPECT_TRUE(BlockIs(kSector, mOld));
  EXPECT_EQ(mBytes[kSector + 0x5027], 0xA5);
  EXPECT_EQ(mBytes[kSector + 0x5028], 0xFF);
  EXPECT_EQ(mBytes[kSector + 0x502B], 0xFF);
  EXPECT_EQ(mBytes[kSector + 0x502C], 0xA5);
  EXPECT_EQ(mBytes[kSector + 0x35000], mOld[kSector + 0x35000]);
  // The same bytes again: nothing reaches the part.
  mCounted.Erases = mCounted.Programs = 0;
  ASSERT_EQ(StubFlashUpdate(&mFlash, kSector + 0x5000, Volume.data(), Volume.size(), kSector + 0x5028), EFI_SUCCESS);
  EXPECT_EQ(mCounted.Erases + mCounted.Programs, 0u);
}

TEST_F(StubFlashTest, ACutDuringAPartialEraseLosesAtMostTheOtherBlocksOfItsSector) {
  ASSERT_EQ(StubFlashEraseBlocks(&mFlash, kSector + 0x10000, 0x10000), EFI_SUCCESS);
  const UINTN Operations = mCounted.Erases + mCounted.Programs;
  ASSERT_EQ(Operations, 1u + (kSector - 0x10000) / STUB_FLASH_BLOCK);
  for (UINTN CutAfter = 0; CutAfter <= Operations; CutAfter++) {
    SetUp();
    mCounted.CutAfter = CutAfter;
    const EFI_STATUS Status = StubFlashEraseBlocks(&mFlash, kSector + 0x10000, 0x10000);
    EXPECT_EQ(Status == EFI_SUCCESS, CutAfter == Operations) << CutAfter;
    UINTN Lost = 0;
    for (UINT64 Offset = 0; Offset < kSize; Offset += STUB_FLASH_BLOCK) {
      const BOOLEAN InSector = Offset >= kSector && Offset < 2 * kSector;
      const BOOLEAN Target = Offset >= kSector + 0x10000 && Offset < kSector + 0x20000;
      if (!InSector) {
        EXPECT_TRUE(BlockIs(Offset, mOld)) << CutAfter << " " << std::hex << Offset;
      } else if (Target) {
        EXPECT_TRUE(CutAfter == 0 ? BlockIs(Offset, mOld) : BlockErased(Offset)) << CutAfter << " " << std::hex << Offset;
      } else if (!BlockIs(Offset, mOld)) {
        EXPECT_TRUE(BlockErased(Offset)) << CutAfter << " " << std::hex << Offset;
        Lost++;
      }
    }
    // Blocks come back in order: the cut loses those not yet programmed.
    EXPECT_EQ(Lost, CutAfter == 0 ? 0 : Operations - CutAfter) << CutAfter;
  }
}

// An 8 MiB image of the bank layout (every block on whole 256 KiB sectors) of Version.
std::vector<UINT8> BankImage(const char *Version) {
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  Options.Size = 0x800000;
  Options.Version = Version;
  std::vector<UINT8> Bank(Options.Size, 0);
  std::fill(Bank.begin(), Bank.begin() + 0x100000, 0x33);
  std::vector<UINT8> Image;
  std::string Error;
  EXPECT_TRUE(FirmwareImageBuildOnBank(Bank, &Options, &Image, &Error)) << Error;
  return Image;
}

FW_IMAGE_TABLE TableOf(const std::vector<UINT8> &Image) {
  FW_IMAGE_TABLE Table;
  EXPECT_EQ(FwImageReadTable(Image.data(), Image.size(), Image.size(), &Table), EFI_SUCCESS);
  return Table;
}

// The table's first block of Type, retyped and moved to Offset with Size bytes.
VOID SetBlock(std::vector<UINT8> *Image, UINT32 Type, UINT32 NewType, UINT64 Offset, UINT64 Size) {
  const FW_IMAGE_TABLE Table = TableOf(*Image);
  for (UINT32 Index = 0; Index < Table.BlockCount; Index++) {
    FW_IMAGE_BLOCK Block;
    FwImageTableBlock(Image->data(), &Table, Index, &Block);
    if (Block.Type == Type) {
      UINT8 *Entry = Image->data() + Table.TableOffset + sizeof(BIOS_INFO_HEADER) + Index * sizeof(BIOS_INFO_BLOCK);
      const UINT64 Address = Table.BaseAddress + Offset;
      memcpy(Entry + offsetof(BIOS_INFO_BLOCK, Type), &NewType, sizeof(NewType));
      memcpy(Entry + offsetof(BIOS_INFO_BLOCK, Address), &Address, sizeof(Address));
      memcpy(Entry + offsetof(BIOS_INFO_BLOCK, Size), &Size, sizeof(Size));
      return;
    }
  }
  ADD_FAILURE() << "no block of type " << Type;
}

STUB_UPDATE_FAULT FaultOf(const std::vector<UINT8> &Image, const std::vector<UINT8> &Flash, UINT32 SectorSize,
                          BOOLEAN KeepData, UINT64 *At) {
  const FW_IMAGE_TABLE Table = TableOf(Image);
  return StubFlashUpdateFault(Image.data(), &Table, Flash.data(), Flash.size(), SectorSize, KeepData, At);
}

// The machine's data stays untouched only where no block the update writes shares a sector with it:
// the bank layout keeps every block on whole 256 KiB sectors; the sample's 64 KiB blocks do not.
TEST(StubFlashKeptData, AnUpdateMayNotShareASectorWithTheMachinesData) {
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  std::vector<UINT8> Sample = FirmwareImageBuild(&Options);
  std::vector<UINT8> Image = BankImage("0100");
  struct CASE {
    const std::vector<UINT8> *Image;
    UINT32 SectorSize;
    BOOLEAN Keeps;
  } Cases[] = {{&Image, kSector, TRUE}, {&Sample, STUB_FLASH_BLOCK, TRUE}, {&Sample, 0x10000, TRUE},
               {&Sample, kSector, FALSE}};
  for (const CASE &Case : Cases) {
    UINT64 At;
    const STUB_UPDATE_FAULT Fault = FaultOf(*Case.Image, *Case.Image, Case.SectorSize, TRUE, &At);
    EXPECT_EQ(Fault, Case.Keeps ? StubUpdateAllowed : StubUpdateErasesKeptData)
        << Case.Image->size() << " " << Case.SectorSize;
  }
  // A flash without a table has no data of its own to keep.
  std::vector<UINT8> Blank(Sample.size(), 0xFF);
  UINT64 At;
  EXPECT_EQ(FaultOf(Sample, Blank, kSector, TRUE, &At), StubUpdateAllowed);
}

// An update that keeps the machine's data may not put its table inside that data (the flash's or the
// image's own): the flash would be left with no table. An empty block holds none of it.
TEST(StubFlashKeptData, TheImagesTableMayNotLieInTheDataTheUpdateKeeps) {
  const std::vector<UINT8> Flash = BankImage("0100");
  const FW_IMAGE_TABLE Table = TableOf(Flash);
  const UINT64 TableSize = sizeof(BIOS_INFO_HEADER) + Table.BlockCount * sizeof(BIOS_INFO_BLOCK);
  // The table moved into the flash's setup variables (140000h); the old signature cleared.
  std::vector<UINT8> InSetup = BankImage("0200");
  memmove(InSetup.data() + 0x140100, InSetup.data() + Table.TableOffset, TableSize);
  memset(InSetup.data() + Table.TableOffset, 0, sizeof(UINT32));
  // The image's own SMBIOS region listed over its table.
  std::vector<UINT8> OwnSmbios = BankImage("0200");
  SetBlock(&OwnSmbios, BIOS_BLOCK_SMBIOS, BIOS_BLOCK_SMBIOS, 0x100000, kSector);
  std::vector<UINT8> EmptySmbios = BankImage("0200");
  SetBlock(&EmptySmbios, BIOS_BLOCK_SMBIOS, BIOS_BLOCK_SMBIOS, Table.TableOffset + 8, 0);
  struct CASE {
    const char *Name;
    const std::vector<UINT8> *Image;
    BOOLEAN KeepData;
    STUB_UPDATE_FAULT Fault;
    UINT64 At;
  } Cases[] = {
      {"in the setup variables", &InSetup, TRUE, StubUpdateTableInKeptData, 0x140100},
      {"in the setup variables, all written", &InSetup, FALSE, StubUpdateAllowed, 0},
      {"in its own SMBIOS region", &OwnSmbios, TRUE, StubUpdateTableInKeptData, Table.TableOffset},
      {"an empty SMBIOS region", &EmptySmbios, TRUE, StubUpdateAllowed, 0},
  };
  for (const CASE &Case : Cases) {
    UINT64 At = 0;
    EXPECT_EQ(FaultOf(*Case.Image, Flash, kSector, Case.KeepData, &At), Case.Fault) << Case.Name;
    if (Case.Fault != StubUpdateAllowed) {
      EXPECT_EQ(At, Case.At) << Case.Name;
    }
  }
}

// A sector the update erases may hold bytes of one volume only, and only of one the image writes whole
// with its signature last: else a cut there leaves a signed volume half written or none. The bank
// layout's volumes are apart at 256 KiB; a layout apart at 4 KiB only is refused on the CFI part.
TEST(StubFlashKeptData, ASectorTheUpdateErasesHoldsBytesOfOneVolumeTheImageWrites) {
  const std::vector<UINT8> Flash = BankImage("0100");
  const std::vector<UINT8> Image = BankImage("0200");
  // FvMain 280000h-3C0000h and its backup 3C0000h-500000h, split at 3A1000h instead.
  std::vector<UINT8> SplitFlash = Flash;
  std::vector<UINT8> Split = Image;
  for (std::vector<UINT8> *Bytes : {&SplitFlash, &Split}) {
    SetBlock(Bytes, BIOS_BLOCK_FV_MAIN, BIOS_BLOCK_FV_MAIN, 0x280000, 0x121000);
    SetBlock(Bytes, BIOS_BLOCK_FV_MAIN_BACKUP, BIOS_BLOCK_FV_MAIN_BACKUP, 0x3A1000, 0x15F000);
  }
  // FvMain grown over the flash's backup.
  std::vector<UINT8> Grown = Image;
  SetBlock(&Grown, BIOS_BLOCK_FV_MAIN, BIOS_BLOCK_FV_MAIN, 0x280000, 0x180000);
  SetBlock(&Grown, BIOS_BLOCK_FV_MAIN_BACKUP, BIOS_BLOCK_FV_MAIN_BACKUP, 0x400000, 0x100000);
  // The backup's bytes written as a logo: the flash's backup is changed but not written as a volume.
  std::vector<UINT8> NoBackup = Image;
  SetBlock(&NoBackup, BIOS_BLOCK_FV_MAIN_BACKUP, BIOS_BLOCK_FV_LOGO, 0x3C0000, 0x140000);
  struct CASE {
    const char *Name;
    const std::vector<UINT8> *Flash;
    const std::vector<UINT8> *Image;
    UINT32 SectorSize;
    STUB_UPDATE_FAULT Fault;
    UINT64 At;
  } Cases[] = {
      {"bank layout", &Flash, &Image, kSector, StubUpdateAllowed, 0},
      {"the same image again", &Flash, &Flash, kSector, StubUpdateAllowed, 0},
      {"split, 4 KiB sectors", &SplitFlash, &Split, STUB_FLASH_BLOCK, StubUpdateAllowed, 0},
      {"split, 256 KiB sectors", &SplitFlash, &Split, kSector, StubUpdateTwoVolumesInSector, 0x380000},
      {"split, the same image again", &SplitFlash, &SplitFlash, kSector, StubUpdateTwoVolumesInSector, 0x380000},
      {"grown", &Flash, &Grown, kSector, StubUpdateTwoVolumesInSector, 0x280000},
      {"grown, 4 KiB sectors", &Flash, &Grown, STUB_FLASH_BLOCK, StubUpdateTwoVolumesInSector, 0x280000},
      {"backup as a logo", &Flash, &NoBackup, kSector, StubUpdateForeignVolume, 0x3C0000},
  };
  for (const CASE &Case : Cases) {
    for (BOOLEAN KeepData : {TRUE, FALSE}) {
      UINT64 At = 0;
      EXPECT_EQ(FaultOf(*Case.Image, *Case.Flash, Case.SectorSize, KeepData, &At), Case.Fault)
          << Case.Name << " " << (int)KeepData;
      if (Case.Fault != StubUpdateAllowed) {
        EXPECT_EQ(At, Case.At) << Case.Name << " " << std::hex << At;
      }
    }
  }
}

// An empty block of the image's table writes nothing, wherever it points (the end of the flash too),
// and the blocks around it are written.
TEST(StubFlashKeptData, AnUpdateWritesAroundEmptyBlocks) {
  std::vector<UINT8> Bytes = BankImage("0100");
  const std::vector<UINT8> Before = Bytes;
  std::vector<UINT8> Image = BankImage("0200");
  SetBlock(&Image, BIOS_BLOCK_SIGNATURE, BIOS_BLOCK_SIGNATURE, Image.size(), 0);
  SetBlock(&Image, BIOS_BLOCK_FV_MAIN_BACKUP, BIOS_BLOCK_FV_MAIN_BACKUP, 0x3C0000, 0);
  UINT64 At;
  ASSERT_EQ(FaultOf(Image, Bytes, kSector, TRUE, &At), StubUpdateAllowed);
  STUB_FLASH_PART Part;
  StubRamPartOpen(&Part, Bytes.data(), Bytes.size(), kSector);
  std::vector<UINT8> Scratch(kSector);
  std::vector<UINT8> Check(STUB_FLASH_BLOCK);
  STUB_FLASH Flash = {&Part, Scratch.data(), Check.data()};
  const FW_IMAGE_TABLE Table = TableOf(Image);
  ASSERT_EQ(StubFlashWriteImage(&Flash, Image.data(), &Table, TRUE), EFI_SUCCESS);
  EXPECT_TRUE(std::equal(Bytes.begin() + 0x280000, Bytes.begin() + 0x3C0000, Image.begin() + 0x280000));
  EXPECT_TRUE(std::equal(Bytes.begin() + 0x3C0000, Bytes.end(), Before.begin() + 0x3C0000));
  EXPECT_TRUE(std::equal(Bytes.begin() + 0x200000, Bytes.begin() + 0x240000, Before.begin() + 0x200000));
}

}  // namespace
