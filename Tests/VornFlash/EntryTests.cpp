// VornFlash entry: every option in every tool mode, the order of options, the version gate and the
// protocols, the steps after parsing, the final block and the reset countdown.
#include <cstring>
#include <functional>

#include "FlashFixture.h"
#include "Guids.h"
#include "PasswordStore.h"
#include "SetupItemsService.h"

namespace {

using FlashEntryTest = FlashFixture;

// This text comes with EFI_INVALID_PARAMETER and no reset, as does the one below. The two are kept
// apart because a refused option name and a refused use of a known option are told to the user
// differently.
const std::string kNotSupported = "Not support parameter!\n";
const std::string kInputError = "Input Error\n";
// Each step starts with a carriage return, so on a console it overwrites the step before. There is
// no newline after the last one, and the comparisons are exact, so none may be added here.
const std::string kCountdown =
    "\r  System will reset in 5 second(s)\r  System will reset in 4 second(s)\r  System will reset in 3 second(s)"
    "\r  System will reset in 2 second(s)\r  System will reset in 1 second(s)";

// Builds the label that failure messages carry. A word of more than 40 characters is cut to its
// last 20, so a long path still shows the file name at its end; options and short words stay
// whole.
std::string Line(const std::vector<std::string> &Words) {
  std::string Text;
  for (const std::string &Word : Words) {
    Text += (Word.size() > 40 ? Word.substr(Word.size() - 20) : Word) + " ";
  }
  return Text;
}

TEST_F(FlashEntryTest, EveryOptionInEveryToolMode) {
  const UINT16 All = 0xFFFF;
  const UINT16 AllButFull = All & ~(1U << 1);
  const UINT16 Reduced = 1U << 2;
  const UINT16 Short = 1U << 3;
  const std::string Backup = Directory + "/backup.bin";
  // An empty image file: each update command reads it and refuses it in its own way, writing nothing.
  const std::string Empty = WriteImage("empty.bin", {});
  const std::string NoTable = "No BiosInfo table ($BI$) in the image\n";
  const std::string Empty_ = "The image file is empty\n";
  const std::string Refused = kBanner + kWarning + Empty_ + kFailed;
  struct ROW {
    std::vector<std::string> Words;
    std::function<std::string(UINT8)> Output;
    EFI_STATUS Status;
    UINT16 NotSupported;  // tool modes that answer "Not support parameter!\n"
    UINT16 InputError;    // tool modes that answer "Input Error\n"
    bool Resets;
  };
  auto Text = [](const std::string &Output) { return [Output](UINT8) { return Output; }; };
  const ROW Rows[] = {
      {{"-h"}, HelpText, EFI_SUCCESS, 0, 0, false},
      {{"-help"}, HelpText, EFI_SUCCESS, 0, 0, false},
      {{"-?"}, HelpText, EFI_SUCCESS, 0, 0, false},
      {{"-v"}, Text("Version: 1.18.0\n"), EFI_SUCCESS, 0, 0, false},
      {{"-bfu", Empty}, Text(kBanner + Empty_ + kFailed), EFI_INVALID_PARAMETER, 0, 0, false},
      {{"-logo", Empty}, Text(kBanner + kWarning + "The picture file is empty\n" + kFailed), EFI_INVALID_PARAMETER, 0,
       0, false},
      {{"-fvmain", Empty}, Text(Refused), EFI_INVALID_PARAMETER, AllButFull, 0, false},
      {{"-fvsec", Empty}, Text(kBanner + kWarning + Empty_ + kFailed), EFI_INVALID_PARAMETER, AllButFull, 0, false},
      {{"-resvnvm", Empty}, Text(Refused), EFI_INVALID_PARAMETER, 0, Reduced, false},
      {{"-resvsmbios", Empty}, Text(Refused), EFI_INVALID_PARAMETER, 0, Reduced, false},
      {{"-all"}, Text(kBanner + kWarning), EFI_SUCCESS, 0, Reduced, false},
      {{"-no-id-check"}, Text(kBanner + kWarning), EFI_SUCCESS, 0, 0, false},
      {{"-reboot"}, Text(kBanner + kWarning + kCountdown), EFI_SUCCESS, 0, 0, true},
      {{"-bu", Backup}, Text(kBanner + BackupOutput()), EFI_SUCCESS, 0, 0, false},
      {{"-locksts"}, Text("It is unLocked\n"), EFI_SUCCESS, Short, 0, false},
      {{"-lock"}, Text("Flash Locked\n"), EFI_SUCCESS, Short, 0, false},
      {{"-unlock"}, Text("Flash UnLocked\n"), EFI_SUCCESS, Short, 0, false},
      {{"-rstpwd"}, Text("ResetPassword success\n"), EFI_SUCCESS, 0, Reduced, false},
      {{"-BFU", ImagePath}, Text(""), EFI_SUCCESS, All, 0, false},
      {{"bfu", ImagePath}, Text(""), EFI_SUCCESS, All, 0, false},
  };
  // Tool modes 4 and 15 are "any other", like 0.
  for (UINT8 Mode : {0, 1, 2, 3, 4, 15}) {
    SetToolMode(Mode);
    UINT16 Bit = (UINT16)(1U << Mode);
    for (const ROW &Row : Rows) {
      TOOL_RESULT Result = Flash(Row.Words);
      std::string Where = "tool mode " + std::to_string(Mode) + ": " + Line(Row.Words);
      if ((Row.NotSupported & Bit) != 0 || (Row.InputError & Bit) != 0) {
        EXPECT_EQ(Result.Output, (Row.NotSupported & Bit) != 0 ? kNotSupported : kInputError) << Where;
        EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER) << Where;
        EXPECT_FALSE(Result.ResetCalled) << Where;
        continue;
      }
      EXPECT_EQ(Result.Output, Row.Output(Mode)) << Where;
      EXPECT_EQ(Result.Status, Row.Status) << Where;
      EXPECT_EQ(Result.ResetCalled, Row.Resets) << Where;
    }
  }
}

