// A power cut after every operation of each update command, on the sample layout and on layouts whose
// main volume starts off a 64 KiB boundary, whose tail shares a 64 KiB block with the backup volume, or
// whose backup volume comes first:
// every cut leaves a volume the firmware can boot, no volume signed while it is half written, the
// regions the command keeps byte for byte, and the same command run again finishes the update.
#include <cstring>

#include "FirmwareFlash.h"
#include "FlashFixture.h"

namespace {

constexpr UINT64 kSetup = 0x10000;
constexpr UINT64 kSmbios = 0x20000;
constexpr UINT64 kRegion = 0x10000;

enum class LAYOUT { Sample, UnalignedMain, SharedTail, BackupFirst };

const char *LayoutName(LAYOUT Layout) {
  return Layout == LAYOUT::Sample          ? "sample"
         : Layout == LAYOUT::UnalignedMain ? "FvMain at 81000h"
         : Layout == LAYOUT::SharedTail    ? "FvMain B8000h long"
                                           : "backup FvMain first";
}

// The table entry of block Index.
UINT64 Entry(UINTN Index) { return FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER) + Index * sizeof(BIOS_INFO_BLOCK); }

// Block Index (its table entry and its bytes) moved to Offset with Size bytes; what it leaves is FFh.
VOID MoveBlock(std::vector<UINT8> *Image, UINTN Index, UINT64 Offset, UINT64 Size) {
  UINT64 Old = ReadUnaligned<UINT64>(Image->data() + Entry(Index) + offsetof(BIOS_INFO_BLOCK, Address));
  UINT64 OldSize = ReadUnaligned<UINT64>(Image->data() + Entry(Index) + offsetof(BIOS_INFO_BLOCK, Size));
  std::vector<UINT8> Bytes(Image->begin() + (std::ptrdiff_t)Old, Image->begin() + (std::ptrdiff_t)(Old + OldSize));
  Bytes.resize(Size, 0xFF);
  memset(Image->data() + Old, 0xFF, OldSize);
  memcpy(Image->data() + Offset, Bytes.data(), Size);
  WriteUnaligned<UINT64>(Image->data() + Entry(Index) + offsetof(BIOS_INFO_BLOCK, Address), Offset);
  WriteUnaligned<UINT64>(Image->data() + Entry(Index) + offsetof(BIOS_INFO_BLOCK, Size), Size);
}

// The sample's blocks: 5 the logo (50000h, 30000h), 6 FvMain (80000h, C0000h), 7 its backup (140000h).
std::vector<UINT8> Relayout(std::vector<UINT8> Image, LAYOUT Layout) {
  if (Layout == LAYOUT::UnalignedMain) {
    MoveBlock(&Image, 6, 0x81000, 0xBF000);
    WriteUnaligned<UINT64>(Image.data() + Entry(5) + offsetof(BIOS_INFO_BLOCK, Size), 0x31000);
  } else if (Layout == LAYOUT::SharedTail) {
    MoveBlock(&Image, 6, 0x80000, 0xB8000);
    MoveBlock(&Image, 7, 0x138000, 0xC8000);
  } else if (Layout == LAYOUT::BackupFirst) {
    // The two copies hold the same bytes: only the table tells them apart.
    WriteUnaligned<UINT64>(Image.data() + Entry(6) + offsetof(BIOS_INFO_BLOCK, Address), 0x140000);
    WriteUnaligned<UINT64>(Image.data() + Entry(7) + offsetof(BIOS_INFO_BLOCK, Address), 0x80000);
  }
  return Image;
}

// The machine's own regions, different in every image, so that a kept one is told from a written one.
VOID MarkRegions(std::vector<UINT8> *Image, UINT8 Seed) {
  for (UINT64 Region : {kSetup, kSmbios}) {
    for (UINT64 Index = 0; Index < kRegion; Index++) {
      (*Image)[Region + Index] = (UINT8)((Index * 7 + Seed + Region / kRegion) % 251);
    }
  }
}

struct VOLUME {
  UINT64 Offset;
  UINT64 Size;
};

