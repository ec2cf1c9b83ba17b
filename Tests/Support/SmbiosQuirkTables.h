// Dump files of tables as real firmware publishes them, each with a quirk the machine takes with a
// warning, built from the sample table's structures so that dmidecode decodes every one of them
// without a complaint. Shared by the tests and the fuzz seeds.
#pragma once

#include <string>
#include <vector>

#include "SmbiosTable.h"

typedef struct {
  const char *Name;
  std::vector<UINT8> Dump;              // the file as dmidecode --dump-bin would write it
  std::vector<std::string> Warnings;    // the start of each warning line the load gives, in order
  std::vector<UINT8> Table;             // the raw table the machine takes from it
} SMBIOS_QUIRK_TABLE;

std::vector<SMBIOS_QUIRK_TABLE> SmbiosQuirkTables(VOID);

// A server's table of at least MinimumLength bytes: memory devices with handles from 4000h on, as many
// as it takes, then the sample's structures (the driver edits strings of a structure only while it
// and the table after it fit its 32 KiB work area).
std::vector<UINT8> SmbiosLargeTable(UINTN MinimumLength);

// The structures of the sample table (type 127 last), one vector of bytes each.
std::vector<std::vector<UINT8>> SmbiosSampleStructures(VOID);
// A structure of the sample of Type with its handle set to Handle (and its formatted area cut to
// Length when Length is not 0).
std::vector<UINT8> SmbiosSampleStructure(UINT8 Type, UINT16 Handle, UINT8 Length = 0);
std::vector<UINT8> SmbiosConcat(const std::vector<std::vector<UINT8>> &Structures);

// Dump files with each kind of entry point, the table at 20h; the 3.0 maximum and the 2.x count as given.
std::vector<UINT8> SmbiosDump3(const SMBIOS_TABLE_VERSION &Version, const std::vector<UINT8> &Table,
                               UINT32 DeclaredLength);
std::vector<UINT8> SmbiosDump2(const SMBIOS_TABLE_VERSION &Version, const std::vector<UINT8> &Table, UINT16 Count);
std::vector<UINT8> SmbiosDumpLegacy(UINT8 BcdRevision, const std::vector<UINT8> &Table, UINT16 Count);
