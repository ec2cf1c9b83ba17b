// What a firmware update that keeps the machine's data may write, on a part with large sectors.
#include "FlashPart.h"

BOOLEAN StubFlashKeepsData(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash, UINT64 FlashSize,
                           UINT32 SectorSize) {
  FW_IMAGE_TABLE Own;
  if (EFI_ERROR(FwImageReadTable(Flash, FlashSize, FlashSize, &Own))) {
    return TRUE;
  }
  for (UINT32 KeptIndex = 0; KeptIndex < Own.BlockCount; KeptIndex++) {
    FW_IMAGE_BLOCK Kept;
    FwImageTableBlock(Flash, &Own, KeptIndex, &Kept);
    for (UINT32 Index = 0; MachineData(Kept.Type) && Kept.Size != 0 && Index < Table->BlockCount; Index++) {
      FW_IMAGE_BLOCK Block;
      FwImageTableBlock(Image, Table, Index, &Block);
      const UINT64 Start = Block.Offset / SectorSize * SectorSize;
      const UINT64 End = (Block.Offset + Block.Size + SectorSize - 1) / SectorSize * SectorSize;
      if (!MachineData(Block.Type) && Block.Size != 0 && Start < Kept.Offset + Kept.Size && Kept.Offset < End) {
        return FALSE;
      }
    }
  }
  return TRUE;
}
