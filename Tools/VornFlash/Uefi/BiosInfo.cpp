// The image's own layout: the BiosInfo table and its blocks, and the BIOS id version key behind FvMain.
// Nothing here reads outside the buffer searched, whatever the table says.
#include "FlashUpdate.h"

#include "MemoryLib.h"
#include "PrintLib.h"

namespace {

struct KNOWN_BLOCK {
  UINT32 Type;
  const CHAR16 *FoundLine;
  const BIOS_INFO_BLOCK *BIOS_LAYOUT::*Slot;
};

// In the order the types are tested; other types are neither printed nor kept.
constexpr KNOWN_BLOCK mKnownBlocks[] = {
    {BIOS_BLOCK_FV_MAIN, u"  Find FvMain Info............ Success!\n", &BIOS_LAYOUT::FvMain},
    {BIOS_BLOCK_FV_MAIN_BACKUP, u"  Find backup FvMain Info..... Success!\n", &BIOS_LAYOUT::BackupFvMain},
    {BIOS_BLOCK_FV_LOGO, u"  Find FvLogo................. Success!\n", &BIOS_LAYOUT::FvLogo},
    {BIOS_BLOCK_FV_SEC, u"  Find FvSec.................. Success!\n", &BIOS_LAYOUT::FvSec},
    {BIOS_BLOCK_SIGNATURE, u"  Find Sign Addr.............. Success!\n", &BIOS_LAYOUT::SignBlock},
};

const BIOS_INFO_BLOCK *BlockAt(const BIOS_INFO_HEADER *Header, UINT32 Index) {
  return (const BIOS_INFO_BLOCK *)((const UINT8 *)Header + sizeof(BIOS_INFO_HEADER) + Index * sizeof(BIOS_INFO_BLOCK));
}

EFI_STATUS Problem(BIOS_INFO_PROBLEM *Problem, BIOS_INFO_PROBLEM_KIND Kind, UINT32 Index, UINT32 Type, UINT64 Value,
                   UINT64 Offset, UINT64 Limit) {
  Problem->Kind = Kind;
  Problem->Index = Index;
  Problem->Type = Type;
  Problem->Value = Value;
  Problem->Offset = Offset;
  Problem->Limit = Limit;
  return Kind == BIOS_INFO_MISSING ? EFI_NOT_FOUND : EFI_VOLUME_CORRUPTED;
}

// The whole table must lie in the buffer and every block in the buffer and the flash; one block that
// does not makes the table unusable, so that no update writes half of a layout it misread.
EFI_STATUS CheckTable(const UINT8 *Buffer, UINT64 Size, UINT64 Offset, UINT32 FlashSize, BIOS_INFO_PROBLEM *Found) {
  if (Size - Offset < sizeof(BIOS_INFO_HEADER)) {
    return Problem(Found, BIOS_INFO_CUT, 0, 0, 0, 0, 0);
  }
  const BIOS_INFO_HEADER *Header = (const BIOS_INFO_HEADER *)(Buffer + Offset);
  UINT32 Count = Header->BlockCount;
  if ((Size - Offset - sizeof(BIOS_INFO_HEADER)) / sizeof(BIOS_INFO_BLOCK) < Count) {
    return Problem(Found, BIOS_INFO_TOO_MANY, Count, 0, 0, 0, 0);
  }
  UINT64 Base = Header->BaseAddress;
  for (UINT32 Index = 0; Index < Count; Index++) {
    const BIOS_INFO_BLOCK *Block = BlockAt(Header, Index);
    UINT32 Type = Block->Type;
    UINT64 Address = Block->Address;
    UINT64 Length = Block->Size;
    if (Address < Base) {
      return Problem(Found, BIOS_INFO_BELOW_BASE, Index, Type, Address, 0, Base);
    }
    UINT64 Start = Address - Base;
    if (Start > Size || Length > Size - Start) {
      return Problem(Found, BIOS_INFO_OUTSIDE_IMAGE, Index, Type, Length, Start, Size);
    }
    if (FlashSize != 0 && (Start > FlashSize || Length > FlashSize - Start)) {
      return Problem(Found, BIOS_INFO_OUTSIDE_FLASH, Index, Type, Length, Start, FlashSize);
    }
  }
  return EFI_SUCCESS;
}

VOID PrintKnownBlocks(const BIOS_LAYOUT *Layout) {
  for (UINT32 Index = 0; Index < Layout->BlockCount; Index++) {
    UINT32 Type = BiosBlockType(LayoutBlock(Layout, Index));
    for (const KNOWN_BLOCK &Known : mKnownBlocks) {
      if (Known.Type == Type) {
        Print(Known.FoundLine);
      }
    }
  }
}

// A rollback check over a flash that an update left half written would refuse the very update that
// finishes it: the key comes only from signed volumes, and of two the lower (the backup is written after
// the main volume, so a cut between them leaves the old version there). With the main volume cut, the
// backup may hold the new version already (a layout that puts it first): *Unfinished says that the
// same version may then finish the update.
BOOLEAN CurrentKey(const BIOS_LAYOUT *Flash, UINT64 *Key, BOOLEAN *Unfinished) {
  BOOLEAN Main = VolumeSignatureValid(Flash, Flash->FvMain);
  BOOLEAN Backup = Flash->BackupFvMain != nullptr && VolumeSignatureValid(Flash, Flash->BackupFvMain);
  if ((Main && Flash->BackupFvMain != nullptr && !Backup) || (!Main && !Backup)) {
    Print(u"  The flash holds an update that did not finish: the version check is skipped.\n");
    return FALSE;
  }
  *Unfinished = !Main;
  UINT64 MainKey = 0;
  UINT64 BackupKey = 0;
  BOOLEAN HasMain = Main && LayoutBiosIdKey(Flash, Flash->FvMain, &MainKey);
  BOOLEAN HasBackup = Backup && LayoutBiosIdKey(Flash, Flash->BackupFvMain, &BackupKey);
  if (!HasMain && !HasBackup) {
    Print(u"No BIOS id ($IBIOSI$) after the FvMain start of the image\n");
    return FALSE;
  }
  *Key = !HasMain ? BackupKey : !HasBackup || MainKey < BackupKey ? MainKey : BackupKey;
  return TRUE;
}

}  // namespace

