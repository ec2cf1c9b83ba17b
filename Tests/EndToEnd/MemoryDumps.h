// SMBIOS tables such as real machines publish, for the memory views: older structure lengths in
// newer tables, absent strings, zero counts, empty sockets, OEM types between the standard ones,
// extended sizes and addresses, and a table laid out the way QEMU lays out its own.
#pragma once

#include <string>
#include <vector>

#include "SmbiosTable.h"

typedef struct {
  const char *Name;
  SMBIOS_TABLE_VERSION Version;
  std::vector<UINT8> Table;  // ending with type 127
} MEMORY_DUMP;

std::vector<MEMORY_DUMP> MemoryDumps(VOID);
