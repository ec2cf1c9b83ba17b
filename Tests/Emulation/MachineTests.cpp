// The machine directory: defaults, damaged files, resume, reboot and the host program around a tool.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include <sys/stat.h>

#include "Crc32Lib.h"
#include "EmulationTestSupport.h"
#include "Guids.h"
#include "HostProgram.h"
#include "MachineFixture.h"
#include "MachineMemory.h"
#include "SmbiosProducer.h"
#include "SmmEnvironment.h"

namespace {

// Exercises the life of a machine directory: opening and creating it, refusing damaged files,
// saving, resuming, rebooting and running a tool on it. Resume brings the running state back from
// disk, while Reboot rebuilds it from the lasting files, and several tests plant a change and look
// for it after one or the other. StartErrors opens and starts the machine with standard error
// captured, so that a test can compare the exact message. Tests outside the fixture cover the
// default directory and the encoding of the running-memory file.
class MachineTest : public MachineFixture {
 protected:
  // Opens and starts the machine, returning what went to standard error.
  std::string StartErrors(EFI_STATUS *Status) {
    testing::internal::CaptureStderr();
    *Status = MachineOpen(Directory);
    // Starting makes sense only after a successful open; otherwise the open error is what the
    // caller gets.
    if (!EFI_ERROR(*Status)) {
      *Status = MachineStart();
    }
    return testing::internal::GetCapturedStderr();
  }
};

EFI_STATUS EFIAPI ResettingTool(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  SystemTable->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  // Reached only if ResetSystem returns, which a UEFI reset does not do.
  return EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI AbortingTool(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  return EFI_ABORTED;
}

TEST(MachineDirectoryTest, DefaultFollowsTheEnvironment) {
  const char *Saved = getenv("VORN_MACHINE");
  // Copied at once, because the pointer from getenv may become invalid when setenv or unsetenv
  // changes the variable.
  std::string Keep = Saved != nullptr ? Saved : "";
  const char *SavedHome = getenv("HOME");
  std::string KeepHome = SavedHome != nullptr ? SavedHome : "";
  setenv("VORN_MACHINE", "/m/one", 1);
  EXPECT_EQ(MachineDefaultDirectory(), "/m/one");
  unsetenv("VORN_MACHINE");
  setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(MachineDefaultDirectory(), "/state/vorn/machine");
  // A relative XDG_STATE_HOME is passed over and HOME is used instead. The order is VORN_MACHINE,
  // an absolute XDG_STATE_HOME, then HOME.
  setenv("XDG_STATE_HOME", "relative", 1);
  setenv("HOME", "/home/op", 1);
  EXPECT_EQ(MachineDefaultDirectory(), "/home/op/.local/state/vorn/machine");
  unsetenv("XDG_STATE_HOME");
  if (SavedHome != nullptr) {
    setenv("HOME", KeepHome.c_str(), 1);
  }
  if (Saved != nullptr) {
    setenv("VORN_MACHINE", Keep.c_str(), 1);
  }
}

TEST_F(MachineTest, EveryDamagedFileGivesOneMessageNamingIt) {
  struct {
    const char *File;
    std::string Content;
    const char *Message;
  } Cases[] = {
      {"machine.conf", "tool-mode = 1\n\nfoo = 1\n", "machine.conf: line 3: unknown key 'foo'"},
      {"machine.conf", "tool-mode = x\n", "machine.conf: line 1: bad value 'x' for tool-mode"},
      {"machine.conf", "smi-port = 0x10000000000\n", "bad value '0x10000000000' for smi-port"},
      {"machine.conf", "legacy-copies = yes\n", "bad value 'yes' for legacy-copies"},
      {"machine.conf", "tool-mode = 1\ntool-mode = 2\n", "line 2: key 'tool-mode' given twice"},
      {"machine.conf", "just words\n", "line 1: expected 'key = value'"},
      {"smbios-base.bin", "_SM3_", "smbios-base.bin: SMBIOS 3.0 entry point cut short"},
      {"passwords", "admin md5 1 00 00\n", "passwords: line 1: unknown scheme 'md5'"},
      {"variables.bin", "VRNV", "variables.bin: too short for a variable store"},
  };
  Resume();
  std::string Running = Directory + "/running-memory.bin";
  std::vector<UINT8> RunningState = ReadWholeFile(Running);
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.File);
    std::string Path = Directory + "/" + Case.File;
    std::vector<UINT8> Good = ReadWholeFile(Path);
    WriteWholeFile(Path, Case.Content);
    // The base table is read where the machine boots, not where it resumes.
    std::filesystem::remove(Running);
    EFI_STATUS Status;
    std::string Errors = StartErrors(&Status);
    EXPECT_TRUE(EFI_ERROR(Status));
    EXPECT_EQ(Errors.rfind("vorn: machine file " + Path + ": ", 0), 0u) << Errors;
    EXPECT_NE(Errors.find(Case.Message), std::string::npos) << Errors;
    EXPECT_EQ(std::count(Errors.begin(), Errors.end(), '\n'), 1) << Errors;
    WriteWholeFile(Path, Good);
    WriteWholeFile(Running, RunningState);
  }
  EFI_STATUS Status;
  EXPECT_EQ(StartErrors(&Status), "");
  EXPECT_EQ(Status, EFI_SUCCESS);
}

