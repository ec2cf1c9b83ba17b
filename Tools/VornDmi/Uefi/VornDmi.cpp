// VornDmi entry: start-up steps, the option loop, help and version texts.
#include "VornDmi.h"

#include "Guids.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"
#include "ShellLib.h"
#include "SmbiosView.h"
#include "StringLib.h"

EFI_SMBIOS_PROTOCOL *mSmbiosProtocol = nullptr;
VOID *mSystemPasswordProtocol = nullptr;

// Every character a decimal digit; the empty word passes and reads as 0.
static BOOLEAN IsDecimalWord(const CHAR16 *Word) {
  for (; *Word != 0; Word++) {
    if (*Word < u'0' || *Word > u'9') {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN ReadDecimalWords(CHAR16 **Words, UINTN Count, UINT8 *Values) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (!IsDecimalWord(Words[Index])) {
      Print(u"Input type number offset should be dec and uuid should be hex\n");
      return FALSE;
    }
    // Only the low 8 bits count: the word 300 means 44.
    Values[Index] = (UINT8)StrDecimalToUintn(Words[Index]);
  }
  return TRUE;
}

namespace {

constexpr const CHAR16 *PROGRAM_NAME = u"VornDmi.efi";
constexpr const CHAR16 *VERSION_TEXT = u"1.16";
constexpr const CHAR16 *NOT_SUPPORTED = u"Not support parameter!\n";

// Help text lines in order; a line with a %s takes the program name.
constexpr TOOL_HELP_LINE mHelpLines[] = {
    {u"************************************************************\n", FALSE},
    {u"*                  Halvane Update Smbios Tool              *\n", FALSE},
    {u"*  Copyright (c) 2026 the Vorn firmware tools developers.  *\n", FALSE},
    {u"*                   All rights reserved.                   *\n", FALSE},
    {u"************************************************************\n\n", FALSE},
    {u"%s Utility\n", FALSE},
    {u"Use this Utility you must read SMBIOS Specification,version 3.3 is supported \n", FALSE},
    {u"  Syntax:\n", FALSE},
    {u"****You Can Get Number By Use Order : %s ****\n", FALSE},
    {u"When you want to show smbiosinfo, you could use:\n", FALSE},
    {u"    %s -smbiosinfo\n", FALSE},
    {u"When you want to show all kinds of one type, you could use:\n", FALSE},
    {u"    %s [-viewall] [Type]\n", FALSE},
    {u"<<<Example>>>\n", FALSE},
    {u"    %s -viewall 0\n", FALSE},
    {u"When you want to show type that has more than one kind, you could use:\n", FALSE},
    {u"    %s [-view] [Type] [Number] \n", FALSE},
    {u"<<<Example>>>\n", FALSE},
    {u"    %s -view 0 0\n", FALSE},
    {u"When you want to show type that has hide information, you could use:\n", FALSE},
    {u"    %s [-view] [Type] [Number] [Offset]\n", FALSE},
    {u"<<<Example>>>\n", FALSE},
    {u"    %s -view 0 0 4\n", FALSE},
    {u"When you want to modify information, you could use:\n", FALSE},
    {u"    %s [-type] [Type] [Number] [Offset] [New Value]\n", FALSE},
    {u"<<<Example>>>\n", FALSE},
    {u"Update Type 1 Product Name:\n", FALSE},
    {u"    %s -type 1 0 5 Halvane \n", FALSE},
    {u"Update Type 1 UUID:\n", FALSE},
    {u"    %s -type 1 0 8 11 22 33 44 55 66 77 88 99 00 11 22 33 44 55 66\n", FALSE},
    {u"    %s -type 1 0 8 auto\n", FALSE},
    {u"Update Type 11 OEM string:\n", FALSE},
    {u"    %s [-type] [Type] [Number] [Index] [OEM String]  // notes: Index must little or equal than String "
     u"Count\n",
     FALSE},
    {u"    %s -type 11 0 2 OemString\n", FALSE},
    {u"When you want to get help information, you could use:\n", FALSE},
    {u"    %s -h        print help information\n", FALSE},
    {u"    %s -v        print version information\n", FALSE},
    {u"    %s -lock     Lock all flash region\n", TRUE},
    {u"    %s -unlock   Unlock all flash region\n", TRUE},
    {u"********Attention!********\n", FALSE},
    {u"This Tool only support the modification of type 0, 1, 2, 3, 4(offset 4 7), 11 that has String Or UUID "
     u"at present.\n",
     FALSE},
    {u"**************************\n", FALSE},
};

VOID PrintHelp(VOID) { PrintToolHelp(mHelpLines, ARRAY_SIZE(mHelpLines), PROGRAM_NAME); }

// -view Type Number [Offset]: ends the run.
EFI_STATUS RunView(UINTN WordCount, CHAR16 **Words, EFI_STATUS ExitStatus) {
  if (WordCount != 2 && WordCount != 3) {
    Print(NOT_SUPPORTED);
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Values[3] = {0, 0, 0};
  if (!ReadDecimalWords(Words, WordCount, Values)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Type = Values[0];
  BOOLEAN FieldView = WordCount == 3;
  if (Type == SMBIOS_TYPE_END_OF_TABLE) {
    if (FieldView) {
      ShowStructureField(Type, 0, nullptr, Values[2]);
    } else {
      ShowStructure(Type, 0, nullptr);
    }
    return ExitStatus;
  }
  SMBIOS_STRUCTURE *Record;
  UINT16 Handle;
  EFI_STATUS Status = FindStructure(Type, Values[1], &Record, &Handle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (FieldView) {
    ShowStructureField(Type, Values[1], Record, Values[2]);
  } else {
    ShowStructure(Type, Values[1], Record);
  }
  return Status;
}

enum class OPTION_ACTION { View, ViewAll, SmbiosInfo, Help, Version, Type, Lock, Unlock };

struct OPTION {
  const CHAR16 *Word;
  OPTION_ACTION Action;
  BOOLEAN LockOption;  // refused in tool mode 3
};

constexpr OPTION mOptions[] = {
    {u"-view", OPTION_ACTION::View, FALSE},       {u"-viewall", OPTION_ACTION::ViewAll, FALSE},
    {u"-smbiosinfo", OPTION_ACTION::SmbiosInfo, FALSE}, {u"-h", OPTION_ACTION::Help, FALSE},
    {u"-v", OPTION_ACTION::Version, FALSE},       {u"-type", OPTION_ACTION::Type, FALSE},
    {u"-lock", OPTION_ACTION::Lock, TRUE},        {u"-unlock", OPTION_ACTION::Unlock, TRUE},
};

const OPTION *FindOption(const CHAR16 *Word) {
  for (const OPTION &Option : mOptions) {
    if (StrCmp(Word, Option.Word) == 0) {
      if (Option.LockOption && mToolMode == TOOL_MODE_NO_LOCK) {
        return nullptr;
      }
      return &Option;
    }
  }
  return nullptr;
}

EFI_STATUS RunOptions(UINTN Argc, CHAR16 **Argv, EFI_STATUS ExitStatus) {
  UINTN Position = 1;
  while (Position < Argc) {
    const OPTION *Option = FindOption(Argv[Position]);
    if (Option == nullptr) {
      Print(NOT_SUPPORTED);
      return EFI_ABORTED;
    }
    Position++;
    UINTN Remaining = Argc - Position;
    switch (Option->Action) {
      case OPTION_ACTION::View:
        return RunView(Remaining, Argv + Position, ExitStatus);
      case OPTION_ACTION::Type:
        return EditStructure(Remaining, Argv + Position);
      case OPTION_ACTION::ViewAll: {
        if (Remaining == 0) {
          Print(NOT_SUPPORTED);
          return EFI_INVALID_PARAMETER;
        }
        UINT8 Type;
        if (!ReadDecimalWords(Argv + Position, 1, &Type)) {
          return EFI_INVALID_PARAMETER;
        }
        Position++;
        ShowAllOfType(Type);
        break;
      }
      case OPTION_ACTION::SmbiosInfo:
        ShowSmbiosInfo();
        break;
      case OPTION_ACTION::Help:
        PrintHelp();
        break;
      case OPTION_ACTION::Version:
        Print(u"%s version %s\n", PROGRAM_NAME, VERSION_TEXT);
        break;
      case OPTION_ACTION::Lock:
        ExitStatus = LockFlash();
        break;
      case OPTION_ACTION::Unlock:
        ExitStatus = UnlockFlash();
        break;
    }
  }
  return ExitStatus;
}

EFI_STATUS VornDmiRun(UINTN Argc, CHAR16 **Argv) {
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, (VOID **)&mSmbiosProtocol);
  if (EFI_ERROR(Status)) {
    return EFI_UNSUPPORTED;
  }
  Status = gBS->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, &mSystemPasswordProtocol);
  if (EFI_ERROR(Status)) {
    Print(u"LocateProtocol error!\n");
    return Status;
  }
  Status = PnpInit();
  if (EFI_ERROR(Status)) {
    Print(u"PnpInit failed!\n");
    return Status;
  }
  if (Argc < 2) {
    PrintHelp();
    return EFI_ABORTED;
  }
  return RunOptions(Argc, Argv, Status);
}

}  // namespace

EFI_STATUS EFIAPI VornDmiMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  // State of an earlier run in the same process (the host tests run the tool many times).
  mSmbiosVersionCode = 0;
  UINTN Argc;
  CHAR16 **Argv;
  EFI_STATUS Status = ShellGetArguments(ImageHandle, &Argc, &Argv);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = VornDmiRun(Argc, Argv);
  DiscardCachedPassword();
  return Status;
}