class PowerCutTest : public FlashFixture {
 protected:
  NOR_FLASH *Part() { return FirmwareFlashPart(); }
  void Put(const std::vector<UINT8> &Bytes) { Part()->Bytes = Bytes; }
  static std::vector<UINT8> Slice(const std::vector<UINT8> &Bytes, const VOLUME &Volume) {
    return std::vector<UINT8>(Bytes.begin() + (std::ptrdiff_t)Volume.Offset,
                              Bytes.begin() + (std::ptrdiff_t)(Volume.Offset + Volume.Size));
  }
  static BOOLEAN Signed(const std::vector<UINT8> &Bytes, const VOLUME &Volume) {
    return ReadUnaligned<UINT32>(Bytes.data() + Volume.Offset + FV_SIGNATURE_OFFSET) == FV_SIGNATURE;
  }
  // One command over every cut; Kept are the regions it must leave as they were.
  void Sweep(LAYOUT Layout, const std::vector<std::string> &Words, std::vector<UINT64> Kept) {
    std::vector<UINT8> Old = Relayout(SampleImage("0100"), Layout);
    std::vector<UINT8> New = Relayout(SampleImage("0200"), Layout);
    MarkRegions(&Old, 1);
    MarkRegions(&New, 2);
    std::vector<std::string> Command = Words;
    Command.insert(Command.begin() + 1, WriteImage("new.bin", New));
    const VOLUME Main = {ReadUnaligned<UINT64>(New.data() + Entry(6) + offsetof(BIOS_INFO_BLOCK, Address)),
                         ReadUnaligned<UINT64>(New.data() + Entry(6) + offsetof(BIOS_INFO_BLOCK, Size))};
    const VOLUME Backup = {ReadUnaligned<UINT64>(New.data() + Entry(7) + offsetof(BIOS_INFO_BLOCK, Address)),
                           ReadUnaligned<UINT64>(New.data() + Entry(7) + offsetof(BIOS_INFO_BLOCK, Size))};
    const std::string What = std::string(LayoutName(Layout)) + ", " + Words[0] + (Words.size() > 1 ? " " + Words[1] : "");

    Put(Old);
    NorFlashLogStart(Part());
    TOOL_RESULT Whole = Flash(Command);
    NorFlashLogStop(Part());
    ASSERT_EQ(Whole.Status, EFI_SUCCESS) << What << Whole.Output;
    const std::vector<UINT8> Final = FlashBytes();
    const UINT64 Operations = Part()->Log.size();
    ASSERT_GT(Operations, 1u) << What;
    for (const VOLUME &Volume : {Main, Backup}) {
      EXPECT_TRUE(Slice(Final, Volume) == Slice(New, Volume)) << What;
    }
    UINTN Bootable = 0;
    for (UINT64 Cut = 0; Cut < Operations; Cut++) {
      Put(Old);
      NorFlashCutPowerAfter(Part(), Cut);
      Flash(Command);
      NorFlashPowerOn(Part());
      const std::vector<UINT8> Now = FlashBytes();
      BOOLEAN Boots = FALSE;
      for (const VOLUME &Volume : {Main, Backup}) {
        if (!Signed(Now, Volume)) {
          continue;
        }
        std::vector<UINT8> Bytes = Slice(Now, Volume);
        BOOLEAN WholeVolume = Bytes == Slice(Old, Volume) || Bytes == Slice(New, Volume);
        EXPECT_TRUE(WholeVolume) << What << ": a signed volume at " << std::hex << Volume.Offset
                                 << " is half written after cut " << std::dec << Cut;
        Boots = Boots || WholeVolume;
      }
      EXPECT_TRUE(Boots) << What << ": nothing bootable after cut " << Cut;
      Bootable += Boots ? 1 : 0;
      for (UINT64 Region : Kept) {
        EXPECT_EQ(memcmp(Now.data() + Region, Old.data() + Region, kRegion), 0)
            << What << ": the region at " << std::hex << Region << " changed after cut " << std::dec << Cut;
      }
      // The same command again finishes the update.
      TOOL_RESULT Again = Flash(Command);
      EXPECT_EQ(Again.Status, EFI_SUCCESS) << What << ", cut " << Cut << Again.Output;
      for (const VOLUME &Volume : {Main, Backup}) {
        EXPECT_TRUE(Slice(FlashBytes(), Volume) == Slice(New, Volume)) << What << ", cut " << Cut << " of " << Operations
                                                                        << Again.Output << std::hex << Volume.Offset;
      }
      for (UINT64 Region : Kept) {
        EXPECT_EQ(memcmp(FlashBytes().data() + Region, Old.data() + Region, kRegion), 0) << What << ", cut " << Cut;
      }
    }
    EXPECT_EQ(Bootable, Operations) << What;
  }
};

struct SWEEP {
  LAYOUT Layout;
  std::vector<std::string> Words;  // the command, its image file put after the first word
  std::vector<UINT64> Kept;
};

