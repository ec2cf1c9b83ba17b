// Random bytes of a firmware image come from the firmware's EFI_RNG_PROTOCOL.
#include "Guids.h"
#include "MemoryLib.h"
#include "Protocol/Rng.h"
#include "RandomLib.h"
#include "ServicesLib.h"

namespace {

constexpr UINTN kStackBytes = 64;

EFI_RNG_PROTOCOL *LocateRng() {
  if (gBS == nullptr) {
    return nullptr;
  }
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiRngProtocolGuid, nullptr, &Interface))) {
    return nullptr;
  }
  return static_cast<EFI_RNG_PROTOCOL *>(Interface);
}

}  // namespace

// The firmware's generator seeds itself; a caller's seed has nowhere to go.
BOOLEAN RandomSeed(const UINT8 *Seed, UINTN SeedSize) {
  (VOID)Seed;
  (VOID)SeedSize;
  return LocateRng() != nullptr;
}

BOOLEAN RandomBytes(UINT8 *Output, UINTN Size) {
  EFI_RNG_PROTOCOL *Rng = LocateRng();
  if (Rng == nullptr || (Output == nullptr && Size != 0)) {
    return FALSE;
  }
  if (Size == 0) {
    return TRUE;
  }
  // The bytes land in a scratch buffer first so that a failing GetRNG leaves Output untouched.
  UINT8 StackBuffer[kStackBytes];
  UINT8 *Scratch = StackBuffer;
  if (Size > sizeof(StackBuffer)) {
    Scratch = static_cast<UINT8 *>(AllocatePool(Size));
    if (Scratch == nullptr) {
      return FALSE;
    }
  }
  // A NULL algorithm asks for the firmware's default one.
  const EFI_STATUS Status = Rng->GetRNG(Rng, nullptr, Size, Scratch);
  if (!EFI_ERROR(Status)) {
    CopyMem(Output, Scratch, Size);
  }
  SecureZeroMem(Scratch, Size);
  if (Scratch != StackBuffer) {
    FreePool(Scratch);
  }
  return EFI_ERROR(Status) ? FALSE : TRUE;
}
