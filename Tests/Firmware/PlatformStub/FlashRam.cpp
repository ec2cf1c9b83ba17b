// The RAM flash: a part whose bytes are a buffer (the file the runs give the stand-in, or a test's).
#include "FlashPart.h"

#include "MemoryLib.h"

namespace {

EFI_STATUS RamRead(STUB_FLASH_PART *Part, UINT64 Offset, VOID *Buffer, UINT64 Size) {
  CopyMem(Buffer, (const UINT8 *)Part->Context + Offset, (UINTN)Size);
  return EFI_SUCCESS;
}

EFI_STATUS RamEraseSector(STUB_FLASH_PART *Part, UINT64 Sector) {
  SetMem((UINT8 *)Part->Context + Sector, Part->SectorSize, 0xFF);
  return EFI_SUCCESS;
}

EFI_STATUS RamProgram(STUB_FLASH_PART *Part, UINT64 Offset, const VOID *Data, UINT64 Size) {
  UINT8 *Bytes = (UINT8 *)Part->Context + Offset;
  for (UINT64 Index = 0; Index < Size; Index++) {
    Bytes[Index] &= ((const UINT8 *)Data)[Index];
  }
  return EFI_SUCCESS;
}

}  // namespace

VOID StubRamPartOpen(STUB_FLASH_PART *Part, UINT8 *Bytes, UINT64 Size, UINT32 SectorSize) {
  Part->Size = Size;
  Part->SectorSize = SectorSize;
  Part->Read = RamRead;
  Part->EraseSector = RamEraseSector;
  Part->Program = RamProgram;
  Part->Context = Bytes;
}
