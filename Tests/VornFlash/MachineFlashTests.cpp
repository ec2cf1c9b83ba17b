// The machine's side of the flash: the image builder's layout, the flash part and its protocol
// (reads, erases, writes, BiosCheck, DefaultUpdate), FlashInfo, the lock, and the part's file.
#include <cstring>

#include "FirmwareFlash.h"
#include "FirmwareImageCheck.h"
#include "FlashFixture.h"
#include "Guids.h"
#include "IndustryStandard/Smbios.h"
#include "SmbiosProducer.h"

namespace {

// The base SetUp runs first, then the fixture takes the flash protocol from the host's boot
// services. Tests change the part either through mProtocol or directly through FirmwareFlashPart,
// and compare the result with FlashBytes.
class MachineFlashTest : public FlashFixture {
 protected:
  void SetUp() override {
    FlashFixture::SetUp();
    // A fatal failure here keeps googletest from running the test body, so no test goes on to call
    // through a null mProtocol.
    ASSERT_EQ(HostSystemTable()->BootServices->LocateProtocol(&gVornSmiFlashProtocolGuid, nullptr, (VOID **)&mProtocol),
              EFI_SUCCESS);
  }
  // Builds 16 bytes with Bits in the first and zeros in the rest, so 4 gives 04 00 00 and so on. A
  // negative value hands PutVariable a null pointer in place of the data, which the tests use for
  // a machine without the variable.
  void SetOptions(INTN Bits) {
    std::vector<UINT8> Options(16, 0);
    Options[0] = (UINT8)Bits;
    PutVariable(BIOS_UPDATE_OPTIONS_NAME, gPlatformVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                Bits < 0 ? nullptr : &Options);
  }
  // A parse error is reported with its text but is not fatal, so the caller goes on with whatever
  // table came back.
  FIRMWARE_IMAGE_TABLE TableOf(const std::vector<UINT8> &Image) {
    FIRMWARE_IMAGE_TABLE Table;
    std::string Error;
    EXPECT_TRUE(FirmwareImageReadTable(Image.data(), Image.size(), Image.size(), &Table, &Error)) << Error;
    return Table;
  }
  VORN_SMI_FLASH_PROTOCOL *mProtocol = nullptr;
};

// Runs the options check before building, as the builder's own rules demand: 8 printable
// characters of board and 4 of version. A refusal fails the test but does not stop the build. Base
// stays 0 unless the caller gives one, which makes block offsets and flash addresses the same
// number.
std::vector<UINT8> Build(const char *Board, const char *Version, UINT64 Size = FIRMWARE_IMAGE_DEFAULT_SIZE,
                         UINT64 Base = 0) {
  FIRMWARE_IMAGE_OPTIONS Options = {Board, Version, Size, Base};
  std::string Error;
  EXPECT_TRUE(FirmwareImageCheckOptions(&Options, &Error)) << Error;
  return FirmwareImageBuild(&Options);
}

// Lays out the smallest and the largest size the builder takes, 1 MiB and 64 MiB, and the default
// of 2 MiB between them. With the base at FF000000h the 64 MiB image ends at 103000000h, so
// addresses above 4 GiB are covered too.
TEST_F(MachineFlashTest, TheBuildersImagesCoverTheFlashWithEveryBlockOnceAndValidVolumes) {
  for (UINT64 Size : {0x100000ULL, 0x200000ULL, 0x4000000ULL}) {
    std::vector<UINT8> Image = Build("VORNAA64", "0123", Size, 0xFF000000ULL);
    FIRMWARE_IMAGE_TABLE Table = TableOf(Image);
    EXPECT_EQ(Table.BaseAddress, 0xFF000000ULL);
    // Next is the end of the previous block. Each block has to start there and the last one has to
    // end at Size, which together rule out gaps, overlaps and an uncovered tail.
    UINT64 Next = 0;
    std::vector<UINT32> Types;
    for (const FIRMWARE_IMAGE_BLOCK &Block : Table.Blocks) {
      // In address order, back to back, on 64 KiB boundaries.
      EXPECT_EQ(Block.Offset, Next) << FirmwareImageTypeName(Block.Type);
      EXPECT_EQ(Block.Offset % 0x10000, 0u);
      EXPECT_EQ(Block.Size % 0x10000, 0u);
      // Strictly less leaves a byte for a terminating zero within BIOS_INFO_NAME_LENGTH.
      EXPECT_LT(Block.Name.size(), (size_t)BIOS_INFO_NAME_LENGTH);
      Next = Block.Offset + Block.Size;
      Types.push_back(Block.Type);
      UINT32 Signature;
      // Copied out because an address inside a byte vector need not be aligned for a UINT32; the
      // other fields below are read the same way.
      memcpy(&Signature, Image.data() + Block.Offset + FV_SIGNATURE_OFFSET, sizeof(Signature));
      // The comparison works in both directions: types 1, 3, 5, 6 and 7 must carry the volume
      // signature, and 81h, 0Ah and 9 must not.
      BOOLEAN Volume = Block.Type == 1 || Block.Type == 3 || Block.Type == 5 || Block.Type == 6 || Block.Type == 7;
      EXPECT_EQ(Signature == FV_SIGNATURE, Volume) << FirmwareImageTypeName(Block.Type);
      if (Volume) {
        // A volume header is valid when its 16-bit words add up to 0 modulo 10000h. Here the
        // header is 48h bytes, or 36 words. If the other words add up to 1234h, for example, the
        // checksum word has to be EDCCh. The cast drops the carry at each step.
        UINT16 Sum = 0;
        for (UINTN Word = 0; Word < 0x48; Word += 2) {
          UINT16 Value;
          memcpy(&Value, Image.data() + Block.Offset + Word, sizeof(Value));
          Sum = (UINT16)(Sum + Value);
        }
        EXPECT_EQ(Sum, 0) << FirmwareImageTypeName(Block.Type);
      }
    }
    EXPECT_EQ(Next, Size);
    // As the offsets were checked to rise, this is also the address order. Comparing the whole
    // list catches a block that is missing, extra or repeated.
    EXPECT_EQ(Types, std::vector<UINT32>({1, 5, 0x81, 0x0A, 9, 6, 3, 7}));
    std::u16string Id;
    UINT64 Key;
    ASSERT_TRUE(FirmwareImageBiosId(Image.data(), Image.size(), &Table, &Id, &Key));
    EXPECT_EQ(Id, u"VORNAA64.SIM1.0123.D00");
    // The key is the version's four UTF-16 characters packed 16 bits each with the first one
    // highest, so "0123" becomes 0030 0031 0032 0033. Versions therefore compare as plain
    // integers: "0200" gives 0030 0032 0030 0030, which is larger.
    EXPECT_EQ(Key, 0x0030003100320033ULL);
  }
}

// Ties two descriptions of the same flash together: the address the SMBIOS tables publish, and the
// block table inside the image. Moving a block in the builder without changing the SMBIOS side
// fails here.
TEST_F(MachineFlashTest, TheEventLogAreaIsWhereTheSmbiosStructureSaysAndTheChangeRegionIsInTheSmbiosBlock) {
  FIRMWARE_IMAGE_TABLE Table = TableOf(FlashBytes());
  std::vector<UINT8> Structures = Table3();
  UINT32 Address = 0;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Structures.data(), Structures.size());
  while (SmbiosWalkNext(&Walk)) {
    // Type 15 is the System Event Log structure, and the four bytes at offset 10h are its access
    // method address. Address stays 0 if no such structure exists, which the assertion after the
    // walk catches.
    if (Walk.Structure[0] == 15) {
      memcpy(&Address, Walk.Structure + 0x10, sizeof(Address));
    }
  }
  ASSERT_NE(Address, 0u);
  BOOLEAN EventLog = FALSE;
  BOOLEAN ChangeRegion = FALSE;
  for (const FIRMWARE_IMAGE_BLOCK &Block : Table.Blocks) {
    // The event log block must match exactly, both in its start and in its 64 KiB size.
    EventLog = EventLog || (Block.Type == BIOS_BLOCK_EVENT_LOG && Block.Offset == Address && Block.Size == 0x10000);
    // For the change region it is enough that one SMBIOS block contains all of 21000h to 21FFFh;
    // the block may be larger.
    ChangeRegion = ChangeRegion || (Block.Type == BIOS_BLOCK_SMBIOS && Block.Offset <= 0x21000 &&
                                    Block.Offset + Block.Size >= 0x22000);
  }
  EXPECT_TRUE(EventLog);
  EXPECT_TRUE(ChangeRegion);
}

