// FindBiosInfo and IsNotNewerBios on small images built here: the block lines and the record, tables
// that do not fit their buffer or the flash, and the rollback keys.
#include <cstring>

#include "FlashFixture.h"
#include "ServicesLib.h"

namespace {

// One table entry as a test writes it. TableImage copies these three fields into a BIOS_INFO_BLOCK
// and leaves the rest of the entry zero. Address is stored as given, so it has to include the
// table's base address already.
struct BLOCK_SPEC {
  UINT32 Type;
  UINT64 Address;
  UINT64 Size;
};

// Goes through memcpy because offsets may be odd, as with the table at 21h, where a store through
// a cast pointer would be misaligned. The explicit T fixes how many bytes are written. Nothing is
// checked, so Offset + sizeof(T) must lie within the image.
template <typename T>
void Put(std::vector<UINT8> &Image, UINTN Offset, T Value) {
  memcpy(Image.data() + Offset, &Value, sizeof(T));
}

// An image of Size bytes (FFh) with a BiosInfo table at TableOffset; Count overrides the block count.
std::vector<UINT8> TableImage(UINTN Size, UINTN TableOffset, UINT64 Base, const std::vector<BLOCK_SPEC> &Blocks,
                              INT64 Count = -1) {
  // The FFh fill also matters behind the table: when Count exceeds Blocks, the surplus entries are
  // read out of it, with every field all ones.
  std::vector<UINT8> Image(Size, 0xFF);
  UINTN Needed = sizeof(BIOS_INFO_HEADER) + Blocks.size() * sizeof(BIOS_INFO_BLOCK);
  // Clears the header and entries so that unset fields read as zero, cut short where the image
  // ends. The signature that follows is written unconditionally, so at least its four bytes must
  // fit behind TableOffset.
  memset(Image.data() + TableOffset, 0, TableOffset + Needed <= Size ? Needed : Size - TableOffset);
  Put<UINT32>(Image, TableOffset, BIOS_INFO_SIGNATURE);
  // For a header cut by the end, such as a table at 100h in an image of 120h bytes, only the
  // signature is placed and the rest stays zero.
  if (TableOffset + sizeof(BIOS_INFO_HEADER) > Size) {
    return Image;
  }
  Put<UINT64>(Image, TableOffset + offsetof(BIOS_INFO_HEADER, BaseAddress), Base);
  // Count is a signed 64-bit value so that FFFFFFFFh can be asked for as a block count while -1
  // still means "use the size of Blocks".
  Put<UINT32>(Image, TableOffset + offsetof(BIOS_INFO_HEADER, BlockCount), Count >= 0 ? (UINT32)Count : (UINT32)Blocks.size());
  for (UINTN Index = 0; Index < Blocks.size(); Index++) {
    UINTN Entry = TableOffset + sizeof(BIOS_INFO_HEADER) + Index * sizeof(BIOS_INFO_BLOCK);
    if (Entry + sizeof(BIOS_INFO_BLOCK) > Size) {
      break;
    }
    Put<UINT32>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Type), Blocks[Index].Type);
    Put<UINT64>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Address), Blocks[Index].Address);
    Put<UINT64>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Size), Blocks[Index].Size);
  }
  return Image;
}

// "$IBIOSI$" at Offset with the four characters of Version as the key, as far as the image goes.
void PutBiosId(std::vector<UINT8> &Image, UINTN Offset, const char *Version) {
  // The id is built whole in its own buffer first, so Put stays within bounds even when the image
  // has no room for all of it. Version must have at least four characters; each is stored as a
  // 16-bit unit.
  std::vector<UINT8> Id(BIOS_ID_KEY_END, 0);
  Put<UINT64>(Id, 0, BIOS_ID_SIGNATURE);
  for (UINTN Char = 0; Char < 4; Char++) {
    Put<UINT16>(Id, BIOS_ID_KEY_OFFSET + 2 * Char, (UINT16)Version[Char]);
  }
  // Copies only what fits. At FE0h in an image of 1000h bytes, 20h bytes land: the signature is
  // there, but the key is not complete.
  for (UINTN Index = 0; Index < Id.size() && Offset + Index < Image.size(); Index++) {
    Image[Offset + Index] = Id[Index];
  }
}

