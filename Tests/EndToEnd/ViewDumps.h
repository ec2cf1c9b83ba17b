// SMBIOS tables shaped like those of real machines, with the quirks real firmware has: structures of an
// older version's length, absent strings, zero counts, OEM and undecoded types between the standard
// ones, 2.x and 3.x tables. They hold the port, slot, device, probe, cooling and power supply types.
#pragma once

#include <string>
#include <vector>

#include "SmbiosTable.h"

typedef struct {
  std::string Name;
  SMBIOS_TABLE_VERSION Version;
  std::vector<UINT8> Table;  // ends with type 127
} VIEW_DUMP;

std::vector<VIEW_DUMP> ViewDumps();
