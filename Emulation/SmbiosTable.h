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


// What real firmware publishes although a strict reader refuses it. A check given this reports them
// instead of refusing the table.
typedef struct {
  UINTN DuplicateHandles;   // structures whose handle an earlier structure has
  UINT16 FirstDuplicate;    // the handle of the first of them
  BOOLEAN EndMissing;       // no type 127: the table ends after its last whole structure
} SMBIOS_TABLE_QUIRKS;

// Checks a raw table: every structure well formed and inside Length, no handle reserved. The table
// ends after its first type-127 structure (the bytes after it are not part of it). Without Quirks
// the handles must be unique and a table without type 127 is refused; with Quirks both are reported
// there, and a table without type 127 ends after its last whole structure (fewer bytes than a
// structure header may follow it). On success *TableLength is the length of the table.
BOOLEAN SmbiosTableCheck(const UINT8 *Table, UINTN Length, UINTN *TableLength, std::string *Error,
                         SMBIOS_TABLE_QUIRKS *Quirks = NULL);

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

// A dump file: the entry point (3.0 when Version is 3 or later or the table is too long for a 2.x
// one, else 2.x) and the table at 20h.
std::vector<UINT8> SmbiosDumpBuild(const SMBIOS_TABLE_VERSION *Version, const std::vector<UINT8> &Table);
// Parses a dump file with a 3.0, 2.x or legacy DMI entry point: anchors, lengths, checksums, the
// table walk. Real firmware's quirks are taken, each with one line in *Warnings (when given): a 3.0
// table maximum beyond the table, duplicate handles, a missing type 127 (an end-of-table structure is
// added), a 2.x structure count that does not match. On success the raw table (up to and including
// type 127) and the version; else FALSE with a one-line reason.
BOOLEAN SmbiosDumpParse(const std::vector<UINT8> &File, std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version,
                        std::string *Error, std::vector<std::string> *Warnings = NULL);
// The same for an entry point and a table held apart, as Linux offers them in sysfs
// (smbios_entry_point, DMI): the entry point's table address is not used.
BOOLEAN SmbiosTablesParse(const std::vector<UINT8> &EntryPoint, const std::vector<UINT8> &TableBytes,
                          std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version, std::string *Error,
                          std::vector<std::string> *Warnings = NULL);

// The built-in sample machine's table (SMBIOS 3.3), ending with type 127.
extern const SMBIOS_TABLE_VERSION gSmbiosSampleVersion;
std::vector<UINT8> SmbiosSampleTable(VOID);