class BiosInfoTest : public FlashFixture {
 protected:
  void SetUp() override {
    FlashFixture::SetUp();
    ServicesLibInit(nullptr, HostSystemTable());
  }
  EFI_STATUS Find(const std::vector<UINT8> &Image, std::string *Output) {
    Output->clear();
    HostConsoleCapture(Output);
    EFI_STATUS Status = FindBiosInfo(Image.data(), Image.size(), FlashSize, &Layout);
    HostConsoleCapture(nullptr);
    return Status;
  }
  BOOLEAN NotNewer(const std::vector<UINT8> &New, const std::vector<UINT8> &Current, std::string *Output) {
    Output->clear();
    HostConsoleCapture(Output);
    BOOLEAN Result = IsNotNewerBios(New.data(), New.size(), Current.data(), Current.size(), 0);
    HostConsoleCapture(nullptr);
    return Result;
  }
  UINT32 FlashSize = 0;
  BIOS_LAYOUT Layout;
};

const std::string kFvMainLine = "  Find FvMain Info............ Success!\n";

TEST_F(BiosInfoTest, KnownBlocksPrintTheirLinesInTableOrderAndTheLaterOfATypeIsKept) {
  struct CASE {
    const char *Name;
    std::vector<BLOCK_SPEC> Blocks;
    std::string Output;
    INTN FvMain;  // the block index Layout.FvMain points at, -1 none
    INTN FvLogo;
  } Cases[] = {
      {"no blocks", {}, "", -1, -1},
      {"two FvMain", {{3, 0x1000, 0x100}, {3, 0x2000, 0x100}}, kFvMainLine + kFvMainLine, 1, -1},
      {"every type",
       {{1, 0x0, 0x1000}, {5, 0x1000, 0x1000}, {0x81, 0x2000, 0x100}, {0x0A, 0x2100, 0x100}, {9, 0x2200, 0x100},
        {6, 0x2300, 0x100}, {3, 0x3000, 0x800}, {7, 0x3800, 0x800}},
       "  Find FvSec.................. Success!\n"
       "  Find Sign Addr.............. Success!\n"
       "  Find FvLogo................. Success!\n" +
           kFvMainLine + "  Find backup FvMain Info..... Success!\n",
       6, 5},
      {"a block of no size at the very end", {{6, 0x4000, 0}}, "  Find FvLogo................. Success!\n", -1, 0},
  };
  for (const CASE &Case : Cases) {
    // A base address: the offsets are the addresses less the base.
    std::vector<BLOCK_SPEC> Blocks = Case.Blocks;
    for (BLOCK_SPEC &Block : Blocks) {
      Block.Address += 0xFF000000ULL;
    }
    std::vector<UINT8> Image = TableImage(0x4000, 0x21, 0xFF000000ULL, Blocks);
    std::string Output;
    EXPECT_EQ(Find(Image, &Output), EFI_SUCCESS) << Case.Name;
    EXPECT_EQ(Output, Case.Output) << Case.Name;
    EXPECT_EQ(Layout.BlockCount, Case.Blocks.size()) << Case.Name;
    EXPECT_EQ(Layout.Header, (const BIOS_INFO_HEADER *)(Image.data() + 0x21)) << Case.Name;
    EXPECT_EQ(Layout.FvMain, Case.FvMain < 0 ? nullptr : LayoutBlock(&Layout, (UINT32)Case.FvMain)) << Case.Name;
    EXPECT_EQ(Layout.FvLogo, Case.FvLogo < 0 ? nullptr : LayoutBlock(&Layout, (UINT32)Case.FvLogo)) << Case.Name;
    if (Case.FvMain >= 0) {
      EXPECT_EQ(BiosBlockOffset(&Layout, Layout.FvMain), Case.Blocks[(UINTN)Case.FvMain].Address) << Case.Name;
    }
  }
}

