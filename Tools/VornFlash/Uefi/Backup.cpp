// -bu: the flash into a file in 4 KiB pieces; and the preserving updates -resvnvm and -resvsmbios, which
// write every block of the image's table but the one the machine keeps.
#include "FlashUpdate.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ShellLib.h"

namespace {

constexpr UINT32 BACKUP_PIECE = 0x1000;
constexpr const CHAR16 *BACKUP_TITLE = u"Backup BIOS ........";

// A piece the file took only in part is a failed copy: the file would be shorter than the flash.
EFI_STATUS WritePiece(SHELL_FILE_HANDLE Handle, UINT32 Offset, UINT8 *Buffer) {
  EFI_STATUS Status = mShellProtocol->SetFilePosition(Handle, Offset);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Size = BACKUP_PIECE;
  Status = mShellProtocol->WriteFile(Handle, &Size, Buffer);
  if (!EFI_ERROR(Status) && Size != BACKUP_PIECE) {
    Status = EFI_VOLUME_FULL;
  }
  return Status;
}

UINT32 BackupPercent(UINT32 Offset) {
  UINT32 Pieces = mFlashSize / BACKUP_PIECE;
  return Pieces == 0 ? 0 : (UINT32)((UINT64)(Offset / BACKUP_PIECE) * 100 / Pieces);
}

}  // namespace

EFI_STATUS BackupFlash(FLASH_RUN *Run) {
  if (mShellProtocol == nullptr) {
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
    mShellProtocol->CloseFile(Handle);
    Print(u"AllocatePool failed\n");
    return EFI_OUT_OF_RESOURCES;
  }
  BOOLEAN Copied = TRUE;
  for (UINT64 Offset = 0; Offset < mFlashSize; Offset += BACKUP_PIECE) {
    Print(u"\r%s   (%3d%%)", BACKUP_TITLE, BackupPercent((UINT32)Offset));
    // A piece past the flash's end (a size that is not whole pieces) is FFh, as erased flash reads.
    UINT32 Piece = mFlashSize - Offset < BACKUP_PIECE ? (UINT32)(mFlashSize - Offset) : BACKUP_PIECE;
    SetMem(Buffer, BACKUP_PIECE, 0xFF);
    // A piece that cannot be read would put other bytes in the file than the flash holds.
    Status = mFlashProtocol->FlashRead(mFlashProtocol, (UINT32)Offset, Buffer, Piece);
    if (!EFI_ERROR(Status)) {
      Status = WritePiece(Handle, (UINT32)Offset, Buffer);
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
  EFI_STATUS CloseStatus = mShellProtocol->CloseFile(Handle);
  FreePool(Buffer);
  // A failed copy is the run's status: the entry routine then writes nothing over the flash it did not keep.
  Run->Status = Copied ? CloseStatus : Status;
  return EFI_SUCCESS;
}

VOID PreservingUpdate(FLASH_RUN *Run) {
  UINT32 Kept = Run->FlashToolCommand == FLASH_COMMAND_KEEP_SETUP ? BIOS_BLOCK_SETUP_VARIABLES : BIOS_BLOCK_SMBIOS;
  Run->Status = mFlashProtocol->BiosCheck(mFlashProtocol, Run->ImageBuffer, Run->ImageSize, 0);
  if (EFI_ERROR(Run->Status)) {
    return;
  }
  Run->Status = FindBiosInfo(Run->ImageBuffer, Run->ImageSize);
  if (EFI_ERROR(Run->Status)) {
    return;
  }
  for (UINT32 Index = 0; Index < BiosInfoBlockCount(); Index++) {
    const BIOS_INFO_BLOCK *Block = BiosInfoBlock(Index);
    if (Block->Type == Kept) {
      continue;
    }
    Run->Status = WriteTableBlock(Run, Block);
    if (EFI_ERROR(Run->Status)) {
      Run->Updated = 0;
      return;
    }
    Run->Updated = 1;
  }
}
