// The update engine on the machine's NOR part: the exact operations an area costs, the tail rules, the
// main volume's signature last through failures and power cuts, the seeded faults of the part, and the
// update commands, the backup and the event log record from the tool.
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "FirmwareFlash.h"
#include "FlashFixture.h"
#include "Guids.h"
#include "Protocol/Smbios.h"
#include "ServicesLib.h"
#include "TestFifo.h"

namespace {

// Compared with == against the part's log, so an expected list fixes the kind, address, length and
// order of each operation; one extra read already fails a test.
typedef std::vector<NOR_FLASH_OP> OPS;
NOR_FLASH_OP Read(UINT64 Address, UINT64 Length = 0x10000) { return {NorOpRead, Address, Length}; }
NOR_FLASH_OP Erase(UINT64 Address, UINT64 Length = 0x10000) { return {NorOpErase, Address, Length}; }
NOR_FLASH_OP Write(UINT64 Address, UINT64 Length = 0x10000) { return {NorOpWrite, Address, Length}; }

// Concatenates the parts in order, so a case can mix single operations with a Rewritten() group. A
// single operation has to stand in its own braces to count as a part.
OPS Join(std::initializer_list<OPS> Parts) {
  OPS All;
  for (const OPS &Part : Parts) {
    All.insert(All.end(), Part.begin(), Part.end());
  }
  return All;
}

// Bytes that are never FFh, so that a kept byte is told from an erased one.
std::vector<UINT8> Pattern(UINTN Size, UINT8 Seed) {
  std::vector<UINT8> Bytes(Size);
  for (UINTN Index = 0; Index < Size; Index++) {
    // The remainder lies between 0 and 250. Two seeds such as 1 and 2 give a different byte at
    // each index, so an area filled from one and updated from the other differs in each block.
    // Since 10000h leaves 25 when divided by 251, neighbouring blocks differ too, and a block
    // written to the wrong place shows.
    Bytes[Index] = (UINT8)((Index + Seed) % 251);
  }
  return Bytes;
}

const char16_t *kTitle = u"Area";

struct AREA_RESULT {
  EFI_STATUS Status;
  std::string Output;
  OPS Log;
};

class UpdateEngineTest : public FlashFixture {
 protected:
  void SetUp() override {
    FlashFixture::SetUp();
    ServicesLibInit(nullptr, HostSystemTable());
    ASSERT_EQ(gBS->LocateProtocol(&gVornSmiFlashProtocolGuid, nullptr, (VOID **)&Protocol), EFI_SUCCESS);
  }
  void TearDown() override {
    NorFlashPowerOn(Part());
    NorFlashSeedFault(Part(), NorFaultNone, 0);
    NorFlashLogStop(Part());
    FlashFixture::TearDown();
  }
  NOR_FLASH *Part() { return FirmwareFlashPart(); }
  void Put(UINT64 Offset, const std::vector<UINT8> &Bytes) {
    memcpy(Part()->Bytes.data() + Offset, Bytes.data(), Bytes.size());
  }
  std::vector<UINT8> Get(UINT64 Offset, UINT64 Size) {
    return std::vector<UINT8>(Part()->Bytes.begin() + (std::ptrdiff_t)Offset,
                              Part()->Bytes.begin() + (std::ptrdiff_t)(Offset + Size));
  }
  template <typename F>
  AREA_RESULT Logged(F Call) {
    AREA_RESULT Result;
    HostConsoleCapture(&Result.Output);
    NorFlashLogStart(Part());
    Result.Status = Call();
    NorFlashLogStop(Part());
    HostConsoleCapture(nullptr);
    Result.Log = Part()->Log;
    return Result;
  }
  // One area planned over the flash as it is and run; Volumes guarded.
  EFI_STATUS WriteArea(UINT32 Offset, const UINT8 *Source, UINT64 Size, UINT64 OwnSize,
                       std::vector<FLASH_RANGE> Volumes = {}, const char16_t *Title = kTitle) {
    FLASH_REQUEST Request;
    memset(&Request, 0, sizeof(Request));
    AddArea(&Request, Offset, Size, Source, Offset + OwnSize, Title);
    for (const FLASH_RANGE &Volume : Volumes) {
      Request.Volumes[Request.VolumeCount++] = Volume;
    }
    std::vector<UINT8> Flash = Part()->Bytes;
    return PlanAndExecute(Protocol, &Request, Flash.data(), (UINT32)Flash.size());
  }
  AREA_RESULT Area(UINT32 Offset, const std::vector<UINT8> &Source, UINT64 OwnSize) {
    return Logged([&] { return WriteArea(Offset, Source.data(), Source.size(), OwnSize); });
  }
  VORN_SMI_FLASH_PROTOCOL *Protocol = nullptr;
};

// The sample's main volume: 80000h, 12 blocks of 64 KiB.
constexpr UINT64 kMain = 0x80000;

TEST_F(UpdateEngineTest, AnAreaErasesOnlyTheEraseBlocksThatDifferAndReadsThemBack) {
  const std::vector<UINT8> Old = Pattern(0x20000, 1);
  std::vector<UINT8> OneDiffers = Old;
  OneDiffers[0x10005] ^= 0xFF;
  std::vector<UINT8> TailOwn(Old.begin(), Old.begin() + 0x10064);
  TailOwn[0x10000] ^= 1;
  std::vector<UINT8> Short(Old.begin(), Old.begin() + 0x10001);
  Short[0x10000] ^= 1;
  const std::string Two = "\rArea   (0%)\rArea   (50%)";
  struct CASE {
    const char *Name;
    std::vector<UINT8> Source;
    UINT64 OwnSize;     // the area's own flash block
    OPS Expected;
    std::string Output;
    std::vector<UINT8> After;  // the flash over the 128 KiB afterwards
  } Cases[] = {
      {"nothing differs: nothing to do", Old, 0x20000, {}, Two + "\rArea Success!\n", Old},
      {"one byte differs: only its 4 KiB erase block", OneDiffers, 0x20000,
       {Erase(kMain + 0x10000, 0x1000), Write(kMain + 0x10000, 0x1000), Read(kMain + 0x10000, 0x1000)},
       Two + "\rArea Success!\n", OneDiffers},
      {"a tail in its own block: one erase of the 64 KiB, 100 bytes programmed, the rest FFh", TailOwn, 0x20000,
       {Erase(kMain + 0x10000), Write(kMain + 0x10000, 0x64), Read(kMain + 0x10000)},
       "\rArea   (0%)\rArea Success!\n", [&] {
         std::vector<UINT8> After = TailOwn;
         After.resize(0x20000, 0xFF);
         return After;
       }()},
      {"a tail whose block holds another block's data: only the tail's erase block, the neighbour kept", TailOwn,
       TailOwn.size(), {Erase(kMain + 0x10000, 0x1000), Write(kMain + 0x10000, 0x1000), Read(kMain + 0x10000, 0x1000)},
       "\rArea   (0%)\rArea Success!\n",
       [&] {
         std::vector<UINT8> After = Old;
         After[0x10000] ^= 1;
         return After;
       }()},
      {"10001h bytes: the tail is one byte and three FFh", Short, 0x20000,
       {Erase(kMain + 0x10000), Write(kMain + 0x10000, 4), Read(kMain + 0x10000)},
       "\rArea   (0%)\rArea Success!\n", [&] {
         std::vector<UINT8> After = Short;
         After.resize(0x20000, 0xFF);
         return After;
       }()},
  };
  for (const CASE &Case : Cases) {
    Put(kMain, Old);
    AREA_RESULT Result = Area(kMain, Case.Source, Case.OwnSize);
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Case.Name;
    EXPECT_EQ(Result.Log, Case.Expected) << Case.Name;
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
    EXPECT_TRUE(Get(kMain, 0x20000) == Case.After) << Case.Name;
  }

  // A tail block that holds already what the erase and write would leave is not touched.
  std::vector<UINT8> Done = TailOwn;
  Done.resize(0x20000, 0xFF);
  Put(kMain, Done);
  EXPECT_TRUE(Area(kMain, TailOwn, 0x20000).Log.empty());
}

// Old and New differ in each of the four blocks, so each block needs exactly one write and the
// number of a write is also the number of its block. That lets one count, After, choose the fault
// and locate the damaged block.
TEST_F(UpdateEngineTest, AFailedOrSilentWriteIsAFailureAndTheRestIsUntouched) {
  const std::vector<UINT8> Old = Pattern(0x40000, 1);
  const std::vector<UINT8> New = Pattern(0x40000, 2);
  struct CASE {
    const char *Name;
    NOR_FLASH_FAULT Fault;
    // Writes that still succeed before the fault strikes: 2 lets blocks 0 and 1 through and hits
    // block 2.
    UINT64 After;
  } Cases[] = {
      {"the third block's write fails", NorFaultWriteFails, 2},
      {"the first write reports success and changes nothing", NorFaultWriteLost, 0},
      {"the second write programs half", NorFaultWritePartial, 1},
  };
  for (const CASE &Case : Cases) {
    Put(kMain, Old);
    NorFlashSeedFault(Part(), Case.Fault, Case.After);
    AREA_RESULT Result = Area(kMain, New, New.size());
    EXPECT_TRUE(EFI_ERROR(Result.Status)) << Case.Name;
    EXPECT_EQ(Result.Output.find("Success!"), std::string::npos) << Case.Name;
    EXPECT_NE(Result.Output.find("\rArea Fail!\n"), std::string::npos) << Case.Name;
    // For After = 2 the blocks below 20000h must be new and those from 30000h on must be old. The
    // block in between, where the fault struck, is not compared, as its contents depend on the
    // kind of fault.
    UINT64 Failed = Case.After * 0x10000;
    EXPECT_TRUE(Get(kMain, Failed) == std::vector<UINT8>(New.begin(), New.begin() + (std::ptrdiff_t)Failed))
        << Case.Name << ": the blocks before stay written";
    UINT64 Rest = Failed + 0x10000;
    EXPECT_TRUE(Get(kMain + Rest, New.size() - Rest) == std::vector<UINT8>(Old.begin() + (std::ptrdiff_t)Rest, Old.end()))
        << Case.Name << ": the blocks after are untouched";
  }
  // A bit flipped on a read ends in the right contents or in a failure, never in Success over wrong ones.
  for (UINT64 After = 0; After < 8; After++) {
    Put(kMain, Old);
    NorFlashSeedFault(Part(), NorFaultReadFlip, After);
    AREA_RESULT Result = Area(kMain, New, New.size());
    if (Result.Output.find("Success!") != std::string::npos) {
      EXPECT_TRUE(Get(kMain, New.size()) == New) << "flip on read " << After;
    } else {
      EXPECT_TRUE(EFI_ERROR(Result.Status)) << "flip on read " << After;
    }
  }
}

TEST_F(UpdateEngineTest, TheMainVolumeIsNeverValidWhileHalfWritten) {
  std::vector<UINT8> Image = FlashBytes();
  const std::vector<UINT8> Old = Image;
  BIOS_LAYOUT Layout;
  ASSERT_EQ(Logged([&] { return FindBiosInfo(Image.data(), Image.size(), 0, &Layout); }).Status, EFI_SUCCESS);
  ASSERT_NE(Layout.FvMain, nullptr);
  const UINT64 Offset = BiosBlockOffset(&Layout, Layout.FvMain);
  const UINT64 Size = BiosBlockSize(Layout.FvMain);
  auto WriteMain = [&](std::vector<UINT8> &From) {
    return WriteArea((UINT32)Offset, From.data() + Offset, Size, Size, {{Offset, Size}});
  };
  for (UINT64 Piece = 0; Piece < Size; Piece += 0x10000) {
    Image[Offset + Piece + 0x100] ^= 0x5A;
  }
  const std::vector<UINT8> New(Image.begin() + (std::ptrdiff_t)Offset, Image.begin() + (std::ptrdiff_t)(Offset + Size));
  const std::vector<UINT8> Was(Old.begin() + (std::ptrdiff_t)Offset, Old.begin() + (std::ptrdiff_t)(Offset + Size));
  auto Signature = [&] { return ReadUnaligned<UINT32>(Part()->Bytes.data() + Offset + FV_SIGNATURE_OFFSET); };

  // The whole run: the body, then the signature programmed alone, then read back.
  AREA_RESULT Full = Logged([&] { return WriteMain(Image); });
  ASSERT_EQ(Full.Status, EFI_SUCCESS);
  EXPECT_TRUE(Get(Offset, Size) == New);
  ASSERT_GE(Full.Log.size(), 2u);
  EXPECT_EQ(Full.Log[Full.Log.size() - 2], Write(Offset + FV_SIGNATURE_OFFSET, 4));
  EXPECT_EQ(ReadUnaligned<UINT32>(Image.data() + Offset + FV_SIGNATURE_OFFSET), FV_SIGNATURE);

  // The same volume again: nothing to do.
  EXPECT_TRUE(Logged([&] { return WriteMain(Image); }).Log.empty());

  // A power cut after every number of operations: a valid signature only over a whole volume.
  for (UINT64 Cut = 0; Cut <= Full.Log.size(); Cut++) {
    Put(0, Old);
    NorFlashCutPowerAfter(Part(), Cut);
    EFI_STATUS Status = Logged([&] { return WriteMain(Image); }).Status;
    NorFlashPowerOn(Part());
    if (Signature() == FV_SIGNATURE) {
      std::vector<UINT8> Now = Get(Offset, Size);
      EXPECT_TRUE(Now == New || Now == Was) << "cut after " << Cut;
    }
    EXPECT_EQ(Status == EFI_SUCCESS, Cut >= Full.Log.size()) << "cut after " << Cut;
  }

  // A write that fails in the body leaves FFFFFFFFh as the signature.
  Put(0, Old);
  NorFlashSeedFault(Part(), NorFaultWriteFails, 3);
  EXPECT_TRUE(EFI_ERROR(Logged([&] { return WriteMain(Image); }).Status));
  EXPECT_EQ(Signature(), 0xFFFFFFFFu);

  // Only the last block differs: the unchanged first block is written again without its signature
  // before it, so every cut shows either a whole volume or none, and a failed write FFFFFFFFh.
  ASSERT_GE(Size, 0x20000u);
  std::vector<UINT8> Late = Old;
  Late[Offset + Size - 0x10000 + 0x100] ^= 0x5A;
  const std::vector<UINT8> LateNew(Late.begin() + (std::ptrdiff_t)Offset, Late.begin() + (std::ptrdiff_t)(Offset + Size));
  Put(0, Old);
  AREA_RESULT LateRun = Logged([&] { return WriteMain(Late); });
  ASSERT_EQ(LateRun.Status, EFI_SUCCESS);
  EXPECT_TRUE(Get(Offset, Size) == LateNew);
  // Two blocks erased, the first one before the last, and the signature programmed last.
  std::vector<UINT64> Erased;
  for (const NOR_FLASH_OP &Op : LateRun.Log) {
    if (Op.Kind == NorOpErase) {
      Erased.push_back(Op.Address);
    }
  }
  EXPECT_EQ(Erased, (std::vector<UINT64>{Offset, Offset + Size - 0x10000}));
  ASSERT_GE(LateRun.Log.size(), 2u);
  EXPECT_EQ(LateRun.Log[LateRun.Log.size() - 2], Write(Offset + FV_SIGNATURE_OFFSET, 4));
  for (UINT64 Cut = 0; Cut <= LateRun.Log.size(); Cut++) {
    Put(0, Old);
    NorFlashCutPowerAfter(Part(), Cut);
    Logged([&] { return WriteMain(Late); });
    NorFlashPowerOn(Part());
    if (Signature() == FV_SIGNATURE) {
      std::vector<UINT8> Now = Get(Offset, Size);
      EXPECT_TRUE(Now == LateNew || Now == Was) << "cut after " << Cut;
    }
  }
  Put(0, Old);
  NorFlashSeedFault(Part(), NorFaultWriteFails, 1);
  EXPECT_TRUE(EFI_ERROR(Logged([&] { return WriteMain(Late); }).Status));
  EXPECT_EQ(Signature(), 0xFFFFFFFFu);
}

// The area is a 10h byte header followed by records of 14h bytes, so slot n starts at 10h + n *
// 14h: slot 3 at 4Ch, slot 4 at 60h. The cases check which slot is chosen and whether the area has
// to be erased first.
TEST_F(UpdateEngineTest, TheEventLogRecordGoesIntoTheFirstFreeSlot) {
  const UINT32 Log = 0x30000;
  const std::vector<UINT8> Header = {0, 0, 0, 0, 0, 0x60, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::vector<UINT8> ThreeUsed(0x10000, 0xFF);
  memcpy(ThreeUsed.data(), Header.data(), Header.size());
  memset(ThreeUsed.data() + 0x10, 0x08, 3 * 0x14);
  std::vector<UINT8> OtherHeader = ThreeUsed;
  OtherHeader[5] = 0x30;
  std::vector<UINT8> Programmed = ThreeUsed;
  // Byte 5 of slot 3 is programmed while its first byte still reads FFh. Programming NOR can only
  // clear bits, so a record laid over it could come out wrong; a slot is free only if all of it is
  // erased.
  Programmed[0x10 + 3 * 0x14 + 5] = 0x00;
  std::vector<UINT8> Full = ThreeUsed;
  // 3275 records end at 10h + 3275 * 14h = FFECh. The last 14h bytes of the block are still
  // erased, yet the region is already expected to be reported full.
  memset(Full.data() + 0x10, 0x08, 3275 * 0x14);
  struct CASE {
    const char *Name;
    std::vector<UINT8> Area;
    OPS Expected;
    std::string Output;
    UINTN Slot;  // where the record lands
  } Cases[] = {
      {"an erased area: erased again, header and record in one write", std::vector<UINT8>(0x10000, 0xFF),
       {Read(Log), Erase(Log), Write(Log, 0x24), Read(Log, 0x24)}, "Insert event log success !\n", 0},
      {"three used slots", ThreeUsed, {Read(Log), Write(Log + 0x4C, 0x14), Read(Log + 0x4C, 0x14)},
       "Insert event log success !\n", 3},
      {"a slot programmed after its type byte is passed over", Programmed,
       {Read(Log), Write(Log + 0x60, 0x14), Read(Log + 0x60, 0x14)}, "Insert event log success !\n", 4},
      {"another header: the old records are lost", OtherHeader, {Read(Log), Erase(Log), Write(Log, 0x24), Read(Log, 0x24)},
       "Insert event log success !\n", 0},
      {"slots 0 to 3274 used", Full, {Read(Log)}, "Eventlog region full of\n", 0},
  };
  // One buffer serves all the cases without being cleared, so the result must not depend on what
  // the run before left in it.
  std::vector<UINT8> Buffer(0x10000);
  for (const CASE &Case : Cases) {
    Put(Log, Case.Area);
    AREA_RESULT Result = Logged([&] { return InsertEventLogRecordInto(Protocol, Log, Buffer.data()); });
    EXPECT_EQ(Result.Log, Case.Expected) << Case.Name;
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
    if (Case.Output == "Insert event log success !\n") {
      EXPECT_TRUE(Get(Log, 0x10) == Header) << Case.Name;
      std::vector<UINT8> Record = Get(Log + 0x10 + 0x14 * Case.Slot, 0x14);
      EXPECT_EQ(Record[0], 0x08) << Case.Name;
      EXPECT_EQ(Record[1], 0x94) << Case.Name;
      EXPECT_EQ(ReadUnaligned<UINT16>(Record.data() + 0x12), 0x16) << Case.Name;
      // The first byte of the next slot must still be FFh: the record has not run over its 14h
      // bytes, and the next insertion finds that slot free.
      EXPECT_EQ(Get(Log + 0x10 + 0x14 * (Case.Slot + 1), 1)[0], 0xFF) << Case.Name;
    } else {
      EXPECT_TRUE(Get(Log, 0x10000) == Case.Area) << Case.Name;
    }
  }
}

// Adds nothing to the fixture; it gives the tests that go through the tool's command line a suite
// name of their own.
class UpdateCommandTest : public UpdateEngineTest {};

TEST_F(UpdateCommandTest, TheUpdateCommandsWriteWhatTheyNameAndSayWhenNothingIsNeeded) {
  const std::string Updated = "BIOS has been updated, please reboot your system now!\n";
  // An identical image with -all: one read of the flash, and the run counts as updated.
  NorFlashLogStart(Part());
  TOOL_RESULT Result = Flash({"-bfu", ImagePath, "-all"});
  NorFlashLogStop(Part());
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_NE(Result.Output.find("\r  Update full flash image .... Success!\n" + Updated), std::string::npos);
  EXPECT_EQ(Part()->Log, (OPS{Read(0, FlashBytes().size())}));

  // The logo: a picture of the block's size is refused, one byte smaller is written from the block's start.
  const UINT64 Logo = 0x50000;
  const UINT64 LogoSize = 0x30000;
  Result = Flash({"-logo", WriteImage("big.bmp", Pattern(LogoSize, 3))});
  EXPECT_NE(Result.Output.find("The picture size cant be more than tmpBlock->Size,which is set 0x30000 !\n"),
            std::string::npos);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  std::vector<UINT8> Picture = Pattern(LogoSize - 1, 3);
  Result = Flash({"-logo", WriteImage("logo.bmp", Picture)});
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_NE(Result.Output.find(Updated), std::string::npos);
  Picture.push_back(0xFF);
  EXPECT_TRUE(Get(Logo, LogoSize) == Picture);
  // A small picture: the rest of its 64 KiB block reads FFh.
  Result = Flash({"-logo", WriteImage("small.bmp", Pattern(100, 4))});
  std::vector<UINT8> Small = Pattern(100, 4);
  Small.resize(0x10000, 0xFF);
  EXPECT_TRUE(Get(Logo, 0x10000) == Small);

  // FvSec: the sample's own is unchanged.
  SetToolMode(1);
  SetPolicy(0, 0);
  Result = Flash({"-fvsec", ImagePath});
  EXPECT_NE(Result.Output.find("Fv SEC don't need update\n"), std::string::npos);
  EXPECT_EQ(Result.Output.find(Updated), std::string::npos);
  // -fvmain after a successful write adds the event log record in tool mode 1.
  std::vector<UINT8> Newer = SampleImage("0200");
  Result = Flash({"-fvmain", WriteImage("newer.bin", Newer)});
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_NE(Result.Output.find(Updated + "Insert event log success !\n"), std::string::npos);
  EXPECT_TRUE(Get(kMain, Newer.size() - kMain) == std::vector<UINT8>(Newer.begin() + kMain, Newer.end()));
}

TEST_F(UpdateCommandTest, ThePreservingUpdatesKeepTheirBlockAndWriteTheOthers) {
  const UINT64 Setup = 0x10000;
  const UINT64 Smbios = 0x20000;
  std::vector<UINT8> Image = SampleImage("0200");
  // The temporary vector lives until the end of the whole statement, so its data() stays valid
  // during the copy.
  memcpy(Image.data() + Setup, Pattern(0x10000, 5).data(), 0x10000);
  memcpy(Image.data() + Smbios, Pattern(0x10000, 6).data(), 0x10000);
  const std::string Path = WriteImage("keep.bin", Image);
  struct CASE {
    const char *Option;
    UINT64 Kept;
    UINT64 Written;
  } Cases[] = {{"-resvnvm", Setup, Smbios}, {"-resvsmbios", Smbios, Setup}};
  for (const CASE &Case : Cases) {
    // The first case has overwritten the block that the second one must keep, so the flash goes
    // back to the sample before Before is taken.
    Put(0, SampleImage());
    const std::vector<UINT8> Before = Get(Case.Kept, 0x10000);
    TOOL_RESULT Result = Flash({Case.Option, Path});
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Case.Option << Result.Output;
    EXPECT_TRUE(Get(Case.Kept, 0x10000) == Before) << Case.Option;
    EXPECT_TRUE(Get(Case.Written, 0x10000) ==
                std::vector<UINT8>(Image.begin() + (std::ptrdiff_t)Case.Written,
                                   Image.begin() + (std::ptrdiff_t)(Case.Written + 0x10000)))
        << Case.Option;
  }
}

TEST_F(UpdateCommandTest, TheBackupIsTheFlashInWholePiecesAndReplacesALongerFile) {
  const std::string Path = Directory + "/backup.bin";
  auto FileBytes = [&] {
    std::ifstream File(Path, std::ios::binary);
    return std::vector<UINT8>((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  };
  // The file already there is 3000h bytes longer and filled with 11h, so a backup that only
  // overwrote the beginning would leave a tail that the comparison finds.
  WriteImage("backup.bin", std::vector<UINT8>(FlashBytes().size() + 0x3000, 0x11));
  TOOL_RESULT Result = Flash({"-bu", Path});
  EXPECT_EQ(Result.Output, kBanner + BackupOutput());
  EXPECT_TRUE(FileBytes() == FlashBytes());

  // A flash size that is not whole 4 KiB pieces: the file is the next whole piece, FFh after the flash.
  std::vector<UINT8> Info(FLASH_INFO_SIZE, 0);
  // 1800h is one and a half pieces of 1000h: the file must be 2000h bytes long, with the flash up
  // to 17FFh and FFh from 1800h on.
  const UINT32 Size = 0x1800;
  memcpy(Info.data() + FLASH_INFO_FLASH_SIZE, &Size, sizeof(Size));
  PutVariable(FLASH_INFO_VARIABLE_NAME, gFlashInfoVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, &Info);
  Result = Flash({"-bu", Path});
  EXPECT_EQ(Result.Output, kBanner + BackupOutput(Size));
  std::vector<UINT8> Expected(FlashBytes().begin(), FlashBytes().begin() + Size);
  Expected.resize(0x2000, 0xFF);
  EXPECT_TRUE(FileBytes() == Expected);
}


// `cat new.bin | VornFlash -fvmain /proc/self/fd/0`: the pipe is read to its end, never taken for an empty
// image; and a backup into a pipe is the flash, its pieces written in place one after another.
TEST_F(UpdateCommandTest, AnImageFromAPipeIsTheWholeImageAndABackupGoesIntoOne) {
  SetToolMode(1);
  SetPolicy(0, 0);
  const std::vector<UINT8> Newer = SampleImage("0200");
  {
    TestFifo Pipe(Directory + "/image.pipe");
    Pipe.Feed(std::string(Newer.begin(), Newer.end()), 0x1234);
    TOOL_RESULT Result = Flash({"-fvmain", Pipe.Path()});
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Result.Output;
    EXPECT_TRUE(Get(kMain, Newer.size() - kMain) == std::vector<UINT8>(Newer.begin() + kMain, Newer.end()));
  }
  TestFifo Pipe(Directory + "/backup.pipe");
  Pipe.Drain();
  TOOL_RESULT Result = Flash({"-bu", Pipe.Path()});
  EXPECT_EQ(Result.Output, kBanner + BackupOutput());
  const std::string Received = Pipe.Received();
  EXPECT_TRUE(std::vector<UINT8>(Received.begin(), Received.end()) == FlashBytes());
}

TEST_F(UpdateCommandTest, WithoutTheTableOrTheBlockItNeedsACommandSaysSoAndWritesNothing) {
  SetToolMode(1);
  SetPolicy(0, 0);
  const UINTN FirstType = FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER);
  auto LogoType = [&] {
    // The search has no end of its own and relies on the table holding a logo entry. It may only
    // run while the sample's table is intact, which is why the case calls it from Spoil, after the
    // flash has been restored.
    for (UINTN Entry = FirstType;; Entry += sizeof(BIOS_INFO_BLOCK)) {
      if (ReadUnaligned<UINT32>(FlashBytes().data() + Entry) == BIOS_BLOCK_FV_LOGO) {
        return Entry;
      }
    }
  };
  std::vector<UINT8> NoSec = SampleImage("0200");
  ASSERT_EQ(ReadUnaligned<UINT32>(NoSec.data() + FirstType), (UINT32)BIOS_BLOCK_FV_SEC);
  // Replacing the type is enough to make the block unfindable; the entry stays in place, so the
  // rest of the table keeps its layout.
  WriteUnaligned<UINT32>(NoSec.data() + FirstType, 0x42);
  const std::string NoSecPath = WriteImage("nosec.bin", NoSec);
  const std::string Picture = WriteImage("logo.bmp", Pattern(100, 9));
  const std::vector<UINT8> Sample = SampleImage();
  struct CASE {
    const char *Name;
    std::function<void()> Spoil;  // of the flash
    std::vector<std::string> Words;
    std::string Says;
    EFI_STATUS Status;
  } Cases[] = {
      {"-fvsec: an image without FvSec", [] {}, {"-fvsec", NoSecPath}, "The BiosInfo table has no FvSec block\n",
       EFI_NOT_FOUND},
      {"-logo: a flash whose table has no FvLogo", [&] { WriteUnaligned<UINT32>(Part()->Bytes.data() + LogoType(), 0x42); },
       {"-logo", Picture}, "The BiosInfo table has no FvLogo block\n", EFI_NOT_FOUND},
      {"-logo: a flash without a table",
       [&] { WriteUnaligned<UINT32>(Part()->Bytes.data() + FIRMWARE_IMAGE_TABLE_OFFSET, 0); }, {"-logo", Picture},
       "No BiosInfo table ($BI$) in the image\n", EFI_NOT_FOUND},
  };
  for (const CASE &Case : Cases) {
    Put(0, Sample);
    Case.Spoil();
    // Taken after Spoil, so that the comparison at the end covers the command alone and not the
    // damage done on purpose.
    const std::vector<UINT8> Before = FlashBytes();
    NorFlashLogStart(Part());
    TOOL_RESULT Result = Flash(Case.Words);
    NorFlashLogStop(Part());
    EXPECT_NE(Result.Output.find(Case.Says + kFailed), std::string::npos) << Case.Name << Result.Output;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
    EXPECT_EQ(Result.Output.find("BIOS has been updated"), std::string::npos) << Case.Name;
    for (const NOR_FLASH_OP &Op : Part()->Log) {
      EXPECT_EQ(Op.Kind, NorOpRead) << Case.Name;
    }
    EXPECT_TRUE(FlashBytes() == Before) << Case.Name;
  }
}

TEST_F(UpdateCommandTest, AFailedBackupStopsTheUpdateGivenWithIt) {
  const std::vector<UINT8> Before = FlashBytes();
  // On Linux each write to /dev/full fails for lack of space, so the backup breaks off at 0%
  // without a disk having to be filled. The update on the same command line would change the flash
  // if it were still carried out.
  TOOL_RESULT Result = Flash({"-bu", "/dev/full", "-bfu", WriteImage("new.bin", SampleImage("0200")), "-all"});
  EXPECT_EQ(Result.Output, kBanner + kWarning + "\rBackup BIOS ........   (  0%)Backup fail\n" + kFailed);
  EXPECT_EQ(Result.Status, EFI_VOLUME_FULL);
  EXPECT_TRUE(FlashBytes() == Before);
}

TEST_F(UpdateCommandTest, AFullImageKeepsTheMainVolumeSignatureLast) {
  const std::vector<UINT8> Old = SampleImage();
  const UINT64 MainBlocks = 12;
  const UINT64 Sig = kMain + FV_SIGNATURE_OFFSET;
  auto Changed = [&](std::vector<UINT64> At) {
    std::vector<UINT8> Image = Old;
    for (UINT64 Block : At) {
      Image[Block * 0x10000 + 0x200] ^= 0x5A;
    }
    return Image;
  };
  // One read of the flash; the changed 4 KiB erase blocks, the signature's first without it, the
  // signature last.
  const OPS Signature = {Write(Sig, 4), Read(Sig, 4)};
  struct CASE {
    const char *Name;
    std::vector<UINT8> Image;
    OPS Ops;
  } Cases[] = {
      {"the volume's first erase block changes", Changed({kMain / 0x10000}),
       Join({{Read(0, Old.size()), Erase(kMain, 0x1000), Write(kMain, 0x204), Read(kMain, 0x1000)}, Signature})},
      {"a later block of the volume changes: the signature's erase block goes back without it first",
       Changed({kMain / 0x10000 + 5}),
       Join({{Read(0, Old.size()), Erase(kMain, 0x1000), Write(kMain, 0x48), Read(kMain, 0x1000)},
             {Erase(kMain + 0x50000, 0x1000), Write(kMain + 0x50000, 0x1000), Read(kMain + 0x50000, 0x1000)}, Signature})},
  };
  for (const CASE &Case : Cases) {
    Put(0, Old);
    const std::string Path = WriteImage("full.bin", Case.Image);
    NorFlashLogStart(Part());
    TOOL_RESULT Result = Flash({"-bfu", Path, "-all", "-no-id-check"});
    NorFlashLogStop(Part());
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Case.Name;
    EXPECT_EQ(Part()->Log, Case.Ops) << Case.Name;
    EXPECT_TRUE(FlashBytes() == Case.Image) << Case.Name;
  }

  // Every power cut of such an update: a valid signature only over a whole old or new volume.
  const std::vector<UINT8> New = Changed({kMain / 0x10000 + 2, kMain / 0x10000 + 7});
  const std::string Path = WriteImage("full.bin", New);
  auto Volume = [&](const std::vector<UINT8> &Bytes) {
    return std::vector<UINT8>(Bytes.begin() + kMain, Bytes.begin() + (std::ptrdiff_t)(kMain + MainBlocks * 0x10000));
  };
  Put(0, Old);
  NorFlashLogStart(Part());
  ASSERT_EQ(Flash({"-bfu", Path, "-all", "-no-id-check"}).Status, EFI_SUCCESS);
  NorFlashLogStop(Part());
  const UINT64 Operations = Part()->Log.size();
  for (UINT64 Cut = 0; Cut < Operations; Cut++) {
    Put(0, Old);
    NorFlashCutPowerAfter(Part(), Cut);
    TOOL_RESULT Result = Flash({"-bfu", Path, "-all", "-no-id-check"});
    NorFlashPowerOn(Part());
    EXPECT_TRUE(EFI_ERROR(Result.Status)) << "cut after " << Cut;
    if (ReadUnaligned<UINT32>(FlashBytes().data() + Sig) == FV_SIGNATURE) {
      std::vector<UINT8> Now = Volume(FlashBytes());
      EXPECT_TRUE(Now == Volume(Old) || Now == Volume(New)) << "cut after " << Cut;
    }
  }
}

}  // namespace

namespace {

TEST_F(UpdateCommandTest, ABackupFileThatIsTheImageIsRefusedBeforeAnythingIsWritten) {
  const std::vector<UINT8> Newer = SampleImage("0200");
  const std::string Image = WriteImage("f.bin", Newer);
  const std::string Link = Directory + "/link.bin";
  ASSERT_EQ(symlink(Image.c_str(), Link.c_str()), 0);
  const std::string Picture = WriteImage("logo.bmp", Pattern(100, 7));
  struct CASE {
    std::vector<std::string> Words;
    std::string File;  // the file that must keep its bytes
  } Cases[] = {
      {{"-bu", Image, "-bfu", Image, "-all"}, Image},
      {{"-bfu", Image, "-bu", Directory + "/./f.bin", "-all"}, Image},
      {{"-bu", Link, "-resvnvm", Image}, Image},
      {{"-logo", Picture, "-bu", Picture}, Picture},
  };
  for (const CASE &Case : Cases) {
    std::vector<UINT8> Before = FlashBytes();
    std::ifstream In(Case.File, std::ios::binary);
    std::vector<UINT8> FileBefore((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TOOL_RESULT Result = Flash(Case.Words);
    EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER) << Case.Words[1];
    EXPECT_NE(Result.Output.find("The backup file is the file to update with\n" + kFailed), std::string::npos)
        << Result.Output;
    EXPECT_TRUE(FlashBytes() == Before);
    std::ifstream After(Case.File, std::ios::binary);
    EXPECT_TRUE(std::vector<UINT8>((std::istreambuf_iterator<char>(After)), std::istreambuf_iterator<char>()) ==
                FileBefore);
  }
}

}  // namespace

namespace {

TEST_F(UpdateCommandTest, TheLargestFlashTakesEveryUpdateAndAnImageIsAFileWithBytes) {
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  Options.Size = FIRMWARE_IMAGE_MAX_SIZE;
  ASSERT_EQ(FirmwareFlashInstall(FirmwareImageBuild(&Options)), EFI_SUCCESS);
  Reboot();
  Options.Version = "0200";
  std::vector<UINT8> Newer = FirmwareImageBuild(&Options);
  const std::string Path = WriteImage("big.bin", Newer);
  for (std::vector<std::string> Words : std::vector<std::vector<std::string>>{
           {"-bfu", Path, "-all"}, {"-bfu", Path}, {"-resvnvm", Path}}) {
    TOOL_RESULT Result = Flash(Words);
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Words[0] << Result.Output;
    EXPECT_NE(Result.Output.find("BIOS has been updated"), std::string::npos) << Words[0];
  }
  EXPECT_TRUE(FlashBytes() == Newer);

  // A directory or an empty file as the image: refused with a line.
  struct CASE {
    std::string Name;
    std::string Says;
  } Cases[] = {{Directory, Directory + " is a directory, not an image file\n"},
               {WriteImage("empty.bin", {}), "The image file is empty\n"}};
  for (const CASE &Case : Cases) {
    TOOL_RESULT Result = Flash({"-bfu", Case.Name, "-all"});
    EXPECT_TRUE(EFI_ERROR(Result.Status)) << Case.Name;
    EXPECT_NE(Result.Output.find(Case.Says), std::string::npos) << Case.Name << Result.Output;
    EXPECT_EQ(Result.Output.find("BIOS has been updated"), std::string::npos);
  }
}

}  // namespace

namespace {

TEST_F(UpdateCommandTest, APreservingUpdateKeepsWhatTheFlashsTableKeepsAndRefusesAnImageThatWritesThere) {
  const UINT64 FirstEntry = FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER);
  // The image's FvSec (entry 0) grown over the setup variables; an extra block over the SMBIOS region.
  std::vector<UINT8> Grown = SampleImage("0200");
  WriteUnaligned<UINT64>(Grown.data() + FirstEntry + offsetof(BIOS_INFO_BLOCK, Size), 0x20000);
  std::vector<UINT8> Extra = SampleImage("0200");
  WriteUnaligned<UINT32>(Extra.data() + FirstEntry + 3 * sizeof(BIOS_INFO_BLOCK) + offsetof(BIOS_INFO_BLOCK, Type), 0x42);
  WriteUnaligned<UINT64>(Extra.data() + FirstEntry + 3 * sizeof(BIOS_INFO_BLOCK) + offsetof(BIOS_INFO_BLOCK, Address),
                         0x28000);
  struct CASE {
    const char *Option;
    const std::vector<UINT8> *Image;
    UINT64 Kept;
  } Cases[] = {{"-resvnvm", &Grown, 0x10000}, {"-resvsmbios", &Extra, 0x20000}};
  for (const CASE &Case : Cases) {
    Put(0, SampleImage());
    const std::vector<UINT8> Before = FlashBytes();
    TOOL_RESULT Result = Flash({Case.Option, WriteImage("keep.bin", *Case.Image)});
    EXPECT_TRUE(EFI_ERROR(Result.Status)) << Case.Option;
    char Line[96];
    snprintf(Line, sizeof(Line), "The image would write into the region at %llXh that this update keeps\n",
             (unsigned long long)Case.Kept);
    EXPECT_NE(Result.Output.find(Line), std::string::npos) << Case.Option << Result.Output;
    EXPECT_EQ(Result.Output.find("BIOS has been updated"), std::string::npos) << Case.Option;
    EXPECT_TRUE(FlashBytes() == Before) << Case.Option;
  }
}

TEST_F(UpdateCommandTest, TheEventLogRecordGoesOnlyIntoTheFlashsEventLogBlock) {
  SetToolMode(1);
  SetPolicy(0, 0);
  EFI_SMBIOS_PROTOCOL *Smbios = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, (VOID **)&Smbios), EFI_SUCCESS);
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE Type = 15;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  ASSERT_EQ(Smbios->GetNext(Smbios, &Handle, &Type, &Record, nullptr), EFI_SUCCESS);
  // The structure names the main volume's first block.
  WriteUnaligned<UINT32>((UINT8 *)Record + 0x10, 0x80000);
  std::vector<UINT8> Newer = SampleImage("0200");
  TOOL_RESULT Result = Flash({"-fvmain", WriteImage("newer.bin", Newer)});
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_NE(Result.Output.find("BIOS has been updated, please reboot your system now!\n"
                               "The event log area at 80000h is not inside the event log block of the flash: no record "
                               "written\n"),
            std::string::npos)
      << Result.Output;
  EXPECT_TRUE(Get(kMain, Newer.size() - kMain) == std::vector<UINT8>(Newer.begin() + kMain, Newer.end()));
}

}  // namespace

