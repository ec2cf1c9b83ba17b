// What the processor offers RandomBytes when the firmware has no EFI_RNG_PROTOCOL: one file per
// architecture, chosen by the build.
#pragma once

#include "Uefi.h"

// TRUE when the processor has a hardware random generator (RDRAND on x86-64).
BOOLEAN CpuRandomOffered(VOID);
// One draw from that generator; FALSE when it had no value ready this time (RDRAND's CF=0).
BOOLEAN CpuRandomDraw(UINT64 *Value);
// A free-running counter (the time-stamp counter on x86-64, the generic counter on AArch64).
UINT64 CpuCounterRead(VOID);
