// The RAM a running machine keeps between tool runs: the mailbox page, the published SMBIOS tables as
// they are now (the SMM side may have changed them), the legacy segment and the SMBIOS producer's
// records, so that a resume puts them back as they were without building anything again.
#pragma once

#include <string>
#include <vector>

#include "SmbiosProducer.h"
#include "Uefi.h"

// Each block lies in the running machine's memory (a capture) or in the file it was decoded from.
typedef SMBIOS_SAVED_BLOCK MACHINE_MEMORY_BLOCK;

typedef struct {
  MACHINE_MEMORY_BLOCK Mailbox;      // Length 0: none
  MACHINE_MEMORY_BLOCK EntryPoint2;  // Length 0: published through the 3.0 entry point alone
  MACHINE_MEMORY_BLOCK Table2;
  MACHINE_MEMORY_BLOCK EntryPoint3;  // Length 0: nothing published
  MACHINE_MEMORY_BLOCK Table3;
  BOOLEAN HasLegacy;
  // The legacy segment's parts in address order; what no block holds is zero.
  std::vector<MACHINE_MEMORY_BLOCK> Legacy;
  SMBIOS_TABLE_VERSION Version;
  MACHINE_MEMORY_BLOCK Records;      // in SmbiosProducerRecordsImage's layout
  std::vector<UINT8> RecordsImage;   // a capture's records, which Records points into
} MACHINE_MEMORY;

// Describes the running machine's memory where it lies (the records are copied).
VOID MachineMemoryCapture(MACHINE_MEMORY *Memory);
// TRUE when the running machine's memory is what Memory holds (what a capture would give now).
BOOLEAN MachineMemoryMatches(const MACHINE_MEMORY *Memory);
std::vector<UINT8> MachineMemoryEncode(const MACHINE_MEMORY *Memory);
// FALSE with a reason when the file is damaged or not of this version; the blocks of Memory point into
// File, which must outlive them.
BOOLEAN MachineMemoryDecode(const UINT8 *File, UINTN Size, MACHINE_MEMORY *Memory, std::string *Error);
// The check value a file ends with, over its other bytes (exposed for the tests and the fuzz target).
UINT64 MachineMemoryCheckValue(const UINT8 *Data, UINTN Size);
