// Raw SMBIOS tables of the simulated machine: table checks, entry-point checksums and
// the dump file layout (entry point at offset 0, table at offset 20h) used to load and save them.
#pragma once

#include "SmbiosLib.h"

#include <string>
#include <vector>

#include "IndustryStandard/Smbios.h"

// Where the table starts in a dump file.
#define SMBIOS_DUMP_TABLE_OFFSET 0x20

typedef struct {
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT8 DocRev;
} SMBIOS_TABLE_VERSION;


// Checks a raw table: every structure well formed and inside Length, handles unique and not reserved.
// The table ends after its first type-127 structure (the bytes after it are not part of it); a table
// without one is refused. On success *TableLength is the length up to and including type 127.
BOOLEAN SmbiosTableCheck(const UINT8 *Table, UINTN Length, UINTN *TableLength, std::string *Error);

// The byte that makes the sum of Length bytes at Data zero (the byte at ChecksumOffset counted as 0).
UINT8 SmbiosChecksum(const UINT8 *Data, UINTN Length, UINTN ChecksumOffset);
// TRUE when the bytes sum to zero.
BOOLEAN SmbiosChecksumValid(const UINT8 *Data, UINTN Length);

// Largest structure size and number of structures of a checked table.
VOID SmbiosTableStatistics(const UINT8 *Table, UINTN Length, UINT16 *MaxStructureSize, UINT16 *Count);

// Fills a 2.x ("_SM_") or 3.0 ("_SM3_") entry point for a table at TableAddress, with both checksums.
VOID SmbiosBuildEntryPoint2(SMBIOS_TABLE_ENTRY_POINT *Entry, const SMBIOS_TABLE_VERSION *Version,
                            const UINT8 *Table, UINTN Length, UINT32 TableAddress);
VOID SmbiosBuildEntryPoint3(SMBIOS_TABLE_3_0_ENTRY_POINT *Entry, const SMBIOS_TABLE_VERSION *Version,
                            UINTN Length, UINT64 TableAddress);

// A dump file: the entry point (3.0 when Version is 3 or later, else 2.x) and the table at 20h.
std::vector<UINT8> SmbiosDumpBuild(const SMBIOS_TABLE_VERSION *Version, const std::vector<UINT8> &Table);
// Parses a dump file of either kind: anchors, lengths, checksums, the table walk. On success the
// raw table (up to and including type 127) and the version; else FALSE with a one-line reason.
BOOLEAN SmbiosDumpParse(const std::vector<UINT8> &File, std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version,
                        std::string *Error);

// The built-in sample machine's table (SMBIOS 3.3), ending with type 127.
extern const SMBIOS_TABLE_VERSION gSmbiosSampleVersion;
std::vector<UINT8> SmbiosSampleTable(VOID);
