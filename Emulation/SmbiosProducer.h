// The firmware's SMBIOS producer: the record list behind EFI_SMBIOS_PROTOCOL and the tables it
// publishes (2.x and 3.0 entry points in the configuration table, legacy copies below 1 MiB).
#pragma once

#include <vector>

#include "Protocol/Smbios.h"
#include "SmbiosTable.h"

// Where the legacy copies live: the entry points in the F segment, one table copy per entry point.
#define SMBIOS_LEGACY_ENTRY_POINT_2 0x000F0000ULL
#define SMBIOS_LEGACY_ENTRY_POINT_3 0x000F0020ULL
#define SMBIOS_LEGACY_TABLE_2 0x000E0000ULL
#define SMBIOS_LEGACY_TABLE_3 0x000E8000ULL
// The largest table a 2.x entry point can describe.
#define SMBIOS_TABLE2_MAX 0xFFFF
// The largest table the machine publishes at all (end-of-table structure included); over
// SMBIOS_TABLE2_MAX bytes it is published through the 3.0 entry point alone. It keeps a table, its
// records and the running state the machine saves well inside the RAM it simulates, and is
// several times what large servers publish.
#define SMBIOS_PRODUCER_TABLE_MAX 0x100000
// Largest table that gets legacy copies: each copy keeps a page of room to grow in its 32 KiB.
#define SMBIOS_LEGACY_TABLE_MAX 0x7000

// Starts an empty producer (dropping any previous one) and, with InstallProtocol, installs
// EFI_SMBIOS_PROTOCOL. Nothing is published until SmbiosProducerPublish; afterwards every change
// republishes.
EFI_STATUS SmbiosProducerStart(const SMBIOS_TABLE_VERSION *Version, BOOLEAN LegacyCopies, BOOLEAN InstallProtocol);
EFI_SMBIOS_PROTOCOL *SmbiosProducerProtocol(VOID);
// Adds every structure of a checked raw table with its own handle (a repeated one too), in table
// order. A lookup by handle finds the first record with it; GetNext still visits every record once.
// The table decides the limit of the records from then on (SmbiosProducerTableLimit):
// EFI_OUT_OF_RESOURCES when it is over SMBIOS_PRODUCER_TABLE_MAX.
EFI_STATUS SmbiosProducerLoadTable(const std::vector<UINT8> &Table);
// What records loaded from a table of Length bytes may grow to: a table a 2.x entry point describes
// is published through both entry points and stays within SMBIOS_TABLE2_MAX, a longer one through the
// 3.0 entry point alone up to SMBIOS_PRODUCER_TABLE_MAX.
UINTN SmbiosProducerTableLimit(UINTN Length);
// Builds the tables from the records and publishes them; republishing keeps the entry points where
// they are and keeps a table in its pages while it fits there.
EFI_STATUS SmbiosProducerPublish(VOID);
// The records as one raw table, in list order (what the next publication holds).
std::vector<UINT8> SmbiosProducerRecordTable(VOID);
const SMBIOS_TABLE_VERSION *SmbiosProducerVersion(VOID);

// Adds the ToolInfoRecord when the records lack one, or updates its fields (republishing only when
// that changed a byte).
EFI_STATUS SmbiosProducerSetToolInfo(UINT8 ToolMode, UINT8 FlashVersion, UINT8 DmiVersion, UINT8 CfgVersion,
                                     UINT32 SmiPort, UINT32 Mailbox);

typedef struct {
  SMBIOS_TABLE_3_0_ENTRY_POINT *EntryPoint3;   // NULL before the first publication
  SMBIOS_TABLE_ENTRY_POINT *EntryPoint2;       // NULL too while the table is published through 3.0 alone
  EFI_PHYSICAL_ADDRESS EntryPointPage;         // the page both entry points live in
  EFI_PHYSICAL_ADDRESS Table2;                 // 0 without a 2.x entry point
  UINTN Table2Pages;
  EFI_PHYSICAL_ADDRESS Table3;
  UINTN Table3Pages;
  BOOLEAN LegacyCopies;                        // legacy copies are published
} SMBIOS_PUBLICATION;
VOID SmbiosProducerPublication(SMBIOS_PUBLICATION *Publication);

// A block of memory a previous run of the same boot left: where it was and its bytes now.
typedef struct {
  UINT64 Address;
  const UINT8 *Bytes;
  UINTN Length;
} SMBIOS_SAVED_BLOCK;

// The records as the running state keeps them: for each, in list order, its size (u32, little endian)
// and its bytes.
std::vector<UINT8> SmbiosProducerRecordsImage(VOID);
// TRUE when the records are what Image (SmbiosProducerRecordsImage's layout) holds.
BOOLEAN SmbiosProducerRecordsMatch(const UINT8 *Image, UINTN Length);
// Drops every record of Type (a repeated handle too), republishing when published.
VOID SmbiosProducerRemoveType(UINT8 Type);

// A resume of the state a previous run of the same boot left, after SmbiosProducerStart, in this
// order: ResumePublished (when that run had published), ResumeRecords, then ResumeFinish. Pages that
// must lie where they were are taken first, so that no other allocation lands there.
//
// Puts back the tables that run published: its entry points and tables at their addresses with their
// bytes now (the SMM side may have changed them in place). Table2 and EntryPoint2 empty: that run
// published through the 3.0 entry point alone; LegacySaved: it published legacy copies too. Where the
// producer publishes them now, the machine puts the saved segment back; without saved ones the producer
// makes them from the table. EFI_VOLUME_CORRUPTED when the blocks do not describe a publication the
// producer could have made.
EFI_STATUS SmbiosProducerResumePublished(const SMBIOS_SAVED_BLOCK *EntryPoint2, const SMBIOS_SAVED_BLOCK *Table2,
                                         const SMBIOS_SAVED_BLOCK *EntryPoint3, const SMBIOS_SAVED_BLOCK *Table3,
                                         BOOLEAN LegacySaved);
// Takes the records of that run from Image, copied into pages of their own and taken as they are: they
// were checked when they first came in. Each is only checked to end within itself. EFI_VOLUME_CORRUPTED
// when Image does not hold records the producer could have held (under the restored publication).
EFI_STATUS SmbiosProducerResumeRecords(const UINT8 *Image, UINTN Length);
// Publishes what the resume put back: the configuration table entries of the restored entry points, or,
// with none restored, a publication of the records.
EFI_STATUS SmbiosProducerResumeFinish(VOID);
