// The firmware's own reading of an image, shared by every firmware that offers the flash protocol (the
// simulated machine and the QEMU stand-in): the BiosInfo table checked against the image and the flash,
// the BIOS id of a volume, and the check BiosCheck and DefaultUpdate make before an image is let in.
// Freestanding: byte reads only, every offset checked against its buffer first.
#pragma once

#include "FirmwareImageLayout.h"

// A table that reads: where its header lies and how many blocks it lists.
typedef struct {
  UINT64 TableOffset;
  UINT64 BaseAddress;
  UINT32 BlockCount;
  UINT32 FailedBlock;  // the block at fault when the table is refused for one
} FW_IMAGE_TABLE;

typedef struct {
  UINT32 Type;
  UINT64 Offset;  // address minus base address
  UINT64 Size;
} FW_IMAGE_BLOCK;

// The first "$BI$" table of Image: EFI_SUCCESS when the header and every block lie inside the image and
// a flash of FlashSize bytes; EFI_NOT_FOUND without a table; EFI_VOLUME_CORRUPTED when it is cut off or
// a block lies outside (Table->FailedBlock names it).
EFI_STATUS FwImageReadTable(const UINT8 *Image, UINT64 Size, UINT64 FlashSize, FW_IMAGE_TABLE *Table);
// Block Index of a table that read.
VOID FwImageTableBlock(const UINT8 *Image, const FW_IMAGE_TABLE *Table, UINT32 Index, FW_IMAGE_BLOCK *Block);
// The last block of Type; FALSE when the table has none.
BOOLEAN FwImageFindBlock(const UINT8 *Image, const FW_IMAGE_TABLE *Table, UINT32 Type, FW_IMAGE_BLOCK *Block);
// The volume signature at the block's start + 28h.
BOOLEAN FwImageVolumeSigned(const UINT8 *Image, UINT64 Size, const FW_IMAGE_BLOCK *Volume);
// The first "$IBIOSI$" on a 16-byte step from the volume's start whose key lies inside the image: the
// offset of its id text. FALSE when there is none.
BOOLEAN FwImageBiosId(const UINT8 *Image, UINT64 Size, const FW_IMAGE_BLOCK *Volume, UINT64 *IdOffset);
// The volume whose id names the firmware in the flash: the main volume while it is signed, else the
// backup while that is, else the main volume. FALSE when the table has no main volume.
BOOLEAN FwImageOwnVolume(const UINT8 *Image, UINT64 Size, const FW_IMAGE_TABLE *Table, FW_IMAGE_BLOCK *Volume);
// The image may be written to a flash that holds Flash now: it is not larger than the flash, its table
// reads, and, unless SkipIdCheck, its BIOS id (after its FvMain start) has a whole machine part (no NUL
// in it) equal to that of the firmware in the flash. EFI_INVALID_PARAMETER for no image,
// EFI_BAD_BUFFER_SIZE, EFI_VOLUME_CORRUPTED for no usable table, or EFI_SECURITY_VIOLATION.
EFI_STATUS FwImageCheck(const UINT8 *Image, UINT64 Size, const UINT8 *Flash, UINT64 FlashSize, BOOLEAN SkipIdCheck,
                        FW_IMAGE_TABLE *Table);
