// PnpDmiSmm: the SMM driver that answers the PnP SMBIOS functions raised with software SMI 47h,
// applies structure changes to the SMBIOS tables in memory and records them in the flash change
// region for the next boot (its layout, which the boot-time consumer reads, is SmbiosChangeRecord.h).
#pragma once

#include "SmbiosChangeRecord.h"
#include "Uefi.h"

// Driver entry (after the SMM services library has found gSmst). Always EFI_SUCCESS: a missing
// service is reported and leaves the driver answering 82h.
EFI_STATUS EFIAPI PnpDmiSmmEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