// Each row breaks one rule and leaves the other options good. A space counts as not printable.
// F0000h is one 64 KiB step below 1 MiB, 210000h is 16.5 times 128 KiB, and 8000000h is twice the
// maximum. The last base is FFFFFFFFFFEFFFFFh, and adding the 200000h bytes of the image would
// wrap past 64 bits.
TEST_F(MachineFlashTest, TheBuilderRefusesWhatItCannotLayOut) {
  struct CASE {
    FIRMWARE_IMAGE_OPTIONS Options;
    const char *Error;
  } Cases[] = {
      {{"VORNAA6", "0100", 0x200000, 0}, "the board is 8 printable characters, not 'VORNAA6'"},
      {{"VORN AA6", "0100", 0x200000, 0}, "the board is 8 printable characters, not 'VORN AA6'"},
      {{"VORNAA64", "01000", 0x200000, 0}, "the version is 4 printable characters, not '01000'"},
      {{"VORNAA64", "0100", 0xF0000, 0}, "the size is a multiple of 128 KiB from 1 MiB to 64 MiB, not 983040"},
      {{"VORNAA64", "0100", 0x210000, 0}, "the size is a multiple of 128 KiB from 1 MiB to 64 MiB, not 2162688"},
      {{"VORNAA64", "0100", 0x8000000, 0}, "the size is a multiple of 128 KiB from 1 MiB to 64 MiB, not 134217728"},
      {{"VORNAA64", "0100", 0x200000, ~0ULL - 0x100000}, "the base address leaves no room for the image above it"},
  };
  for (const CASE &Case : Cases) {
    std::string Error;
    // The expected message doubles as the label of the case, since it differs in every row.
    EXPECT_FALSE(FirmwareImageCheckOptions(&Case.Options, &Error)) << Case.Error;
    EXPECT_EQ(Error, Case.Error);
  }
}