// Checks the layout of the help apart from its wording: all descriptions must line up, whatever
// the length of the option before them. Mode 3 is left out because its short help has no such
// option lines.
TEST_F(FlashEntryTest, HelpDescriptionsStartAtColumn38) {
  for (UINT8 Mode : {0, 1, 2}) {
    SetToolMode(Mode);
    std::string Help = Flash({"-h"}).Output;
    UINTN Lines = 0;
    // Walks the help line by line. It ends because the text closes with a newline, which makes the
    // last End + 1 equal to Help.size().
    for (size_t Start = 0; Start < Help.size();) {
      size_t End = Help.find('\n', Start);
      std::string Text = Help.substr(Start, End - Start);
      Start = End + 1;
      // Command lines start with two spaces and a hyphen, option lines with nine spaces and a
      // bracket. Headings, usage and example lines match neither and are not measured.
      if (Text.rfind("  -", 0) == 0 || Text.rfind("         [", 0) == 0) {
        Lines++;
        // The size is asserted first because the checks below index the text directly. Columns
        // count from 0: the longest command, "  -bfu  Image.bin -bu Backup.bin", takes 32
        // characters, and six spaces bring its description to column 38.
        ASSERT_GT(Text.size(), 38u) << Text;
        EXPECT_EQ(Text[37], ' ') << Text;
        EXPECT_NE(Text[38], ' ') << Text;
      }
    }
    // The count guards against a help whose lines no longer match the prefixes, which would pass
    // the loop unchecked. Mode 0 has 12 commands and 3 options, mode 1 adds -fvsec and -fvmain,
    // and mode 2 drops -resvnvm, -resvsmbios and -rstpwd: 15, 17 and 12.
    EXPECT_EQ(Lines, Mode == 1 ? 17u : Mode == 2 ? 12u : 15u) << Mode;
  }
}

