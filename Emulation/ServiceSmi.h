// The firmware services outside this system that the tools call: the SMI ECh service handler on
// the SMI command port and SystemPasswordProtocol.
#pragma once

#include "SmiFlashInfo.h"

// A SubFunction of the ECh service: carries out the request in the mailbox and returns the Status
// to write back.
typedef EFI_STATUS (*SERVICE_SUBFUNCTION)(SMI_FLASH_INFO *Mailbox);

// Later services (setup items) plug their SubFunctions in here; a registration replaces the
// built-in answer (EFI_UNSUPPORTED for 02h and 4xh). FALSE when the registry is full.
BOOLEAN ServiceSmiRegister(UINT32 SubFunction, SERVICE_SUBFUNCTION Handler);

// The I/O write handler of the machine: ECh on the configured port runs the service, any other
// value on that port is a software SMI for the SMM side, other ports do nothing.
VOID ServiceSmiIoWrite(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx);
// Registers ServiceSmiIoWrite with the host (at every boot or resume). While an administrator password
// is set, 19h, 20h and 82h are refused with EFI_ACCESS_DENIED until a verify (16h) has succeeded
// since then; a failed verify withdraws it.
VOID ServiceSmiInstall(VOID);

// Installs SystemPasswordProtocol on a handle of its own.
EFI_STATUS SystemPasswordInstall(VOID);
