// The machine's UEFI variable store: the runtime-services backend with the UEFI rules, and the
// file form of its non-volatile and volatile halves.
#pragma once

#include <string>
#include <vector>

#include "HostPlatform.h"

typedef struct {
  std::u16string Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  std::vector<UINT8> Data;
} VARIABLE_ENTRY;

// Store limits: one variable (name and data), and all of the non-volatile ones together.
#define VARIABLE_MAX_SIZE 0x10000
#define VARIABLE_STORE_SIZE 0x100000

VOID VariableStoreClear(VOID);
// Fills the variable slots of a runtime backend (OnReset is left to the caller).
VOID VariableStoreBackend(HOST_RUNTIME_BACKEND *Backend);
const std::vector<VARIABLE_ENTRY> &VariableStoreEntries(VOID);
// Adds Entry, or replaces the variable of its name and GUID whatever its attributes (the firmware's own
// defaults, not a SetVariable).
VOID VariableStorePut(const VARIABLE_ENTRY &Entry);
// Volatile variables do not survive a reset.
VOID VariableStoreDropVolatile(VOID);

// File form of the non-volatile (NonVolatile TRUE) or the volatile variables: header, records, CRC-32.
std::vector<UINT8> VariableStoreEncode(BOOLEAN NonVolatile);
// Adds the variables of a file made by VariableStoreEncode; FALSE with a reason when it is damaged
// (nothing is added then).
BOOLEAN VariableStoreDecode(const std::vector<UINT8> &File, std::string *Error);
