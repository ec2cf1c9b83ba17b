// Running an application: the argument vector, exit codes, the tool runner and the seams.
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "DebugLib.h"
#include "HostFixture.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "RandomLib.h"
#include "ShellLib.h"
#include "SoftwareSmiLib.h"
#include "ToolRunner.h"

namespace {

using RunTest = HostTest;

// Echoes its words and reads a line of keys, as a tool's password prompt would.
EFI_STATUS EFIAPI EchoEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  UINTN Argc;
  CHAR16 **Argv;
  // Where the shell protocols are absent, this fails and the entry returns before printing
  // anything.
  EFI_STATUS Status = ShellGetArguments(ImageHandle, &Argc, &Argv);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Index = 0; Index < Argc; Index++) {
    Print(u"[%s]", Argv[Index]);
  }
  Print(u"\n");
  // The loop ends only on Enter or on a read error, so a script of keys without Enter relies on
  // the read failing once the keys are used up.
  for (;;) {
    UINTN Which;
    // The result of the wait is not looked at; the ReadKeyStroke that follows decides whether
    // there was a key.
    SystemTable->BootServices->WaitForEvent(1, &SystemTable->ConIn->WaitForKey, &Which);
    EFI_INPUT_KEY Key;
    Status = SystemTable->ConIn->ReadKeyStroke(SystemTable->ConIn, &Key);
    if (EFI_ERROR(Status)) {
      Print(u"read: %r\n", Status);
      return Status;
    }
    if (Key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      return EFI_SUCCESS;
    }
    Print(u"%c", Key.UnicodeChar);
  }
}

TEST_F(RunTest, ArgumentsOutputAndKeys) {
  // Taken before the run so that the later comparison shows a leak whatever the fixture itself
  // holds.
  UINTN BuffersBefore = HostPoolBuffersInUse();
  // The accented word goes in as UTF-8, reaches the tool as CHAR16 and comes back as UTF-8, so
  // both conversions are covered.
  TOOL_RESULT Result = RunTool(EchoEntry, {"VornDmi", "-view", "1", "caf\xc3\xa9"}, u"ab\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  // Nothing follows "ab" because EchoEntry returns on Enter without printing it.
  EXPECT_EQ(Result.Output, "[VornDmi][-view][1][caf\xc3\xa9]\nab");
  EXPECT_FALSE(Result.ResetCalled);
  EXPECT_EQ(HostPoolBuffersInUse(), BuffersBefore);  // argument strings and protocols are gone

  // Without Enter the keys run out and the read reports it instead of hanging.
  Result = RunTool(EchoEntry, {"x"}, u"q");
  EXPECT_EQ(Result.Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Result.Output, "[x]\nqread: Device Error\n");
}

TEST_F(RunTest, OlderShellOrNoShell) {
  HOST_RUN_OPTIONS Older = {TRUE, FALSE};
  TOOL_RESULT Result = RunToolWithKeys(EchoEntry, {"tool", "-h"}, KeysFromText(u"\r"), &Older);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Output, "[tool][-h]\n");
  HOST_RUN_OPTIONS None = {FALSE, TRUE};
  // ShellGetArguments fails here, so the output stays empty and the empty key list is never read.
  Result = RunToolWithKeys(EchoEntry, {"tool"}, {}, &None);
  EXPECT_EQ(Result.Status, EFI_UNSUPPORTED);
  EXPECT_EQ(Result.Output, "");
}

// Raises the TPL and resets without lowering it, so the run is abandoned in a state that the
// runner has to repair. The second Print and the EFI_ABORTED must never be reached.
EFI_STATUS EFIAPI ResettingEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *SystemTable) {
  Print(u"Rebooting\n");
  SystemTable->BootServices->RaiseTPL(TPL_NOTIFY);
  SystemTable->RuntimeServices->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  Print(u"never\n");
  return EFI_ABORTED;
}

VOID OnReset(EFI_RESET_TYPE Type, EFI_STATUS) { (VOID)Type; }

