// PnpDmiSmm: the SMM driver that answers the PnP SMBIOS functions raised with software SMI 47h,
// applies structure changes to the SMBIOS tables in memory and records them in the flash change
// region for the next boot. This header is what the rest of the firmware (and its boot-time
// consumer of the change region) may rely on.
#pragma once

#include "Uefi.h"

// The flash change region: records packed from offset 0, FFh after the last one.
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

// The mailbox lives in dynamic PCD token 247.
#define PCD_SMI_FLASH_INFO_TOKEN 247

// Driver entry (after the SMM services library has found gSmst). Always EFI_SUCCESS: a missing
// service is reported and leaves the driver answering 82h.
EFI_STATUS EFIAPI PnpDmiSmmEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
