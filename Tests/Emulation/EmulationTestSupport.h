// Small helpers of the emulation tests.
#pragma once

#include <string>
#include <vector>

#include "SmbiosTable.h"

// Checks that the 3.0 entry point, the 2.x one when there is one (never for a table over FFFFh bytes),
// their tables and the legacy copies agree; "" when they do.
std::string CheckPublication(VOID);
std::vector<UINT8> ReadWholeFile(const std::string &Path);
VOID WriteWholeFile(const std::string &Path, const std::vector<UINT8> &Bytes);
VOID WriteWholeFile(const std::string &Path, const std::string &Text);
// The structures of a raw table: (type, handle) in order.
std::vector<std::pair<UINT8, UINT16>> TableStructures(const std::vector<UINT8> &Table);
