// SMBIOS entry points and the structure header, as the SMBIOS reference lays them out.
#pragma once

#include "../Base.h"

// Describes the SMBIOS structure header and the two entry points that lead to the structure table,
// one with a 32-bit and one with a 64-bit table address. The types are packed and their offsets
// asserted, because they are laid over raw firmware bytes.
typedef UINT8 SMBIOS_TYPE;
typedef UINT16 SMBIOS_HANDLE;

#define SMBIOS_TYPE_END_OF_TABLE 127
#define SMBIOS_HANDLE_PI_RESERVED 0xFFFE
#define SMBIOS_HANDLE_RESERVED 0xFFFF

typedef struct PACKED {
  UINT8 Type;
  // Counts the formatted area including these four header bytes, but not the strings after it. The
  // next structure starts behind the double zero that ends the strings.
  UINT8 Length;
  UINT16 Handle;
} SMBIOS_STRUCTURE;
static_assert(sizeof(SMBIOS_STRUCTURE) == 4, "SMBIOS header");

// "_SM_" entry point of SMBIOS 2.x.
typedef struct PACKED {
  UINT8 AnchorString[4];
  UINT8 EntryPointStructureChecksum;
  UINT8 EntryPointLength;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT16 MaxStructureSize;
  UINT8 EntryPointRevision;
  UINT8 FormattedArea[5];
  UINT8 IntermediateAnchorString[5];
  // Makes the bytes from offset 0x10 to the end sum to zero modulo 256. Set it before
  // EntryPointStructureChecksum, whose range includes it.
  UINT8 IntermediateChecksum;
  UINT16 TableLength;
  UINT32 TableAddress;
  UINT16 NumberOfSmbiosStructures;
  UINT8 SmbiosBcdRevision;
} SMBIOS_TABLE_ENTRY_POINT;
static_assert(sizeof(SMBIOS_TABLE_ENTRY_POINT) == 0x1F, "SMBIOS 2.x entry point");
static_assert(offsetof(SMBIOS_TABLE_ENTRY_POINT, MaxStructureSize) == 0x08, "2.x layout");
static_assert(offsetof(SMBIOS_TABLE_ENTRY_POINT, IntermediateAnchorString) == 0x10, "2.x layout");
static_assert(offsetof(SMBIOS_TABLE_ENTRY_POINT, IntermediateChecksum) == 0x15, "2.x layout");
static_assert(offsetof(SMBIOS_TABLE_ENTRY_POINT, TableLength) == 0x16, "2.x layout");
static_assert(offsetof(SMBIOS_TABLE_ENTRY_POINT, TableAddress) == 0x18, "2.x layout");
static_assert(offsetof(SMBIOS_TABLE_ENTRY_POINT, NumberOfSmbiosStructures) == 0x1C, "2.x layout");

// "_SM3_" entry point of SMBIOS 3.x.
typedef struct PACKED {
  UINT8 AnchorString[5];
  UINT8 EntryPointStructureChecksum;
  UINT8 EntryPointLength;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT8 DocRev;
  UINT8 EntryPointRevision;
  UINT8 Reserved;
  // An upper bound, not the exact length, so a walk also has to stop at the type 127 structure.
  UINT32 TableMaximumSize;
  UINT64 TableAddress;
} SMBIOS_TABLE_3_0_ENTRY_POINT;
static_assert(sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT) == 0x18, "SMBIOS 3.0 entry point");
static_assert(offsetof(SMBIOS_TABLE_3_0_ENTRY_POINT, TableMaximumSize) == 0x0C, "3.0 layout");
static_assert(offsetof(SMBIOS_TABLE_3_0_ENTRY_POINT, TableAddress) == 0x10, "3.0 layout");
