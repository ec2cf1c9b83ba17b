// VornCfg entry: the tool mode, usage and version, the argument scan with the start-up steps before the
// first command word, the command table with its preconditions, the flash lock guard, -lock and -unlock.
#include "VornCfg.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"
#include "ShellLib.h"
#include "StringLib.h"

SETUP_ITEM_DB mSetupItemDb;
BOOLEAN mShellInitFailed;
EFI_STATUS mStartupStatus;

namespace {

constexpr UINT32 VERSION_MAJOR = 1;
constexpr UINT32 VERSION_MINOR = 20;
constexpr const CHAR16 *PROCESS_FAILED = u"Vorncfg process failed\n";

constexpr TOOL_HELP_LINE mUsageLines[] = {
    {u"**************************************************************\n", FALSE},
    {u"*                   Halvane Setup Configurate Update         *\n", FALSE},
    {u"*   Copyright (c) 2026 the Vorn firmware tools developers.   *\n", FALSE},
    {u"*                    All rights reserved.                    *\n", FALSE},
    {u"**************************************************************\n\n", FALSE},
    {u"Usage: \n", FALSE},
    {u"  VornCfg  [options]\n", FALSE},
    {u"  Options:\n", FALSE},
    {u"  -r VariableName                       Read out VariableName's value \n", FALSE},
    {u"  -r VariableName1 VariableName2 ...    Read Multiple VariableName's values\n", FALSE},
    {u"  -rf setup.cfg -o Out.cfg              Read setup.cfg variable value and output to Out.cfg\n", FALSE},
    {u"  -w VariableName:Value                 Set VariableName\n", FALSE},
    {u"  -w VariableName1:Value1 VariableName2:Value2 ...    Set multiple Variables value\n", FALSE},
    {u"  -wf Setup.cfg                         Set variable value from Setup.cfg\n", FALSE},
    {u"  -dump                                 Display all setup variable name\n", FALSE},
    {u"  -setdefault                           Set all setup variable to default\n", FALSE},
    {u"  -v                                    Print version information\n", FALSE},
    {u"  -h                                    Print help information\n", FALSE},
    {u"  -lock                                 Lock all flash region\n", TRUE},
    {u"  -unlock                               Unlock all flash region\n", TRUE},
};

}  // namespace

VOID PrintUsage(VOID) { PrintToolHelp(mUsageLines, ARRAY_SIZE(mUsageLines), nullptr); }

