// The memory routines clang emits calls to for struct copies and large initialisers.
// Built with -ffreestanding, so these loops are not turned back into calls to themselves.
#include "Base.h"

namespace {

// Word stores into byte buffers of any type: tell the optimiser they may alias anything.
typedef UINTN __attribute__((may_alias)) ALIASED_WORD;
constexpr UINTN kWordMask = sizeof(ALIASED_WORD) - 1;

inline BOOLEAN BothAligned(const VOID *Left, const VOID *Right) {
  return ((reinterpret_cast<UINTN>(Left) | reinterpret_cast<UINTN>(Right)) & kWordMask) == 0;
}

}  // namespace

extern "C" {

VOID *memcpy(VOID *Destination, const VOID *Source, size_t Length) {
  UINT8 *To = static_cast<UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  if (BothAligned(To, From)) {
    for (; Length >= sizeof(UINTN); Length -= sizeof(UINTN)) {
      *reinterpret_cast<ALIASED_WORD *>(To) = *reinterpret_cast<const ALIASED_WORD *>(From);
      To += sizeof(UINTN);
      From += sizeof(UINTN);
    }
  }
  while (Length-- != 0) {
    *To++ = *From++;
  }
  return Destination;
}

VOID *memmove(VOID *Destination, const VOID *Source, size_t Length) {
  UINT8 *To = static_cast<UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  if (To <= From || To >= From + Length) {
    // A forward copy never overwrites bytes it has still to read.
    return memcpy(Destination, Source, Length);
  }
  To += Length;
  From += Length;
  while (Length-- != 0) {
    *--To = *--From;
  }
  return Destination;
}

VOID *memset(VOID *Buffer, int Value, size_t Length) {
  UINT8 *To = static_cast<UINT8 *>(Buffer);
  const UINT8 Byte = static_cast<UINT8>(Value);
  while (Length != 0 && (reinterpret_cast<UINTN>(To) & kWordMask) != 0) {
    *To++ = Byte;
    Length--;
  }
  const UINTN Word = Byte * (~static_cast<UINTN>(0) / 0xFF);
  for (; Length >= sizeof(UINTN); Length -= sizeof(UINTN)) {
    *reinterpret_cast<ALIASED_WORD *>(To) = Word;
    To += sizeof(UINTN);
  }
  while (Length-- != 0) {
    *To++ = Byte;
  }
  return Buffer;
}

int memcmp(const VOID *Left, const VOID *Right, size_t Length) {
  const UINT8 *L = static_cast<const UINT8 *>(Left);
  const UINT8 *R = static_cast<const UINT8 *>(Right);
  for (UINTN Index = 0; Index < Length; Index++) {
    if (L[Index] != R[Index]) {
      return static_cast<int>(L[Index]) - static_cast<int>(R[Index]);
    }
  }
  return 0;
}

}  // extern "C"