TEST_F(BiosInfoTest, TablesThatDoNotFitAreRefusedWholeAndNothingOutsideIsRead) {
  const UINT64 Base = 0x1000000;
  struct CASE {
    const char *Name;
    std::vector<UINT8> Image;
    UINT32 FlashSize;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {"no table", std::vector<UINT8>(0x1000, 0xFF), 0, "No BiosInfo table ($BI$) in the image\n", EFI_NOT_FOUND},
      {"an empty buffer", {}, 0, "No BiosInfo table ($BI$) in the image\n", EFI_NOT_FOUND},
      {"a signature cut by the end", {0xFF, '$', 'B', 'I'}, 0, "No BiosInfo table ($BI$) in the image\n",
       EFI_NOT_FOUND},
      {"a header cut by the end", TableImage(0x120, 0x100, Base, {}), 0,
       "The BiosInfo table at 100h is cut off by the end of the image\n", EFI_VOLUME_CORRUPTED},
      {"more blocks than the image holds", TableImage(0x200, 0x10, Base, {{3, Base, 0x10}}, 6), 0,
       "The BiosInfo table at 10h lists 6 blocks, more than the image holds\n", EFI_VOLUME_CORRUPTED},
      {"as many blocks as the image holds, the rest of them faulty", TableImage(0x200, 0x10, Base, {{3, Base, 0x10}}, 5),
       0, "BiosInfo block 1 (type FFFFFFFFh): FFFFFFFFFFFFFFFFh bytes at offset FFFFFFFFFEFFFFFFh lie outside the image "
       "of 200h bytes\n", EFI_VOLUME_CORRUPTED},
      {"a count that would wrap", TableImage(0x200, 0x10, Base, {{3, Base, 0x10}}, 0xFFFFFFFF), 0,
       "The BiosInfo table at 10h lists 4294967295 blocks, more than the image holds\n", EFI_VOLUME_CORRUPTED},
      {"a block below the base", TableImage(0x1000, 0, Base, {{3, Base, 0x10}, {6, Base - 1, 0x10}}), 0,
       "BiosInfo block 1 (type 6h): its address FFFFFFh lies below the base address 1000000h\n", EFI_VOLUME_CORRUPTED},
      {"a block past the end", TableImage(0x1000, 0, Base, {{0x81, Base + 0xF00, 0x101}}), 0,
       "BiosInfo block 0 (type 81h): 101h bytes at offset F00h lie outside the image of 1000h bytes\n",
       EFI_VOLUME_CORRUPTED},
      {"a block whose end wraps", TableImage(0x1000, 0, Base, {{3, Base + 0x800, 0xFFFFFFFFFFFFF900ULL}}), 0,
       "BiosInfo block 0 (type 3h): FFFFFFFFFFFFF900h bytes at offset 800h lie outside the image of 1000h bytes\n",
       EFI_VOLUME_CORRUPTED},
      {"a block past the flash", TableImage(0x1000, 0, Base, {{7, Base + 0x800, 0x800}}), 0xC00,
       "BiosInfo block 0 (type 7h): 800h bytes at offset 800h lie outside the flash of C00h bytes\n",
       EFI_VOLUME_CORRUPTED},
      {"a block that ends with the flash", TableImage(0x1000, 0, Base, {{7, Base + 0x800, 0x400}}), 0xC00,
       "  Find backup FvMain Info..... Success!\n", EFI_SUCCESS},
  };
  for (CASE &Case : Cases) {
    FlashSize = Case.FlashSize;
    // The buffer is exactly as long as the image, so that a read past it is caught.
    std::vector<UINT8> Exact(Case.Image);
    Exact.shrink_to_fit();
    std::string Output;
    EXPECT_EQ(Find(Exact, &Output), Case.Status) << Case.Name;
    EXPECT_EQ(Output, Case.Output) << Case.Name;
    if (EFI_ERROR(Case.Status)) {
      EXPECT_EQ(Layout.Header, nullptr) << Case.Name;
      EXPECT_EQ(LayoutBlock(&Layout, 0), nullptr) << Case.Name;
    }
  }
}

