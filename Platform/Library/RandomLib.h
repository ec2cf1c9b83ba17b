// Random bytes: the host's crypto library in the host build, EFI_RNG_PROTOCOL in a firmware image.
#pragma once

#include "Uefi.h"

// Seeds the generator; Seed may be NULL (the generator then seeds itself). FALSE when unavailable.
BOOLEAN RandomSeed(const UINT8 *Seed, UINTN SeedSize);
// Fills Output with Size random bytes. FALSE when no generator is available (Output untouched).
BOOLEAN RandomBytes(UINT8 *Output, UINTN Size);
