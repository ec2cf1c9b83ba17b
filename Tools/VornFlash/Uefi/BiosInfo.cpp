// The image's own layout: the BiosInfo table and its blocks, and the BIOS id version key behind FvMain.
// Nothing here reads outside the buffer searched, whatever the table says.
#include "FlashUpdate.h"

#include "MemoryLib.h"
#include "PrintLib.h"

BIOS_INFO_RECORD mBiosInfo;

namespace {

// The accepted table's blocks; none while mBiosInfo.Header is NULL.
UINT32 mBlockCount;
// Set while the table is read for the engine's own use: no lines are printed.
BOOLEAN mQuiet;

#define SAY(...)      \
  do {                \
    if (!mQuiet) {    \
      Print(__VA_ARGS__); \
    }                 \
  } while (0)

struct KNOWN_BLOCK {
  UINT32 Type;
  const CHAR16 *FoundLine;
  const BIOS_INFO_BLOCK *BIOS_INFO_RECORD::*Slot;
};

// In the order the types are tested; other types are neither printed nor kept.
constexpr KNOWN_BLOCK mKnownBlocks[] = {
    {BIOS_BLOCK_FV_MAIN, u"  Find FvMain Info............ Success!\n", &BIOS_INFO_RECORD::FvMain},
    {BIOS_BLOCK_FV_MAIN_BACKUP, u"  Find backup FvMain Info..... Success!\n", &BIOS_INFO_RECORD::BackupFvMain},
    {BIOS_BLOCK_FV_LOGO, u"  Find FvLogo................. Success!\n", &BIOS_INFO_RECORD::FvLogo},
    {BIOS_BLOCK_FV_SEC, u"  Find FvSec.................. Success!\n", &BIOS_INFO_RECORD::FvSec},
    {BIOS_BLOCK_SIGNATURE, u"  Find Sign Addr.............. Success!\n", &BIOS_INFO_RECORD::SignBlock},
};

const BIOS_INFO_BLOCK *BlockAt(const BIOS_INFO_HEADER *Header, UINT32 Index) {
  return (const BIOS_INFO_BLOCK *)((const UINT8 *)Header + sizeof(BIOS_INFO_HEADER) + Index * sizeof(BIOS_INFO_BLOCK));
}

// The whole table must lie in the buffer and every block in the buffer and the flash; one block that
// does not makes the table unusable, so that no update writes half of a layout it misread.
EFI_STATUS CheckTable(const UINT8 *Buffer, UINT64 Size, UINT64 Offset) {
  if (Size - Offset < sizeof(BIOS_INFO_HEADER)) {
    SAY(u"The BiosInfo table at %lXh is cut off by the end of the image\n", Offset);
    return EFI_VOLUME_CORRUPTED;
  }
  const BIOS_INFO_HEADER *Header = (const BIOS_INFO_HEADER *)(Buffer + Offset);
  UINT32 Count = Header->BlockCount;
  if ((Size - Offset - sizeof(BIOS_INFO_HEADER)) / sizeof(BIOS_INFO_BLOCK) < Count) {
    SAY(u"The BiosInfo table at %lXh lists %u blocks, more than the image holds\n", Offset, Count);
    return EFI_VOLUME_CORRUPTED;
  }
  UINT64 Base = Header->BaseAddress;
  for (UINT32 Index = 0; Index < Count; Index++) {
    const BIOS_INFO_BLOCK *Block = BlockAt(Header, Index);
    UINT32 Type = Block->Type;
    UINT64 Address = Block->Address;
    UINT64 Length = Block->Size;
    if (Address < Base) {
      SAY(u"BiosInfo block %u (type %Xh): its address %lXh lies below the base address %lXh\n", Index, Type,
            Address, Base);
      return EFI_VOLUME_CORRUPTED;
    }
    UINT64 Start = Address - Base;
    if (Start > Size || Length > Size - Start) {
      SAY(u"BiosInfo block %u (type %Xh): %lXh bytes at offset %lXh lie outside the image of %lXh bytes\n", Index,
            Type, Length, Start, Size);
      return EFI_VOLUME_CORRUPTED;
    }
    if (mFlashSize != 0 && (Start > mFlashSize || Length > mFlashSize - Start)) {
      SAY(u"BiosInfo block %u (type %Xh): %lXh bytes at offset %lXh lie outside the flash of %Xh bytes\n", Index,
            Type, Length, Start, mFlashSize);
      return EFI_VOLUME_CORRUPTED;
    }
  }
  return EFI_SUCCESS;
}

// The version key of the first BIOS id on a 16-byte step from the FvMain start of the table just found.
BOOLEAN FindBiosIdKey(const UINT8 *Buffer, UINT64 Size, UINT64 *Key) {
  if (mBiosInfo.Header == nullptr) {
    return FALSE;
  }
  if (EFI_ERROR(RequireBiosBlock(mBiosInfo.FvMain, u"FvMain"))) {
    return FALSE;
  }
  for (UINT64 Position = BiosBlockOffset(mBiosInfo.FvMain); Position <= Size && Size - Position >= sizeof(UINT64);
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
  Print(u"No BIOS id ($IBIOSI$) after the FvMain start of the image\n");
  return FALSE;
}

}  // namespace

EFI_STATUS FindBiosInfo(const VOID *Buffer, UINT64 Size) {
  ZeroMem(&mBiosInfo, sizeof(mBiosInfo));
  mBlockCount = 0;
  const UINT8 *Bytes = (const UINT8 *)Buffer;
  UINT64 Offset = 0;
  BOOLEAN Found = FALSE;
  for (; Bytes != nullptr && Size >= sizeof(UINT32) && Offset <= Size - sizeof(UINT32); Offset++) {
    if (ReadUnaligned<UINT32>(Bytes + Offset) == BIOS_INFO_SIGNATURE) {
      Found = TRUE;
      break;
    }
  }
  if (!Found) {
    SAY(u"No BiosInfo table ($BI$) in the image\n");
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = CheckTable(Bytes, Size, Offset);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const BIOS_INFO_HEADER *Header = (const BIOS_INFO_HEADER *)(Bytes + Offset);
  mBiosInfo.Header = Header;
  mBlockCount = Header->BlockCount;
  for (UINT32 Index = 0; Index < mBlockCount; Index++) {
    const BIOS_INFO_BLOCK *Block = BlockAt(Header, Index);
    UINT32 Type = Block->Type;
    for (const KNOWN_BLOCK &Known : mKnownBlocks) {
      if (Known.Type == Type) {
        // The later of two blocks of one type is the one kept.
        SAY(Known.FoundLine);
        mBiosInfo.*Known.Slot = Block;
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadBiosInfoQuietly(const VOID *Buffer, UINT64 Size) {
  mQuiet = TRUE;
  EFI_STATUS Status = FindBiosInfo(Buffer, Size);
  mQuiet = FALSE;
  return Status;
}

BOOLEAN IsNotNewerBios(const VOID *NewImage, UINT64 NewSize, const VOID *CurrentFlash, UINT64 CurrentSize) {
  UINT64 NewKey;
  UINT64 CurrentKey;
  FindBiosInfo(NewImage, NewSize);
  if (!FindBiosIdKey((const UINT8 *)NewImage, NewSize, &NewKey)) {
    return FALSE;
  }
  FindBiosInfo(CurrentFlash, CurrentSize);
  if (!FindBiosIdKey((const UINT8 *)CurrentFlash, CurrentSize, &CurrentKey)) {
    return FALSE;
  }
  return NewKey <= CurrentKey;
}

UINT32 BiosInfoBlockCount(VOID) { return mBiosInfo.Header != nullptr ? mBlockCount : 0; }

const BIOS_INFO_BLOCK *BiosInfoBlock(UINT32 Index) {
  return Index < BiosInfoBlockCount() ? BlockAt(mBiosInfo.Header, Index) : nullptr;
}

UINT64 BiosBlockOffset(const BIOS_INFO_BLOCK *Block) { return Block->Address - mBiosInfo.Header->BaseAddress; }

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
