// The software SMI: the only way an x86-64 tool reaches the firmware's services. TriggerSmi is one per
// build: the x86-64 image writes the port itself (Platform/Uefi), the host build enters the simulated SMM.
#pragma once

#include "Uefi.h"

// The port TriggerSmi writes to: bits 15..0 of the ToolInfoRecord's SmiCommandPort, set at tool start-up.
VOID SetSmiCommandPort(UINT16 Port);
UINT16 GetSmiCommandPort(VOID);

// Raises software SMI Command with RBX = Mailbox and DX = the SMI command port.
// Returns after the firmware handled it; everything it produced is in the mailbox.
extern "C" VOID TriggerSmi(UINT8 Command, VOID *Mailbox);