TEST_F(BiosInfoTest, BlockNamesEndWithinTheirThirtyTwoUnits) {
  std::vector<UINT8> Image = TableImage(0x400, 0, 0, {{3, 0x200, 0x100}});
  UINTN Name = sizeof(BIOS_INFO_HEADER) + offsetof(BIOS_INFO_BLOCK, Name);
  for (UINTN Char = 0; Char < BIOS_INFO_NAME_LENGTH; Char++) {
    Put<UINT16>(Image, Name + 2 * Char, (UINT16)('A' + Char % 26));
  }
  std::string Output;
  ASSERT_EQ(Find(Image, &Output), EFI_SUCCESS);
  CHAR16 Text[BIOS_INFO_NAME_LENGTH + 1];
  BiosBlockName(Layout.FvMain, Text);
  EXPECT_EQ(std::u16string(Text), u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF");
}

TEST_F(BiosInfoTest, RollbackComparesTheVersionKeysBehindFvMain) {
  // FvMain at 800h; the id 16-byte steps from there.
  auto Image = [](const char *Version, UINTN IdOffset = 0x840, UINT32 MainType = 3, UINT32 Signature = FV_SIGNATURE) {
    std::vector<UINT8> Bytes = TableImage(0x1000, 0x10, 0x80000000ULL, {{MainType, 0x80000800ULL, 0x800}});
    Put<UINT32>(Bytes, 0x800 + FV_SIGNATURE_OFFSET, Signature);
    if (Version != nullptr) {
      PutBiosId(Bytes, IdOffset, Version);
    }
    return Bytes;
  };
  const std::string Found = kFvMainLine;
  const std::string NoId = "No BIOS id ($IBIOSI$) after the FvMain start of the image\n";
  struct CASE {
    const char *Name;
    std::vector<UINT8> New;
    std::vector<UINT8> Current;
    BOOLEAN NotNewer;
    std::string Output;
  } Cases[] = {
      {"same version", Image("0100"), Image("0100"), TRUE, Found + Found},
      {"older", Image("0099"), Image("0100"), TRUE, Found + Found},
      {"newer", Image("0101"), Image("0100"), FALSE, Found + Found},
      {"differ only in the last value, lower", Image("0100"), Image("0101"), TRUE, Found + Found},
      {"differ only in the last value, higher", Image("0101"), Image("0100"), FALSE, Found + Found},
      {"first value outweighs the rest", Image("1000"), Image("0999"), FALSE, Found + Found},
      {"the new image has no id", Image(nullptr), Image("0100"), FALSE, Found + NoId},
      {"the current flash has no id", Image("0050"), Image(nullptr), FALSE, Found + Found + NoId},
      {"an id off the 16-byte step", Image("0050", 0x848), Image("0100"), FALSE, Found + NoId},
      {"an id before FvMain", Image("0050", 0x7F0), Image("0100"), FALSE, Found + NoId},
      {"an id whose key runs past the end", Image("0050", 0xFE0), Image("0100"), FALSE, Found + NoId},
      {"no FvMain block", Image("0050", 0x840, 7), Image("0100"),
       FALSE, "  Find backup FvMain Info..... Success!\nThe BiosInfo table has no FvMain block\n"},
      {"no table at all", std::vector<UINT8>(0x100, 0), Image("0100"), FALSE,
       "No BiosInfo table ($BI$) in the image\n"},
  };
  for (const CASE &Case : Cases) {
    std::string Output;
    EXPECT_EQ(NotNewer(Case.New, Case.Current, &Output), Case.NotNewer) << Case.Name;
    EXPECT_EQ(Output, Case.Output) << Case.Name;
  }
}

TEST_F(BiosInfoTest, TheMachinesImagesCarryTheirVersionAsTheKey) {
  std::string Output;
  EXPECT_TRUE(NotNewer(SampleImage("0100"), SampleImage("0100"), &Output));
  EXPECT_TRUE(NotNewer(SampleImage("0099"), SampleImage("0100"), &Output));
  EXPECT_FALSE(NotNewer(SampleImage("0101"), SampleImage("0100"), &Output));
  // NotNewer clears Output on each call, so this covers the last comparison only: five lines for
  // the new image, then the same five for the current one.
  EXPECT_EQ(Output,
            "  Find FvSec.................. Success!\n"
            "  Find Sign Addr.............. Success!\n"
            "  Find FvLogo................. Success!\n" +
                kFvMainLine + "  Find backup FvMain Info..... Success!\n"
                "  Find FvSec.................. Success!\n"
                "  Find Sign Addr.............. Success!\n"
                "  Find FvLogo................. Success!\n" +
                kFvMainLine + "  Find backup FvMain Info..... Success!\n");
}

}  // namespace