// Returns from inside the loop once the variable is found and checked, so reaching the end of the
// list means it is absent, and that is a failure.
TEST_F(MachineFlashTest, FlashInfoNamesTheFlashSizeAndWhereAFullImageStarts) {
  for (const VARIABLE_ENTRY &Entry : Variables()) {
    if (Entry.Name == FLASH_INFO_VARIABLE_NAME) {
      // The size is asserted before the fields are copied, because the copies use fixed offsets
      // into the data.
      ASSERT_EQ(Entry.Data.size(), (size_t)FLASH_INFO_SIZE);
      UINT64 Start;
      UINT32 Size;
      memcpy(&Start, Entry.Data.data() + FLASH_INFO_FULL_IMAGE_OFFSET, sizeof(Start));
      memcpy(&Size, Entry.Data.data() + FLASH_INFO_FLASH_SIZE, sizeof(Size));
      EXPECT_EQ(Start, 0u);
      EXPECT_EQ(Size, FIRMWARE_IMAGE_DEFAULT_SIZE);
      EXPECT_EQ(Entry.Attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
      return;
    }
  }
  FAIL() << "no FlashInfo";
}

// The calls are made while the table is being filled. A braced list is evaluated from left to
// right, so the rows run from top to bottom and later rows depend on what earlier ones did to the
// part. Reordering them changes the expected results.
TEST_F(MachineFlashTest, ReadsErasesAndWritesFollowTheNorRules) {
  std::vector<UINT8> Buffer(0x1000, 0);
  ASSERT_EQ(mProtocol->FlashRead(mProtocol, 0x80000, Buffer.data(), 0x1000), EFI_SUCCESS);
  EXPECT_TRUE(std::equal(Buffer.begin(), Buffer.end(), SampleImage().begin() + 0x80000));
  // Writing can only turn 1 bits into 0. This word goes into the erased bytes at 30000h, and once
  // more over itself since no bit has to rise. At 80000h it is refused until the erase has set the
  // block to FFh.
  UINT8 Word[4] = {0x12, 0x34, 0x56, 0x78};
  struct CASE {
    const char *Name;
    EFI_STATUS Status;
    EFI_STATUS Expected;
  } Cases[] = {
      {"a read past the end", mProtocol->FlashRead(mProtocol, 0x1FF000, Buffer.data(), 0x1001), EFI_INVALID_PARAMETER},
      {"a read into no buffer", mProtocol->FlashRead(mProtocol, 0, nullptr, 4), EFI_INVALID_PARAMETER},
      {"an erase off a 4 KiB boundary", mProtocol->FlashErase(mProtocol, 0x30800, 0x1000), EFI_INVALID_PARAMETER},
      {"an erase past the end", mProtocol->FlashErase(mProtocol, 0x1F0000, 0x20000), EFI_INVALID_PARAMETER},
      {"a write of 3 bytes", mProtocol->FlashWrite(mProtocol, 0x30000, Word, 3), EFI_INVALID_PARAMETER},
      {"a write off a word boundary", mProtocol->FlashWrite(mProtocol, 0x30002, Word, 4), EFI_INVALID_PARAMETER},
      {"a write into erased bytes", mProtocol->FlashWrite(mProtocol, 0x30000, Word, 4), EFI_SUCCESS},
      {"a write over written bytes", mProtocol->FlashWrite(mProtocol, 0x30000, Word + 0, 4), EFI_SUCCESS},
      {"a write that would set bits", mProtocol->FlashWrite(mProtocol, 0x80000, Word, 4), EFI_DEVICE_ERROR},
      {"an erase", mProtocol->FlashErase(mProtocol, 0x80000, 0x10000), EFI_SUCCESS},
      {"the write after it", mProtocol->FlashWrite(mProtocol, 0x80000, Word, 4), EFI_SUCCESS},
      {"an unused slot", mProtocol->Unused6(mProtocol), EFI_UNSUPPORTED},
  };
  // All calls have been made by now; the loop only compares the statuses they left.
  for (const CASE &Case : Cases) {
    EXPECT_EQ(Case.Status, Case.Expected) << Case.Name;
  }
  EXPECT_EQ(memcmp(FlashBytes().data() + 0x80000, Word, 4), 0);
  // The byte after the written word is still FFh, so the erase reached it and the write did not go
  // beyond its four bytes.
  EXPECT_EQ(FlashBytes()[0x80004], 0xFF);
}

// Reading and checking an image go on working under the lock, while the three calls that would
// change the part return EFI_WRITE_PROTECTED.
TEST_F(MachineFlashTest, ALockedFlashIsReadButNotChanged) {
  std::vector<UINT8> Locked = {1, 0, 0, 0};
  PutVariable(FLASH_LOCK_VARIABLE_NAME, gFlashLockVariableGuid, FLASH_LOCK_VARIABLE_ATTRIBUTES, &Locked);
  std::vector<UINT8> Image = SampleImage("0200");
  std::vector<UINT8> Before = FlashBytes();
  // All zeros, so no bit would have to rise from 0 to 1 and the NOR rule gives no reason to refuse
  // the write. Only the lock does.
  UINT8 Word[4] = {0};
  std::vector<UINT8> Buffer(4);
  EXPECT_EQ(mProtocol->FlashRead(mProtocol, 0, Buffer.data(), 4), EFI_SUCCESS);
  EXPECT_EQ(mProtocol->FlashErase(mProtocol, 0x30000, 0x1000), EFI_WRITE_PROTECTED);
  EXPECT_EQ(mProtocol->FlashWrite(mProtocol, 0x30000, Word, 4), EFI_WRITE_PROTECTED);
  // BiosCheck accepts this very image two lines on, so the refusal comes from the lock and not
  // from the image.
  EXPECT_EQ(mProtocol->DefaultUpdate(mProtocol, Image.data(), Image.size()), EFI_WRITE_PROTECTED);
  EXPECT_EQ(mProtocol->BiosCheck(mProtocol, Image.data(), Image.size(), 0), EFI_SUCCESS);
  // Compares the whole part, so a refused call that had erased or written even one byte would
  // show.
  EXPECT_TRUE(FlashBytes() == Before);
}

TEST_F(MachineFlashTest, BiosCheckTakesImagesForThisMachineOnly) {
  std::vector<UINT8> Foreign = Build("OTHERBRD", "0200");
  // The first 8 bytes of the id are zeroed in both copies, so neither can supply an id to the
  // check.
  std::vector<UINT8> NoId = SampleImage();
  // Both copies of FvMain carry one.
  memset(NoId.data() + 0x80000 + FIRMWARE_IMAGE_BIOS_ID_OFFSET, 0, 8);
  memset(NoId.data() + 0x140000 + FIRMWARE_IMAGE_BIOS_ID_OFFSET, 0, 8);
  std::vector<UINT8> NoTable = SampleImage();
  memset(NoTable.data() + FIRMWARE_IMAGE_TABLE_OFFSET, 0, 4);
  std::vector<UINT8> Large = Build("VORNAA64", "0200", 0x400000);
  std::vector<UINT8> Small(0x1000, 0xFF);
  // A null Image stands for the newer image built below. Rows with bit 0 set in Options, 1 and 5,
  // skip the comparison of BIOS ids, yet a missing table or an image larger than the flash is
  // still refused.
  struct CASE {
    const char *Name;
    const std::vector<UINT8> *Image;
    INTN Options;  // -1: no BiosUpdateOptions
    UINTN Reserved;
    EFI_STATUS Status;
    const char *Log;
  } Cases[] = {
      {"a newer image of this machine", nullptr, 4, 0, EFI_SUCCESS, ""},
      {"an older one: rollbacks are the tool's to refuse", nullptr, -1, 0, EFI_SUCCESS, ""},
      {"another machine's", &Foreign, 4, 0, EFI_SECURITY_VIOLATION,
       "BiosCheck: the image's BIOS id OTHERBRD.SIM1.0200.D00 is not for this machine (VORNAA64.SIM1.0100.D00)\n"},
      {"another machine's with the id check skipped", &Foreign, 5, 0, EFI_SUCCESS, ""},
      {"no BIOS id", &NoId, 4, 0, EFI_SECURITY_VIOLATION, "BiosCheck: the image has no BIOS id\n"},
      {"no BIOS id, check skipped", &NoId, 1, 0, EFI_SUCCESS, ""},
      {"no table, check skipped", &NoTable, 1, 0, EFI_VOLUME_CORRUPTED, "BiosCheck: no BiosInfo table ($BI$)\n"},
      {"larger than the flash", &Large, 5, 0, EFI_BAD_BUFFER_SIZE,
       "BiosCheck: the image of 400000h bytes is larger than the flash of 200000h bytes\n"},
      {"a small buffer without a table", &Small, 5, 0, EFI_VOLUME_CORRUPTED, "BiosCheck: no BiosInfo table ($BI$)\n"},
      {"a reserved argument that is not 0", nullptr, 4, 1, EFI_INVALID_PARAMETER, ""},
  };
  std::vector<UINT8> Newer = SampleImage("0200");
  for (const CASE &Case : Cases) {
    SetOptions(Case.Options);
    const std::vector<UINT8> &Image = Case.Image != nullptr ? *Case.Image : Newer;
    // Throws away what has been logged so far, so that the second DebugLog returns only what this
    // BiosCheck wrote.
    DebugLog();
    EXPECT_EQ(mProtocol->BiosCheck(mProtocol, (VOID *)Image.data(), Image.size(), Case.Reserved), Case.Status)
        << Case.Name;
    EXPECT_EQ(DebugLog(), Case.Log) << Case.Name;
  }
  EXPECT_EQ(mProtocol->BiosCheck(mProtocol, nullptr, 0x1000, 0), EFI_INVALID_PARAMETER);
  // Refused calls are counted as well: the ten rows and the call with a null image make 11.
  EXPECT_EQ(FirmwareFlashCalls()->BiosChecks, ARRAY_SIZE(Cases) + 1);
}

TEST_F(MachineFlashTest, DefaultUpdateWritesTheImagesTableKeepingTheMachinesDataForTheTool) {
  std::vector<UINT8> Image = SampleImage("0200");
  FIRMWARE_IMAGE_TABLE Table = TableOf(Image);
  // What the machine holds in its own blocks, and what the new image has there.
  NOR_FLASH *Part = FirmwareFlashPart();
  for (UINT64 Offset : {0x10100ULL, 0x21000ULL, 0x30000ULL}) {
    UINT8 Mark[4] = {0xA5, 0x5A, 0x00, 0x01};
    ASSERT_EQ(NorFlashWrite(Part, Offset, Mark, 4), EFI_SUCCESS);
    memset(Image.data() + Offset, 0x11, 4);
  }
  for (BOOLEAN FromTool : {TRUE, FALSE}) {
    std::vector<UINT8> Before = FlashBytes();
    SetOptions(FromTool ? 4 : -1);
    NorFlashLogStart(Part);
    ASSERT_EQ(mProtocol->DefaultUpdate(mProtocol, Image.data(), Image.size()), EFI_SUCCESS) << FromTool;
    NorFlashLogStop(Part);
    for (const FIRMWARE_IMAGE_BLOCK &Block : Table.Blocks) {
      BOOLEAN Kept = FromTool && (Block.Type == 5 || Block.Type == 0x81 || Block.Type == 0x0A);
      const std::vector<UINT8> &Expected = Kept ? Before : Image;
      EXPECT_EQ(memcmp(FlashBytes().data() + Block.Offset, Expected.data() + Block.Offset, Block.Size), 0)
          << FirmwareImageTypeName(Block.Type) << " from the tool " << (int)FromTool;
    }
    // FvMain's signature is the last thing written.
    if (FromTool) {
      ASSERT_FALSE(Part->Log.empty());
      UINT64 Signature = 0x80000 + FV_SIGNATURE_OFFSET;
      UINTN Last = 0;
      UINTN SignatureWrites = 0;
      for (UINTN Index = 0; Index < Part->Log.size(); Index++) {
        const NOR_FLASH_OP &Op = Part->Log[Index];
        if (Op.Kind == NorOpWrite && Op.Address <= Signature && Op.Address + Op.Length > Signature) {
          Last = Index;
          SignatureWrites++;
        }
      }
      EXPECT_GE(SignatureWrites, 2u);
      // Only the read that checks it follows.
      for (UINTN Index = Last + 1; Index < Part->Log.size(); Index++) {
        const NOR_FLASH_OP &Op = Part->Log[Index];
        EXPECT_FALSE(Op.Kind != NorOpRead && Op.Address >= 0x80000 && Op.Address < 0x140000) << Op;
      }
    }
  }
  // The same image again changes nothing and writes nothing.
  NorFlashResetCounters(Part);
  ASSERT_EQ(mProtocol->DefaultUpdate(mProtocol, Image.data(), Image.size()), EFI_SUCCESS);
  EXPECT_EQ(Part->Erases, 0u);
  EXPECT_EQ(Part->BytesWritten, 0u);
  // Another machine's image is refused before anything is written.
  std::vector<UINT8> Foreign = Build("OTHERBRD", "0300");
  SetOptions(4);
  EXPECT_EQ(mProtocol->DefaultUpdate(mProtocol, Foreign.data(), Foreign.size()), EFI_SECURITY_VIOLATION);
  EXPECT_EQ(Part->Erases, 0u);
  EXPECT_EQ(FirmwareFlashCalls()->DefaultUpdates, 4u);
}

// Follows one word from the protocol into the part's file and back, then replaces the file with a
// larger image and finally with a damaged one.
TEST_F(MachineFlashTest, ThePartKeepsItsContentsInTheMachineDirectory) {
  UINT8 Word[4] = {1, 2, 3, 4};
  ASSERT_EQ(mProtocol->FlashErase(mProtocol, 0x30000, 0x1000), EFI_SUCCESS);
  ASSERT_EQ(mProtocol->FlashWrite(mProtocol, 0x30000, Word, 4), EFI_SUCCESS);
  std::vector<UINT8> Expected = FlashBytes();
  Resume();
  FirmwareFlashForget();
  // With the part in memory forgotten, FirmwareFlashPart has to load it from the file again, so
  // equal bytes show that the protocol's changes were saved.
  EXPECT_TRUE(FirmwareFlashPart()->Bytes == Expected);
  Reboot();
  EXPECT_EQ(memcmp(FlashBytes().data() + 0x30000, Word, 4), 0);

  // Another image makes its size the flash size.
  ASSERT_EQ(FirmwareFlashInstall(Build("VORNAA64", "0300", 0x400000)), EFI_SUCCESS);
  Reboot();
  EXPECT_EQ(FlashBytes().size(), 0x400000u);
  TOOL_RESULT Result = Flash({"-all"});
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  for (const VARIABLE_ENTRY &Entry : Variables()) {
    if (Entry.Name == FLASH_INFO_VARIABLE_NAME) {
      UINT32 Size;
      memcpy(&Size, Entry.Data.data() + FLASH_INFO_FLASH_SIZE, sizeof(Size));
      EXPECT_EQ(Size, 0x400000u);
    }
  }

  // A damaged file stops the boot with a message.
  WriteImage(FIRMWARE_FLASH_FILE, std::vector<UINT8>(100, 0));
  // Without this the boot could go on with the part still held in memory and would not see the 100
  // bytes just written.
  FirmwareFlashForget();
  EXPECT_EQ(MachineReboot(), EFI_VOLUME_CORRUPTED);
}

}  // namespace