namespace {

// The flash's own volumes are guarded as well as the image's: an image whose main volume grows over
// the flash's backup (or a smaller image whose volumes lie inside the flash's main volume) would
// overwrite the volume the firmware boots from while its signature still reads valid.
TEST_F(UpdateCommandTest, AnImageWhoseVolumesLieElsewhereThanTheFlashsIsRefusedBeforeAnythingIsWritten) {
  const UINT64 FirstEntry = FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER);
  auto Entry = [&](UINT32 Index, UINTN Field) { return FirstEntry + Index * sizeof(BIOS_INFO_BLOCK) + Field; };
  std::vector<UINT8> Grown = SampleImage("0200");
  WriteUnaligned<UINT64>(Grown.data() + Entry(6, offsetof(BIOS_INFO_BLOCK, Size)), 0xE0000);
  WriteUnaligned<UINT64>(Grown.data() + Entry(7, offsetof(BIOS_INFO_BLOCK, Address)), 0x160000);
  WriteUnaligned<UINT64>(Grown.data() + Entry(7, offsetof(BIOS_INFO_BLOCK, Size)), 0xA0000);
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  Options.Version = "0200";
  Options.Size = 0x100000;
  const std::vector<UINT8> Smaller = FirmwareImageBuild(&Options);
  struct CASE {
    std::vector<std::string> Words;
    const std::vector<UINT8> *Image;
  } Cases[] = {{{"-bfu", "", "-all"}, &Grown}, {{"-fvmain", ""}, &Grown}, {{"-resvnvm", ""}, &Grown},
               {{"-bfu", "", "-all"}, &Smaller}, {{"-resvsmbios", ""}, &Smaller}};
  SetToolMode(1);
  for (CASE &Case : Cases) {
    Put(0, SampleImage());
    const std::vector<UINT8> Before = FlashBytes();
    Case.Words[1] = WriteImage("moved.bin", *Case.Image);
    TOOL_RESULT Result = Flash(Case.Words);
    const std::string What = Case.Words[0] + (Case.Image == &Grown ? " grown" : " smaller");
    EXPECT_TRUE(EFI_ERROR(Result.Status)) << What;
    EXPECT_NE(Result.Output.find("h is shared by two firmware volumes: no order keeps one of them valid\n"),
              std::string::npos)
        << What << Result.Output;
    EXPECT_EQ(Result.Output.find("BIOS has been updated"), std::string::npos) << What;
    EXPECT_TRUE(FlashBytes() == Before) << What;
  }
}

}  // namespace

