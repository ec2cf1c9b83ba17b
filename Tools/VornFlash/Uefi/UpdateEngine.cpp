// The flash update engine: one area in 64 KiB blocks (read and compare, erase and write only what differs,
// read back what was written), FvMain with its volume signature last, and the update commands -bfu
// (with and without -all), -fvmain, -fvsec and -logo.
#include "FlashUpdate.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServiceClient.h"

namespace {

// An error unless the flash holds exactly Expected at Offset: a part that drops or garbles a write is
// never reported as updated.
EFI_STATUS VerifyFlash(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, const UINT8 *Expected, UINT32 Size,
                       UINT8 *Scratch) {
  EFI_STATUS Status = Protocol->FlashRead(Protocol, Offset, Scratch, Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return CompareMem(Scratch, Expected, Size) == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EraseAndWrite(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, UINT32 EraseSize, const UINT8 *Source,
                         UINT32 WriteSize) {
  EFI_STATUS Status = Protocol->FlashErase(Protocol, Offset, EraseSize);
  if (!EFI_ERROR(Status)) {
    Status = Protocol->FlashWrite(Protocol, Offset, (VOID *)Source, WriteSize);
  }
  return Status;
}

// The tail's 64 KiB block: the area's bytes, FFh up to OwnEnd (the end of the area's own flash block), and
// what the flash holds after OwnEnd (another block's data) put back. A block that already holds that is
// left alone.
EFI_STATUS WriteTailBlock(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Pos, const UINT8 *Source, UINT32 Tail,
                          UINT64 OwnEnd, UINT8 *Compare) {
  UINT32 BlockSize = FLASH_AREA_BLOCK_SIZE;
  if (mFlashSize != 0 && mFlashSize - Pos < BlockSize) {
    BlockSize = mFlashSize - Pos;
  }
  UINT32 Rounded = (Tail + 3) & ~3U;
  if (Rounded > BlockSize) {
    return EFI_BAD_BUFFER_SIZE;
  }
  UINT8 *Wanted = (UINT8 *)AllocatePool(BlockSize);
  if (Wanted == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = Protocol->FlashRead(Protocol, Pos, Wanted, BlockSize);
  BOOLEAN Known = !EFI_ERROR(Status);
  UINT64 KeepFrom = OwnEnd - Pos;
  if (KeepFrom < Rounded) {
    KeepFrom = Rounded;
  }
  if (!Known || KeepFrom > BlockSize) {
    // Nothing read to keep: the block is the area's own to the end.
    KeepFrom = BlockSize;
  }
  CopyMem(Compare, Wanted, BlockSize);
  SetMem(Wanted + Tail, (UINTN)(KeepFrom - Tail), 0xFF);
  CopyMem(Wanted, Source, Tail);
  if (Known && CompareMem(Compare, Wanted, BlockSize) == 0) {
    FreePool(Wanted);
    return EFI_SUCCESS;
  }
  // Only what is not FFh after the erase needs programming.
  UINT32 WriteSize = BlockSize;
  while (WriteSize > Rounded && Wanted[WriteSize - 1] == 0xFF) {
    WriteSize--;
  }
  WriteSize = (WriteSize + 3) & ~3U;
  Status = EraseAndWrite(Protocol, Pos, BlockSize, Wanted, WriteSize);
  if (!EFI_ERROR(Status)) {
    Status = VerifyFlash(Protocol, Pos, Wanted, BlockSize, Compare);
  }
  FreePool(Wanted);
  return Status;
}

// The bytes of the area equal the flash, read in 64 KiB pieces; FALSE at the first difference.
BOOLEAN AreaMatches(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, const UINT8 *Source, UINT64 Size,
                    UINT8 *Compare) {
  for (UINT64 Done = 0; Done < Size;) {
    UINT32 Piece = Size - Done < FLASH_AREA_BLOCK_SIZE ? (UINT32)(Size - Done) : FLASH_AREA_BLOCK_SIZE;
    if (EFI_ERROR(Protocol->FlashRead(Protocol, (UINT32)(Offset + Done), Compare, Piece)) ||
        CompareMem(Compare, Source + Done, Piece) != 0) {
      return FALSE;
    }
    Done += Piece;
  }
  return TRUE;
}

BOOLEAN TableFound(FLASH_RUN *Run, const VOID *Buffer, UINT64 Size) {
  EFI_STATUS Status = FindBiosInfo(Buffer, Size);
  if (EFI_ERROR(Status)) {
    Run->Status = Status;
    return FALSE;
  }
  return TRUE;
}

BOOLEAN ImageAccepted(FLASH_RUN *Run) {
  Run->Status = mFlashProtocol->BiosCheck(mFlashProtocol, Run->ImageBuffer, Run->ImageSize, 0);
  return !EFI_ERROR(Run->Status);
}

// The flash copy the logo update and the rollback check search; freed by the final block.
BOOLEAN ReadWholeFlash(FLASH_RUN *Run) {
  mFlashScratch = (UINT8 *)AllocateZeroPool(mFlashSize != 0 ? mFlashSize : 1);
  if (mFlashScratch == nullptr) {
    Print(u"AllocatePool failed\n");
    Run->Status = EFI_OUT_OF_RESOURCES;
    return FALSE;
  }
  Run->Status = mFlashProtocol->FlashRead(mFlashProtocol, 0, mFlashScratch, mFlashSize);
  if (EFI_ERROR(Run->Status)) {
    Print(u"Cannot read the flash: %r\n", Run->Status);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

EFI_STATUS WriteGuardedArea(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, const UINT8 *Source, UINT64 Size,
                            UINT64 OwnSize, const CHAR16 *Title, const FLASH_VOLUME_GUARD *Guard) {
  if (mFlashSize != 0 && (Offset > mFlashSize || Size > mFlashSize - Offset)) {
    Print(u"%s: %lXh bytes at offset %Xh lie outside the flash of %Xh bytes\n", Title, Size, Offset, mFlashSize);
    Print(u"\r%s Fail!\n", Title);
    return EFI_BAD_BUFFER_SIZE;
  }
  UINT64 Blocks = Size / FLASH_AREA_BLOCK_SIZE;
  UINT32 Tail = (UINT32)(Size % FLASH_AREA_BLOCK_SIZE);
  UINT8 *Compare = (UINT8 *)AllocatePool(FLASH_AREA_BLOCK_SIZE);
  // The guarded volume's first block as it is written first: without its signature.
  UINT8 *Head = Guard != nullptr ? (UINT8 *)AllocatePool(FLASH_AREA_BLOCK_SIZE) : nullptr;
  if (Compare == nullptr || (Guard != nullptr && Head == nullptr)) {
    if (Compare != nullptr) {
      FreePool(Compare);
    }
    Print(u"\r%s Fail!\n", Title);
    return EFI_OUT_OF_RESOURCES;
  }
  UINT32 SigPos = 0;
  if (Guard != nullptr) {
    CopyMem(Head, Source + Guard->Start, FLASH_AREA_BLOCK_SIZE);
    SetMem(Head + FV_SIGNATURE_OFFSET, sizeof(UINT32), 0xFF);
    SigPos = (UINT32)(Offset + Guard->Start + FV_SIGNATURE_OFFSET);
  }
  BOOLEAN Opened = FALSE;  // the flash holds no valid signature over the volume now
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINT64 Index = 0; Index < Blocks && !EFI_ERROR(Status); Index++) {
    UINT64 Rel = Index * FLASH_AREA_BLOCK_SIZE;
    UINT32 Pos = (UINT32)(Offset + Rel);
    const UINT8 *Piece = Source + Rel;
    BOOLEAN InVolume = Guard != nullptr && Rel >= Guard->Start && Rel < Guard->End;
    BOOLEAN First = InVolume && Rel == Guard->Start;
    Print(u"\r%s   (%d%%)", Title, (UINT32)(Index * 100 / Blocks));
    BOOLEAN Same = !EFI_ERROR(Protocol->FlashRead(Protocol, Pos, Compare, FLASH_AREA_BLOCK_SIZE)) &&
                   CompareMem(Compare, Piece, FLASH_AREA_BLOCK_SIZE) == 0;
    if (!Same) {
      if (InVolume && !Opened && !First) {
        // A valid volume is about to change behind an unchanged first block: that block goes back
        // first, without its signature, so the flash shows FFFFFFFFh there until the body is whole.
        UINT32 HeadPos = (UINT32)(Offset + Guard->Start);
        Status = EraseAndWrite(Protocol, HeadPos, FLASH_AREA_BLOCK_SIZE, Head, FLASH_AREA_BLOCK_SIZE);
        if (!EFI_ERROR(Status)) {
          Status = VerifyFlash(Protocol, HeadPos, Head, FLASH_AREA_BLOCK_SIZE, Compare);
        }
      }
      if (InVolume) {
        Opened = TRUE;
      }
      const UINT8 *Wanted = First ? Head : Piece;
      if (!EFI_ERROR(Status)) {
        Status = EraseAndWrite(Protocol, Pos, FLASH_AREA_BLOCK_SIZE, Wanted, FLASH_AREA_BLOCK_SIZE);
      }
      if (!EFI_ERROR(Status)) {
        Status = VerifyFlash(Protocol, Pos, Wanted, FLASH_AREA_BLOCK_SIZE, Compare);
      }
    }
    if (!EFI_ERROR(Status) && InVolume && Opened && Rel + FLASH_AREA_BLOCK_SIZE == Guard->End) {
      // The body is complete: the signature last, programmed over its erased bytes.
      const UINT8 *Signature = Source + Guard->Start + FV_SIGNATURE_OFFSET;
      Status = Protocol->FlashWrite(Protocol, SigPos, (VOID *)Signature, sizeof(UINT32));
      if (!EFI_ERROR(Status)) {
        Status = VerifyFlash(Protocol, SigPos, Signature, sizeof(UINT32), Compare);
      }
      Opened = FALSE;
    }
  }
  if (!EFI_ERROR(Status) && Tail != 0) {
    UINT64 Pos = Offset + Blocks * FLASH_AREA_BLOCK_SIZE;
    UINT64 OwnEnd = Offset + (OwnSize > Size ? OwnSize : Size);
    Status = WriteTailBlock(Protocol, (UINT32)Pos, Source + Blocks * FLASH_AREA_BLOCK_SIZE, Tail, OwnEnd, Compare);
  }
  FreePool(Compare);
  if (Head != nullptr) {
    FreePool(Head);
  }
  Print(EFI_ERROR(Status) ? u"\r%s Fail!\n" : u"\r%s Success!\n", Title);
  return Status;
}

EFI_STATUS WriteFlashAreaWithin(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, const UINT8 *Source, UINT64 Size,
                                UINT64 OwnSize, const CHAR16 *Title) {
  return WriteGuardedArea(Protocol, Offset, Source, Size, OwnSize, Title, nullptr);
}

BOOLEAN FindVolumeGuard(const UINT8 *Image, UINT64 Size, FLASH_VOLUME_GUARD *Guard) {
  if (EFI_ERROR(ReadBiosInfoQuietly(Image, Size)) || mBiosInfo.FvMain == nullptr) {
    return FALSE;
  }
  UINT64 Start = BiosBlockOffset(mBiosInfo.FvMain);
  UINT64 Length = mBiosInfo.FvMain->Size;
  ZeroMem(&mBiosInfo, sizeof(mBiosInfo));
  // Only a volume of whole blocks of the area is guarded; the table check keeps it inside the image.
  if (Start % FLASH_AREA_BLOCK_SIZE != 0 || Length == 0 || Length % FLASH_AREA_BLOCK_SIZE != 0 ||
      Start + Length > Size / FLASH_AREA_BLOCK_SIZE * FLASH_AREA_BLOCK_SIZE) {
    return FALSE;
  }
  Guard->Start = Start;
  Guard->End = Start + Length;
  return TRUE;
}

EFI_STATUS WriteFlashArea(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, const UINT8 *Source, UINT64 Size,
                          const CHAR16 *Title) {
  return WriteFlashAreaWithin(Protocol, Offset, Source, Size, Size, Title);
}

EFI_STATUS WriteFvMainArea(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT8 *Image, const BIOS_INFO_BLOCK *Block) {
  CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1];
  BiosBlockName(Block, Name);
  UINT64 Offset = BiosBlockOffset(Block);
  UINT64 Size = Block->Size;
  if (Size < FV_SIGNATURE_OFFSET + sizeof(UINT32)) {
    return WriteFlashArea(Protocol, (UINT32)Offset, Image + Offset, Size, Name);
  }
  if (Size % FLASH_AREA_BLOCK_SIZE == 0) {
    // Whole blocks: one pass, the signature FFh only while a block of the volume changes.
    FLASH_VOLUME_GUARD Guard = {0, Size};
    return WriteGuardedArea(Protocol, (UINT32)Offset, Image + Offset, Size, Size, Name, &Guard);
  }
  // A volume the flash holds already is not made invalid and written again.
  UINT8 *Compare = (UINT8 *)AllocatePool(FLASH_AREA_BLOCK_SIZE);
  if (Compare == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  BOOLEAN Same = AreaMatches(Protocol, (UINT32)Offset, Image + Offset, Size, Compare);
  if (Same) {
    FreePool(Compare);
    Print(u"\r%s Success!\n", Name);
    return EFI_SUCCESS;
  }
  UINT32 SigPos = (UINT32)(Offset + FV_SIGNATURE_OFFSET);
  UINT8 Signature[sizeof(UINT32)];
  CopyMem(Signature, Image + SigPos, sizeof(Signature));
  SetMem(Image + SigPos, sizeof(Signature), 0xFF);
  EFI_STATUS Status = WriteFlashArea(Protocol, (UINT32)Offset, Image + Offset, Size, Name);
  if (!EFI_ERROR(Status)) {
    // The image's own signature bytes: the flash ends holding exactly the image.
    Status = Protocol->FlashWrite(Protocol, SigPos, Signature, sizeof(Signature));
    if (!EFI_ERROR(Status)) {
      Status = VerifyFlash(Protocol, SigPos, Signature, sizeof(Signature), Compare);
    }
    if (EFI_ERROR(Status)) {
      Print(u"\r%s Fail!\n", Name);
    }
  }
  CopyMem(Image + SigPos, Signature, sizeof(Signature));
  FreePool(Compare);
  return Status;
}

VOID BiosUpdate(FLASH_RUN *Run) {
  // The flash is read only when the policy asks for the rollback check.
  if (mToolMode == TOOL_MODE_FULL && mUpdatePolicy[UPDATE_POLICY_PREVENT_ROLLBACK].Value == 1) {
    if (!ReadWholeFlash(Run)) {
      return;
    }
    if (IsNotNewerBios(Run->ImageBuffer, Run->ImageSize, mFlashScratch, mFlashSize)) {
      Print(u"  Flash BIOS to a previous or current version is not allowed.\n");
      return;
    }
    FreePool(mFlashScratch);
    mFlashScratch = nullptr;
  }
  if (!ImageAccepted(Run)) {
    Print(u"BiosCheck Fail!\n");
    return;
  }
  if (Run->AllFlag != 0) {
    // The main volume inside the image keeps its signature last here too.
    FLASH_VOLUME_GUARD Guard;
    BOOLEAN Guarded = FindVolumeGuard(Run->ImageBuffer, Run->ImageSize, &Guard);
    Run->Status = WriteGuardedArea(mFlashProtocol, (UINT32)mFullImageOffset, Run->ImageBuffer, Run->ImageSize,
                                   Run->ImageSize, u"  Update full flash image ....", Guarded ? &Guard : nullptr);
    if (EFI_ERROR(Run->Status)) {
      Print(u"File FullUpdate Fail!\n");
      return;
    }
  } else {
    Run->Status = mFlashProtocol->DefaultUpdate(mFlashProtocol, Run->ImageBuffer, Run->ImageSize);
    if (EFI_ERROR(Run->Status)) {
      Print(u"File DefaultUpdate Fail!\n");
      return;
    }
  }
  Run->Updated = 1;
}

EFI_STATUS WriteTableBlock(FLASH_RUN *Run, const BIOS_INFO_BLOCK *Block) {
  if (Block->Type == BIOS_BLOCK_FV_MAIN) {
    return WriteFvMainArea(mFlashProtocol, Run->ImageBuffer, Block);
  }
  CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1];
  BiosBlockName(Block, Name);
  UINT64 Offset = BiosBlockOffset(Block);
  return WriteFlashArea(mFlashProtocol, (UINT32)Offset, Run->ImageBuffer + Offset, Block->Size, Name);
}

VOID FvMainUpdate(FLASH_RUN *Run) {
  if (!ImageAccepted(Run) || !TableFound(Run, Run->ImageBuffer, Run->ImageSize)) {
    return;
  }
  // Without a main volume the command has nothing to update: a failure, not an update.
  Run->Status = RequireBiosBlock(mBiosInfo.FvMain, u"FvMain");
  if (EFI_ERROR(Run->Status)) {
    return;
  }
  for (UINT32 Index = 0; Index < BiosInfoBlockCount(); Index++) {
    const BIOS_INFO_BLOCK *Block = BiosInfoBlock(Index);
    if (Block->Type == BIOS_BLOCK_FV_MAIN || Block->Type == BIOS_BLOCK_FV_MAIN_BACKUP) {
      Run->Status = WriteTableBlock(Run, Block);
    }
    if (EFI_ERROR(Run->Status)) {
      Run->Updated = 0;
      return;
    }
    Run->Updated = 1;
  }
}

VOID FvSecUpdate(FLASH_RUN *Run) {
  if (!TableFound(Run, Run->ImageBuffer, Run->ImageSize)) {
    return;
  }
  const BIOS_INFO_BLOCK *Block = mBiosInfo.FvSec;
  Run->Status = RequireBiosBlock(Block, u"FvSec");
  if (EFI_ERROR(Run->Status)) {
    return;
  }
  UINT64 Offset = BiosBlockOffset(Block);
  UINT8 *Compare = (UINT8 *)AllocatePool(FLASH_AREA_BLOCK_SIZE);
  if (Compare == nullptr) {
    Run->Status = EFI_OUT_OF_RESOURCES;
    return;
  }
  BOOLEAN Same = AreaMatches(mFlashProtocol, (UINT32)Offset, Run->ImageBuffer + Offset, Block->Size, Compare);
  FreePool(Compare);
  if (Same) {
    Print(u"Fv SEC don't need update\n");
    return;
  }
  Run->Status = WriteTableBlock(Run, Block);
  if (!EFI_ERROR(Run->Status)) {
    Run->Updated = 1;
  }
}

VOID LogoUpdate(FLASH_RUN *Run) {
  if (Run->ImageSize == 0) {
    // Nothing would be written, and the run would still say updated.
    Print(u"The picture file is empty\n");
    Run->Status = EFI_INVALID_PARAMETER;
    return;
  }
  // The logo block of the firmware in the flash now, not of the picture.
  if (!ReadWholeFlash(Run) || !TableFound(Run, mFlashScratch, mFlashSize)) {
    return;
  }
  const BIOS_INFO_BLOCK *Block = mBiosInfo.FvLogo;
  Run->Status = RequireBiosBlock(Block, u"FvLogo");
  if (EFI_ERROR(Run->Status)) {
    return;
  }
  UINT64 Capacity = Block->Size;
  if (Capacity <= Run->ImageSize) {
    Print(u"The picture size cant be more than tmpBlock->Size,which is set 0x%llx !\n", Capacity);
    return;
  }
  CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1];
  BiosBlockName(Block, Name);
  Run->Status = WriteFlashAreaWithin(mFlashProtocol, (UINT32)BiosBlockOffset(Block), Run->ImageBuffer,
                                     Run->ImageSize, Capacity, Name);
  if (!EFI_ERROR(Run->Status)) {
    Run->Updated = 1;
  }
}