TEST_F(FlashEntryTest, TheOrderOfOptions) {
  const std::string Backup = Directory + "/backup.bin";
  const std::string Missing = Directory + "/missing.bin";
  const std::string Empty = WriteImage("empty.bin", {});
  ASSERT_EQ(PasswordSet(PASSWORD_KIND_ADMIN, u"adm"), EFI_SUCCESS);
  const std::string Asked = "Please input admin password:" + Stars(3) + "\n";
  struct CASE {
    const char *Name;
    std::vector<std::string> Words;
    std::u16string Keys;
    std::string Output;
    EFI_STATUS Status;
    bool Resets;
  } Cases[] = {
      {"an update option as the last word", {"-bfu"}, u"", kInputError, EFI_INVALID_PARAMETER, false},
      {"-bu as the last word", {"-all", "-bu"}, u"", kInputError, EFI_INVALID_PARAMETER, false},
      {"two update options: the first one's password was asked", {"-bfu", ImagePath, "-logo", ImagePath}, u"adm\n",
       Asked + "Update Bios option can not use together\n", EFI_INVALID_PARAMETER, false},
      {"backup, then an update: the backup runs before the image is opened", {"-bu", Backup, "-bfu", Missing},
       u"adm\n", Asked + kBanner + BackupOutput() + "Open file failed\n", EFI_NOT_FOUND, false},
      {"an update, then backup", {"-bfu", Missing, "-bu", Backup}, u"adm\n",
       Asked + kBanner + BackupOutput() + "Open file failed\n", EFI_NOT_FOUND, false},
      {"an update without backup opens the image", {"-bfu", Missing}, u"adm\n", Asked + kBanner + "Open file failed\n",
       EFI_NOT_FOUND, false},
      {"an unknown option after an update writes nothing", {"-bfu", ImagePath, "-foo"}, u"adm\n",
       Asked + kNotSupported, EFI_INVALID_PARAMETER, false},
      {"what follows an immediate command is not read", {"-v", "-foo"}, u"", "Version: 1.18.0\n", EFI_SUCCESS, false},
      {"what precedes it is", {"-foo", "-v"}, u"", kNotSupported, EFI_INVALID_PARAMETER, false},
      {"-reboot before an immediate command still resets", {"-reboot", "-v"}, u"", "Version: 1.18.0\n" + kCountdown,
       EFI_SUCCESS, true},
      {"-reboot does not reset after a failure", {"-reboot", "-bfu", Empty}, u"adm\n",
       Asked + kBanner + "The image file is empty\n" + kFailed, EFI_INVALID_PARAMETER, false},
      {"-reboot does not reset after a backup only", {"-reboot", "-bu", Backup}, u"", kBanner + BackupOutput(),
       EFI_SUCCESS, false},
      {"a file name of 255 characters is taken", {"-logo", Directory + "/" + std::string(254 - Directory.size(), 'f')},
       u"adm\n", Asked + kBanner + kWarning + "Open file failed\n", EFI_NOT_FOUND, false},
      {"one of 256 is refused, before the password", {"-logo", Directory + "/" + std::string(255 - Directory.size(), 'f')},
       u"", "The file name after -logo is longer than 255 characters\n", EFI_INVALID_PARAMETER, false},
      {"a backup name too", {"-bu", std::string(300, 'b')}, u"",
       "The file name after -bu is longer than 255 characters\n", EFI_INVALID_PARAMETER, false},
  };
  for (const CASE &Case : Cases) {
    std::vector<UINT8> Before = FlashBytes();
    TOOL_RESULT Result = Flash(Case.Words, Case.Keys);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
    EXPECT_EQ(Result.ResetCalled, Case.Resets) << Case.Name;
    EXPECT_TRUE(FlashBytes() == Before) << Case.Name;
  }
}

TEST_F(FlashEntryTest, BiosUpdateOptionsBeforeEveryUpdateTheFirmwareChecks) {
  struct CASE {
    std::vector<std::string> Words;
    INTN Bits;  // -1: not written
  } Cases[] = {
      {{"-bfu", ImagePath}, 4},
      {{"-no-id-check", "-bfu", ImagePath}, 5},
      {{"-bfu", ImagePath, "-all", "-no-id-check"}, 5},
      {{"-resvnvm", ImagePath}, 4},
      {{"-resvsmbios", ImagePath, "-no-id-check"}, 5},
      {{"-logo", ImagePath, "-no-id-check"}, -1},
      {{"-no-id-check"}, -1},
      {{"-fvmain", ImagePath}, 4},
      {{"-fvsec", ImagePath, "-no-id-check"}, -1},
  };
  for (const CASE &Case : Cases) {
    // The variable is volatile: a reboot drops the last run's.
    Reboot();
    SetToolMode(1);
    Flash(Case.Words);
    const VARIABLE_ENTRY *Found = nullptr;
    for (const VARIABLE_ENTRY &Entry : Variables()) {
      if (Entry.Name == BIOS_UPDATE_OPTIONS_NAME && memcmp(&Entry.Guid, &gPlatformVariableGuid, sizeof(EFI_GUID)) == 0) {
        Found = &Entry;
      }
    }
    if (Case.Bits < 0) {
      EXPECT_EQ(Found, nullptr) << Line(Case.Words);
      continue;
    }
    ASSERT_NE(Found, nullptr) << Line(Case.Words);
    std::vector<UINT8> Expected(16, 0);
    Expected[0] = (UINT8)Case.Bits;
    EXPECT_EQ(Found->Data, Expected) << Line(Case.Words);
    EXPECT_EQ(Found->Attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS) << Line(Case.Words);
  }

  // A variable of that name the tool cannot write ends the run before the update.
  std::vector<UINT8> Other(16, 0);
  PutVariable(BIOS_UPDATE_OPTIONS_NAME, gPlatformVariableGuid,
              EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, &Other);
  TOOL_RESULT Result = Flash({"-bfu", ImagePath});
  EXPECT_EQ(Result.Output, kBanner + "Set variable:BiosUpdateOptions Fail!:8000000000000002\n" + kFailed);
  EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER);

  // -fvmain after a run with -no-id-check in the same boot: the id check holds again.
  PutVariable(BIOS_UPDATE_OPTIONS_NAME, gPlatformVariableGuid, 0, nullptr);
  Reboot();
  SetToolMode(1);
  SetPolicy(0, 0);
  Flash({"-bfu", ImagePath, "-no-id-check"});
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  Options.Board = "OTHERBRD";
  Options.Version = "0200";
  const std::vector<UINT8> Before = FlashBytes();
  Result = Flash({"-fvmain", WriteImage("other.bin", FirmwareImageBuild(&Options))});
  EXPECT_EQ(Result.Status, EFI_SECURITY_VIOLATION);
  EXPECT_TRUE(FlashBytes() == Before);
}

