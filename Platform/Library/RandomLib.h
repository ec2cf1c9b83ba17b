// Random bytes: the host's crypto library in the host build. A firmware image takes EFI_RNG_PROTOCOL,
// else the processor's generator (RDRAND), else a mix of counter reads: those last bytes change with
// every call but can be guessed, so nothing secret may come from them.
#pragma once

#include "Uefi.h"

// Seeds the generator; Seed may be NULL (the generator then seeds itself). FALSE when unavailable
// (a firmware image always has one).
BOOLEAN RandomSeed(const UINT8 *Seed, UINTN SeedSize);
// Fills Output with Size random bytes. FALSE when no generator is available (Output untouched; only the
// host build can fail so) or Output is NULL.
BOOLEAN RandomBytes(UINT8 *Output, UINTN Size);