TEST_F(MachineFlashTest, TheFirmwaresCheckRefusesACutMachineIdAndTrustsOnlyASignedVolume) {
  // A NUL at character 3 of both ids: the machine part is not whole, whatever the flash holds.
  std::vector<UINT8> Cut = SampleImage("0200");
  for (UINT64 Main : {0x80000ULL, 0x140000ULL}) {
    memset(Cut.data() + Main + FIRMWARE_IMAGE_BIOS_ID_OFFSET + BIOS_ID_STRING_OFFSET + 3 * 2, 0, 2);
  }
  ASSERT_EQ(FirmwareFlashInstall(Cut), EFI_SUCCESS);
  SetOptions(4);
  EXPECT_EQ(mProtocol->BiosCheck(mProtocol, Cut.data(), Cut.size(), 0), EFI_SECURITY_VIOLATION);
  FW_IMAGE_TABLE Table;
  EXPECT_EQ(FwImageCheck(Cut.data(), Cut.size(), FlashBytes().data(), FlashBytes().size(), FALSE, &Table),
            EFI_SECURITY_VIOLATION);

  // A main volume left unsigned by a cut update: its id is not the machine's word, the backup's is.
  std::vector<UINT8> Flash = SampleImage("0100");
  std::vector<UINT8> Foreign = Build("OTHERBRD", "0200");
  memcpy(Flash.data() + 0x80000, Foreign.data() + 0x80000, 0x10000);
  memset(Flash.data() + 0x80000 + FV_SIGNATURE_OFFSET, 0xFF, 4);
  EXPECT_EQ(FwImageCheck(Foreign.data(), Foreign.size(), Flash.data(), Flash.size(), FALSE, &Table),
            EFI_SECURITY_VIOLATION);
  std::vector<UINT8> Newer = SampleImage("0200");
  EXPECT_EQ(FwImageCheck(Newer.data(), Newer.size(), Flash.data(), Flash.size(), FALSE, &Table), EFI_SUCCESS);
}

