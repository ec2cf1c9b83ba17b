// What a firmware update may write on a part with large sectors, by the firmware's shared checks.
#include "FlashPart.h"

STUB_UPDATE_FAULT StubFlashUpdateFault(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash,
                                       UINT64 FlashSize, UINT32 SectorSize, BOOLEAN KeepData, UINT64 *At) {
  FW_IMAGE_BLOCK Block;
  FW_IMAGE_BLOCK Kept;
  *At = Table->TableOffset;
  if (KeepData && !FwImageTableOutsideKept(Image, Table, Flash, FlashSize, &Kept)) {
    return StubUpdateTableInKeptData;
  }
  if (KeepData && !FwImageKeepsData(Image, Table, Flash, FlashSize, SectorSize, &Block, &Kept)) {
    *At = Block.Offset;
    return StubUpdateErasesKeptData;
  }
  // The stand-in rewrites a volume's signature sector even when the flash holds the volume already.
  FW_IMAGE_SHARED_UNIT Fault;
  const UINT32 Flags = FW_IMAGE_REWRITES_SIGNATURE | (KeepData ? FW_IMAGE_KEEP_MACHINE_DATA : 0);
  if (!FwImageVolumesApart(Image, Table, Flash, FlashSize, SectorSize, Flags, &Fault)) {
    *At = Fault.EraseOffset;
    return Fault.TwoVolumes ? StubUpdateTwoVolumesInSector : StubUpdateForeignVolume;
  }
  return StubUpdateAllowed;
}

namespace {

// A volume header's signature is written last, so that a cut leaves no volume that looks whole.
EFI_STATUS WriteBlock(STUB_FLASH *Flash, const UINT8 *Image, const FW_IMAGE_BLOCK *Block) {
  const BOOLEAN Volume = Block->Size >= FV_SIGNATURE_OFFSET + sizeof(UINT32) &&
                         (Block->Type == BIOS_BLOCK_FV_MAIN || Block->Type == BIOS_BLOCK_FV_MAIN_BACKUP);
  const UINT64 Hold = Volume ? Block->Offset + FV_SIGNATURE_OFFSET : STUB_FLASH_NO_HOLD;
  EFI_STATUS Status = StubFlashUpdate(Flash, Block->Offset, Image + Block->Offset, Block->Size, Hold);
  if (!EFI_ERROR(Status) && Volume) {
    Status = StubFlashUpdate(Flash, Hold, Image + Hold, sizeof(UINT32), STUB_FLASH_NO_HOLD);
  }
  return Status;
}

}  // namespace

EFI_STATUS StubFlashWriteImage(STUB_FLASH *Flash, const UINT8 *Image, const FW_IMAGE_TABLE *Table, BOOLEAN KeepData) {
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINT32 Index = 0; !EFI_ERROR(Status) && Index < Table->BlockCount; Index++) {
    FW_IMAGE_BLOCK Block;
    FwImageTableBlock(Image, Table, Index, &Block);
    // An empty block writes nothing.
    if (Block.Size != 0 && (!KeepData || !MachineData(Block.Type))) {
      Status = WriteBlock(Flash, Image, &Block);
    }
  }
  return Status;
}
