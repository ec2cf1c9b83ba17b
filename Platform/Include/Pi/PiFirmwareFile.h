// Firmware volumes as they lie in flash: the volume header, the firmware file header and the section
// headers of the PI specification (volume 3), little-endian and packed.
#pragma once

#include "../Base.h"

#define EFI_FVH_SIGNATURE SIGNATURE_32('_', 'F', 'V', 'H')
#define EFI_FVH_REVISION 0x02
// Attribute bit: erased bytes read FFh (else 00h).
#define EFI_FVB2_ERASE_POLARITY 0x00000800

typedef struct PACKED {
  UINT32 NumBlocks;
  UINT32 Length;
} EFI_FV_BLOCK_MAP_ENTRY;

typedef struct PACKED {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  UINT32 Attributes;
  UINT16 HeaderLength;
  UINT16 Checksum;  // the 16-bit words of the header sum to 0
  UINT16 ExtHeaderOffset;
  UINT8 Reserved;
  UINT8 Revision;
  EFI_FV_BLOCK_MAP_ENTRY BlockMap[1];  // ends with a {0, 0} entry
} EFI_FIRMWARE_VOLUME_HEADER;
static_assert(sizeof(EFI_FIRMWARE_VOLUME_HEADER) == 0x40, "volume header layout");

typedef struct PACKED {
  EFI_GUID FvName;
  UINT32 ExtHeaderSize;
} EFI_FIRMWARE_VOLUME_EXT_HEADER;

// File types.
#define EFI_FV_FILETYPE_DXE_CORE 0x05
#define EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE 0x0B
#define EFI_FV_FILETYPE_SMM 0x0A
#define EFI_FV_FILETYPE_FFS_PAD 0xF0

// File attributes.
#define FFS_ATTRIB_LARGE_FILE 0x01
#define FFS_ATTRIB_CHECKSUM 0x40
// The file checksum byte of a file without FFS_ATTRIB_CHECKSUM.
#define FFS_FIXED_CHECKSUM 0xAA

// State bits, set by clearing them in a volume of erase polarity 1.
#define EFI_FILE_HEADER_CONSTRUCTION 0x01
#define EFI_FILE_HEADER_VALID 0x02
#define EFI_FILE_DATA_VALID 0x04
#define EFI_FILE_MARKED_FOR_UPDATE 0x08
#define EFI_FILE_DELETED 0x10
#define EFI_FILE_HEADER_INVALID 0x20

typedef struct PACKED {
  EFI_GUID Name;
  UINT8 HeaderChecksum;  // the header bytes sum to 0 with State and FileChecksum taken as 0
  UINT8 FileChecksum;
  UINT8 Type;
  UINT8 Attributes;
  UINT8 Size[3];  // the whole file, header included; 0 with FFS_ATTRIB_LARGE_FILE
  UINT8 State;
} EFI_FFS_FILE_HEADER;
static_assert(sizeof(EFI_FFS_FILE_HEADER) == 24, "file header layout");

typedef struct PACKED {
  EFI_FFS_FILE_HEADER Header;
  UINT64 ExtendedSize;
} EFI_FFS_FILE_HEADER2;
static_assert(sizeof(EFI_FFS_FILE_HEADER2) == 32, "large file header layout");

// Section types.
#define EFI_SECTION_GUID_DEFINED 0x02
#define EFI_SECTION_PE32_IMAGE 0x10
#define EFI_SECTION_VERSION 0x14
#define EFI_SECTION_UI 0x15
#define EFI_SECTION_FIRMWARE_VOLUME_IMAGE 0x17
#define EFI_SECTION_SMM_DEPEX 0x1C

// A section whose 24-bit size is FFFFFFh has a 32-bit size after its common head.
#define EFI_SECTION_EXTENDED_SIZE 0xFFFFFF

typedef struct PACKED {
  UINT8 Size[3];
  UINT8 Type;
  EFI_GUID SectionDefinitionGuid;
  UINT16 DataOffset;  // from the section's start
  UINT16 Attributes;
} EFI_GUID_DEFINED_SECTION_HEADER;
static_assert(sizeof(EFI_GUID_DEFINED_SECTION_HEADER) == 24, "guided section layout");

#define EFI_GUIDED_SECTION_PROCESSING_REQUIRED 0x01

// Dependency expression opcodes.
#define EFI_DEP_AND 0x03
#define EFI_DEP_PUSH 0x02
#define EFI_DEP_END 0x08