// How ctest names a sweep.
void PrintTo(const SWEEP &Sweep, std::ostream *Stream) {
  *Stream << LayoutName(Sweep.Layout);
  for (const std::string &Word : Sweep.Words) {
    *Stream << " " << Word;
  }
}

class PowerCutSweep : public PowerCutTest, public testing::WithParamInterface<SWEEP> {};

// In tool mode 1 with the rollback check on: the re-run of a cut update is not taken for a rollback.
TEST_P(PowerCutSweep, EveryCutLeavesABootableFlashAndKeptRegionsAndTheRerunFinishesTheUpdate) {
  SetToolMode(1);
  SetPolicy(0, 1);
  Sweep(GetParam().Layout, GetParam().Words, GetParam().Kept);
}

std::vector<SWEEP> Sweeps() {
  std::vector<SWEEP> All;
  for (LAYOUT Layout : {LAYOUT::Sample, LAYOUT::UnalignedMain, LAYOUT::SharedTail, LAYOUT::BackupFirst}) {
    All.push_back({Layout, {"-bfu", "-all"}, {}});
    All.push_back({Layout, {"-bfu"}, {kSetup, kSmbios}});
    All.push_back({Layout, {"-fvmain"}, {kSetup, kSmbios}});
    All.push_back({Layout, {"-resvnvm"}, {kSetup}});
    All.push_back({Layout, {"-resvsmbios"}, {kSmbios}});
  }
  return All;
}

std::string SweepName(const testing::TestParamInfo<SWEEP> &Info) {
  static const char *const kNames[] = {"Sample", "UnalignedMain", "SharedTail", "BackupFirst"};
  std::string Name = kNames[(int)Info.param.Layout];
  for (const std::string &Word : Info.param.Words) {
    Name.push_back('_');
    for (char Char : Word) {
      if (Char != '-') {
        Name.push_back(Char);
      }
    }
  }
  return Name;
}

INSTANTIATE_TEST_SUITE_P(Commands, PowerCutSweep, testing::ValuesIn(Sweeps()), SweepName);

}  // namespace

namespace {

// -logo writes the picture area alone: a cut anywhere leaves every other byte as it was, and the same
// command again gives the flash an uncut run gives.
TEST_F(PowerCutTest, ACutLogoUpdateTouchesOnlyThePictureAreaAndTheRerunFinishesIt) {
  constexpr UINT64 kLogo = 0x50000;
  constexpr UINT64 kLogoSize = 0x30000;
  const std::vector<UINT8> Old = SampleImage("0100");
  std::vector<UINT8> Picture(0x16800);
  for (UINTN Index = 0; Index < Picture.size(); Index++) {
    Picture[Index] = (UINT8)((Index * 13 + 5) % 253);
  }
  const std::vector<std::string> Command = {"-logo", WriteImage("logo.bin", Picture)};

  Put(Old);
  NorFlashLogStart(Part());
  TOOL_RESULT Whole = Flash(Command);
  NorFlashLogStop(Part());
  ASSERT_EQ(Whole.Status, EFI_SUCCESS) << Whole.Output;
  const std::vector<UINT8> Final = FlashBytes();
  ASSERT_EQ(memcmp(Final.data() + kLogo, Picture.data(), Picture.size()), 0);
  const UINT64 Operations = Part()->Log.size();
  ASSERT_GT(Operations, 1u);
  auto Outside = [&](const std::vector<UINT8> &Bytes) {
    std::vector<UINT8> Rest(Bytes.begin(), Bytes.begin() + (std::ptrdiff_t)kLogo);
    Rest.insert(Rest.end(), Bytes.begin() + (std::ptrdiff_t)(kLogo + kLogoSize), Bytes.end());
    return Rest;
  };
  for (UINT64 Cut = 0; Cut < Operations; Cut++) {
    Put(Old);
    NorFlashCutPowerAfter(Part(), Cut);
    Flash(Command);
    NorFlashPowerOn(Part());
    EXPECT_TRUE(Outside(FlashBytes()) == Outside(Old)) << "a byte outside the picture area changed after cut " << Cut;
    TOOL_RESULT Again = Flash(Command);
    EXPECT_EQ(Again.Status, EFI_SUCCESS) << "cut " << Cut << Again.Output;
    EXPECT_TRUE(FlashBytes() == Final) << "the re-run after cut " << Cut << " of " << Operations << " differs";
  }
}

}  // namespace
