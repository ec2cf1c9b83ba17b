// Firmware images of the machine's AArch64 flash: the layout the image builder writes, and the reading of
// an image's BiosInfo table and BIOS id that the firmware's flash protocol and vornsim do.
//
// Layout of an image of Size bytes (offsets; byte n of the image is flash offset n):
//   000000h  64 KiB  FvSec (type 1), the BiosInfo table at 100h
//   010000h  64 KiB  setup variables (type 5)
//   020000h  64 KiB  SMBIOS region (type 81h), its change records at 021000h as on the x86-64 part
//   030000h  64 KiB  event log area (type 0Ah), the area the SMBIOS type 15 structure names
//   040000h  64 KiB  signature block (type 9)
//   050000h 192 KiB  FvLogo (type 6)
//   080000h          FvMain (type 3), the BIOS id at FvMain + 1000h; half of what is left
//                    backup FvMain (type 7), the other half
#pragma once

#include <string>
#include <vector>

#include "FirmwareImageLayout.h"

#define FIRMWARE_IMAGE_DEFAULT_SIZE 0x200000U
#define FIRMWARE_IMAGE_MIN_SIZE 0x100000U
#define FIRMWARE_IMAGE_MAX_SIZE 0x4000000U
// Sizes are whole pairs of 64 KiB blocks, so that both FvMain copies have whole blocks.
#define FIRMWARE_IMAGE_SIZE_STEP 0x20000U
#define FIRMWARE_IMAGE_TABLE_OFFSET 0x100U
#define FIRMWARE_IMAGE_BIOS_ID_OFFSET 0x1000U
// The BIOS id text: board (8 characters), ".SIM1.", version (4 characters, the rollback key), ".D00".
#define FIRMWARE_IMAGE_BOARD_LENGTH 8
#define FIRMWARE_IMAGE_VERSION_LENGTH 4
// The part of the id that names the machine: everything before the version.
#define FIRMWARE_IMAGE_MACHINE_ID_LENGTH BIOS_ID_MACHINE_LENGTH

typedef struct {
  std::string Board;    // FIRMWARE_IMAGE_BOARD_LENGTH printable characters
  std::string Version;  // FIRMWARE_IMAGE_VERSION_LENGTH printable characters
  UINT64 Size;
  UINT64 BaseAddress;   // the address of flash offset 0 the table names
} FIRMWARE_IMAGE_OPTIONS;

// The sample machine's image: board "VORNAA64", version "0100", 2 MiB, base address 0 (the flash is
// mapped at 0, so the event log area's address 30000h is its flash offset).
VOID FirmwareImageDefaults(FIRMWARE_IMAGE_OPTIONS *Options);
// FALSE with a reason for options the layout cannot take.
BOOLEAN FirmwareImageCheckOptions(const FIRMWARE_IMAGE_OPTIONS *Options, std::string *Error);
// A valid image for checked options.
std::vector<UINT8> FirmwareImageBuild(const FIRMWARE_IMAGE_OPTIONS *Options);

#define FIRMWARE_IMAGE_FV_SEC_TITLE u"  Update FvSec ..............."

// A block of a layout: where it lies, its progress title, and what the builder writes into it.
typedef struct {
  UINT32 Type;
  UINT64 Offset;
  UINT64 Size;
  const char16_t *Name;
  BOOLEAN Volume;  // starts with a firmware volume header
  BOOLEAN Filled;  // the builder writes the type's contents (code, BIOS id, picture); else left alone
} FIRMWARE_IMAGE_LAYOUT_BLOCK;

// Writes the blocks' headers and contents and, at TableOffset, the BiosInfo table that lists them.
VOID FirmwareImagePutLayout(std::vector<UINT8> &Image, const std::vector<FIRMWARE_IMAGE_LAYOUT_BLOCK> &Blocks,
                            UINT64 TableOffset, const FIRMWARE_IMAGE_OPTIONS *Options);

typedef struct {
  UINT32 Type;
  UINT64 Offset;  // address minus base address
  UINT64 Size;
  std::u16string Name;
} FIRMWARE_IMAGE_BLOCK;

typedef struct {
  UINT64 TableOffset;
  UINT64 BaseAddress;
  std::vector<FIRMWARE_IMAGE_BLOCK> Blocks;
} FIRMWARE_IMAGE_TABLE;

// The first BiosInfo table of Image. FALSE with a reason when there is none, it is cut off, or a block
// lies outside the image or outside Limit bytes of flash.
BOOLEAN FirmwareImageReadTable(const UINT8 *Image, UINT64 Size, UINT64 Limit, FIRMWARE_IMAGE_TABLE *Table,
                               std::string *Error);
// The first BIOS id on a 16-byte step from the FvMain start of a read table: its text (up to its NUL or
// the end of the image, at most 64 characters) and version key. FALSE when there is none.
BOOLEAN FirmwareImageBiosId(const UINT8 *Image, UINT64 Size, const FIRMWARE_IMAGE_TABLE *Table, std::u16string *Id,
                            UINT64 *Key);
// "FvMain (type 3)", "type 2Ah": how vornsim and the firmware's log name a block type.
std::string FirmwareImageTypeName(UINT32 Type);
