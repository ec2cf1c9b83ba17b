// Memory copies and boot-services pool. The compiler's builtins lower to memmove/memset, which
// the firmware glue provides; no C library routine is named here.
#include "MemoryLib.h"

#include "ServicesLib.h"

// Byte-level memory helpers with the pool allocators built on them. Every allocation here ends in
// AllocatePool and every release in FreePool, the two places that use gBS; a failed allocation
// reaches the caller as a null pointer, without its status.
VOID *CopyMem(VOID *Destination, const VOID *Source, UINTN Length) {
  // A zero length returns before the builtin, which requires valid pointers even then.
  if (Length != 0 && Destination != Source) {
    __builtin_memmove(Destination, Source, Length);
  }
  return Destination;
}

VOID *SetMem(VOID *Buffer, UINTN Length, UINT8 Value) {
  if (Length != 0) {
    __builtin_memset(Buffer, Value, Length);
  }
  return Buffer;
}

VOID *ZeroMem(VOID *Buffer, UINTN Length) { return SetMem(Buffer, Length, 0); }

INTN CompareMem(const VOID *Left, const VOID *Right, UINTN Length) {
  const UINT8 *L = static_cast<const UINT8 *>(Left);
  const UINT8 *R = static_cast<const UINT8 *>(Right);
  for (UINTN Index = 0; Index < Length; Index++) {
    if (L[Index] != R[Index]) {
      // Bytes compare as unsigned: 01h against FFh gives 1 - 255 = -254.
      return (INTN)L[Index] - (INTN)R[Index];
    }
  }
  return 0;
}

VOID SecureZeroMem(VOID *Buffer, UINTN Length) {
  // Volatile stores must happen even if the buffer is never read again; ZeroMem's memset could be
  // dropped.
  volatile UINT8 *Bytes = static_cast<volatile UINT8 *>(Buffer);
  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = 0;
  }
}

VOID *AllocatePool(UINTN Size) {
  if (gBS == nullptr) {
    return nullptr;
  }
  VOID *Buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

VOID *AllocateZeroPool(UINTN Size) {
  VOID *Buffer = AllocatePool(Size);
  if (Buffer != nullptr) {
    ZeroMem(Buffer, Size);
  }
  return Buffer;
}

VOID *AllocateCopyPool(UINTN Size, const VOID *Source) {
  // A null Source passes only with Size 0, where CopyMem touches nothing.
  if (Source == nullptr && Size != 0) {
    return nullptr;
  }
  VOID *Buffer = AllocatePool(Size);
  if (Buffer != nullptr) {
    CopyMem(Buffer, Source, Size);
  }
  return Buffer;
}

VOID *ReallocatePool(UINTN OldSize, UINTN NewSize, VOID *Old) {
  // The grown part is zeroed so that no stale pool contents leak into the caller's data.
  VOID *New = AllocateZeroPool(NewSize);
  if (New == nullptr) {
    return nullptr;
  }
  if (Old != nullptr) {
    // Growing 16 to 24 copies 16 bytes and leaves 8 zero; shrinking 24 to 16 copies 16.
    CopyMem(New, Old, OldSize < NewSize ? OldSize : NewSize);
    FreePool(Old);
  }
  return New;
}

VOID FreePool(VOID *Buffer) {
  if (Buffer != nullptr && gBS != nullptr) {
    gBS->FreePool(Buffer);
  }
}