EFI_STATUS ParseBiosInfo(const VOID *Buffer, UINT64 Size, UINT32 FlashSize, BIOS_LAYOUT *Layout,
                         BIOS_INFO_PROBLEM *Found) {
  ZeroMem(Layout, sizeof(*Layout));
  ZeroMem(Found, sizeof(*Found));
  const UINT8 *Bytes = (const UINT8 *)Buffer;
  Layout->Buffer = Bytes;
  Layout->Size = Size;
  UINT64 Offset = 0;
  BOOLEAN Seen = FALSE;
  for (; Bytes != nullptr && Size >= sizeof(UINT32) && Offset <= Size - sizeof(UINT32); Offset++) {
    if (ReadUnaligned<UINT32>(Bytes + Offset) == BIOS_INFO_SIGNATURE) {
      Seen = TRUE;
      break;
    }
  }
  if (!Seen) {
    return Problem(Found, BIOS_INFO_MISSING, 0, 0, 0, 0, 0);
  }
  Found->TableOffset = Offset;
  EFI_STATUS Status = CheckTable(Bytes, Size, Offset, FlashSize, Found);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const BIOS_INFO_HEADER *Header = (const BIOS_INFO_HEADER *)(Bytes + Offset);
  Layout->Header = Header;
  Layout->BlockCount = Header->BlockCount;
  for (UINT32 Index = 0; Index < Layout->BlockCount; Index++) {
    const BIOS_INFO_BLOCK *Block = BlockAt(Header, Index);
    UINT32 Type = Block->Type;
    for (const KNOWN_BLOCK &Known : mKnownBlocks) {
      if (Known.Type == Type) {
        // The later of two blocks of one type is the one kept.
        Layout->*Known.Slot = Block;
      }
    }
  }
  return EFI_SUCCESS;
}

VOID PrintBiosInfoProblem(const BIOS_INFO_PROBLEM *Found) {
  switch (Found->Kind) {
    case BIOS_INFO_MISSING:
      Print(u"No BiosInfo table ($BI$) in the image\n");
      break;
    case BIOS_INFO_CUT:
      Print(u"The BiosInfo table at %lXh is cut off by the end of the image\n", Found->TableOffset);
      break;
    case BIOS_INFO_TOO_MANY:
      Print(u"The BiosInfo table at %lXh lists %u blocks, more than the image holds\n", Found->TableOffset,
            Found->Index);
      break;
    case BIOS_INFO_BELOW_BASE:
      Print(u"BiosInfo block %u (type %Xh): its address %lXh lies below the base address %lXh\n", Found->Index,
            Found->Type, Found->Value, Found->Limit);
      break;
    case BIOS_INFO_OUTSIDE_IMAGE:
      Print(u"BiosInfo block %u (type %Xh): %lXh bytes at offset %lXh lie outside the image of %lXh bytes\n",
            Found->Index, Found->Type, Found->Value, Found->Offset, Found->Limit);
      break;
    case BIOS_INFO_OUTSIDE_FLASH:
      Print(u"BiosInfo block %u (type %Xh): %lXh bytes at offset %lXh lie outside the flash of %Xh bytes\n",
            Found->Index, Found->Type, Found->Value, Found->Offset, (UINT32)Found->Limit);
      break;
    case BIOS_INFO_OK:
      break;
  }
}

EFI_STATUS FindBiosInfo(const VOID *Buffer, UINT64 Size, UINT32 FlashSize, BIOS_LAYOUT *Layout) {
  BIOS_INFO_PROBLEM Found;
  EFI_STATUS Status = ParseBiosInfo(Buffer, Size, FlashSize, Layout, &Found);
  if (EFI_ERROR(Status)) {
    PrintBiosInfoProblem(&Found);
  } else {
    PrintKnownBlocks(Layout);
  }
  return Status;
}

