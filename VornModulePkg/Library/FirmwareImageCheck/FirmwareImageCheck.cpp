// The firmware's reading of an image: the table, the volumes' signatures and BIOS ids, and the check
// an image must pass before the firmware writes it.
#include "FirmwareImageCheck.h"

namespace {

template <typename T>
T Get(const UINT8 *Bytes, UINT64 Offset) {
  T Value;
  const UINT8 *From = Bytes + Offset;
  UINT8 *To = (UINT8 *)&Value;
  for (UINTN Index = 0; Index < sizeof(T); Index++) {
    To[Index] = From[Index];
  }
  return Value;
}

UINT64 Entry(const FW_IMAGE_TABLE *Table, UINT32 Index) {
  return Table->TableOffset + sizeof(BIOS_INFO_HEADER) + (UINT64)Index * sizeof(BIOS_INFO_BLOCK);
}

// The machine part of the id at IdOffset, when all of it is there and none of it is NUL.
BOOLEAN WholeMachinePart(const UINT8 *Image, UINT64 IdOffset) {
  for (UINT32 Char = 0; Char < BIOS_ID_MACHINE_LENGTH; Char++) {
    if (Get<UINT16>(Image, IdOffset + Char * sizeof(UINT16)) == 0) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

EFI_STATUS FwImageReadTable(const UINT8 *Image, UINT64 Size, UINT64 FlashSize, FW_IMAGE_TABLE *Table) {
  Table->TableOffset = 0;
  Table->BaseAddress = 0;
  Table->BlockCount = 0;
  Table->FailedBlock = 0;
  UINT64 Offset = 0;
  while (Image != nullptr && Size >= sizeof(UINT32) && Offset <= Size - sizeof(UINT32) &&
         Get<UINT32>(Image, Offset) != BIOS_INFO_SIGNATURE) {
    Offset++;
  }
  if (Image == nullptr || Size < sizeof(UINT32) || Offset > Size - sizeof(UINT32)) {
    return EFI_NOT_FOUND;
  }
  Table->TableOffset = Offset;
  if (Size - Offset < sizeof(BIOS_INFO_HEADER)) {
    return EFI_VOLUME_CORRUPTED;
  }
  UINT32 Count = Get<UINT32>(Image, Offset + offsetof(BIOS_INFO_HEADER, BlockCount));
  UINT64 Base = Get<UINT64>(Image, Offset + offsetof(BIOS_INFO_HEADER, BaseAddress));
  Table->BaseAddress = Base;
  if ((Size - Offset - sizeof(BIOS_INFO_HEADER)) / sizeof(BIOS_INFO_BLOCK) < Count) {
    return EFI_VOLUME_CORRUPTED;
  }
  UINT64 Room = Size < FlashSize ? Size : FlashSize;
  for (UINT32 Index = 0; Index < Count; Index++) {
    UINT64 At = Entry(Table, Index);
    UINT64 Address = Get<UINT64>(Image, At + offsetof(BIOS_INFO_BLOCK, Address));
    UINT64 Length = Get<UINT64>(Image, At + offsetof(BIOS_INFO_BLOCK, Size));
    if (Address < Base || Address - Base > Room || Length > Room - (Address - Base)) {
      Table->FailedBlock = Index;
      return EFI_VOLUME_CORRUPTED;
    }
  }
  Table->BlockCount = Count;
  return EFI_SUCCESS;
}

VOID FwImageTableBlock(const UINT8 *Image, const FW_IMAGE_TABLE *Table, UINT32 Index, FW_IMAGE_BLOCK *Block) {
  UINT64 At = Entry(Table, Index);
  Block->Type = Get<UINT32>(Image, At + offsetof(BIOS_INFO_BLOCK, Type));
  Block->Offset = Get<UINT64>(Image, At + offsetof(BIOS_INFO_BLOCK, Address)) - Table->BaseAddress;
  Block->Size = Get<UINT64>(Image, At + offsetof(BIOS_INFO_BLOCK, Size));
}

BOOLEAN FwImageFindBlock(const UINT8 *Image, const FW_IMAGE_TABLE *Table, UINT32 Type, FW_IMAGE_BLOCK *Block) {
  BOOLEAN Found = FALSE;
  for (UINT32 Index = 0; Index < Table->BlockCount; Index++) {
    FW_IMAGE_BLOCK Candidate;
    FwImageTableBlock(Image, Table, Index, &Candidate);
    if (Candidate.Type == Type) {
      *Block = Candidate;
      Found = TRUE;
    }
  }
  return Found;
}

BOOLEAN FwImageVolumeSigned(const UINT8 *Image, UINT64 Size, const FW_IMAGE_BLOCK *Volume) {
  return Volume->Size >= FV_SIGNATURE_OFFSET + sizeof(UINT32) && Volume->Offset <= Size &&
         Size - Volume->Offset >= FV_SIGNATURE_OFFSET + sizeof(UINT32) &&
         Get<UINT32>(Image, Volume->Offset + FV_SIGNATURE_OFFSET) == FV_SIGNATURE;
}

BOOLEAN FwImageBiosId(const UINT8 *Image, UINT64 Size, const FW_IMAGE_BLOCK *Volume, UINT64 *IdOffset) {
  for (UINT64 Position = Volume->Offset; Position <= Size && Size - Position >= BIOS_ID_KEY_END;
       Position += BIOS_ID_STEP) {
    if (Get<UINT64>(Image, Position) == BIOS_ID_SIGNATURE) {
      *IdOffset = Position + BIOS_ID_STRING_OFFSET;
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN FwImageOwnVolume(const UINT8 *Image, UINT64 Size, const FW_IMAGE_TABLE *Table, FW_IMAGE_BLOCK *Volume) {
  FW_IMAGE_BLOCK Main;
  FW_IMAGE_BLOCK Backup;
  if (!FwImageFindBlock(Image, Table, BIOS_BLOCK_FV_MAIN, &Main)) {
    return FALSE;
  }
  // An update cut short leaves the main volume unsigned, perhaps with the new id already in it.
  BOOLEAN UseBackup = !FwImageVolumeSigned(Image, Size, &Main) &&
                      FwImageFindBlock(Image, Table, BIOS_BLOCK_FV_MAIN_BACKUP, &Backup) &&
                      FwImageVolumeSigned(Image, Size, &Backup);
  *Volume = UseBackup ? Backup : Main;
  return TRUE;
}

EFI_STATUS FwImageCheck(const UINT8 *Image, UINT64 Size, const UINT8 *Flash, UINT64 FlashSize, BOOLEAN SkipIdCheck,
                        FW_IMAGE_TABLE *Table) {
  if (Image == nullptr || Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Size > FlashSize) {
    return EFI_BAD_BUFFER_SIZE;
  }
  // An image without a table is as unusable as one whose table is cut.
  if (EFI_ERROR(FwImageReadTable(Image, Size, FlashSize, Table))) {
    return EFI_VOLUME_CORRUPTED;
  }
  if (SkipIdCheck) {
    return EFI_SUCCESS;
  }
  FW_IMAGE_TABLE Own;
  FW_IMAGE_BLOCK NewMain;
  FW_IMAGE_BLOCK OwnVolume;
  UINT64 NewId = 0;
  UINT64 OwnId = 0;
  if (!FwImageFindBlock(Image, Table, BIOS_BLOCK_FV_MAIN, &NewMain) || !FwImageBiosId(Image, Size, &NewMain, &NewId) ||
      EFI_ERROR(FwImageReadTable(Flash, FlashSize, FlashSize, &Own)) ||
      !FwImageOwnVolume(Flash, FlashSize, &Own, &OwnVolume) || !FwImageBiosId(Flash, FlashSize, &OwnVolume, &OwnId)) {
    return EFI_SECURITY_VIOLATION;
  }
  // Both ids lie inside their buffers up to the key, which is past the machine part.
  static_assert(BIOS_ID_STRING_OFFSET + BIOS_ID_MACHINE_LENGTH * sizeof(CHAR16) <= BIOS_ID_KEY_END, "id inside");
  if (!WholeMachinePart(Image, NewId) || !WholeMachinePart(Flash, OwnId)) {
    return EFI_SECURITY_VIOLATION;
  }
  for (UINT32 Byte = 0; Byte < BIOS_ID_MACHINE_LENGTH * sizeof(CHAR16); Byte++) {
    if (Image[NewId + Byte] != Flash[OwnId + Byte]) {
      return EFI_SECURITY_VIOLATION;
    }
  }
  return EFI_SUCCESS;
}

namespace {

BOOLEAN IsVolume(UINT32 Type) { return Type == BIOS_BLOCK_FV_MAIN || Type == BIOS_BLOCK_FV_MAIN_BACKUP; }

BOOLEAN SameBytes(const UINT8 *Left, const UINT8 *Right, UINT64 Size) {
  for (UINT64 Index = 0; Index < Size; Index++) {
    if (Left[Index] != Right[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// A volume of the first Count blocks of the table with Block's range: one volume listed twice counts once.
BOOLEAN VolumeListed(const UINT8 *Bytes, const FW_IMAGE_TABLE *Table, UINT32 Count, const FW_IMAGE_BLOCK *Block) {
  for (UINT32 Index = 0; Index < Count; Index++) {
    FW_IMAGE_BLOCK Listed;
    FwImageTableBlock(Bytes, Table, Index, &Listed);
    if (IsVolume(Listed.Type) && Listed.Offset == Block->Offset && Listed.Size == Block->Size) {
      return TRUE;
    }
  }
  return FALSE;
}

// The volumes with bytes in [Start, End): how many, and whether one of them is the flash's only.
UINT32 VolumeHolders(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash, const FW_IMAGE_TABLE *Own,
                     UINT64 Start, UINT64 End, BOOLEAN *Foreign) {
  UINT32 Holders = 0;
  *Foreign = FALSE;
  for (UINT32 Index = 0; Index < Table->BlockCount; Index++) {
    FW_IMAGE_BLOCK Block;
    FwImageTableBlock(Image, Table, Index, &Block);
    if (IsVolume(Block.Type) && Block.Size != 0 && Block.Offset < End && Start < Block.Offset + Block.Size &&
        !VolumeListed(Image, Table, Index, &Block)) {
      Holders++;
    }
  }
  for (UINT32 Index = 0; Own != nullptr && Index < Own->BlockCount; Index++) {
    FW_IMAGE_BLOCK Block;
    FwImageTableBlock(Flash, Own, Index, &Block);
    if (IsVolume(Block.Type) && Block.Size != 0 && Block.Offset < End && Start < Block.Offset + Block.Size &&
        !VolumeListed(Image, Table, Table->BlockCount, &Block) && !VolumeListed(Flash, Own, Index, &Block)) {
      Holders++;
      *Foreign = TRUE;
    }
  }
  return Holders;
}

}  // namespace

BOOLEAN FwImageTableOutsideKept(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash, UINT64 FlashSize,
                                FW_IMAGE_BLOCK *Kept) {
  FW_IMAGE_TABLE Own;
  const BOOLEAN OwnRead = !EFI_ERROR(FwImageReadTable(Flash, FlashSize, FlashSize, &Own));
  const UINT64 Start = Table->TableOffset;
  const UINT64 End = Start + sizeof(BIOS_INFO_HEADER) + (UINT64)Table->BlockCount * sizeof(BIOS_INFO_BLOCK);
  for (UINT32 Layout = 0; Layout < 2; Layout++) {
    const UINT8 *Bytes = Layout == 0 ? Flash : Image;
    const FW_IMAGE_TABLE *Listing = Layout == 0 ? &Own : Table;
    for (UINT32 Index = 0; (Layout == 1 || OwnRead) && Index < Listing->BlockCount; Index++) {
      FwImageTableBlock(Bytes, Listing, Index, Kept);
      if (MachineData(Kept->Type) && Kept->Size != 0 && Start < Kept->Offset + Kept->Size && Kept->Offset < End) {
        return FALSE;
      }
    }
  }
  return TRUE;
}

BOOLEAN FwImageKeepsData(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash, UINT64 FlashSize,
                         UINT64 EraseUnit, FW_IMAGE_BLOCK *Block, FW_IMAGE_BLOCK *Kept) {
  FW_IMAGE_TABLE Own;
  if (EFI_ERROR(FwImageReadTable(Flash, FlashSize, FlashSize, &Own))) {
    return TRUE;
  }
  for (UINT32 KeptIndex = 0; KeptIndex < Own.BlockCount; KeptIndex++) {
    FwImageTableBlock(Flash, &Own, KeptIndex, Kept);
    for (UINT32 Index = 0; MachineData(Kept->Type) && Kept->Size != 0 && Index < Table->BlockCount; Index++) {
      FwImageTableBlock(Image, Table, Index, Block);
      const UINT64 Start = Block->Offset / EraseUnit * EraseUnit;
      const UINT64 End = (Block->Offset + Block->Size + EraseUnit - 1) / EraseUnit * EraseUnit;
      if (!MachineData(Block->Type) && Block->Size != 0 && Start < Kept->Offset + Kept->Size && Kept->Offset < End) {
        return FALSE;
      }
    }
  }
  return TRUE;
}

BOOLEAN FwImageVolumesApart(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash, UINT64 FlashSize,
                            UINT64 EraseUnit, UINT32 Flags, FW_IMAGE_SHARED_UNIT *Fault) {
  FW_IMAGE_TABLE Own;
  const BOOLEAN OwnRead = !EFI_ERROR(FwImageReadTable(Flash, FlashSize, FlashSize, &Own));
  const UINT64 Unit = EraseUnit;
  for (UINT32 Index = 0; Index < Table->BlockCount; Index++) {
    FW_IMAGE_BLOCK Block;
    FwImageTableBlock(Image, Table, Index, &Block);
    if ((Flags & FW_IMAGE_KEEP_MACHINE_DATA) != 0 && MachineData(Block.Type)) {
      continue;
    }
    const BOOLEAN Volume = IsVolume(Block.Type) && Block.Size >= FV_SIGNATURE_OFFSET + sizeof(UINT32);
    const UINT64 End = Block.Offset + Block.Size;
    if (Volume && (Flags & FW_IMAGE_REWRITES_SIGNATURE) == 0 &&
        SameBytes(Flash + Block.Offset, Image + Block.Offset, Block.Size)) {
      continue;
    }
    for (UINT64 Erase = Block.Offset / Unit * Unit; Erase < End; Erase += Unit) {
      const UINT64 From = Erase > Block.Offset ? Erase : Block.Offset;
      const UINT64 To = Erase + Unit < End ? Erase + Unit : End;
      const BOOLEAN Signature = Volume && Erase == (Block.Offset + FV_SIGNATURE_OFFSET) / Unit * Unit;
      if (!Signature && SameBytes(Flash + From, Image + From, To - From)) {
        continue;
      }
      BOOLEAN Foreign;
      const UINT32 Holders =
          VolumeHolders(Image, Table, Flash, OwnRead ? &Own : nullptr, Erase, Erase + Unit, &Foreign);
      if (Holders > 1 || Foreign) {
        Fault->EraseOffset = Erase;
        Fault->TwoVolumes = Holders > 1;
        return FALSE;
      }
    }
  }
  return TRUE;
}
