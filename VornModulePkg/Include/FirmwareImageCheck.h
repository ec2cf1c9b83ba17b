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

// The image's BiosInfo table lies in none of the machine's data (MachineData blocks of the flash's table
// or of the image's; an empty one holds nothing): an update that keeps that data would leave the flash
// without a table. FALSE with the block it lies in in *Kept. Flash may have no table.
BOOLEAN FwImageTableOutsideKept(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash, UINT64 FlashSize,
                                FW_IMAGE_BLOCK *Kept);

// The machine's own data (MachineData blocks of the flash's table) stays untouched by an update that
// writes the image's other blocks: none of them shares an erase unit of EraseUnit bytes with it, as the
// unit's erase would wipe the data on the way. FALSE with the two blocks in *Block and *Kept; TRUE when
// the flash has no table. EraseUnit is not 0.
BOOLEAN FwImageKeepsData(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash, UINT64 FlashSize,
                         UINT64 EraseUnit, FW_IMAGE_BLOCK *Block, FW_IMAGE_BLOCK *Kept);

// FwImageVolumesApart's flags.
#define FW_IMAGE_KEEP_MACHINE_DATA 0x1U  // the image's MachineData blocks are not written
#define FW_IMAGE_REWRITES_SIGNATURE 0x2U // a volume the flash holds already still has its signature rewritten

// Where FwImageVolumesApart finds two volumes, or a volume of the flash the image does not write, in one
// erase unit the update erases.
typedef struct {
  UINT64 EraseOffset;
  BOOLEAN TwoVolumes;
} FW_IMAGE_SHARED_UNIT;

// No erase unit of EraseUnit bytes that the update of Image's blocks changes holds bytes of two volumes
// (the image's, or the flash's own where the image's lie elsewhere) or of a volume of the flash that the
// image does not write: a volume is only whole when written with its signature last. A unit counts as
// changed when its bytes differ, and a volume's signature unit whenever the volume changes. Table is the
// image's as FwImageReadTable read it against a flash of FlashSize bytes; EraseUnit is not 0.
BOOLEAN FwImageVolumesApart(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash, UINT64 FlashSize,
                            UINT64 EraseUnit, UINT32 Flags, FW_IMAGE_SHARED_UNIT *Fault);