namespace {

// How a command meets the shell-init failure mark.
enum class SHELL_INIT_RULE {
  Ends,             // "ShellInit failed\n"; the run ends with the start-up status
  EndsFailed,       // the same, and "Vorncfg process failed\n"
  GoesOn,           // "ShellInit failed\n", then the command runs (database items are passed over)
  CommandReports,   // the command itself reports it, after its own first lines
  NotConsulted,
};

typedef EFI_STATUS (*COMMAND_ROUTINE)(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status);

struct CFG_COMMAND {
  const CHAR16 *Word;
  SHELL_INIT_RULE ShellInit;
  BOOLEAN LockGuard;    // refuses to run on a locked flash
  BOOLEAN LockCommand;  // no command in tool mode 3
  COMMAND_ROUTINE Run;
};

// Without a mailbox no request can be sent: -lock and -unlock end with their failure line and the
// start-up status.
EFI_STATUS RunLockRequest(EFI_STATUS (*Request)(VOID), const CHAR16 *FailedLine) {
  if (mSmiFlashInfo == nullptr) {
    Print(FailedLine);
    return mStartupStatus;
  }
  return Request();
}

EFI_STATUS RunLock(UINTN, CHAR16 **, EFI_STATUS) { return RunLockRequest(LockFlash, u"Lock failed\n"); }
EFI_STATUS RunUnlock(UINTN, CHAR16 **, EFI_STATUS) { return RunLockRequest(UnlockFlash, u"Unlock flash failed\n"); }

// In the order the words are compared.
constexpr CFG_COMMAND mCommands[] = {
    {u"-dump", SHELL_INIT_RULE::Ends, FALSE, FALSE, DumpCommand},
    {u"-setdefault", SHELL_INIT_RULE::Ends, TRUE, FALSE, SetdefaultCommand},
    {u"-r", SHELL_INIT_RULE::CommandReports, FALSE, FALSE, ReadItemsCommand},
    {u"-w", SHELL_INIT_RULE::GoesOn, TRUE, FALSE, WriteItemsCommand},
    {u"-rf", SHELL_INIT_RULE::EndsFailed, FALSE, FALSE, ReadFileCommand},
    {u"-wf", SHELL_INIT_RULE::EndsFailed, TRUE, FALSE, WriteFileCommand},
    {u"-lock", SHELL_INIT_RULE::NotConsulted, FALSE, TRUE, RunLock},
    {u"-unlock", SHELL_INIT_RULE::NotConsulted, FALSE, TRUE, RunUnlock},
};

const CFG_COMMAND *FindCommand(const CHAR16 *Word) {
  for (const CFG_COMMAND &Command : mCommands) {
    if (StrCmp(Word, Command.Word) == 0) {
      return Command.LockCommand && mToolMode == TOOL_MODE_NO_LOCK ? nullptr : &Command;
    }
  }
  return nullptr;
}

// FALSE when the flash is locked and the run ends with EFI_WRITE_PROTECTED (nothing was written, and a
// script must see that); otherwise *Status is the query's status.
BOOLEAN PassLockGuard(EFI_STATUS *Status) {
  UINT32 Locked = 0;
  if (mSmiFlashInfo == nullptr) {
    *Status = mStartupStatus;
  } else {
    *Status = GetFlashLockStatus(&Locked);
  }
  if (*Status != EFI_SUCCESS) {
    Print(u"Get lock status failed\n");
    return TRUE;
  }
  if (Locked != 0) {
    Print(u"Flash is locked, please unlock first\n");
    *Status = EFI_WRITE_PROTECTED;
    return FALSE;
  }
  return TRUE;
}

EFI_STATUS RunCommand(const CFG_COMMAND *Command, UINTN WordCount, CHAR16 **Words) {
  if (mShellInitFailed) {
    switch (Command->ShellInit) {
      case SHELL_INIT_RULE::Ends:
        Print(u"ShellInit failed\n");
        return mStartupStatus;
      case SHELL_INIT_RULE::EndsFailed:
        Print(u"ShellInit failed\n");
        Print(PROCESS_FAILED);
        return mStartupStatus;
      case SHELL_INIT_RULE::GoesOn:
        Print(u"ShellInit failed\n");
        break;
      case SHELL_INIT_RULE::CommandReports:
      case SHELL_INIT_RULE::NotConsulted:
        break;
    }
  }
  EFI_STATUS Status = mStartupStatus;
  if (Command->LockGuard && !PassLockGuard(&Status)) {
    return Status;
  }
  return Command->Run(WordCount, Words, Status);
}

// ToolMode from the ToolInfoRecord; 0 when there is none, without a word.
VOID ReadToolMode(VOID) {
  const TOOL_INFO_RECORD *Record;
  mToolMode = EFI_ERROR(FindToolInfoRecord(&Record, offsetof(TOOL_INFO_RECORD, ToolModeFlags) + 1))
                  ? 0
                  : (UINT8)(Record->ToolModeFlags >> 4);
}

EFI_STATUS VornCfgRun(UINTN Argc, CHAR16 **Argv) {
  ReadToolMode();
  if (Argc < 2) {
    PrintUsage();
    return EFI_SUCCESS;
  }
  BOOLEAN Started = FALSE;
  for (UINTN Position = 1; Position < Argc; Position++) {
    const CHAR16 *Word = Argv[Position];
    if (StrCmp(Word, u"-h") == 0) {
      PrintUsage();
      return EFI_SUCCESS;
    }
    if (StrCmp(Word, u"-v") == 0) {
      Print(u"Halvane VornCfg Utility V%d.%d\n", VERSION_MAJOR, VERSION_MINOR);
      return EFI_SUCCESS;
    }
    if (!Started) {
      RunStartupSteps(Argc - Position, Argv + Position);
      Started = TRUE;
    }
    const CFG_COMMAND *Command = FindCommand(Word);
    if (Command != nullptr) {
      return RunCommand(Command, Argc - Position - 1, Argv + Position + 1);
    }
  }
  Print(u"Not support parameter!\n");
  Print(PROCESS_FAILED);
  return mStartupStatus;
}

}  // namespace

EFI_STATUS EFIAPI VornCfgMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  // State of an earlier run in the same process (the host tests run the tool many times).
  ZeroMem(&mSetupItemDb, sizeof(mSetupItemDb));
  mShellInitFailed = FALSE;
  mStartupStatus = EFI_SUCCESS;
  mSmiFlashInfo = nullptr;
  mToolMode = 0;
  UINTN Argc;
  CHAR16 **Argv;
  EFI_STATUS Status = ShellGetArguments(ImageHandle, &Argc, &Argv);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = VornCfgRun(Argc, Argv);
  ReleaseSetupItemsDb();
  DiscardCachedPassword();
  return Status;
}
