// The protocol's 4 KiB blocks on a part's sectors. A sector is only ever erased once every byte of it
// that must survive is in the scratch buffer, and those bytes are programmed back at once; what a cut
// between the erase and the last program loses is exactly the survivors of that one sector.
#include "FlashPart.h"

#include "MemoryLib.h"

namespace {

BOOLEAN Erased(const UINT8 *Bytes, UINT64 Size) {
  for (UINT64 Index = 0; Index < Size; Index++) {
    if (Bytes[Index] != 0xFF) {
      return FALSE;
    }
  }
  return TRUE;
}

// Programs whole blocks of a sector and reads each back: the part must hold exactly Data there.
EFI_STATUS ProgramChecked(STUB_FLASH *Flash, UINT64 Offset, const UINT8 *Data, UINT64 Size) {
  STUB_FLASH_PART *Part = Flash->Part;
  for (UINT64 Done = 0; Done < Size;) {
    const UINT64 Piece = Size - Done < STUB_FLASH_BLOCK ? Size - Done : STUB_FLASH_BLOCK;
    EFI_STATUS Status = Part->Program(Part, Offset + Done, Data + Done, Piece);
    if (!EFI_ERROR(Status)) {
      Status = Part->Read(Part, Offset + Done, Flash->Check, Piece);
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (CompareMem(Flash->Check, Data + Done, (UINTN)Piece) != 0) {
      return EFI_DEVICE_ERROR;
    }
    Done += Piece;
  }
  return EFI_SUCCESS;
}

// The sector in the scratch buffer goes back after an erase: its blocks that hold data, in order.
EFI_STATUS RewriteSector(STUB_FLASH *Flash, UINT64 Sector) {
  STUB_FLASH_PART *Part = Flash->Part;
  EFI_STATUS Status = Part->EraseSector(Part, Sector);
  for (UINT64 Block = 0; !EFI_ERROR(Status) && Block < Part->SectorSize; Block += STUB_FLASH_BLOCK) {
    if (!Erased(Flash->Sector + Block, STUB_FLASH_BLOCK)) {
      Status = ProgramChecked(Flash, Sector + Block, Flash->Sector + Block, STUB_FLASH_BLOCK);
    }
  }
  return Status;
}

}  // namespace

BOOLEAN StubFlashInside(const STUB_FLASH *Flash, UINT64 Offset, UINT64 Size) {
  return Offset <= Flash->Part->Size && Size <= Flash->Part->Size - Offset;
}

EFI_STATUS StubFlashUpdate(STUB_FLASH *Flash, UINT64 Offset, const UINT8 *Data, UINT64 Size, UINT64 HoldOffset) {
  if (!StubFlashInside(Flash, Offset, Size)) {
    return EFI_INVALID_PARAMETER;
  }
  STUB_FLASH_PART *Part = Flash->Part;
  const UINT64 End = Offset + Size;
  for (UINT64 Sector = Offset / Part->SectorSize * Part->SectorSize; Sector < End; Sector += Part->SectorSize) {
    const UINT64 First = Offset > Sector ? Offset : Sector;
    const UINT64 Last = End < Sector + Part->SectorSize ? End : Sector + Part->SectorSize;
    EFI_STATUS Status = Part->Read(Part, Sector, Flash->Sector, Part->SectorSize);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    BOOLEAN Changed = FALSE;
    BOOLEAN SetsBits = FALSE;
    for (UINT64 Position = First; Position < Last; Position++) {
      const BOOLEAN Held = Position >= HoldOffset && Position - HoldOffset < sizeof(UINT32);
      const UINT8 New = (Data == nullptr || Held) ? 0xFF : Data[Position - Offset];
      UINT8 *Old = &Flash->Sector[Position - Sector];
      Changed = Changed || *Old != New;
      SetsBits = SetsBits || (*Old & New) != New;
      *Old = New;
    }
    if (!Changed) {
      continue;
    }
    if (SetsBits) {
      Status = RewriteSector(Flash, Sector);
    } else {
      // Only bits to clear: the words around the range are programmed with what they hold.
      const UINT64 From = First / sizeof(UINT32) * sizeof(UINT32);
      const UINT64 To = (Last + sizeof(UINT32) - 1) / sizeof(UINT32) * sizeof(UINT32);
      Status = ProgramChecked(Flash, From, Flash->Sector + (From - Sector), To - From);
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS StubFlashEraseBlocks(STUB_FLASH *Flash, UINT64 Offset, UINT64 Size) {
  if (Offset % STUB_FLASH_BLOCK != 0 || Size % STUB_FLASH_BLOCK != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return StubFlashUpdate(Flash, Offset, nullptr, Size, STUB_FLASH_NO_HOLD);
}

EFI_STATUS StubFlashProgram(STUB_FLASH *Flash, UINT64 Offset, const VOID *Data, UINT64 Size) {
  if (Data == nullptr || !StubFlashInside(Flash, Offset, Size) || Offset % sizeof(UINT32) != 0 ||
      Size % sizeof(UINT32) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  STUB_FLASH_PART *Part = Flash->Part;
  const UINT8 *New = (const UINT8 *)Data;
  // A bit that is 0 stays 0 until an erase: such a write would leave other bytes than asked.
  for (UINT64 Done = 0; Done < Size;) {
    const UINT64 Piece = Size - Done < STUB_FLASH_BLOCK ? Size - Done : STUB_FLASH_BLOCK;
    EFI_STATUS Status = Part->Read(Part, Offset + Done, Flash->Check, Piece);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    for (UINT64 Index = 0; Index < Piece; Index++) {
      if ((Flash->Check[Index] & New[Done + Index]) != New[Done + Index]) {
        return EFI_DEVICE_ERROR;
      }
    }
    Done += Piece;
  }
  // Pieces end at sector ends: the part programs inside one sector.
  for (UINT64 Done = 0; Done < Size;) {
    const UINT64 Position = Offset + Done;
    const UINT64 Room = Part->SectorSize - Position % Part->SectorSize;
    const UINT64 Piece = Size - Done < Room ? Size - Done : Room;
    EFI_STATUS Status = ProgramChecked(Flash, Position, New + Done, Piece);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Done += Piece;
  }
  return EFI_SUCCESS;
}
