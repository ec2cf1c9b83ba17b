// The flash change region: what PnpDmiSmm records for each accepted structure change and what the
// boot-time consumer applies to the next boot's SMBIOS tables.
#pragma once

#include "Uefi.h"

// Records packed from offset 0, FFh after the last one.
#define SMBIOS_CHANGE_REGION_ADDRESS 0xFF021000ULL
#define SMBIOS_CHANGE_REGION_SIZE 0x1000
#define SMBIOS_CHANGE_RECORD_SIGNATURE 0x55AA

// One record: this header, the 16-byte DMI change buffer header, then StructureData
// (Commands 3-6 only; RecordLength - 20 bytes).
typedef struct PACKED {
  UINT16 Signature;     // 55AAh
  UINT16 RecordLength;  // total bytes of the record
} SMBIOS_CHANGE_RECORD_HEADER;
static_assert(sizeof(SMBIOS_CHANGE_RECORD_HEADER) == 4, "change record layout");
#define SMBIOS_CHANGE_RECORD_MIN_LENGTH 20