BOOLEAN LayoutBiosIdKey(const BIOS_LAYOUT *Layout, const BIOS_INFO_BLOCK *Volume, UINT64 *Key) {
  if (Layout->Header == nullptr || Volume == nullptr) {
    return FALSE;
  }
  const UINT8 *Buffer = Layout->Buffer;
  UINT64 Size = Layout->Size;
  for (UINT64 Position = BiosBlockOffset(Layout, Volume); Position <= Size && Size - Position >= sizeof(UINT64);
       Position += BIOS_ID_STEP) {
    if (ReadUnaligned<UINT64>(Buffer + Position) != BIOS_ID_SIGNATURE) {
      continue;
    }
    // A signature too close to the end has no key: there is nothing further to search.
    if (Size - Position < BIOS_ID_KEY_END) {
      break;
    }
    UINT64 Value = 0;
    for (UINTN Part = 0; Part < 4; Part++) {
      Value = (Value << 16) | ReadUnaligned<UINT16>(Buffer + Position + BIOS_ID_KEY_OFFSET + Part * sizeof(UINT16));
    }
    *Key = Value;
    return TRUE;
  }
  return FALSE;
}

BOOLEAN VolumeSignatureValid(const BIOS_LAYOUT *Layout, const BIOS_INFO_BLOCK *Volume) {
  UINT64 Offset = BiosBlockOffset(Layout, Volume);
  return BiosBlockSize(Volume) >= FV_SIGNATURE_OFFSET + sizeof(UINT32) &&
         ReadUnaligned<UINT32>(Layout->Buffer + Offset + FV_SIGNATURE_OFFSET) == FV_SIGNATURE;
}

BOOLEAN IsNotNewerBios(const VOID *NewImage, UINT64 NewSize, const VOID *CurrentFlash, UINT64 CurrentSize,
                       UINT32 FlashSize) {
  BIOS_LAYOUT New;
  BIOS_LAYOUT Current;
  UINT64 NewKey;
  UINT64 Key;
  FindBiosInfo(NewImage, NewSize, FlashSize, &New);
  if (New.Header != nullptr && EFI_ERROR(RequireBiosBlock(New.FvMain, u"FvMain"))) {
    return FALSE;
  }
  if (!LayoutBiosIdKey(&New, New.FvMain, &NewKey)) {
    if (New.Header != nullptr) {
      Print(u"No BIOS id ($IBIOSI$) after the FvMain start of the image\n");
    }
    return FALSE;
  }
  FindBiosInfo(CurrentFlash, CurrentSize, FlashSize, &Current);
  if (Current.Header == nullptr) {
    return FALSE;
  }
  if (EFI_ERROR(RequireBiosBlock(Current.FvMain, u"FvMain"))) {
    return FALSE;
  }
  BOOLEAN Unfinished;
  if (!CurrentKey(&Current, &Key, &Unfinished)) {
    return FALSE;
  }
  return Unfinished ? NewKey < Key : NewKey <= Key;
}

const BIOS_INFO_BLOCK *LayoutBlock(const BIOS_LAYOUT *Layout, UINT32 Index) {
  return Layout->Header != nullptr && Index < Layout->BlockCount ? BlockAt(Layout->Header, Index) : nullptr;
}

UINT64 BiosBlockOffset(const BIOS_LAYOUT *Layout, const BIOS_INFO_BLOCK *Block) {
  return ReadUnaligned<UINT64>((const UINT8 *)Block + offsetof(BIOS_INFO_BLOCK, Address)) -
         ReadUnaligned<UINT64>((const UINT8 *)Layout->Header + offsetof(BIOS_INFO_HEADER, BaseAddress));
}

UINT64 BiosBlockSize(const BIOS_INFO_BLOCK *Block) {
  return ReadUnaligned<UINT64>((const UINT8 *)Block + offsetof(BIOS_INFO_BLOCK, Size));
}

UINT32 BiosBlockType(const BIOS_INFO_BLOCK *Block) {
  return ReadUnaligned<UINT32>((const UINT8 *)Block + offsetof(BIOS_INFO_BLOCK, Type));
}

VOID BiosBlockName(const BIOS_INFO_BLOCK *Block, CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1]) {
  // Byte by byte: the block need not be aligned, and a name may fill all 32 units.
  CopyMem(Name, (const UINT8 *)Block + offsetof(BIOS_INFO_BLOCK, Name), BIOS_INFO_NAME_LENGTH * sizeof(CHAR16));
  Name[BIOS_INFO_NAME_LENGTH] = 0;
}

EFI_STATUS RequireBiosBlock(const BIOS_INFO_BLOCK *Block, const CHAR16 *What) {
  if (Block == nullptr) {
    Print(u"The BiosInfo table has no %s block\n", What);
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}
