// The firmware's boot manager as far as the tools see it: boot options, BootOrder, the boot group orders
// and the platform language in the variable store.
#pragma once

#include "Uefi.h"

// The languages the firmware offers (PlatformLangCodes, without its NUL).
extern const char gBootManagerLanguageCodes[];

// At a boot (not a resume): PlatformLangCodes made again (volatile, as firmware makes it at every boot),
// and what is missing of the boot configuration built anew, as a firmware does after its boot variables
// were deleted: the boot options of the machine's devices with their BootOrder (one hidden, one
// inactive), the two group orders, the language.
VOID BootManagerStart(VOID);
