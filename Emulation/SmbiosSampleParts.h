// The sample machine's SMBIOS table is laid out from parts: the first structures in SmbiosSample.cpp,
// then one part per group of structure types, then the tool record and the end of the table.
// Each part keeps its handles in a range of its own so that parts never collide.
#pragma once

#include "Base.h"

#define W16(Value) (UINT8)((Value) & 0xFF), (UINT8)(((Value) >> 8) & 0xFF)
#define D32(Value) W16((Value) & 0xFFFF), W16(((Value) >> 16) & 0xFFFF)
#define Q64(Value) D32((Value) & 0xFFFFFFFFULL), D32(((Value) >> 32) & 0xFFFFFFFFULL)

typedef struct {
  const UINT8 *Formatted;
  UINTN FormattedSize;
  const CHAR8 *Strings;  // the string set with its closing NUL
  UINTN StringsSize;
} SAMPLE_STRUCTURE;

#define SAMPLE(Formatted, Strings) {Formatted, sizeof(Formatted), Strings, sizeof(Strings)}

typedef struct {
  const SAMPLE_STRUCTURE *Structures;
  UINTN Count;
} SAMPLE_PART;

#define SAMPLE_PART_OF(Structures) {Structures, ARRAY_SIZE(Structures)}

// Each formatted area declares its own size.
constexpr BOOLEAN SampleLengthsMatch(const SAMPLE_STRUCTURE *Structures, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Structures[Index].Formatted[1] != Structures[Index].FormattedSize) {
      return FALSE;
    }
  }
  return TRUE;
}

// Handles 0100h to 01FFh: memory structures (types 5, 6, 16 to 20, 33, 37).
extern const SAMPLE_PART gSampleMemoryPart;
// Handles 0200h to 02FFh: BIOS, system, board and chassis structures and the small system types.
extern const SAMPLE_PART gSampleSystemPart;
// Handles 0300h to 03FFh: ports, slots and on-board devices (types 8, 9, 10, 21, 22, 40, 41).
extern const SAMPLE_PART gSamplePortPart;
// Handles 0400h to 04FFh: management devices, probes, cooling and power supplies (types 26 to 39).
extern const SAMPLE_PART gSampleManagementPart;
