// The SMM system table of an SMM driver and the checks on buffers that come from outside SMRAM.
#pragma once

#include "Pi/PiSmm.h"

extern EFI_SMM_SYSTEM_TABLE2 *gSmst;

// Finds gSmst through EFI_SMM_BASE2_PROTOCOL and reads the SMRAM map through EFI_SMM_ACCESS2_PROTOCOL.
EFI_STATUS SmmServicesLibInit(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// TRUE when [Address, Address + Length) lies wholly outside every SMRAM range, does not wrap,
// and SMRAM is known. A zero Length is valid when Address itself is outside SMRAM.
BOOLEAN SmmIsBufferOutsideSmram(EFI_PHYSICAL_ADDRESS Address, UINT64 Length);

// The chipset's APM command port: every software SMI is a write of its command byte to it.
#define APM_COMMAND_PORT 0xB2
// The byte last written to the APM command port, read through the SMM CPU I/O service; 0 when it
// cannot be read. An SMI raised without a write finds the previous command still there.
UINT8 SmmApmCommand(VOID);
