// The RAM a running machine keeps between tool runs: the mailbox page, the published SMBIOS
// tables as they are now (the SMM side may have changed them) and the legacy segment.
#pragma once

#include <string>
#include <vector>

#include "Uefi.h"

typedef struct {
  UINT64 MailboxAddress;            // 0: none
  std::vector<UINT8> Mailbox;
  std::vector<UINT8> EntryPoint2;
  std::vector<UINT8> Table2;
  std::vector<UINT8> EntryPoint3;
  std::vector<UINT8> Table3;
  BOOLEAN HasLegacy;
  std::vector<UINT8> Legacy;        // HOST_LEGACY_BASE, HOST_LEGACY_SIZE bytes
} MACHINE_MEMORY;

// Captures the running machine's memory.
VOID MachineMemoryCapture(MACHINE_MEMORY *Memory);
// TRUE when the running machine's memory is what Memory holds (what a capture would give now).
BOOLEAN MachineMemoryMatches(const MACHINE_MEMORY *Memory);
std::vector<UINT8> MachineMemoryEncode(const MACHINE_MEMORY *Memory);
// FALSE with a reason when the file is damaged.
BOOLEAN MachineMemoryDecode(const std::vector<UINT8> &File, MACHINE_MEMORY *Memory, std::string *Error);
