// VornFlash entry: the version gate, the option table with the tool-mode rules, the parse loop with its
// immediate commands, the steps after parsing, the dispatch of the update commands and the final block.
#include "FlashUpdate.h"

#include "DebugLib.h"
#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"
#include "ShellLib.h"
#include "StringLib.h"

SYSTEM_PASSWORD_PROTOCOL *mSystemPassword;

namespace {

// The largest image file taken: larger than any flash part this tool writes, small enough for the pool.
constexpr UINTN MAX_IMAGE_FILE_SIZE = 0x10000000;

enum class OPTION_KIND { Help, Version, Update, All, Reboot, NoIdCheck, Backup, Lock, Unlock, LockStatus, ResetPassword };

// Tool modes as bits of a mask.
constexpr UINT16 MODE_FULL = 1U << TOOL_MODE_FULL;
constexpr UINT16 MODE_REDUCED = 1U << TOOL_MODE_REDUCED;
constexpr UINT16 MODE_SHORT = 1U << TOOL_MODE_SHORT;
constexpr UINT16 MODES_BUT_FULL = 0xFFFF & ~MODE_FULL;

struct FLASH_OPTION {
  const CHAR16 *Word;  // compared exactly, case included
  OPTION_KIND Kind;
  UINT32 Command;             // the update command an Update option gives
  UINT16 NotSupportedModes;   // "Not support parameter!\n" in these tool modes
  UINT16 InputErrorModes;     // "Input Error\n" in these tool modes
};

constexpr FLASH_OPTION mOptions[] = {
    {u"-help", OPTION_KIND::Help, FLASH_COMMAND_NONE, 0, 0},
    {u"-h", OPTION_KIND::Help, FLASH_COMMAND_NONE, 0, 0},
    {u"-?", OPTION_KIND::Help, FLASH_COMMAND_NONE, 0, 0},
    {u"-v", OPTION_KIND::Version, FLASH_COMMAND_NONE, 0, 0},
    {u"-bfu", OPTION_KIND::Update, FLASH_COMMAND_BIOS, 0, 0},
    {u"-all", OPTION_KIND::All, FLASH_COMMAND_NONE, 0, MODE_REDUCED},
    {u"-reboot", OPTION_KIND::Reboot, FLASH_COMMAND_NONE, 0, 0},
    {u"-no-id-check", OPTION_KIND::NoIdCheck, FLASH_COMMAND_NONE, 0, 0},
    {u"-bu", OPTION_KIND::Backup, FLASH_COMMAND_NONE, 0, 0},
    {u"-logo", OPTION_KIND::Update, FLASH_COMMAND_LOGO, 0, 0},
    {u"-fvmain", OPTION_KIND::Update, FLASH_COMMAND_FV_MAIN, MODES_BUT_FULL, 0},
    {u"-fvsec", OPTION_KIND::Update, FLASH_COMMAND_FV_SEC, MODES_BUT_FULL, 0},
    {u"-resvnvm", OPTION_KIND::Update, FLASH_COMMAND_KEEP_SETUP, 0, MODE_REDUCED},
    {u"-resvsmbios", OPTION_KIND::Update, FLASH_COMMAND_KEEP_SMBIOS, 0, MODE_REDUCED},
    {u"-lock", OPTION_KIND::Lock, FLASH_COMMAND_NONE, MODE_SHORT, 0},
    {u"-unlock", OPTION_KIND::Unlock, FLASH_COMMAND_NONE, MODE_SHORT, 0},
    {u"-locksts", OPTION_KIND::LockStatus, FLASH_COMMAND_NONE, MODE_SHORT, 0},
    {u"-rstpwd", OPTION_KIND::ResetPassword, FLASH_COMMAND_NONE, 0, MODE_REDUCED},
};

struct UPDATE_ROUTINE {
  UINT32 Command;
  VOID (*Run)(FLASH_RUN *Run);
};

// Backup only (7) and no command (FFh) dispatch nothing.
constexpr UPDATE_ROUTINE mUpdateRoutines[] = {
    {FLASH_COMMAND_BIOS, BiosUpdate},           {FLASH_COMMAND_FV_MAIN, FvMainUpdate},
    {FLASH_COMMAND_LOGO, LogoUpdate},           {FLASH_COMMAND_FV_SEC, FvSecUpdate},
    {FLASH_COMMAND_KEEP_SETUP, PreservingUpdate}, {FLASH_COMMAND_KEEP_SMBIOS, PreservingUpdate},
};

// How the parse loop ends.
enum class PARSE_END {
  PostParse,   // no immediate command: the steps after parsing, then the final block
  FinalBlock,  // an immediate command ran
  Return,      // the run returns its status at once, without the final block's messages
};

const FLASH_OPTION *FindOption(const CHAR16 *Word) {
  for (const FLASH_OPTION &Option : mOptions) {
    if (StrCmp(Word, Option.Word) == 0) {
      return &Option;
    }
  }
  return nullptr;
}

const CHAR16 *ProgramName(UINTN Argc, CHAR16 **Argv) {
  return Argc > 0 && Argv != nullptr && Argv[0] != nullptr ? Argv[0] : u"flash";
}

PARSE_END Refuse(FLASH_RUN *Run, const CHAR16 *Line, EFI_STATUS Status) {
  Print(Line);
  Run->Status = Status;
  return PARSE_END::Return;
}

// A name that does not fit is refused: a cut name would open another file.
BOOLEAN CopyPath(FLASH_RUN *Run, CHAR16 *Target, const CHAR16 *Path, const CHAR16 *Option) {
  if (EFI_ERROR(StrCpyS(Target, FLASH_PATH_LENGTH, Path))) {
    Print(u"The file name after %s is longer than %u characters\n", Option, (UINT32)(FLASH_PATH_LENGTH - 1));
    Run->Status = EFI_INVALID_PARAMETER;
    return FALSE;
  }
  return TRUE;
}

// The password after -pwd becomes the run's password; the shell's copy of the word is wiped, so that the
// password is kept in one place only.
BOOLEAN TakePassword(FLASH_RUN *Run, CHAR16 *Word) {
  UINTN Length = StrLen(Word);
  DiscardCachedPassword();
  BOOLEAN Taken = FALSE;
  if (Length >= FLASH_PASSWORD_BYTES / sizeof(CHAR16)) {
    Print(u"The password after -pwd is longer than %u characters\n", (UINT32)(FLASH_PASSWORD_BYTES / sizeof(CHAR16) - 1));
    Run->Status = EFI_INVALID_PARAMETER;
  } else if ((mCachedPassword = (CHAR16 *)AllocateZeroPool(FLASH_PASSWORD_BYTES)) == nullptr) {
    Print(u"AllocatePool failed\n");
    Run->Status = EFI_OUT_OF_RESOURCES;
  } else {
    CopyMem(mCachedPassword, Word, Length * sizeof(CHAR16));
    Taken = TRUE;
  }
  SecureZeroMem(Word, Length * sizeof(CHAR16));
  return Taken;
}

PARSE_END RunLockStatus(FLASH_RUN *Run) {
  UINT32 State = 0;
  Run->Status = GetFlashLockVariable(&State);
  if (EFI_ERROR(Run->Status)) {
    Print(u"Get lock status failed\n");
  } else {
    Print(State != 0 ? u"It is locked\n" : u"It is unLocked\n");
  }
  return PARSE_END::FinalBlock;
}

PARSE_END RunLockChange(FLASH_RUN *Run, UINT32 Value, const CHAR16 *FailedLine, const CHAR16 *DoneLine) {
  Run->Status = SetFlashLockVariable(Value);
  Print(EFI_ERROR(Run->Status) ? FailedLine : DoneLine);
  return PARSE_END::FinalBlock;
}

PARSE_END RunResetPassword(FLASH_RUN *Run, UINTN Argc, CHAR16 **Argv, UINTN Index) {
  mForcePassword = TRUE;
  if (Argc - Index - 1 >= 2 && StrCmp(Argv[Index + 1], u"-pwd") == 0 && !TakePassword(Run, Argv[Index + 2])) {
    return PARSE_END::Return;
  }
  Run->Status = ResetPassword();
  Print(EFI_ERROR(Run->Status) ? u"ResetPassword failed\n" : u"ResetPassword success\n");
  return PARSE_END::FinalBlock;
}

PARSE_END ParseCommandLine(FLASH_RUN *Run, UINTN Argc, CHAR16 **Argv) {
  UINT16 Mode = (UINT16)(1U << (mToolMode & 0x0F));
  for (UINTN Index = 1; Index < Argc; Index++) {
    const FLASH_OPTION *Option = FindOption(Argv[Index]);
    if (Option == nullptr || (Option->NotSupportedModes & Mode) != 0) {
      return Refuse(Run, u"Not support parameter!\n", EFI_INVALID_PARAMETER);
    }
    if ((Option->InputErrorModes & Mode) != 0) {
      return Refuse(Run, u"Input Error\n", EFI_INVALID_PARAMETER);
    }
    BOOLEAN HasArgument = Index + 1 < Argc;
    switch (Option->Kind) {
      case OPTION_KIND::Help:
        PrintHelp(ProgramName(Argc, Argv));
        return PARSE_END::FinalBlock;
      case OPTION_KIND::Version:
        Print(u"Version: ");
        Print(FLASH_TOOL_VERSION);
        Print(u"\n");
        return PARSE_END::FinalBlock;
      case OPTION_KIND::Update: {
        if (!HasArgument) {
          return Refuse(Run, u"Input Error\n", EFI_INVALID_PARAMETER);
        }
        if (Run->FlashToolCommand != FLASH_COMMAND_NONE && Run->FlashToolCommand != FLASH_COMMAND_BACKUP_ONLY) {
          return Refuse(Run, u"Update Bios option can not use together\n", EFI_INVALID_PARAMETER);
        }
        Run->FlashToolCommand = Option->Command;
        if (!CopyPath(Run, Run->ImagePath, Argv[Index + 1], Option->Word)) {
          return PARSE_END::Return;
        }
        EFI_STATUS Status = CheckUpdatePassword();
        if (Status != EFI_SUCCESS) {
          return Refuse(Run, u"Password is invalid\n", Status);
        }
        Index++;
        break;
      }
      case OPTION_KIND::All:
        Run->AllFlag = 1;
        break;
      case OPTION_KIND::Reboot:
        Run->RebootFlag = 1;
        break;
      case OPTION_KIND::NoIdCheck:
        Run->IdCheck = 0;
        break;
      case OPTION_KIND::Backup:
        // No password and no conflict: -bu goes with one update command, before or after it.
        if (!HasArgument) {
          return Refuse(Run, u"Input Error\n", EFI_INVALID_PARAMETER);
        }
        if (Run->FlashToolCommand == FLASH_COMMAND_NONE) {
          Run->FlashToolCommand = FLASH_COMMAND_BACKUP_ONLY;
        }
        Run->BackupFlag = 1;
        if (!CopyPath(Run, Run->BackupPath, Argv[Index + 1], Option->Word)) {
          return PARSE_END::Return;
        }
        Index++;
        break;
      case OPTION_KIND::Lock:
        return RunLockChange(Run, 1, u"Lock flash failed\n", u"Flash Locked\n");
      case OPTION_KIND::Unlock:
        return RunLockChange(Run, 0, u"Unlock flash failed\n", u"Flash UnLocked\n");
      case OPTION_KIND::LockStatus:
        return RunLockStatus(Run);
      case OPTION_KIND::ResetPassword:
        return RunResetPassword(Run, Argc, Argv, Index);
    }
  }
  return PARSE_END::PostParse;
}

// The image file into one buffer; the file stays open until the final block. FALSE: the run returns.
BOOLEAN ReadImageFile(FLASH_RUN *Run) {
  if (Run->Shell == nullptr) {
    Print(u"Open file failed\n");
    Run->Status = EFI_UNSUPPORTED;
    return FALSE;
  }
  SHELL_FILE_HANDLE Handle = nullptr;
  Run->Status = Run->Shell->OpenFileByName(Run->ImagePath, &Handle, EFI_FILE_MODE_READ);
  if (EFI_ERROR(Run->Status)) {
    Print(u"Open file failed\n");
    return FALSE;
  }
  Run->ImageHandle = Handle;
  // Read to its end, so that a pipe is not taken for an empty image.
  UINTN Size = 0;
  Run->Status = ShellReadWholeFile(Handle, MAX_IMAGE_FILE_SIZE, &Run->ImageBuffer, &Size);
  if (Run->Status == EFI_UNSUPPORTED) {
    Print(u"%s is a directory, not an image file\n", Run->ImagePath);
  } else if (Run->Status == EFI_BAD_BUFFER_SIZE) {
    Print(u"%s is longer than %u MiB\n", Run->ImagePath, (UINT32)(MAX_IMAGE_FILE_SIZE >> 20));
  } else if (EFI_ERROR(Run->Status)) {
    Print(u"%s cannot be read: %r\n", Run->ImagePath, Run->Status);
  }
  if (EFI_ERROR(Run->Status)) {
    return FALSE;
  }
  Run->ImageSize = Size;
  return TRUE;
}

// Every command the firmware checks an image for: what an earlier run of this boot left (a skipped id
// check) must not carry over to it.
BOOLEAN WritesBiosUpdateOptions(UINT32 Command) {
  return Command == FLASH_COMMAND_BIOS || Command == FLASH_COMMAND_KEEP_SETUP || Command == FLASH_COMMAND_KEEP_SMBIOS ||
         Command == FLASH_COMMAND_FV_MAIN;
}

// The steps after a parse without an immediate command. FALSE: the run returns at once.
BOOLEAN RunAfterParse(FLASH_RUN *Run) {
  UINT32 Command = Run->FlashToolCommand;
  if (Command != FLASH_COMMAND_BACKUP_ONLY) {
    UINT32 Locked = 0;
    if (EFI_ERROR(GetFlashLockVariable(&Locked))) {
      Print(u"Get lock status failed\n");
    }
    if (Locked != 0) {
      Run->Status = EFI_WRITE_PROTECTED;
      Print(u"Flash is locked, please unlock first\n");
      return TRUE;
    }
  }
  PrintBanner();
  if (Command != FLASH_COMMAND_BACKUP_ONLY && !(Command == FLASH_COMMAND_BIOS && Run->AllFlag == 0)) {
    Print(u"Warning: System is updating flash.\n");
    Print(u"         Please don't shutdown system during updating!\n\n");
  }
  EFI_STATUS Status = ReadFlashInfo(Run);
  if (EFI_ERROR(Status)) {
    Print(u"getvariable failed!\n");
    DEBUG((DEBUG_INFO, "Error:%r \n", Status));
    Run->Status = Status;
    return TRUE;
  }
  if (Run->BackupFlag != 0) {
    if (BackupIsImage(Run)) {
      return TRUE;
    }
    Status = BackupFlash(Run);
    if (EFI_ERROR(Status)) {
      Run->Status = Status;
      return FALSE;
    }
    // No update over a flash whose copy failed.
    if (EFI_ERROR(Run->Status)) {
      return TRUE;
    }
  }
  if (Run->ImagePath[0] != 0) {
    if (!ReadImageFile(Run)) {
      return FALSE;
    }
    // A FIFO nobody writes into reads as empty: no image, whatever the command (the logo says its own).
    if (Run->ImageSize == 0 && Command != FLASH_COMMAND_LOGO) {
      Print(u"The image file is empty\n");
      Run->Status = EFI_INVALID_PARAMETER;
      return TRUE;
    }
    // A plain -bfu leaves the writing to the firmware's DefaultUpdate, at the caller's TPL.
    if (Command != FLASH_COMMAND_BIOS || Run->AllFlag != 0) {
      Run->SavedTpl = gBS->RaiseTPL(TPL_NOTIFY);
    }
  }
  if (WritesBiosUpdateOptions(Command)) {
    Status = WriteBiosUpdateOptions(Run->IdCheck == 0);
    if (EFI_ERROR(Status)) {
      Print(u"Set variable:%s Fail!:%llx\n", BIOS_UPDATE_OPTIONS_NAME, Status);
      Run->Status = Status;
      return TRUE;
    }
  }
  for (const UPDATE_ROUTINE &Routine : mUpdateRoutines) {
    if (Routine.Command == Command) {
      Routine.Run(Run);
    }
  }
  return TRUE;
}

// What a run holds is given back on every way out: the TPL, the image file, the buffers, the password
// (wiped) and the database.
VOID ReleaseRun(FLASH_RUN *Run) {
  if (Run->SavedTpl != 0) {
    gBS->RestoreTPL(Run->SavedTpl);
    Run->SavedTpl = 0;
  }
  if (Run->ImageHandle != nullptr && Run->Shell != nullptr) {
    Run->Shell->CloseFile(Run->ImageHandle);
  }
  Run->ImageHandle = nullptr;
  if (Run->FlashScratch != nullptr) {
    FreePool(Run->FlashScratch);
    Run->FlashScratch = nullptr;
  }
  if (Run->ImageBuffer != nullptr) {
    FreePool(Run->ImageBuffer);
    Run->ImageBuffer = nullptr;
  }
  DiscardCachedPassword();
  ReleaseUpdatePolicy();
}

EFI_STATUS RunFinalBlock(FLASH_RUN *Run, const CHAR16 *Name) {
  UINT32 Command = Run->FlashToolCommand;
  if (Command != FLASH_COMMAND_NONE) {
    if ((Command != FLASH_COMMAND_BIOS || Run->AllFlag != 0) && Run->SavedTpl != 0) {
      gBS->RestoreTPL(Run->SavedTpl);
      Run->SavedTpl = 0;
    }
    if (Run->ImageHandle != nullptr) {
      Run->Shell->CloseFile(Run->ImageHandle);
      Run->ImageHandle = nullptr;
    }
  }
  if (EFI_ERROR(Run->Status)) {
    Print(u"%s failed\n", Name);
  }
  if (Run->Updated != 0) {
    Print(u"BIOS has been updated, please reboot your system now!\n");
    if (mToolMode == TOOL_MODE_FULL) {
      InsertEventLogRecord(Run);
    }
  }
  ReleaseRun(Run);
  if (Run->RebootFlag != 0 && Run->Status == EFI_SUCCESS && Command != FLASH_COMMAND_BACKUP_ONLY) {
    ResetCountdown();
  }
  return Run->Status;
}

EFI_STATUS FlashToolRun(FLASH_RUN *Run, UINTN Argc, CHAR16 **Argv) {
  Run->Status = FlashToolVersionGate();
  if (!EFI_ERROR(Run->Status)) {
    if (mToolMode == TOOL_MODE_FULL) {
      LoadUpdatePolicy();
    }
    if (Argc < 2) {
      PrintHelp(ProgramName(Argc, Argv));
      return EFI_SUCCESS;
    }
    EFI_STATUS Status = gBS->LocateProtocol(&gVornSmiFlashProtocolGuid, nullptr, (VOID **)&Run->FlashProtocol);
    if (EFI_ERROR(Status)) {
      Print(u"LocateProtocol error!\n\r");
      return Status;
    }
    Status = gBS->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, (VOID **)&mSystemPassword);
    if (EFI_ERROR(Status)) {
      Print(u"LocateProtocol error!\n");
      return Status;
    }
    Run->Shell = ShellProtocol();
    if (Run->Shell == nullptr) {
      Print(u"Locate mShellProtocolfailed\n");
    }
    PARSE_END End = ParseCommandLine(Run, Argc, Argv);
    // Every check that needs the password ran while parsing.
    DiscardCachedPassword();
    if (End == PARSE_END::Return || (End == PARSE_END::PostParse && !RunAfterParse(Run))) {
      return Run->Status;
    }
  }
  return RunFinalBlock(Run, ProgramName(Argc, Argv));
}

// State of an earlier run in this process (the host tests run the tool many times, some into a reset).
VOID ForgetEarlierRun(VOID) {
  mSystemPassword = nullptr;
  mForcePassword = FALSE;
  mCachedPassword = nullptr;
  mToolMode = 0;
  ForgetUpdatePolicy();
}

}  // namespace

EFI_STATUS EFIAPI VornFlashMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  ForgetEarlierRun();
  FLASH_RUN Run;
  ZeroMem(&Run, sizeof(Run));
  Run.FlashToolCommand = FLASH_COMMAND_NONE;
  Run.IdCheck = 1;
  UINTN Argc = 0;
  CHAR16 **Argv = nullptr;
  if (EFI_ERROR(ShellGetArguments(ImageHandle, &Argc, &Argv))) {
    Argc = 0;
    Argv = nullptr;
  }
  EFI_STATUS Status = FlashToolRun(&Run, Argc, Argv);
  ReleaseRun(&Run);
  return Status;
}
