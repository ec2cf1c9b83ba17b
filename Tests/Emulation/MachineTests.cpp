// The machine directory: defaults, damaged files, resume, reboot and the host program around a tool.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "EmulationTestSupport.h"
#include "Guids.h"
#include "HostProgram.h"
#include "MachineFixture.h"
#include "SmbiosProducer.h"
#include "SmmEnvironment.h"

namespace {

class MachineTest : public MachineFixture {
 protected:
  // Opens and starts the machine, returning what went to standard error.
  std::string StartErrors(EFI_STATUS *Status) {
    testing::internal::CaptureStderr();
    *Status = MachineOpen(Directory);
    if (!EFI_ERROR(*Status)) {
      *Status = MachineStart();
    }
    return testing::internal::GetCapturedStderr();
  }
};

EFI_STATUS EFIAPI ResettingTool(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  SystemTable->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  return EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI AbortingTool(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  return EFI_ABORTED;
}

TEST(MachineDirectoryTest, DefaultFollowsTheEnvironment) {
  const char *Saved = getenv("VORN_MACHINE");
  std::string Keep = Saved != nullptr ? Saved : "";
  const char *SavedHome = getenv("HOME");
  std::string KeepHome = SavedHome != nullptr ? SavedHome : "";
  setenv("VORN_MACHINE", "/m/one", 1);
  EXPECT_EQ(MachineDefaultDirectory(), "/m/one");
  unsetenv("VORN_MACHINE");
  setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(MachineDefaultDirectory(), "/state/vorn/machine");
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
      {"running-smbios.bin", "", "running-smbios.bin: no SMBIOS entry point"},
      {"running-memory.bin", std::string("VRNM\x01\0\0\0garbage!", 16), "running-memory.bin: checksum mismatch"},
  };
  Resume();
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.File);
    std::string Path = Directory + "/" + Case.File;
    std::vector<UINT8> Good = ReadWholeFile(Path);
    WriteWholeFile(Path, Case.Content);
    EFI_STATUS Status;
    std::string Errors = StartErrors(&Status);
    EXPECT_TRUE(EFI_ERROR(Status));
    EXPECT_EQ(Errors.rfind("vorn: machine file " + Path + ": ", 0), 0u) << Errors;
    EXPECT_NE(Errors.find(Case.Message), std::string::npos) << Errors;
    EXPECT_EQ(std::count(Errors.begin(), Errors.end(), '\n'), 1) << Errors;
    WriteWholeFile(Path, Good);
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
  std::filesystem::create_directory(Base);
  EXPECT_EQ(StartErrors(&Status), "vorn: machine file " + Base + ": not a regular file\n");
  std::filesystem::remove(Base);

  // Without its description, a directory that still holds machine files is not overwritten.
  std::filesystem::remove(Directory + "/machine.conf");
  WriteWholeFile(Base, "keep me");
  EXPECT_EQ(StartErrors(&Status), "vorn: machine file " + Directory + "/machine.conf: missing\n");
  EXPECT_EQ(ReadWholeFile(Base), (std::vector<UINT8>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

TEST_F(MachineTest, AnEmptyDirectoryBecomesTheSampleMachine) {
  std::string Fresh = Directory + "/nested/new";
  ASSERT_EQ(MachineOpen(Fresh), EFI_SUCCESS);
  for (const char *File : {"machine.conf", "smbios-base.bin", "variables.bin", "passwords"}) {
    EXPECT_TRUE(std::filesystem::exists(Fresh + "/" + File)) << File;
  }
  ASSERT_EQ(MachineStart(), EFI_SUCCESS);
  EXPECT_EQ(CheckPublication(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MachineCreate(Fresh, FALSE), EFI_ALREADY_STARTED);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("already exists"), std::string::npos);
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
  UINT8 *Uuid = (UINT8 *)(UINTN)EntryPoint3()->TableAddress + 64 + 8;
  Uuid[0] = 0xAB;

  Resume();
  EXPECT_EQ(SmmEnvironmentMailbox(), Address);
  EXPECT_EQ(Mailbox()->Signature, SMI_FLASH_INFO_SIGNATURE);
  std::vector<UINT8> Resumed = Table3();
  static const char kEdited[] = "Edited";
  EXPECT_EQ(Resumed[64 + 8], 0xAB);
  EXPECT_NE(std::search(Resumed.begin(), Resumed.end(), kEdited, kEdited + 6), Resumed.end());
  EXPECT_EQ(EntryPoint2()->TableLength, Resumed.size());

  Reboot();
  EXPECT_NE(Mailbox()->Signature, SMI_FLASH_INFO_SIGNATURE);
  std::vector<UINT8> Rebuilt = Table3();
  EXPECT_EQ(std::search(Rebuilt.begin(), Rebuilt.end(), kEdited, kEdited + 6), Rebuilt.end());
  EXPECT_NE(Rebuilt[64 + 8], 0xAB);
  EXPECT_EQ(CheckPublication(), "");
}

TEST_F(MachineTest, AResetDuringAToolRunRebootsTheMachine) {
  UINT32 Value = 1;
  ASSERT_EQ(HostSystemTable()->RuntimeServices->SetVariable(
                (CHAR16 *)u"Scratch", &gEfiGlobalVariableGuid,
                EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Value), &Value),
            EFI_SUCCESS);
  Mailbox()->Signature = SMI_FLASH_INFO_SIGNATURE;
  TOOL_RESULT Result = RunTool(ResettingTool, {"Resetter"});
  EXPECT_TRUE(Result.ResetCalled);
  EXPECT_TRUE(Variables().empty());
  EXPECT_NE(Mailbox()->Signature, SMI_FLASH_INFO_SIGNATURE);
  Resume();
  EXPECT_TRUE(Variables().empty());
}

TEST_F(MachineTest, HostProgramMainRunsTheToolOnTheMachine) {
  ASSERT_EQ(MachineSave(), EFI_SUCCESS);
  char Name[] = "Aborter";
  char *Argv[] = {Name, nullptr};
  EXPECT_EQ(HostProgramMain(1, Argv, AbortingTool), 21);
  EXPECT_TRUE(std::filesystem::exists(Directory + "/debug.log"));

  WriteWholeFile(Directory + "/machine.conf", "tool-mode = 99\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(HostProgramMain(1, Argv, AbortingTool), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("machine.conf: line 1"), std::string::npos);
}

}  // namespace