TEST_F(MachineFlashTest, DefaultUpdateReadsBackWhatItWroteAndFailsOverALostWrite) {
  std::vector<UINT8> Image = SampleImage("0200");
  SetOptions(4);
  ASSERT_EQ(mProtocol->DefaultUpdate(mProtocol, Image.data(), Image.size()), EFI_SUCCESS);
  const std::vector<UINT8> Updated = FlashBytes();
  // A lost write is a failure, unless it would not have changed a byte.
  UINTN Failures = 0;
  for (UINT64 After = 0; After < 12; After++) {
    ASSERT_EQ(FirmwareFlashInstall(SampleImage("0100")), EFI_SUCCESS);
    NorFlashSeedFault(FirmwareFlashPart(), NorFaultWriteLost, After);
    EFI_STATUS Status = mProtocol->DefaultUpdate(mProtocol, Image.data(), Image.size());
    NorFlashSeedFault(FirmwareFlashPart(), NorFaultNone, 0);
    if (EFI_ERROR(Status)) {
      EXPECT_EQ(Status, EFI_DEVICE_ERROR) << After;
      Failures++;
    } else {
      EXPECT_TRUE(FlashBytes() == Updated) << After;
    }
  }
  EXPECT_GT(Failures, 6u);
  // Through the tool: no "updated" over a wrong flash.
  ASSERT_EQ(FirmwareFlashInstall(SampleImage("0100")), EFI_SUCCESS);
  NorFlashSeedFault(FirmwareFlashPart(), NorFaultWriteLost, 2);
  TOOL_RESULT Result = Flash({"-bfu", WriteImage("new.bin", Image)});
  NorFlashSeedFault(FirmwareFlashPart(), NorFaultNone, 0);
  EXPECT_EQ(Result.Output.find("BIOS has been updated"), std::string::npos);
  EXPECT_NE(Result.Output.find("File DefaultUpdate Fail!\n"), std::string::npos);
  EXPECT_EQ(Result.Status, EFI_DEVICE_ERROR);
}