TEST_F(MachineTest, AMissingOrUnreadableFileIsNamed) {
  std::string Base = Directory + "/smbios-base.bin";
  std::filesystem::remove(Base);
  EFI_STATUS Status;
  EXPECT_EQ(StartErrors(&Status), "vorn: machine file " + Base + ": missing\n");
  EXPECT_EQ(Status, EFI_NOT_FOUND);
  // Something with the right name exists now, so the message changes from missing to not a regular
  // file.
  std::filesystem::create_directory(Base);
  EXPECT_EQ(StartErrors(&Status), "vorn: machine file " + Base + ": not a regular file\n");
  std::filesystem::remove(Base);
  // A FIFO is refused at once, not waited on for a writer.
  ASSERT_EQ(mkfifo(Base.c_str(), 0600), 0);
  EXPECT_EQ(StartErrors(&Status), "vorn: machine file " + Base + ": not a regular file\n");
  std::filesystem::remove(Base);

  // Without its description, a directory that still holds machine files is not overwritten.
  std::filesystem::remove(Directory + "/machine.conf");
  WriteWholeFile(Base, "keep me");
  EXPECT_EQ(StartErrors(&Status), "vorn: machine file " + Directory + "/machine.conf: missing\n");
  EXPECT_EQ(ReadWholeFile(Base), (std::vector<UINT8>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

TEST_F(MachineTest, AnEmptyDirectoryBecomesTheSampleMachine) {
  // The parent directory does not exist either, so opening has to create both levels.
  std::string Fresh = Directory + "/nested/new";
  ASSERT_EQ(MachineOpen(Fresh), EFI_SUCCESS);
  for (const char *File : {"machine.conf", "smbios-base.bin", "variables.bin", "passwords"}) {
    EXPECT_TRUE(std::filesystem::exists(Fresh + "/" + File)) << File;
  }
  ASSERT_EQ(MachineStart(), EFI_SUCCESS);
  EXPECT_EQ(CheckPublication(), "");
  testing::internal::CaptureStderr();
  // FALSE refuses to touch an existing machine; TRUE, below, replaces it.
  EXPECT_EQ(MachineCreate(Fresh, FALSE), EFI_ALREADY_STARTED);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("already exists"), std::string::npos);
  // Stands for the flash content of the old machine, which must not be carried into the new one.
  WriteWholeFile(Fresh + "/flash.bin", "old flash");
  EXPECT_EQ(MachineCreate(Fresh, TRUE), EFI_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(Fresh + "/flash.bin"));
}

TEST_F(MachineTest, AResumeKeepsTheRunningStateAndARebootDropsIt) {
  SMI_FLASH_INFO *Info = Mailbox();
  UINT32 Address = SmmEnvironmentMailbox();
  Info->Signature = SMI_FLASH_INFO_SIGNATURE;
  EFI_SMBIOS_PROTOCOL *Smbios = SmbiosProducerProtocol();
  EFI_SMBIOS_HANDLE Handle = 0x0001;
  UINTN Number = 2;
  ASSERT_EQ(Smbios->UpdateString(Smbios, &Handle, &Number, (CHAR8 *)"Edited"), EFI_SUCCESS);
  // A change the SMM side makes in place in the published table, not in the records.
  std::vector<UINT8> Table = Table3();
  // The byte lies at table offset 64 + 8 = 72, and the same offset is read from the resumed and
  // the rebuilt table below. Writing through the published address leaves the producer's records
  // as they were.
  UINT8 *Uuid = (UINT8 *)(UINTN)EntryPoint3()->TableAddress + 64 + 8;
  Uuid[0] = 0xAB;

  Resume();
  // The mailbox must come back at the same address as well as with the same content.
  EXPECT_EQ(SmmEnvironmentMailbox(), Address);
  EXPECT_EQ(Mailbox()->Signature, SMI_FLASH_INFO_SIGNATURE);
  std::vector<UINT8> Resumed = Table3();
  static const char kEdited[] = "Edited";
  EXPECT_EQ(Resumed[64 + 8], 0xAB);
  // kEdited + 6 leaves the terminating NUL out of the search.
  EXPECT_NE(std::search(Resumed.begin(), Resumed.end(), kEdited, kEdited + 6), Resumed.end());
  EXPECT_EQ(EntryPoint2()->TableLength, Resumed.size());

  // A reboot builds the table anew from the base file, so the edited string, the changed byte and
  // the mailbox signature all have to be gone.
  Reboot();
  EXPECT_NE(Mailbox()->Signature, SMI_FLASH_INFO_SIGNATURE);
  std::vector<UINT8> Rebuilt = Table3();
  EXPECT_EQ(std::search(Rebuilt.begin(), Rebuilt.end(), kEdited, kEdited + 6), Rebuilt.end());
  EXPECT_NE(Rebuilt[64 + 8], 0xAB);
  EXPECT_EQ(CheckPublication(), "");
}

TEST_F(MachineTest, AResumeFollowsTheLegacyCopiesAndToolInfoRecordSettings) {
  auto LegacyAnchor = []() { return memcmp((const VOID *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_3, "_SM3_", 5) == 0; };
  auto HasToolInfo = []() {
    EFI_SMBIOS_PROTOCOL *Smbios = SmbiosProducerProtocol();
    EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TYPE Type = TOOL_INFO_RECORD_TYPE;
    EFI_SMBIOS_TABLE_HEADER *Record;
    return !EFI_ERROR(Smbios->GetNext(Smbios, &Handle, &Type, &Record, nullptr));
  };
  Resume();
  ASSERT_TRUE(LegacyAnchor());
  ASSERT_TRUE(HasToolInfo());
  MachineConfig()->LegacySmbiosCopies = FALSE;
  MachineConfig()->ToolInfoRecord = FALSE;
  Resume();
  EXPECT_FALSE(LegacyAnchor());
  EXPECT_FALSE(HasToolInfo());
  // Copies the last run did not keep are made again from the table it left.
  MachineConfig()->LegacySmbiosCopies = TRUE;
  Resume();
  EXPECT_TRUE(LegacyAnchor());
  EXPECT_EQ(memcmp((const VOID *)(UINTN)SMBIOS_LEGACY_TABLE_3, Table3().data(), Table3().size()), 0);
  Resume();
  EXPECT_TRUE(LegacyAnchor());
}

TEST_F(MachineTest, RecordsThatGrowOverRunsStillResumeWhereTheTablesWere) {
  // Each run adds records: the resumed records take more pages than the boot's did, and must not land
  // where the tables of the last run lie.
  for (UINTN Run = 0; Run < 4; Run++) {
    EFI_SMBIOS_PROTOCOL *Smbios = SmbiosProducerProtocol();
    for (UINTN Index = 0; Index < 40; Index++) {
      std::vector<UINT8> Record = {0xC8, 4, 0, 0};
      Record.insert(Record.end(), 200, (UINT8)('a' + Run));
      Record.insert(Record.end(), {0, 0});
      EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
      ASSERT_EQ(Smbios->Add(Smbios, nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Record.data()), EFI_SUCCESS);
    }
    ASSERT_EQ(MachineSave(), EFI_SUCCESS);
    EFI_STATUS Status;
    EXPECT_EQ(StartErrors(&Status), "") << Run;
    ASSERT_EQ(Status, EFI_SUCCESS);
    EXPECT_EQ(CheckPublication(), "") << Run;
  }
}

TEST_F(MachineTest, ASaveRewritesOnlyTheFilesWhoseContentChanged) {
  // Brings the files in line with the running state, so that the first save below has nothing to
  // write.
  Resume();
  // Every file of the machine, by inode: a rewrite renames a new file over the old one.
  auto Inodes = [this]() {
    std::map<std::string, ino_t> Found;
    for (const auto &Entry : std::filesystem::directory_iterator(Directory)) {
      struct stat Info;
      // The log is left out, since it may grow without any change of the machine.
      if (Entry.path().filename() != "debug.log" && stat(Entry.path().c_str(), &Info) == 0) {
        Found[Entry.path().filename()] = Info.st_ino;
      }
    }
    return Found;
  };
  std::map<std::string, ino_t> Before = Inodes();
  ASSERT_EQ(MachineSave(), EFI_SUCCESS);
  EXPECT_EQ(Inodes(), Before);

  // The mailbox lives in the running memory, so this change may touch running-memory.bin and no
  // other file.
  Mailbox()->Signature = 0x5A5A5A5A;
  ASSERT_EQ(MachineSave(), EFI_SUCCESS);
  std::map<std::string, ino_t> After = Inodes();
  EXPECT_NE(After["running-memory.bin"], Before["running-memory.bin"]);
  // With the one expected difference taken out of both maps, the rest must match, including the
  // set of file names.
  After.erase("running-memory.bin");
  Before.erase("running-memory.bin");
  EXPECT_EQ(After, Before);
  Resume();
  EXPECT_EQ(Mailbox()->Signature, 0x5A5A5A5AU);
}

// A running-memory file around Blocks (tag, address, bytes), with its check value.
std::vector<UINT8> MemoryFile(const std::vector<std::tuple<UINT32, UINT64, std::vector<UINT8>>> &Blocks) {
  std::vector<UINT8> File = {'V', 'R', 'N', 'M', 2, 0, 0, 0};
  auto Put = [&File](UINT64 Value, UINTN Bytes) {
    for (UINTN Index = 0; Index < Bytes; Index++) {
      File.push_back((UINT8)(Value >> (8 * Index)));
    }
  };
  for (const auto &[Tag, Address, Bytes] : Blocks) {
    Put(Tag, 4);
    Put(Address, 8);
    Put(Bytes.size(), 4);
    File.insert(File.end(), Bytes.begin(), Bytes.end());
  }
  Put(MachineMemoryCheckValue(File.data(), File.size()), 8);
  return File;
}

// The version and records blocks every file has.
constexpr UINT32 kVersionTag = 7;
constexpr UINT32 kRecordsTag = 8;
const std::vector<UINT8> kVersion = {3, 3, 0};

// The legacy segment the decoded blocks describe.
std::vector<UINT8> LegacySegment(const MACHINE_MEMORY &Memory) {
  std::vector<UINT8> Segment(HOST_LEGACY_SIZE, 0);
  for (const MACHINE_MEMORY_BLOCK &Block : Memory.Legacy) {
    std::copy(Block.Bytes, Block.Bytes + Block.Length, Segment.begin() + (std::ptrdiff_t)(Block.Address - HOST_LEGACY_BASE));
  }
  return Segment;
}

TEST(MachineMemoryFileTest, TheLegacySegmentKeepsItsBytesWithoutItsEmptyPages) {
  struct {
    std::vector<std::pair<UINTN, UINT8>> Bytes;  // offset in the segment, value
    UINTN MaxFileSize;
  } Cases[] = {
      {{}, 100},                                        // empty: still there, in one empty block
      {{{0, 1}, {0x8005, 2}, {HOST_LEGACY_SIZE - 1, 3}}, 4 * 0x1000},
      {{{0x0FFF, 4}, {0x1000, 5}}, 3 * 0x1000},         // a run of two pages is one block
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Segment(HOST_LEGACY_SIZE, 0);
    for (const auto &[Offset, Value] : Case.Bytes) {
      Segment[Offset] = Value;
    }
    MACHINE_MEMORY Memory = MACHINE_MEMORY();
    Memory.HasLegacy = TRUE;
    Memory.Legacy.push_back({HOST_LEGACY_BASE, Segment.data(), Segment.size()});
    std::vector<UINT8> File = MachineMemoryEncode(&Memory);
    EXPECT_LE(File.size(), Case.MaxFileSize);
    MACHINE_MEMORY Decoded;
    std::string Error;
    ASSERT_TRUE(MachineMemoryDecode(File.data(), File.size(), &Decoded, &Error)) << Error;
    EXPECT_TRUE(Decoded.HasLegacy);
    EXPECT_EQ(LegacySegment(Decoded), Segment);
  }

  // The whole segment in one block still reads.
  std::vector<UINT8> Whole(HOST_LEGACY_SIZE, 0x11);
  MACHINE_MEMORY Decoded;
  std::string Error;
  std::vector<UINT8> File = MemoryFile({{6, HOST_LEGACY_BASE, Whole}, {kVersionTag, 0, kVersion}, {kRecordsTag, 0, {}}});
  ASSERT_TRUE(MachineMemoryDecode(File.data(), File.size(), &Decoded, &Error)) << Error;
  EXPECT_EQ(LegacySegment(Decoded), Whole);

  // Blocks that overlap or go back are refused.
  File = MemoryFile({{6, HOST_LEGACY_BASE + 0x1000, {1, 2}}, {6, HOST_LEGACY_BASE + 0x1001, {3}},
                     {kVersionTag, 0, kVersion}, {kRecordsTag, 0, {}}});
  EXPECT_FALSE(MachineMemoryDecode(File.data(), File.size(), &Decoded, &Error));
  EXPECT_EQ(Error, "legacy blocks out of order");

  // A block that reaches past the segment, or starts outside it, is refused.
  for (UINT64 Address : {HOST_LEGACY_BASE + HOST_LEGACY_SIZE - 1, HOST_LEGACY_BASE - 1, HOST_LEGACY_BASE + HOST_LEGACY_SIZE + 1}) {
    File = MemoryFile({{6, Address, {1, 2}}, {kVersionTag, 0, kVersion}, {kRecordsTag, 0, {}}});
    EXPECT_FALSE(MachineMemoryDecode(File.data(), File.size(), &Decoded, &Error)) << Address;
    EXPECT_EQ(Error, "legacy block lies outside the legacy segment");
  }
}

TEST(MachineMemoryFileTest, ADamagedOrForeignFileIsRefusedWithItsReason) {
  std::vector<UINT8> Good = MemoryFile({{kVersionTag, 0, kVersion}, {kRecordsTag, 0, {}}});
  std::vector<UINT8> Flipped = Good;
  Flipped[20] ^= 0x04;
  std::vector<UINT8> Older = Good;
  Older[4] = 1;
  struct {
    std::vector<UINT8> File;
    const char *Error;
  } Cases[] = {
      {{}, "too short"},
      {Older, "not a running-memory file of this version"},
      {Flipped, "checksum mismatch"},
      {std::vector<UINT8>(Good.begin(), Good.end() - 1), "checksum mismatch"},
      {MemoryFile({{kVersionTag, 0, kVersion}}), "the SMBIOS records are missing"},
      {MemoryFile({{kVersionTag, 0, kVersion}, {kRecordsTag, 0, {}}, {kRecordsTag, 0, {}}}), "block given twice"},
      {MemoryFile({{kVersionTag, 0, {3, 3}}, {kRecordsTag, 0, {}}}), "version block is not a version"},
      {MemoryFile({{5, HOST_RAM_BASE + 0x10, std::vector<UINT8>(0x1000)}, {kVersionTag, 0, kVersion},
                   {kRecordsTag, 0, {}}}),
       "table block is not pages of RAM"},
      {MemoryFile({{5, HOST_RAM_BASE, std::vector<UINT8>(0x1000)}, {kVersionTag, 0, kVersion}, {kRecordsTag, 0, {}}}),
       "an entry point without its table"},
      {MemoryFile({{1, 0x1000, std::vector<UINT8>(0x1000)}, {kVersionTag, 0, kVersion}, {kRecordsTag, 0, {}}}),
       "mailbox block is not a mailbox in RAM"},
      {MemoryFile({{99, 0, {}}}), "unknown block"},
  };
  for (const auto &Case : Cases) {
    MACHINE_MEMORY Decoded;
    std::string Error;
    EXPECT_FALSE(MachineMemoryDecode(Case.File.data(), Case.File.size(), &Decoded, &Error)) << Case.Error;
    EXPECT_EQ(Error, Case.Error);
  }
  MACHINE_MEMORY Decoded;
  std::string Error;
  EXPECT_TRUE(MachineMemoryDecode(Good.data(), Good.size(), &Decoded, &Error)) << Error;
}

TEST_F(MachineTest, ARunningStateThatCannotBeResumedIsDroppedAndTheMachineBoots) {
  std::string Running = Directory + "/running-memory.bin";
  std::string Variables = Directory + "/running-variables.bin";
  // Rewrites the running-memory file's block Tag with Edit, its check value mended, as a file that is
  // sound but for what it says.
  auto Reblock = [](std::vector<UINT8> File, UINT32 Tag, const std::function<void(UINT8 *, UINT32)> &Edit) {
    for (UINTN Offset = 8; Offset + 16 <= File.size() - 8;) {
      UINT32 Length;
      memcpy(&Length, File.data() + Offset + 12, 4);
      UINT32 Found;
      memcpy(&Found, File.data() + Offset, 4);
      if (Found == Tag) {
        Edit(File.data() + Offset, Length);
      }
      Offset += 16 + Length;
    }
    UINT64 Check = MachineMemoryCheckValue(File.data(), File.size() - 8);
    memcpy(File.data() + File.size() - 8, &Check, 8);
    return File;
  };
  EFI_SMBIOS_PROTOCOL *Smbios = SmbiosProducerProtocol();
  EFI_SMBIOS_HANDLE Handle = 0x0001;
  UINTN Number = 2;
  ASSERT_EQ(Smbios->UpdateString(Smbios, &Handle, &Number, (CHAR8 *)"Edited"), EFI_SUCCESS);
  ASSERT_EQ(MachineSave(), EFI_SUCCESS);
  std::vector<UINT8> Good = ReadWholeFile(Running);
  std::vector<UINT8> Older = Good;
  Older[4] = 1;
  std::vector<UINT8> Flipped = Good;
  Flipped[Flipped.size() / 2] ^= 0x10;
  struct {
    std::string File;
    std::vector<UINT8> Content;
    const char *Message;
  } Cases[] = {
      {Running, {}, "running-memory.bin: too short"},
      {Running, Older, "running-memory.bin: not a running-memory file of this version"},
      {Running, Flipped, "running-memory.bin: checksum mismatch"},
      {Running, std::vector<UINT8>(Good.begin(), Good.begin() + (std::ptrdiff_t)Good.size() / 2), "checksum mismatch"},
      // A record cut short of its double NUL, and one whose last string runs past its end.
      {Running, Reblock(Good, kRecordsTag, [](UINT8 *Block, UINT32) { Block[16]--; }),
       "running-memory.bin: the saved SMBIOS records are damaged"},
      {Running, Reblock(Good, kRecordsTag, [](UINT8 *Block, UINT32 Length) { Block[16 + Length - 1] = 'x'; }),
       "running-memory.bin: the saved SMBIOS records are damaged"},
      // The 3.0 table moved away from where its entry point says it is.
      {Running, Reblock(Good, 5, [](UINT8 *Block, UINT32) { Block[4 + 1] ^= 0x10; }),
       "running-memory.bin: the saved SMBIOS tables are damaged"},
      {Variables, {'V', 'R', 'N', 'V'}, "running-variables.bin: too short for a variable store"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Message);
    std::vector<UINT8> Kept = ReadWholeFile(Case.File);
    WriteWholeFile(Case.File, std::string(Case.Content.begin(), Case.Content.end()));
    EFI_STATUS Status;
    std::string Errors = StartErrors(&Status);
    EXPECT_EQ(Status, EFI_SUCCESS);
    EXPECT_EQ(Errors.rfind("vorn: machine file " + Case.File + ": ", 0), 0u) << Errors;
    EXPECT_NE(Errors.find(Case.Message), std::string::npos) << Errors;
    EXPECT_NE(Errors.find("; the machine boots again from its base tables\n"), std::string::npos) << Errors;
    EXPECT_EQ(std::count(Errors.begin(), Errors.end(), '\n'), 1) << Errors;
    // Booted: the running state is gone, the edit with it, and the tables are sound.
    EXPECT_FALSE(std::filesystem::exists(Running));
    std::vector<UINT8> Table = Table3();
    static const char kEdited[] = "Edited";
    EXPECT_EQ(std::search(Table.begin(), Table.end(), kEdited, kEdited + 6), Table.end());
    EXPECT_EQ(CheckPublication(), "");
    ASSERT_EQ(MachineSave(), EFI_SUCCESS);
    EXPECT_EQ(StartErrors(&Status), "");
    WriteWholeFile(Running, std::string(Good.begin(), Good.end()));
    if (Case.File != Running) {
      WriteWholeFile(Case.File, std::string(Kept.begin(), Kept.end()));
    }
  }
}

TEST_F(MachineTest, AResetDuringAToolRunRebootsTheMachine) {
  UINT32 Value = 1;
  // The attributes lack EFI_VARIABLE_NON_VOLATILE, so the variable must vanish with a reset.
  // Together with the mailbox signature it shows whether a real reboot took place.
  ASSERT_EQ(HostSystemTable()->RuntimeServices->SetVariable(
                (CHAR16 *)u"Scratch", &gEfiGlobalVariableGuid,
                EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Value), &Value),
            EFI_SUCCESS);
  Mailbox()->Signature = SMI_FLASH_INFO_SIGNATURE;
  auto ScratchKept = [this]() {
    for (const VARIABLE_ENTRY &Entry : Variables()) {
      if (Entry.Name == u"Scratch") {
        return true;
      }
    }
    return false;
  };
  TOOL_RESULT Result = RunTool(ResettingTool, {"Resetter"});
  EXPECT_TRUE(Result.ResetCalled);
  EXPECT_FALSE(ScratchKept());
  EXPECT_NE(Mailbox()->Signature, SMI_FLASH_INFO_SIGNATURE);
  // The state after the reset must also be what is on disk, or the resume would bring the variable
  // back.
  Resume();
  EXPECT_FALSE(ScratchKept());
}

TEST_F(MachineTest, HostProgramMainRunsTheToolOnTheMachine) {
  // HostProgramMain opens the machine from its directory, so the current state has to be written
  // there first.
  ASSERT_EQ(MachineSave(), EFI_SUCCESS);
  char Name[] = "Aborter";
  char *Argv[] = {Name, nullptr};
  // EFI_ABORTED is error code 21 with the high bit set; the exit code carries the 21.
  EXPECT_EQ(HostProgramMain(1, Argv, AbortingTool), 21);
  EXPECT_TRUE(std::filesystem::exists(Directory + "/debug.log"));

  // The line has the right form but a mode out of range. The machine does not open, so the tool's
  // 21 gives way to exit code 1.
  WriteWholeFile(Directory + "/machine.conf", "tool-mode = 99\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(HostProgramMain(1, Argv, AbortingTool), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("machine.conf: line 1"), std::string::npos);
}

}  // namespace
