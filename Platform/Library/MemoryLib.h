// Memory copies and UEFI pool allocation.
#pragma once

#include "Uefi.h"

VOID *CopyMem(VOID *Destination, const VOID *Source, UINTN Length);
VOID *SetMem(VOID *Buffer, UINTN Length, UINT8 Value);
VOID *ZeroMem(VOID *Buffer, UINTN Length);
INTN CompareMem(const VOID *Left, const VOID *Right, UINTN Length);

// Pool of boot-services data; NULL when the pool is exhausted.
VOID *AllocatePool(UINTN Size);
VOID *AllocateZeroPool(UINTN Size);
VOID *AllocateCopyPool(UINTN Size, const VOID *Source);
// Grows or shrinks Old (of OldSize bytes) to NewSize; Old is freed on success only.
VOID *ReallocatePool(UINTN OldSize, UINTN NewSize, VOID *Old);
VOID FreePool(VOID *Buffer);

// Overwrites Length bytes so that the compiler cannot drop the stores (for secrets).
VOID SecureZeroMem(VOID *Buffer, UINTN Length);

// A pool buffer freed when it goes out of scope.
template <typename T>
class PoolPtr {
 public:
  PoolPtr() = default;
  explicit PoolPtr(T *Pointer) : mPointer(Pointer) {}
  ~PoolPtr() { Reset(); }
  PoolPtr(const PoolPtr &) = delete;
  PoolPtr &operator=(const PoolPtr &) = delete;
  T *Get() const { return mPointer; }
  T *Release() {
    T *Pointer = mPointer;
    mPointer = nullptr;
    return Pointer;
  }
  VOID Reset(T *Pointer = nullptr) {
    if (mPointer != nullptr) {
      FreePool(mPointer);
    }
    mPointer = Pointer;
  }
  explicit operator bool() const { return mPointer != nullptr; }
  T &operator[](UINTN Index) const { return mPointer[Index]; }

 private:
  T *mPointer = nullptr;
};
