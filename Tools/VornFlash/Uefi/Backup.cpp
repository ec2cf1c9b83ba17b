// -bu: the flash into a file in 4 KiB pieces; and the preserving updates -resvnvm and -resvsmbios, which
// write every block of the image's table but the one the machine keeps.
#include "FlashUpdate.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"
#include "ShellLib.h"

namespace {

constexpr UINT32 BACKUP_PIECE = 0x1000;
constexpr const CHAR16 *BACKUP_TITLE = u"Backup BIOS ........";

// A piece the file took only in part is a failed copy: the file would be shorter than the flash.
EFI_STATUS WritePiece(EFI_SHELL_PROTOCOL *Shell, SHELL_FILE_HANDLE Handle, UINT32 Offset, UINT8 *Buffer) {
  EFI_STATUS Status = Shell->SetFilePosition(Handle, Offset);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Size = BACKUP_PIECE;
  Status = Shell->WriteFile(Handle, &Size, Buffer);
  if (!EFI_ERROR(Status) && Size != BACKUP_PIECE) {
    Status = EFI_VOLUME_FULL;
  }
  return Status;
}

// The bytes of a device path up to and with its end node; 0 when it has none within reach.
UINTN DevicePathLength(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *Node = (const UINT8 *)Path;
  UINTN Length = 0;
  // A path longer than this is not one the shell made.
  while (Length < 0x10000) {
    UINT16 NodeLength = (UINT16)(Node[Length + 2] | Node[Length + 3] << 8);
    if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return 0;
    }
    Length += NodeLength;
    if (Node[Length - NodeLength] == 0x7F && Node[Length - NodeLength + 1] == 0xFF) {
      return Length;
    }
  }
  return 0;
}

// Two names of one file: the shell's device paths for them agree (a link, "./F"), or, when it has
// none for one of them, the names do.
BOOLEAN SameFile(EFI_SHELL_PROTOCOL *Shell, const CHAR16 *First, const CHAR16 *Second) {
  EFI_DEVICE_PATH_PROTOCOL *Left = Shell->GetDevicePathFromFilePath != nullptr ? Shell->GetDevicePathFromFilePath(First)
                                                                                : nullptr;
  EFI_DEVICE_PATH_PROTOCOL *Right = Shell->GetDevicePathFromFilePath != nullptr ? Shell->GetDevicePathFromFilePath(Second)
                                                                                 : nullptr;
  BOOLEAN Same;
  if (Left != nullptr && Right != nullptr) {
    UINTN Length = DevicePathLength(Left);
    Same = Length != 0 && Length == DevicePathLength(Right) && CompareMem(Left, Right, Length) == 0;
  } else {
    Same = StrCmp(First, Second) == 0;
  }
  if (Left != nullptr) {
    FreePool(Left);
  }
  if (Right != nullptr) {
    FreePool(Right);
  }
  return Same;
}

UINT32 BackupPercent(UINT32 FlashSize, UINT32 Offset) {
  UINT32 Pieces = FlashSize / BACKUP_PIECE;
  return Pieces == 0 ? 0 : (UINT32)((UINT64)(Offset / BACKUP_PIECE) * 100 / Pieces);
}

}  // namespace

BOOLEAN BackupIsImage(FLASH_RUN *Run) {
  if (Run->Shell == nullptr || Run->ImagePath[0] == 0 || !SameFile(Run->Shell, Run->BackupPath, Run->ImagePath)) {
    return FALSE;
  }
  Print(u"The backup file is the file to update with\n");
  Run->Status = EFI_INVALID_PARAMETER;
  return TRUE;
}