TEST_F(RunTest, AResetEndsTheRunNotTheProgram) {
  HOST_RUNTIME_BACKEND Backend = {};
  Backend.OnReset = OnReset;
  HostSetRuntimeBackend(&Backend);
  UINTN BuffersBefore = HostPoolBuffersInUse();
  TOOL_RESULT Result = RunTool(ResettingEntry, {"VornFlash"});
  EXPECT_TRUE(Result.ResetCalled);
  EXPECT_EQ(Result.ResetType, EfiResetWarm);
  // EFI_SUCCESS is the status handed to ResetSystem; the entry's own EFI_ABORTED would show here
  // if the reset had returned.
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Output, "Rebooting\n");
  EFI_RESET_TYPE Type;
  EXPECT_TRUE(HostResetRequested(&Type, nullptr));
  // The abandoned run left nothing behind: the TPL is back and the next run works.
  EXPECT_EQ(HostPoolBuffersInUse(), BuffersBefore);
  // RaiseTPL returns the previous level, which is how the test sees that TPL_NOTIFY did not
  // outlive the run.
  EXPECT_EQ(Bs()->RaiseTPL(TPL_CALLBACK), (EFI_TPL)TPL_APPLICATION);
  Bs()->RestoreTPL(TPL_APPLICATION);
  Result = RunTool(EchoEntry, {"again"}, u"\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_FALSE(Result.ResetCalled);
}

// Errors keep their low number as the exit code, and warnings have 64 added:
// EFI_WARN_DELETE_FAILURE is warning 2 and gives 66. A value that does not fit becomes 255, as for
// warning 0xF0, where 64 + 240 is 304.
TEST_F(RunTest, ExitCodes) {
  struct {
    EFI_STATUS Status;
    int Code;
  } const Cases[] = {
      {EFI_SUCCESS, 0},           {EFI_INVALID_PARAMETER, 2}, {EFI_ABORTED, 21},
      {EFI_WRITE_PROTECTED, 8},   {EFI_UNSUPPORTED, 3},       {EFI_WARN_DELETE_FAILURE, 66},
      {ENCODE_ERROR(0x100), 255},  // a low byte of 0 must not read as success
      {ENCODE_WARNING(0xF0), 255},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(HostExitCode(Case.Status), Case.Code) << std::hex << Case.Status;
  }
}

TEST_F(RunTest, DebugLinesGoToTheLogAndCanBeTaken) {
  char Path[] = "/tmp/vorn-host-debug-XXXXXX";
  // mkstemp replaces the X characters in Path, which is why it is a writable array. The descriptor
  // is closed at once because the log opens the file by name.
  int Descriptor = mkstemp(Path);
  ASSERT_GE(Descriptor, 0);
  close(Descriptor);
  // Drops whatever earlier code has logged, so that the comparison below sees only the two lines
  // of this test.
  HostDebugLogTake();
  HostDebugLogOpen(Path);
  DebugSinkWrite("one\n", 4);
  DEBUG((DEBUG_INFO, "two %d\n", 2));
  HostDebugLogOpen("");
  EXPECT_EQ(HostDebugLogTake(), "one\ntwo 2\n");
  // Taking the text also empties the log, so a second take returns nothing, while the file keeps
  // both lines.
  EXPECT_EQ(HostDebugLogTake(), "");
  std::ifstream Stream(Path);
  std::stringstream Text;
  Text << Stream.rdbuf();
  EXPECT_EQ(Text.str(), "one\ntwo 2\n");
  unlink(Path);
}

// The handler has no context parameter, so it leaves what it saw in these variables for the test
// to read.
UINT16 mPort;
UINT8 mValue;
UINT64 mRax, mRbx;
VOID RecordPortWrite(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx) {
  mPort = Port;
  mValue = Value;
  mRax = Rax;
  mRbx = Rbx;
}

TEST_F(RunTest, TriggerSmiWritesTheCommandPortAndRandomBytesCome) {
  HostSetIoWriteHandler(RecordPortWrite);
  SetSmiCommandPort(0xB2);
  UINT8 Mailbox[16];
  TriggerSmi(0x47, Mailbox);
  // The handler is removed before the checks so that later tests do not write into the recorder.
  HostSetIoWriteHandler(nullptr);
  EXPECT_EQ(mPort, 0xB2);
  EXPECT_EQ(mValue, 0x47);
  // The command travels twice, as the byte written to the port and in RAX, while RBX carries the
  // address of the mailbox.
  EXPECT_EQ(mRax, 0x47u);
  EXPECT_EQ(mRbx, (UINT64)(UINTN)Mailbox);

  EXPECT_TRUE(RandomSeed(nullptr, 0));
  UINT8 First[16] = {}, Second[16] = {};
  EXPECT_TRUE(RandomBytes(First, sizeof(First)));
  EXPECT_TRUE(RandomBytes(Second, sizeof(Second)));
  // Two draws of 16 random bytes match with a chance of 1 in 2^128, so equal buffers mean a stuck
  // generator.
  EXPECT_NE(memcmp(First, Second, sizeof(First)), 0);
  EXPECT_FALSE(RandomBytes(nullptr, 4));
}

}  // namespace