TEST_F(FlashEntryTest, FlashInfoAndTheImageFile) {
  // 0x1F is 31 bytes, the number that the expected message reports.
  std::vector<UINT8> Short(0x1F, 0);
  struct CASE {
    const char *Name;
    // A null pointer makes PutVariable remove the variable, while a pointer to a short vector
    // replaces its contents. The first case uses -all without an update, which shows that
    // FlashInfo is needed even then.
    const std::vector<UINT8> *FlashInfo;  // nullptr: removed
    std::vector<std::string> Words;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {"no FlashInfo", nullptr, {"-all"}, kBanner + kWarning + "getvariable failed!\n" + kFailed, EFI_NOT_FOUND},
      {"a FlashInfo without the flash size", &Short, {"-bfu", ImagePath},
       kBanner + "FlashInfo holds 31 bytes, too few for the flash size\ngetvariable failed!\n" + kFailed,
       EFI_VOLUME_CORRUPTED},
  };
  for (const CASE &Case : Cases) {
    // The reboot has to come before the change: the variable is put without the non-volatile
    // attribute, so a reboot afterwards would drop it.
    Reboot();
    PutVariable(FLASH_INFO_VARIABLE_NAME, gFlashInfoVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, Case.FlashInfo);
    TOOL_RESULT Result = Flash(Case.Words);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
  }
  EXPECT_NE(DebugLog().find("Error:Not Found \n"), std::string::npos);

  // An empty image file is read; the update then says what it can do with it.
  Reboot();
  std::string Empty = WriteImage("empty.bin", {});
  EXPECT_EQ(Flash({"-logo", Empty}).Output, kBanner + kWarning + "The picture file is empty\n" + kFailed);
}