TEST_F(MachineFlashTest, DefaultUpdateWritesAroundAnEmptyBlock) {
  // The signature block (entry 4) and the backup volume (entry 7) listed with no bytes.
  std::vector<UINT8> Image = SampleImage("0200");
  const UINT64 FirstEntry = FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER);
  for (UINT32 Index : {4U, 7U}) {
    UINT8 *Entry = Image.data() + FirstEntry + Index * sizeof(BIOS_INFO_BLOCK);
    WriteUnaligned<UINT64>(Entry + offsetof(BIOS_INFO_BLOCK, Size), 0);
  }
  SetOptions(4);
  const std::vector<UINT8> Before = FlashBytes();
  ASSERT_EQ(mProtocol->DefaultUpdate(mProtocol, Image.data(), Image.size()), EFI_SUCCESS);
  const std::vector<UINT8> &After = FlashBytes();
  EXPECT_TRUE(std::equal(After.begin() + 0x80000, After.begin() + 0x140000, Image.begin() + 0x80000));
  EXPECT_TRUE(std::equal(After.begin() + 0x140000, After.end(), Before.begin() + 0x140000));
}

TEST_F(MachineFlashTest, DefaultUpdateKeepsTheMachinesDataWhereTheFlashsTableHasIt) {
  // An extra block of the image over the flash's SMBIOS region (type 42h at 28000h).
  std::vector<UINT8> Image = SampleImage("0200");
  const UINT64 Entry = FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER) + 3 * sizeof(BIOS_INFO_BLOCK);
  WriteUnaligned<UINT32>(Image.data() + Entry + offsetof(BIOS_INFO_BLOCK, Type), 0x42);
  WriteUnaligned<UINT64>(Image.data() + Entry + offsetof(BIOS_INFO_BLOCK, Address), 0x28000);
  SetOptions(4);
  const std::vector<UINT8> Before = FlashBytes();
  DebugLog();
  EXPECT_EQ(mProtocol->DefaultUpdate(mProtocol, Image.data(), Image.size()), EFI_ACCESS_DENIED);
  EXPECT_EQ(DebugLog(), "DefaultUpdate: type 42h at 28000h would write into the SMBIOS region (type 81h) at 20000h the "
                        "update keeps\n");
  EXPECT_TRUE(FlashBytes() == Before);
  // Without the tool's bit the firmware writes the image as it is.
  SetOptions(-1);
  EXPECT_EQ(mProtocol->DefaultUpdate(mProtocol, Image.data(), Image.size()), EFI_SUCCESS);
}

