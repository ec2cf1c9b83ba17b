// Random bytes of a firmware image: the firmware's EFI_RNG_PROTOCOL, else the processor's generator,
// else a mix of counter reads, so that no caller ever gets a fixed value.
#include "CpuRandomSources.h"
#include "Guids.h"
#include "MemoryLib.h"
#include "Protocol/Rng.h"
#include "RandomLib.h"
#include "ServicesLib.h"

namespace {

constexpr UINTN kStackBytes = 64;
// RDRAND may have no value ready for a moment; a generator that keeps failing is left alone.
constexpr UINTN kCpuRandomTries = 10;
// Each word takes several counter reads, so the jitter between them reaches every byte.
constexpr UINTN kCounterReadsPerWord = 4;
constexpr UINT64 kGoldenGamma = 0x9E3779B97F4A7C15ULL;

// Carried from call to call: two draws in one counter tick still differ.
UINT64 mCounterMix;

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

// Every bit of the input moves about half the bits of the result.
UINT64 MixWord(UINT64 Value) {
  Value ^= Value >> 30;
  Value *= 0xBF58476D1CE4E5B9ULL;
  Value ^= Value >> 27;
  Value *= 0x94D049BB133111EBULL;
  Value ^= Value >> 31;
  return Value;
}

VOID StoreWord(UINT8 *Output, UINTN Size, UINTN Done, UINT64 Word) {
  for (UINTN Index = 0; Index < 8 && Done + Index < Size; Index++) {
    Output[Done + Index] = static_cast<UINT8>(Word >> (8 * Index));
  }
}

BOOLEAN RngBytes(UINT8 *Output, UINTN Size) {
  EFI_RNG_PROTOCOL *Rng = LocateRng();
  if (Rng == nullptr) {
    return FALSE;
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

// A failure may leave some words written; the counter mix then overwrites them all.
BOOLEAN CpuRandomBytes(UINT8 *Output, UINTN Size) {
  if (!CpuRandomOffered()) {
    return FALSE;
  }
  for (UINTN Done = 0; Done < Size; Done += 8) {
    UINT64 Word = 0;
    UINTN Try = 0;
    while (Try < kCpuRandomTries && !CpuRandomDraw(&Word)) {
      Try++;
    }
    if (Try == kCpuRandomTries) {
      return FALSE;
    }
    StoreWord(Output, Size, Done, Word);
  }
  return TRUE;
}

VOID CounterMixBytes(UINT8 *Output, UINTN Size) {
  for (UINTN Done = 0; Done < Size; Done += 8) {
    for (UINTN Read = 0; Read < kCounterReadsPerWord; Read++) {
      mCounterMix = MixWord(mCounterMix + kGoldenGamma + CpuCounterRead());
    }
    StoreWord(Output, Size, Done, mCounterMix);
  }
}

}  // namespace

// The firmware's generator seeds itself; a caller's seed goes into the counter mix.
BOOLEAN RandomSeed(const UINT8 *Seed, UINTN SeedSize) {
  if (Seed != nullptr) {
    for (UINTN Index = 0; Index < SeedSize; Index++) {
      mCounterMix = MixWord(mCounterMix + kGoldenGamma + Seed[Index]);
    }
  }
  return TRUE;
}

BOOLEAN RandomBytes(UINT8 *Output, UINTN Size) {
  if (Output == nullptr && Size != 0) {
    return FALSE;
  }
  if (Size == 0) {
    return TRUE;
  }
  if (RngBytes(Output, Size) || CpuRandomBytes(Output, Size)) {
    return TRUE;
  }
  CounterMixBytes(Output, Size);
  return TRUE;
}