// Interface versions 0 and 1 let the tool run and 2 stops it, even without arguments. The failures
// end differently: a version mismatch, a missing ToolInfoRecord or a missing SMBIOS protocol
// closes with the failed line, while a missing flash or password protocol prints only its own
// LocateProtocol text, with "\n\r" for the flash one.
TEST_F(FlashEntryTest, TheVersionGateAndTheProtocols) {
  const std::string Mismatch = "BIOS related tool version not match\nBIOS tool version:2;Tool version:1;Tools -v version:1.18.0\n";
  struct CASE {
    const char *Name;
    std::function<void(MACHINE_CONFIG *)> Change;
    std::vector<std::string> Words;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {"interface version 0", [](MACHINE_CONFIG *Config) { Config->FlashToolVersion = 0; }, {"-v"},
       "Version: 1.18.0\n", EFI_SUCCESS},
      {"interface version 2", [](MACHINE_CONFIG *Config) { Config->FlashToolVersion = 2; }, {"-v"},
       Mismatch + kFailed, EFI_UNSUPPORTED},
      {"interface version 2, no argument", [](MACHINE_CONFIG *Config) { Config->FlashToolVersion = 2; }, {},
       Mismatch + kFailed, EFI_UNSUPPORTED},
      {"no ToolInfoRecord", [](MACHINE_CONFIG *Config) { Config->ToolInfoRecord = FALSE; }, {"-h"}, kFailed,
       EFI_NOT_FOUND},
      {"no SMBIOS protocol", [](MACHINE_CONFIG *Config) { Config->SmbiosProtocol = FALSE; }, {"-h"}, kFailed,
       EFI_NOT_FOUND},
      {"no flash protocol", [](MACHINE_CONFIG *Config) { Config->FlashProtocol = FALSE; }, {"-v"},
       "LocateProtocol error!\n\r", EFI_NOT_FOUND},
      {"no password protocol", [](MACHINE_CONFIG *Config) { Config->PasswordProtocol = FALSE; }, {"-h"},
       "LocateProtocol error!\n", EFI_NOT_FOUND},
      // Without arguments the help comes before any protocol is looked for.
      {"no argument, no protocols",
       [](MACHINE_CONFIG *Config) {
         Config->FlashProtocol = FALSE;
         Config->PasswordProtocol = FALSE;
       },
       {}, HelpText(0), EFI_SUCCESS},
      {"tool mode 1: a policy that cannot be loaded does not stop the run",
       [](MACHINE_CONFIG *Config) { Config->ToolMode = 1; }, {"-v"},
       "Get section gVornSetupItemsDBGuid failed\nLocatSetupItemsDb failed\nVersion: 1.18.0\n", EFI_SUCCESS},
  };
  for (const CASE &Case : Cases) {
    // The defaults undo the change of the case before, so that each case differs from the sample
    // machine in its own setting only. The reboot follows the change so that the machine comes up
    // with it.
    MachineConfigDefaults(MachineConfig());
    Case.Change(MachineConfig());
    Reboot();
    // Takes the setup database image away after the reboot. The last case relies on this: in tool
    // mode 1 the run reports that the section cannot be found and still prints the version.
    SetupItemsFirmwareUse(nullptr);
    TOOL_RESULT Result = Flash(Case.Words);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
  }
  EXPECT_NE(DebugLog().find("Cannot find smbios protocol !\n"), std::string::npos);
  // The help of a run without arguments read no lock state.
  std::vector<UINT8> Lock;
  EXPECT_FALSE(LockVariable(&Lock));
}

TEST_F(FlashEntryTest, TheResetCountdownTakesFiveSecondsAndTheMachineRecordsAColdReset) {
  UINT64 Start = HostVirtualClock();
  // The runner alone: the machine is not saved yet, so the reset is still pending.
  TOOL_RESULT Result = ::RunTool(VornFlashMain, {"VornFlash.efi", "-reboot"});
  EXPECT_TRUE(Result.ResetCalled);
  EXPECT_EQ(Result.Output, kBanner + kWarning + kCountdown);
  // Five countdown steps of one second each, measured on the host's virtual clock, where they add
  // up to 5000000 or more.
  EXPECT_GE(HostVirtualClock() - Start, 5000000u);
  EFI_RESET_TYPE Type;
  EFI_STATUS Status;
  // Type and Status are not initialised above, so the test must stop here if no reset was
  // recorded.
  ASSERT_TRUE(HostResetRequested(&Type, &Status));
  EXPECT_EQ(Type, EfiResetCold);
  EXPECT_EQ(Status, EFI_SUCCESS);
  // Saving the machine carries the reset out: it boots again.
  ASSERT_EQ(MachineSave(), EFI_SUCCESS);
  EXPECT_FALSE(HostResetRequested(&Type, &Status));
}

// Compares the pool buffers in use before and after runs that end in different ways: an update, a
// logo update, a password reset given "bad" while "adm" is set, an unknown option and an immediate
// command.
TEST_F(FlashEntryTest, ARunGivesBackAllItTook) {
  ASSERT_EQ(PasswordSet(PASSWORD_KIND_ADMIN, u"adm"), EFI_SUCCESS);
  SetToolMode(1);
  // Password and rollback policies are both switched on, so that the updates also go through the
  // steps that these add.
  SetPolicy(1, 1);
  for (const std::vector<std::string> &Words : std::vector<std::vector<std::string>>{
           {"-bfu", ImagePath}, {"-logo", ImagePath}, {"-rstpwd", "-pwd", "bad"}, {"-foo"}, {"-v"}}) {
    // Counted anew for each run, so a buffer left behind by one run is not blamed on the next.
    UINTN Before = HostPoolBuffersInUse();
    Flash(Words, u"adm\n");
    EXPECT_EQ(HostPoolBuffersInUse(), Before) << Line(Words);
  }
}

}  // namespace