namespace {

// An erase block that DefaultUpdate would erase while it holds bytes of two volumes (the image's two
// sharing one, or an image volume over the flash's own elsewhere) loses a volume on a power cut.
TEST_F(MachineFlashTest, DefaultUpdateRefusesAnImageWhoseVolumesWouldShareAnErasedBlock) {
  const UINT64 FirstEntry = FIRMWARE_IMAGE_TABLE_OFFSET + sizeof(BIOS_INFO_HEADER);
  auto Move = [&](std::vector<UINT8> *Image, UINT32 Index, UINT64 Offset, UINT64 Size) {
    UINT8 *Entry = Image->data() + FirstEntry + Index * sizeof(BIOS_INFO_BLOCK);
    WriteUnaligned<UINT64>(Entry + offsetof(BIOS_INFO_BLOCK, Address), Offset);
    WriteUnaligned<UINT64>(Entry + offsetof(BIOS_INFO_BLOCK, Size), Size);
  };
  // The main volume ends and its backup starts inside the erase block at 13F000h, which changes.
  std::vector<UINT8> SharedOld = SampleImage("0100");
  Move(&SharedOld, 6, 0x80000, 0xBF800);
  Move(&SharedOld, 7, 0x13F800, 0xC0800);
  std::vector<UINT8> Shared = SampleImage("0200");
  Move(&Shared, 6, 0x80000, 0xBF800);
  Move(&Shared, 7, 0x13F800, 0xC0800);
  memset(Shared.data() + 0x13F700, 0x11, 0x100);
  // The main volume grown over the flash's backup.
  std::vector<UINT8> Grown = SampleImage("0200");
  Move(&Grown, 6, 0x80000, 0xE0000);
  Move(&Grown, 7, 0x160000, 0xA0000);
  // An image of 1 MiB: both its volumes inside the flash's main volume.
  std::vector<UINT8> Smaller = Build("VORNAA64", "0200", 0x100000);
  struct CASE {
    const char *Name;
    const std::vector<UINT8> *Flash;
    const std::vector<UINT8> *Image;
    const char *Line;
  } Cases[] = {
      {"shared", &SharedOld, &Shared, "13F000h holds bytes of two firmware volumes"},
      {"grown", nullptr, &Grown, "80000h holds bytes of two firmware volumes"},
      {"smaller", nullptr, &Smaller, "80000h holds bytes of two firmware volumes"},
  };
  for (const CASE &Case : Cases) {
    ASSERT_EQ(FirmwareFlashInstall(Case.Flash != nullptr ? *Case.Flash : SampleImage("0100")), EFI_SUCCESS);
    for (INTN Options : {4, -1}) {
      SetOptions(Options);
      const std::vector<UINT8> Before = FlashBytes();
      DebugLog();
      EXPECT_EQ(mProtocol->DefaultUpdate(mProtocol, (VOID *)Case.Image->data(), Case.Image->size()), EFI_ACCESS_DENIED)
          << Case.Name;
      const std::string Log = DebugLog();
      EXPECT_NE(Log.find(std::string("DefaultUpdate: the erase block at ") + Case.Line), std::string::npos)
          << Case.Name << Log;
      EXPECT_TRUE(FlashBytes() == Before) << Case.Name;
    }
  }
}

}  // namespace
