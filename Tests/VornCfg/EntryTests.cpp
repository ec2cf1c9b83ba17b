// VornCfg entry: usage and version, the argument scan, the shell-init failure mark, the lock guard,
// -lock and -unlock, and the exit statuses.
#include "CfgFixture.h"

#include "Guids.h"
#include "Machine.h"
#include "MachineFiles.h"
#include "PasswordStore.h"
#include "SetupItemsService.h"

namespace {

using CfgEntryTest = CfgFixture;

// Builds the help text that the tests compare byte for byte, so blanks at the ends of lines, such
// as the one after "value" in the first -r line, are part of the expectation. WithLock is FALSE
// only for tool mode 3.
std::string Usage(BOOLEAN WithLock) {
  std::string Text =
      "**************************************************************\n"
      "*                   Halvane Setup Configurate Update         *\n"
      "*   Copyright (c) 2026 the Vorn firmware tools developers.   *\n"
      "*                    All rights reserved.                    *\n"
      "**************************************************************\n\n"
      "Usage: \n"
      "  VornCfg  [options]\n"
      "  Options:\n"
      "  -r VariableName                       Read out VariableName's value \n"
      "  -r VariableName1 VariableName2 ...    Read Multiple VariableName's values\n"
      "  -rf setup.cfg -o Out.cfg              Read setup.cfg variable value and output to Out.cfg\n"
      "  -w VariableName:Value                 Set VariableName\n"
      "  -w VariableName1:Value1 VariableName2:Value2 ...    Set multiple Variables value\n"
      "  -wf Setup.cfg                         Set variable value from Setup.cfg\n"
      "  -dump                                 Display all setup variable name\n"
      "  -setdefault                           Set all setup variable to default\n"
      "  -v                                    Print version information\n"
      "  -h                                    Print help information\n";
  // The two lock lines follow -h at the very end, so leaving them out changes nothing in the text
  // above them.
  if (WithLock) {
    Text +=
        "  -lock                                 Lock all flash region\n"
        "  -unlock                               Unlock all flash region\n";
  }
  return Text;
}

// Must stay above kNotSupported, which is built from it: namespace-scope strings in one source
// file are constructed in order of definition, and the other order would read a string not yet
// constructed.
const std::string kProcessFailed = "Vorncfg process failed\n";
// The masked echo redraws the row of stars after every key.
std::string Stars(UINTN Count) {
  std::string Echo;
  // Each pass adds one redraw, a row of Length stars and a blank: Stars(3) gives "* ** *** ", and
  // Stars(0) gives an empty string.
  for (UINTN Length = 1; Length <= Count; Length++) {
    Echo += std::string(Length, '*') + " ";
  }
  return Echo;
}

const std::string kNotSupported = "Not support parameter!\n" + kProcessFailed;

// Table of command lines with the full output and status each one gives. An unknown or wrongly
// cased word prints the failure line yet ends with EFI_SUCCESS, while a known command with missing
// or bad arguments ends with EFI_INVALID_PARAMETER. The rows share one machine without a reset, so
// a row that wrote a variable could change what later rows read.
TEST_F(CfgEntryTest, CommandLines) {
  struct CASE {
    std::vector<std::string> Words;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {{}, Usage(TRUE), EFI_SUCCESS},
      {{"-h"}, Usage(TRUE), EFI_SUCCESS},
      // -h anywhere before the first command word; the start-up steps ran quietly for "foo".
      {{"foo", "-h", "-r", "Delay"}, Usage(TRUE), EFI_SUCCESS},
      {{"-v", "-h"}, "Halvane VornCfg Utility V1.20\n", EFI_SUCCESS},
      {{"foo", "-r", "Delay"}, "Start Get value\nDelay = 0x5; ( 0x0 ~ 0xA ) Seconds\n", EFI_SUCCESS},
      {{"foo", "bar"}, kNotSupported, EFI_SUCCESS},
      {{"-R", "Delay"}, kNotSupported, EFI_SUCCESS},
      {{"-r"}, "Start Get value\n" + kProcessFailed, EFI_INVALID_PARAMETER},
      {{"-w"}, kProcessFailed, EFI_INVALID_PARAMETER},
      // Words after the arguments of -r are its names.
      {{"-r", "Flag", "-w"}, "Start Get value\nFlag = 0x0; ( 0x0 0x1 )\n-w not exist\n" + kProcessFailed,
       EFI_INVALID_PARAMETER},
  };
  for (const CASE &Case : Cases) {
    TOOL_RESULT Result = Cfg(Case.Words);
    std::string Line;
    // Joins the words into the command line, so that a failed check names its row.
    for (const std::string &Word : Case.Words) {
      Line += Word + " ";
    }
    EXPECT_EQ(Result.Output, Case.Output) << Line;
    EXPECT_EQ(Result.Status, Case.Status) << Line;
  }
}

// In tool mode 3 the lock words take the same path as any unknown word, and the help text leaves
// them out.
TEST_F(CfgEntryTest, ToolModeThreeHasNoLockCommands) {
  SetToolMode(3);
  EXPECT_EQ(Cfg({}).Output, Usage(FALSE));
  for (const char *Word : {"-lock", "-unlock"}) {
    TOOL_RESULT Result = Cfg({Word});
    EXPECT_EQ(Result.Output, kNotSupported) << Word;
    // The output alone would not prove that the firmware was left alone, so the recorded requests
    // of both subfunctions are checked too.
    EXPECT_TRUE(Requests(SUBFN_LOCK_FLASH).empty() && Requests(SUBFN_UNLOCK_FLASH).empty());
  }
  EXPECT_FALSE(MachineConfig()->FlashLocked);
}

// The runs build on each other: the first one locks the flash, the wrong password must leave it
// locked, and the right one then opens it. The carriage return ends the typed word, and the count
// given to Stars is the number of characters before it: 6 for "secret", 5 for "wrong".
TEST_F(CfgEntryTest, LockAndUnlockWithThePasswordTypedOnce) {
  ASSERT_EQ(PasswordSet(PASSWORD_KIND_ADMIN, u"secret"), EFI_SUCCESS);
  TOOL_RESULT Result = Cfg({"-lock"}, u"secret\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(6) + "\nFlash Locked\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_TRUE(MachineConfig()->FlashLocked);

  Result = Cfg({"-unlock"}, u"wrong\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(5) + "\nAdmin password is invalid\nUnlock flash failed\n");
  // A refused password ends the run with EFI_ACCESS_DENIED, and the next line proves that the lock
  // state did not move.
  EXPECT_EQ(Result.Status, EFI_ACCESS_DENIED);
  EXPECT_TRUE(MachineConfig()->FlashLocked);

  Result = Cfg({"-unlock"}, u"secret\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(6) + "\nFlash UnLocked\n");
  EXPECT_FALSE(MachineConfig()->FlashLocked);

  // The firmware refuses the lock: two lines.
  MachineConfig()->IgnoredSubFunctions = {};
  // The password is still set and is accepted here, so the prompt appears as before and the
  // failure comes from the lock request alone. The run then ends with EFI_DEVICE_ERROR.
  mFail.insert({SUBFN_LOCK_FLASH, 0});
  Result = Cfg({"-lock"}, u"secret\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(6) + "\nLock flash failed\nLock failed\n");
  EXPECT_EQ(Result.Status, EFI_DEVICE_ERROR);
}

TEST_F(CfgEntryTest, LockedFlashStopsWritesOnly) {
  MachineConfig()->FlashLocked = TRUE;
  std::vector<UINT8> Before = VariableData(u"Setup");
  TOOL_RESULT Result = Cfg({"-w", "Delay:7"});
  EXPECT_EQ(Result.Output, "Flash is locked, please unlock first\n");
  EXPECT_EQ(Result.Status, EFI_WRITE_PROTECTED);
  EXPECT_EQ(VariableData(u"Setup"), Before);
  EXPECT_EQ(Cfg({"-r", "Delay"}).Output, "Start Get value\nDelay = 0x5; ( 0x0 ~ 0xA ) Seconds\n");

  // A failed lock query is reported and the write goes on.
  MachineConfig()->FlashLocked = FALSE;
  mFail.insert({SUBFN_GET_LOCK_STATUS, 0});
  Result = Cfg({"-w", "Delay:7"});
  EXPECT_EQ(Result.Output, "Query flash Lock Status failed\nGet lock status failed\n"
                           "Set Delay:0x7; ( 0x0 ~ 0xA ) Seconds\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(VariableData(u"Setup")[4], 7);
}

// Start-up failures: each prints its own lines, then "LocatSetupItemsDb failed\n"; the command then meets
// the shell-init failure mark. Database items are passed over without a word, and the run keeps the status.
TEST_F(CfgEntryTest, StartupFailures) {
  struct CASE {
    const char *Name;
    // A plain function pointer: the lambdas capture nothing and get the fixture as an argument,
    // which those that reboot the machine need.
    void (*Spoil)(CfgFixture *Test);
    std::string Lines;
    EFI_STATUS Status;
    std::string GuardLine = "";  // without a mailbox the lock query cannot be made
  } Cases[] = {
      {"no database", [](CfgFixture *) { SetupItemsFirmwareUse(nullptr); },
       "Get section gVornSetupItemsDBGuid failed\nLocatSetupItemsDb failed\n", EFI_NOT_FOUND},
      // The description is built on first use: one that cannot be built leaves the boot without a database.
      {"malformed description", [](CfgFixture *Test) {
         ASSERT_EQ(MachineWriteText(MachineFilePath(SETUP_ITEMS_FILE), "{\"variables\": ["), EFI_SUCCESS);
         Test->RebootKeepingView();
       },
       "Get section gVornSetupItemsDBGuid failed\nLocatSetupItemsDb failed\n", EFI_NOT_FOUND},
      {"no password protocol", [](CfgFixture *Test) {
         MachineConfig()->PasswordProtocol = FALSE;
         Test->RebootKeepingView();
       },
       "LocateProtocol error!\n", EFI_NOT_FOUND},
      {"no tool record", [](CfgFixture *Test) {
         MachineConfig()->ToolInfoRecord = FALSE;
         Test->RebootKeepingView();
       },
       "SmmInit failed\nLocatSetupItemsDb failed\n", EFI_NOT_FOUND, "Get lock status failed\n"},
      {"newer interface", [](CfgFixture *Test) {
         MachineConfig()->CfgToolVersion = 2;
         Test->RebootKeepingView();
       },
       "BIOS related tool version not match\nBIOS tool version:2;Tool version:1;Tools -v version:V1.20\n"
       "SmmInit failed\nLocatSetupItemsDb failed\n",
       EFI_UNSUPPORTED},
      {"variable missing", [](CfgFixture *) {
         EFI_GUID Guid = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};
         HostSystemTable()->RuntimeServices->SetVariable((CHAR16 *)u"Other", &Guid, 7, 0, nullptr);
       },
       "LocatSetupItemsDb failed\n", EFI_INVALID_PARAMETER},
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Spoiling comes before the snapshot, so the later comparison shows only what -w did and not
    // what the spoiling itself changed.
    Case.Spoil(this);
    std::vector<UINT8> Before = VariableData(u"Setup");
    TOOL_RESULT Result = Cfg({"-r", "Delay"});
    EXPECT_EQ(Result.Output, Case.Lines + "Start Get value\nShellInit failed\n");
    EXPECT_EQ(Result.Status, Case.Status);
    // Four words are given, but one "ShellInit failed" is expected: neither Delay nor the
    // three-value Order list adds a line. GuardLine follows for -w only, since -r does not ask for
    // the lock state.
    Result = Cfg({"-w", "Delay:7", "Order:3", "2", "1"});
    EXPECT_EQ(Result.Output, Case.Lines + "ShellInit failed\n" + Case.GuardLine);
    EXPECT_EQ(Result.Status, Case.Status);
    EXPECT_EQ(VariableData(u"Setup"), Before);
    // An unknown word does not touch the database and so prints no "ShellInit failed". It still
    // ends with the start-up status, where the same kind of word after a good start ends with
    // EFI_SUCCESS.
    Result = Cfg({"foo"});
    EXPECT_EQ(Result.Output, Case.Lines + kNotSupported);
    EXPECT_EQ(Result.Status, Case.Status);
    // Restore the machine for the next case.
    MachineConfig()->PasswordProtocol = TRUE;
    // The settings go back before the reboot, in the same order as in the cases above, where a
    // changed setting is followed by a reboot.
    MachineConfig()->ToolInfoRecord = TRUE;
    MachineConfig()->CfgToolVersion = 1;
    RebootKeepingView();
    // Needed besides the settings, because the first case takes the database away without changing
    // any of them.
    UseDatabase(kTestDatabase);
  }
}

// Without a ToolInfoRecord there is no mailbox: -lock fails cleanly instead of reaching for one.
TEST_F(CfgEntryTest, LockWithoutMailbox) {
  MachineConfig()->ToolInfoRecord = FALSE;
  // The missing record shows up as a start-up failure only after this reboot.
  RebootKeepingView();
  // No keys are supplied, and none are needed: the command fails before it would show a password
  // prompt.
  TOOL_RESULT Result = Cfg({"-lock"});
  EXPECT_EQ(Result.Output, "SmmInit failed\nLocatSetupItemsDb failed\nLock failed\n");
  EXPECT_EQ(Result.Status, EFI_NOT_FOUND);
  Result = Cfg({"-unlock"});
  EXPECT_EQ(Result.Output, "SmmInit failed\nLocatSetupItemsDb failed\nUnlock flash failed\n");
  Result = Cfg({"-w", "Delay:1"});
  EXPECT_EQ(Result.Output, "SmmInit failed\nLocatSetupItemsDb failed\nShellInit failed\nGet lock status failed\n");
  // Covers all three runs above: neither the lock commands nor the guard of -w sent a request.
  EXPECT_TRUE(mRequests.empty());
}

TEST_F(CfgEntryTest, ARunFreesWhatItAllocated) {
  // The count is taken before the first run and compared for equality, not with zero, because
  // buffers may already be in use by then.
  UINTN Before = HostPoolBuffersInUse();
  // Mixes items that are found with a name that is not, so both ways through the read loop must
  // free their buffers.
  Cfg({"-r", "Delay", "Mode", "Order", "Nope"});
  // Writes a single value and a list, then fails on a word that is not a number.
  Cfg({"-w", "Delay:3", "Order:3", "2", "1", "Word:x"});
  // Comes after the other runs because it takes the database away; the last read then covers the
  // failed start-up.
  SetupItemsFirmwareUse(nullptr);
  Cfg({"-r", "Delay"});
  EXPECT_EQ(HostPoolBuffersInUse(), Before);
}

}  // namespace
