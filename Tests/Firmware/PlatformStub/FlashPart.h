// The stand-in's flash below its protocol: a part that reads, erases whole sectors and programs words
// (the RAM flash of a file, or QEMU's CFI bank 0), and the layer that gives the protocol its 4 KiB
// blocks on parts with larger sectors. Plain code over the part's table, so the host tests run it.
#pragma once

#include "FirmwareImageCheck.h"

// The protocol's erase block; a part's sector is a whole number of them.
#define STUB_FLASH_BLOCK 0x1000U
// The largest sector the layer takes (its scratch buffer is one sector).
#define STUB_FLASH_MAX_SECTOR 0x40000U

struct STUB_FLASH_PART;
// Offsets are flash offsets checked by the layer: inside the part; Program takes whole 32-bit words
// inside one sector and only ever clears bits.
typedef EFI_STATUS (*STUB_PART_READ)(STUB_FLASH_PART *Part, UINT64 Offset, VOID *Buffer, UINT64 Size);
typedef EFI_STATUS (*STUB_PART_ERASE_SECTOR)(STUB_FLASH_PART *Part, UINT64 Sector);
typedef EFI_STATUS (*STUB_PART_PROGRAM)(STUB_FLASH_PART *Part, UINT64 Offset, const VOID *Data, UINT64 Size);

struct STUB_FLASH_PART {
  UINT64 Size;
  UINT32 SectorSize;  // a power of two, STUB_FLASH_BLOCK to STUB_FLASH_MAX_SECTOR
  STUB_PART_READ Read;
  STUB_PART_ERASE_SECTOR EraseSector;
  STUB_PART_PROGRAM Program;
  VOID *Context;
};

// One sector of scratch: what a partial erase keeps of its sector while the sector is erased.
typedef struct {
  STUB_FLASH_PART *Part;
  UINT8 *Sector;  // Part->SectorSize bytes
  UINT8 *Check;   // STUB_FLASH_BLOCK bytes: what a programmed block reads back
} STUB_FLASH;

BOOLEAN StubFlashInside(const STUB_FLASH *Flash, UINT64 Offset, UINT64 Size);

// Sets whole 4 KiB blocks to FFh. A sector the range covers is erased; a sector it covers in part is
// read into the scratch first, erased, and its blocks outside the range that hold data are programmed
// back (a cut in between loses those blocks: they live only in the scratch then). Blocks already
// erased cost no erase. EFI_INVALID_PARAMETER off the blocks or outside the part; the part's errors.
EFI_STATUS StubFlashEraseBlocks(STUB_FLASH *Flash, UINT64 Offset, UINT64 Size);

// Programs whole words that are erased where Data has ones: a write that would have to set a bit is
// refused before anything is programmed (EFI_DEVICE_ERROR), as is a word that reads back otherwise.
EFI_STATUS StubFlashProgram(STUB_FLASH *Flash, UINT64 Offset, const VOID *Data, UINT64 Size);

// No byte held back by StubFlashUpdate.
#define STUB_FLASH_NO_HOLD (~0ULL)

// The range holds Data (FFh when Data is NULL) afterwards, at any alignment: a sector that differs is
// programmed when only bits are cleared, else erased and programmed again with its bytes around the
// range kept as StubFlashEraseBlocks keeps them. The 4 bytes at HoldOffset, when they lie in the range,
// stay FFh (a volume's signature, written last by the caller). Sectors that hold the bytes already are
// not touched.
EFI_STATUS StubFlashUpdate(STUB_FLASH *Flash, UINT64 Offset, const UINT8 *Data, UINT64 Size, UINT64 HoldOffset);

// A part in memory, as NOR: an erase sets a sector to FFh, a program ANDs the words in. Bytes stay the
// caller's; Size is a whole number of sectors.
VOID StubRamPartOpen(STUB_FLASH_PART *Part, UINT8 *Bytes, UINT64 Size, UINT32 SectorSize);

// AArch64: bank 0 of QEMU's virt machine (flash offset 0 at address 0) through its CFI commands, added
// to the memory map as uncached MMIO first. EFI_NOT_FOUND when no CFI part with the Intel command set
// and uniform sectors answers there; the memory map's status when the bank cannot be mapped.
EFI_STATUS StubCfiPartOpen(STUB_FLASH_PART *Part);

// Why DefaultUpdate refuses an image before it writes anything (EFI_ACCESS_DENIED).
typedef enum {
  StubUpdateAllowed,
  StubUpdateTableInKeptData,     // the image's table lies in the machine's data the update keeps
  StubUpdateErasesKeptData,      // a block the update writes shares a sector with that data
  StubUpdateTwoVolumesInSector,  // a sector the update erases holds bytes of two volumes
  StubUpdateForeignVolume        // ... or of a volume of the flash the image does not write
} STUB_UPDATE_FAULT;

// The update of the image's blocks (without its MachineData ones when KeepData) on a flash that holds
// Flash now and erases whole sectors of SectorSize bytes. *At: the offset at fault (the table, the
// block, or the sector). Table is the image's as FwImageCheck read it.
STUB_UPDATE_FAULT StubFlashUpdateFault(const UINT8 *Image, const FW_IMAGE_TABLE *Table, const UINT8 *Flash,
                                       UINT64 FlashSize, UINT32 SectorSize, BOOLEAN KeepData, UINT64 *At);

// DefaultUpdate's write of an image that passed the checks: its blocks in the table's order (without
// the MachineData ones when KeepData; an empty one writes nothing), each volume signature last.
EFI_STATUS StubFlashWriteImage(STUB_FLASH *Flash, const UINT8 *Image, const FW_IMAGE_TABLE *Table, BOOLEAN KeepData);
