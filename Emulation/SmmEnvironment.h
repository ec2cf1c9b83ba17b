// The SMM side of the simulated machine: SMRAM, the SMM system table, the software-SMI
// dispatcher with CPU save state, the flash access protocol, the PCD service, and PnpDmiSmm.
#pragma once

#include <vector>

#include "Uefi.h"

// Builds the SMM core model and runs the PnpDmiSmm entry. Mailbox: PCD token 247 before the entry
// (the mailbox of a resumed machine, 0 after a reset).
EFI_STATUS SmmEnvironmentStart(UINT32 Mailbox);
// Signals SMM ready-to-lock (the driver finds the SMBIOS entry points).
VOID SmmEnvironmentReadyToLock(VOID);
// The current value of PCD token 247.
UINT32 SmmEnvironmentMailbox(VOID);
// A software SMI raised by a write of Value to the SMI command port with the given registers.
VOID SmmDispatchSwSmi(UINT8 Value, UINT64 Rax, UINT64 Rbx, UINT16 Port);

// The boot-time consumer: applies the 55AAh records of the change region to a raw SMBIOS table
// (structures up to and including type 127). Bad records end the walk; nothing is read outside.
VOID SmbiosChangeRegionApply(std::vector<UINT8> &Table);