EFI_STATUS BackupFlash(FLASH_RUN *Run) {
  if (Run->Shell == nullptr) {
    Print(u"Open file failed\n");
    return EFI_UNSUPPORTED;
  }
  // A longer old file is cut to nothing, so that the file ends with the copy.
  SHELL_FILE_HANDLE Handle = nullptr;
  SHELL_CREATE_STEP FailedStep;
  EFI_STATUS Status = ShellCreateEmptyFile(Run->BackupPath, &Handle, &FailedStep);
  if (EFI_ERROR(Status)) {
    if (FailedStep == SHELL_CREATE_STEP::Open) {
      Print(u"Open file failed\n");
    } else if (FailedStep == SHELL_CREATE_STEP::Empty) {
      Print(u"SetFileInfo failed\n");
    }
    return Status;
  }
  UINT8 *Buffer = (UINT8 *)AllocateZeroPool(BACKUP_PIECE + 1);
  if (Buffer == nullptr) {
    Run->Shell->CloseFile(Handle);
    Print(u"AllocatePool failed\n");
    return EFI_OUT_OF_RESOURCES;
  }
  BOOLEAN Copied = TRUE;
  for (UINT64 Offset = 0; Offset < Run->FlashSize; Offset += BACKUP_PIECE) {
    Print(u"\r%s   (%3d%%)", BACKUP_TITLE, BackupPercent(Run->FlashSize, (UINT32)Offset));
    // A piece past the flash's end (a size that is not whole pieces) is FFh, as erased flash reads.
    UINT32 Piece = Run->FlashSize - Offset < BACKUP_PIECE ? (UINT32)(Run->FlashSize - Offset) : BACKUP_PIECE;
    SetMem(Buffer, BACKUP_PIECE, 0xFF);
    // A piece that cannot be read would put other bytes in the file than the flash holds.
    Status = Run->FlashProtocol->FlashRead(Run->FlashProtocol, (UINT32)Offset, Buffer, Piece);
    if (!EFI_ERROR(Status)) {
      Status = WritePiece(Run->Shell, Handle, (UINT32)Offset, Buffer);
    }
    if (EFI_ERROR(Status)) {
      Print(u"Backup fail\n");
      Copied = FALSE;
      break;
    }
  }
  if (Copied) {
    Print(u"\r%s   (%3d%%)", BACKUP_TITLE, 100);
    Print(u"\nBackup success\n");
  }
  EFI_STATUS CloseStatus = Run->Shell->CloseFile(Handle);
  FreePool(Buffer);
  // A failed copy is the run's status: the entry routine then writes nothing over the flash it did not keep.
  Run->Status = Copied ? CloseStatus : Status;
  return EFI_SUCCESS;
}

namespace {

BOOLEAN NotKept(UINT32 Type, UINT32 Command) {
  return Type != (Command == FLASH_COMMAND_KEEP_SETUP ? BIOS_BLOCK_SETUP_VARIABLES : BIOS_BLOCK_SMBIOS);
}

}  // namespace

VOID PreservingUpdate(FLASH_RUN *Run) {
  UINT32 Kept = Run->FlashToolCommand == FLASH_COMMAND_KEEP_SETUP ? BIOS_BLOCK_SETUP_VARIABLES : BIOS_BLOCK_SMBIOS;
  Run->Status = Run->FlashProtocol->BiosCheck(Run->FlashProtocol, Run->ImageBuffer, Run->ImageSize, 0);
  if (EFI_ERROR(Run->Status)) {
    return;
  }
  BIOS_LAYOUT Image;
  Run->Status = FindBiosInfo(Run->ImageBuffer, Run->ImageSize, Run->FlashSize, &Image);
  if (EFI_ERROR(Run->Status) || !ReadWholeFlash(Run)) {
    return;
  }
  // What is kept is where the flash's own table has it: an image's table may place other blocks there.
  BIOS_LAYOUT Flash;
  BIOS_INFO_PROBLEM Problem;
  const BIOS_LAYOUT *Where = &Image;
  if (!EFI_ERROR(ParseBiosInfo(Run->FlashScratch, Run->FlashSize, Run->FlashSize, &Flash, &Problem))) {
    Where = &Flash;
  }
  FLASH_RANGE Ranges[FLASH_REQUEST_MAX_RANGES];
  UINT32 Count = 0;
  if (!AddLayoutRanges(Ranges, &Count, Where, Kept, Kept, 0)) {
    Run->Status = EFI_UNSUPPORTED;
    return;
  }
  // The table is written only where it lies: inside the kept region it never reaches the flash, whose own
  // table the image's blocks then overwrite, and the flash is left without a layout.
  UINT64 Table = (UINT64)((const UINT8 *)Image.Header - Run->ImageBuffer);
  UINT64 TableEnd = Table + sizeof(BIOS_INFO_HEADER) + (UINT64)Image.BlockCount * sizeof(BIOS_INFO_BLOCK);
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (Table < Ranges[Index].Offset + Ranges[Index].Size && Ranges[Index].Offset < TableEnd) {
      Print(u"The image's BiosInfo table at %lXh lies in the region at %lXh that this update keeps\n",
            Table, Ranges[Index].Offset);
      Run->Status = EFI_ACCESS_DENIED;
      return;
    }
  }
  UpdateTableBlocks(Run, &Image, NotKept, Ranges, Count);
}