namespace {

// An image whose BiosInfo table lies inside a region the update keeps: the table never reaches the flash
// while the image's FvSec overwrites the flash's own, and every later update is refused for want of one.
TEST_F(UpdateCommandTest, AnImageWhoseTableLiesInAKeptRegionIsRefusedAndTheEventLogNeverErasesTheTable) {
  SetToolMode(1);
  SetPolicy(0, 0);
  auto Moved = [&](UINT64 Where) {
    std::vector<UINT8> Image = SampleImage("0200");
    const UINTN Length = sizeof(BIOS_INFO_HEADER) + 8 * sizeof(BIOS_INFO_BLOCK);
    memcpy(Image.data() + Where, Image.data() + FIRMWARE_IMAGE_TABLE_OFFSET, Length);
    memset(Image.data() + FIRMWARE_IMAGE_TABLE_OFFSET, 0xFF, Length);
    return Image;
  };
  struct CASE {
    const char *Option;
    UINT64 Where;
    const char *Line;
  } Cases[] = {
      {"-resvnvm", 0x10100,
       "The image's BiosInfo table at 10100h lies in the region at 10000h that this update keeps\n"},
      {"-resvsmbios", 0x20100,
       "The image's BiosInfo table at 20100h lies in the region at 20000h that this update keeps\n"},
      {"-bfu", 0x10100, "File DefaultUpdate Fail!\n"},
      {"-bfu", 0x30100, "File DefaultUpdate Fail!\n"},
  };
  for (const CASE &Case : Cases) {
    Put(0, SampleImage());
    const std::vector<UINT8> Before = FlashBytes();
    TOOL_RESULT Result = Flash({Case.Option, WriteImage("moved.bin", Moved(Case.Where))});
    EXPECT_EQ(Result.Status, EFI_ACCESS_DENIED) << Case.Option << Result.Output;
    EXPECT_NE(Result.Output.find(Case.Line), std::string::npos) << Case.Option << Result.Output;
    EXPECT_TRUE(FlashBytes() == Before) << Case.Option;
  }
  // A full image puts its table into the event log block: the record is not written over it.
  Put(0, SampleImage());
  const std::vector<UINT8> Image = Moved(0x30100);
  TOOL_RESULT Result = Flash({"-bfu", WriteImage("moved.bin", Image), "-all"});
  EXPECT_EQ(Result.Status, EFI_SUCCESS) << Result.Output;
  EXPECT_NE(Result.Output.find("BIOS has been updated, please reboot your system now!\n"
                               "The event log area at 30000h holds the flash's BiosInfo table: no record written\n"),
            std::string::npos)
      << Result.Output;
  EXPECT_TRUE(FlashBytes() == Image);
}

}  // namespace

