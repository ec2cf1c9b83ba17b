// SMBIOS structure walking shared by the tools, the SMM driver and the simulated firmware.
#pragma once

#include "Uefi.h"

// The size of the structure at Structure: its formatted area and its string set up to and including
// the double NUL. 0 when the structure is malformed or does not end within Available bytes.
UINTN SmbiosStructureSize(const UINT8 *Structure, UINTN Available);