namespace {

TEST_F(BiosInfoTest, AFlashThatAnUpdateLeftHalfWrittenIsComparedByItsSignedVolumesOnly) {
  const UINT64 Main = 0x80000;
  const UINT64 Backup = 0x140000;
  // The flash as a cut update of 0100 to 0200 leaves it.
  auto Flash = [&](const char *MainVersion, BOOLEAN MainSigned, const char *BackupVersion, BOOLEAN BackupSigned) {
    std::vector<UINT8> Bytes = SampleImage(BackupVersion);
    std::vector<UINT8> Other = SampleImage(MainVersion);
    memcpy(Bytes.data() + Main, Other.data() + Main, Backup - Main);
    for (auto [At, Signed] : {std::pair<UINT64, BOOLEAN>{Main, MainSigned}, {Backup, BackupSigned}}) {
      if (!Signed) {
        memset(Bytes.data() + At + FV_SIGNATURE_OFFSET, 0xFF, 4);
      }
    }
    return Bytes;
  };
  const std::string Skipped = "  The flash holds an update that did not finish: the version check is skipped.\n";
  struct CASE {
    const char *Name;
    std::vector<UINT8> Current;
    BOOLEAN NotNewer;  // for the 0200 image
    BOOLEAN Skips;
  } Cases[] = {
      {"both signed, both 0200: the same version", Flash("0200", TRUE, "0200", TRUE), TRUE, FALSE},
      {"the main volume written, its backup not yet begun: the lower key", Flash("0200", TRUE, "0100", TRUE), FALSE,
       FALSE},
      {"the main volume cut: its backup's key", Flash("0200", FALSE, "0100", TRUE), FALSE, FALSE},
      {"the main volume cut after its backup was written: the same version finishes it",
       Flash("0100", FALSE, "0200", TRUE), FALSE, FALSE},
      {"the backup cut: skipped", Flash("0200", TRUE, "0200", FALSE), FALSE, TRUE},
      {"neither signed: skipped", Flash("0200", FALSE, "0200", FALSE), FALSE, TRUE},
  };
  for (const CASE &Case : Cases) {
    std::string Output;
    EXPECT_EQ(NotNewer(SampleImage("0200"), Case.Current, &Output), Case.NotNewer) << Case.Name;
    EXPECT_EQ(Output.find(Skipped) != std::string::npos, Case.Skips) << Case.Name;
  }
  // Only the same version: an older one is still a rollback there.
  std::string Output;
  EXPECT_TRUE(NotNewer(SampleImage("0100"), Flash("0100", FALSE, "0200", TRUE), &Output));
}

}  // namespace