namespace {

// More volumes than a request guards: the ones past the limit would be written without their signature
// guard, so the update is refused.
TEST_F(UpdateCommandTest, AnImageWithMoreVolumesThanTheUpdateGuardsIsRefused) {
  std::vector<UINT8> Image = SampleImage("0200");
  const UINT64 FirstEntry = FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER);
  const UINT32 Extra = FLASH_REQUEST_MAX_RANGES - 1;
  // Empty main volume entries first, then the sample's eight.
  memmove(Image.data() + FirstEntry + Extra * sizeof(BIOS_INFO_BLOCK), Image.data() + FirstEntry,
          8 * sizeof(BIOS_INFO_BLOCK));
  memset(Image.data() + FirstEntry, 0, Extra * sizeof(BIOS_INFO_BLOCK));
  for (UINT32 Index = 0; Index < Extra; Index++) {
    WriteUnaligned<UINT32>(Image.data() + FirstEntry + Index * sizeof(BIOS_INFO_BLOCK), BIOS_BLOCK_FV_MAIN);
  }
  WriteUnaligned<UINT32>(Image.data() + FIRMWARE_IMAGE_TABLE_OFFSET + offsetof(BIOS_INFO_HEADER, BlockCount),
                         8 + Extra);
  SetToolMode(1);
  const std::vector<std::vector<std::string>> Commands = {{"-bfu", "", "-all"}, {"-fvmain", ""}, {"-resvnvm", ""}};
  for (std::vector<std::string> Words : Commands) {
    Put(0, SampleImage());
    const std::vector<UINT8> Before = FlashBytes();
    Words[1] = WriteImage("many.bin", Image);
    TOOL_RESULT Result = Flash(Words);
    EXPECT_EQ(Result.Status, EFI_UNSUPPORTED) << Words[0] << Result.Output;
    EXPECT_NE(Result.Output.find("The update names more than 16 firmware volumes or kept regions\n"), std::string::npos)
        << Words[0] << Result.Output;
    EXPECT_TRUE(FlashBytes() == Before) << Words[0];
  }
}

}  // namespace

