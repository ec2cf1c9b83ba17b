// Configuration files through the shell: the whole input file, the emptied output file, and whether two
// names lead to one file.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ShellLib.h"
#include "StringLib.h"

namespace {

constexpr UINT8 kMediaDevicePath = 0x04;
constexpr UINT8 kFilePathNode = 0x04;
constexpr UINT8 kEndDevicePath = 0x7F;
constexpr UINT8 kEndEntireDevicePath = 0xFF;
// A device path from the shell is never this long; a walk that gets here has lost its end node.
constexpr UINTN kDevicePathLimit = 0x10000;

// Larger than any item file of a setup database; a pipe that does not end is refused here.
constexpr UINTN CONFIG_FILE_MAX_SIZE = 0x4000000;

EFI_STATUS OpenFailed(EFI_STATUS Status) {
  Print(u"Open file failed\n");
  return Status;
}

CHAR16 UpperCase(CHAR16 Char) { return Char >= u'a' && Char <= u'z' ? (CHAR16)(Char - u'a' + u'A') : Char; }

// Path components of Path appended to Text, '\\' before each: "." and empty ones dropped, ".." taking
// back the one before it, letters in upper case (the file systems of the shell ignore case).
VOID AppendNormalizedPath(ITEM_TEXT *Text, const CHAR16 *Path, UINTN Length) {
  UINTN Start = 0;
  for (UINTN Index = 0; Index <= Length; Index++) {
    if (Index < Length && Path[Index] != u'\\' && Path[Index] != u'/') {
      continue;
    }
    UINTN Size = Index - Start;
    const CHAR16 *Part = Path + Start;
    Start = Index + 1;
    if (Size == 0 || (Size == 1 && Part[0] == u'.')) {
      continue;
    }
    if (Size == 2 && Part[0] == u'.' && Part[1] == u'.') {
      if (Text->Text != nullptr) {
        while (Text->Length > 1 && Text->Text[Text->Length - 1] != u'\\') {
          Text->Length--;
        }
        if (Text->Length > 1) {
          Text->Length--;
        }
        Text->Text[Text->Length] = 0;
      }
      continue;
    }
    ItemTextAppend(Text, u"\\");
    for (UINTN Char = 0; Char < Size; Char++) {
      ItemTextAppend(Text, u"%c", UpperCase(Part[Char]));
    }
  }
}

// A device path as one text: the other nodes byte for byte, the file path nodes as one normalized path.
// FALSE when the path has no end within the limit.
BOOLEAN DevicePathText(const EFI_DEVICE_PATH_PROTOCOL *Path, ITEM_TEXT *Text) {
  const UINT8 *Node = (const UINT8 *)Path;
  ITEM_TEXT FilePath = {};
  ItemTextAppend(&FilePath, u"|");
  for (UINTN Walked = 0; Walked < kDevicePathLimit;) {
    UINT8 Type = Node[0];
    UINT8 SubType = Node[1];
    UINTN Length = (UINTN)Node[2] | ((UINTN)Node[3] << 8);
    if (Type == kEndDevicePath && SubType == kEndEntireDevicePath) {
      ItemTextAppend(Text, u"%s", FilePath.Text);
      ItemTextFree(&FilePath);
      return Text->Text != nullptr;
    }
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      break;
    }
    if (Type == kMediaDevicePath && SubType == kFilePathNode) {
      UINTN Units = (Length - sizeof(EFI_DEVICE_PATH_PROTOCOL)) / sizeof(CHAR16);
      PoolPtr<CHAR16> Part((CHAR16 *)AllocateZeroPool((Units + 1) * sizeof(CHAR16)));
      if (!Part) {
        break;
      }
      CopyMem(Part.Get(), Node + sizeof(EFI_DEVICE_PATH_PROTOCOL), Units * sizeof(CHAR16));
      AppendNormalizedPath(&FilePath, Part.Get(), StrLen(Part.Get()));
    } else {
      for (UINTN Byte = 0; Byte < Length; Byte++) {
        ItemTextAppend(Text, u"%02x", Node[Byte]);
      }
    }
    Walked += Length;
    Node += Length;
  }
  ItemTextFree(&FilePath);
  return FALSE;
}

