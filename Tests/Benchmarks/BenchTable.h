// The large table the benchmarks decode: processor (4) and cache (7) structures in turn, with varied
// field values, so that every view line and most names are printed.
#pragma once

#include <vector>

#include "Uefi.h"

// Count structures, each without its handle set (0) and without an end-of-table structure.
std::vector<std::vector<UINT8>> BenchProcessorCacheTable(UINT32 Count);