namespace {

// -fvsec and -fvmain write their blocks only: an image's table that stretches them over the machine's
// data (where the flash's table has it) is refused, and the flash keeps it.
TEST_F(UpdateCommandTest, TheVolumeCommandsKeepTheMachinesDataWhereTheFlashsTableHasIt) {
  const UINT64 FirstEntry = FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER);
  auto Stretched = [&](UINT32 Index, UINT64 Offset, UINT64 Size) {
    std::vector<UINT8> Image = SampleImage("0200");
    Image[0x3000] ^= 0xFF;  // a changed FvSec
    UINT8 *Entry = Image.data() + FirstEntry + Index * sizeof(BIOS_INFO_BLOCK);
    WriteUnaligned<UINT64>(Entry + offsetof(BIOS_INFO_BLOCK, Address), Offset);
    WriteUnaligned<UINT64>(Entry + offsetof(BIOS_INFO_BLOCK, Size), Size);
    return Image;
  };
  struct CASE {
    const char *Option;
    std::vector<UINT8> Image;
    const char *Line;
  } Cases[] = {
      {"-fvsec", Stretched(0, 0, 0x20000), "The image would write into the region at 10000h that this update keeps\n"},
      {"-fvmain", Stretched(6, 0x20000, 0x120000),
       "The image would write into the region at 20000h that this update keeps\n"},
  };
  SetToolMode(1);
  for (const CASE &Case : Cases) {
    Put(0, SampleImage());
    const std::vector<UINT8> Before = FlashBytes();
    TOOL_RESULT Result = Flash({Case.Option, WriteImage("stretched.bin", Case.Image)});
    EXPECT_EQ(Result.Status, EFI_ACCESS_DENIED) << Case.Option << Result.Output;
    EXPECT_NE(Result.Output.find(Case.Line), std::string::npos) << Case.Option << Result.Output;
    EXPECT_TRUE(FlashBytes() == Before) << Case.Option;
  }
}

}  // namespace
