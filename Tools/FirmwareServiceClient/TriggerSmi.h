// The software SMI: the only way an x86-64 tool reaches the firmware's services.
#pragma once

#include "Uefi.h"

// Raises software SMI Command with RBX = Mailbox and DX = the SMI command port kept at start-up.
// Returns after the firmware handled it; everything it produced is in the mailbox.
extern "C" VOID TriggerSmi(UINT8 Command, VOID *Mailbox);

// The port TriggerSmi writes to (bits 15..0 of SmiCommandPort).
extern UINT16 mSmiCommandPort;