// The text by which a file name is compared: the shell's device path for it, else the name itself.
VOID FileIdentity(EFI_SHELL_PROTOCOL *Shell, const CHAR16 *Name, BOOLEAN UseDevicePath, ITEM_TEXT *Text) {
  ItemTextClear(Text);
  if (UseDevicePath) {
    EFI_DEVICE_PATH_PROTOCOL *Path = Shell->GetDevicePathFromFilePath(Name);
    BOOLEAN Done = Path != nullptr && DevicePathText(Path, Text);
    if (Path != nullptr) {
      FreePool(Path);
    }
    if (Done) {
      return;
    }
    ItemTextClear(Text);
  }
  ItemTextAppend(Text, u"|");
  AppendNormalizedPath(Text, Name, StrLen(Name));
}

}  // namespace

EFI_STATUS ConfigReadFile(const CHAR16 *Name, CONFIG_TEXT *Text) {
  Text->Text = nullptr;
  Text->Length = 0;
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  if (Shell == nullptr) {
    return OpenFailed(EFI_NOT_FOUND);
  }
  SHELL_FILE_HANDLE File;
  EFI_STATUS Status = Shell->OpenFileByName(Name, &File, EFI_FILE_MODE_READ);
  if (EFI_ERROR(Status)) {
    return OpenFailed(Status);
  }
  // Read to its end: a pipe is no empty file, and a short read no shorter one.
  UINT8 *Data = nullptr;
  UINTN Size = 0;
  Status = ShellReadWholeFile(File, CONFIG_FILE_MAX_SIZE, &Data, &Size);
  PoolPtr<UINT8> Bytes(Data);
  Shell->CloseFile(File);
  if (Status == EFI_OUT_OF_RESOURCES) {
    Print(u"Allocate buffer fail\n");
  } else if (EFI_ERROR(Status)) {
    Print(u"ReadFile failed\n");
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return ConfigTextFromBytes(Bytes.Get(), Size, Text);
}

EFI_STATUS ConfigCreateOutput(const CHAR16 *Name, SHELL_FILE_HANDLE *File) {
  SHELL_CREATE_STEP FailedStep;
  EFI_STATUS Status = ShellCreateEmptyFile(Name, File, &FailedStep);
  if (EFI_ERROR(Status) && FailedStep == SHELL_CREATE_STEP::Open) {
    return OpenFailed(Status);
  }
  if (EFI_ERROR(Status) && FailedStep == SHELL_CREATE_STEP::Empty) {
    Print(u"SetFileInfo failed\n");
  }
  return Status;
}

BOOLEAN ConfigSameFile(const CHAR16 *First, const CHAR16 *Second) {
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  ITEM_TEXT FirstText = {};
  ITEM_TEXT SecondText = {};
  BOOLEAN UseDevicePaths = Shell != nullptr && Shell->GetDevicePathFromFilePath != nullptr;
  FileIdentity(Shell, First, UseDevicePaths, &FirstText);
  FileIdentity(Shell, Second, UseDevicePaths, &SecondText);
  BOOLEAN Same = FirstText.Text != nullptr && SecondText.Text != nullptr &&
                 StrCmp(FirstText.Text, SecondText.Text) == 0;
  if (!Same && UseDevicePaths) {
    // One name the shell could resolve and one it could not: compare the names themselves.
    FileIdentity(Shell, First, FALSE, &FirstText);
    FileIdentity(Shell, Second, FALSE, &SecondText);
    Same = FirstText.Text != nullptr && SecondText.Text != nullptr && StrCmp(FirstText.Text, SecondText.Text) == 0;
  }
  ItemTextFree(&FirstText);
  ItemTextFree(&SecondText);
  return Same;
}
