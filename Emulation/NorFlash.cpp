// The NOR flash part model.
#include "NorFlash.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

EFI_STATUS Persist(const NOR_FLASH *Flash) {
  if (Flash->Path.empty()) {
    return EFI_SUCCESS;
  }
  std::string Temporary = Flash->Path + ".tmp";
  {
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    File.write(reinterpret_cast<const char *>(Flash->Bytes.data()), (std::streamsize)Flash->Bytes.size());
    if (!File) {
      fprintf(stderr, "Cannot write the flash file %s\n", Temporary.c_str());
      return EFI_DEVICE_ERROR;
    }
  }
  if (rename(Temporary.c_str(), Flash->Path.c_str()) != 0) {
    fprintf(stderr, "Cannot replace the flash file %s\n", Flash->Path.c_str());
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS NorFlashOpen(NOR_FLASH *Flash, UINT64 Base, UINTN Size, UINTN BlockSize, const std::string &Path) {
  Flash->Base = Base;
  Flash->BlockSize = BlockSize;
  Flash->Bytes.assign(Size, 0xFF);
  Flash->Path = Path;
  NorFlashResetCounters(Flash);
  if (Path.empty()) {
    return EFI_SUCCESS;
  }
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    return EFI_SUCCESS;
  }
  std::vector<UINT8> Contents((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  if (Contents.size() != Size) {
    fprintf(stderr, "The flash file %s holds %zu bytes, not %zu\n", Path.c_str(), Contents.size(), (size_t)Size);
    return EFI_VOLUME_CORRUPTED;
  }
  Flash->Bytes = Contents;
  return EFI_SUCCESS;
}

BOOLEAN NorFlashContains(const NOR_FLASH *Flash, UINT64 Address, UINTN Length) {
  return Address >= Flash->Base && Address - Flash->Base <= Flash->Bytes.size() &&
         Length <= Flash->Bytes.size() - (Address - Flash->Base);
}

EFI_STATUS NorFlashRead(NOR_FLASH *Flash, UINT64 Address, VOID *Buffer, UINTN Length) {
  if (Buffer == NULL || !NorFlashContains(Flash, Address, Length)) {
    return EFI_INVALID_PARAMETER;
  }
  memcpy(Buffer, Flash->Bytes.data() + (Address - Flash->Base), Length);
  Flash->Reads++;
  return EFI_SUCCESS;
}

EFI_STATUS NorFlashWrite(NOR_FLASH *Flash, UINT64 Address, const VOID *Buffer, UINTN Length) {
  if ((Buffer == NULL && Length != 0) || !NorFlashContains(Flash, Address, Length)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *Source = static_cast<const UINT8 *>(Buffer);
  UINT8 *Target = Flash->Bytes.data() + (Address - Flash->Base);
  BOOLEAN Fault = FALSE;
  for (UINTN Index = 0; Index < Length; Index++) {
    if ((Target[Index] & Source[Index]) != Source[Index]) {
      Fault = TRUE;
    }
    Target[Index] &= Source[Index];
  }
  Flash->BytesWritten += Length;
  EFI_STATUS Status = Persist(Flash);
  if (Fault) {
    Flash->WriteFaults++;
    fprintf(stderr, "flash: write at %llX over bytes that were not erased\n", (unsigned long long)Address);
    return EFI_DEVICE_ERROR;
  }
  return Status;
}

EFI_STATUS NorFlashErase(NOR_FLASH *Flash, UINT64 Address, UINTN Length) {
  if (!NorFlashContains(Flash, Address, Length) || Flash->BlockSize == 0 ||
      (Address - Flash->Base) % Flash->BlockSize != 0 || Length % Flash->BlockSize != 0) {
    return EFI_INVALID_PARAMETER;
  }
  memset(Flash->Bytes.data() + (Address - Flash->Base), 0xFF, Length);
  Flash->Erases += Length / Flash->BlockSize;
  return Persist(Flash);
}

VOID NorFlashResetCounters(NOR_FLASH *Flash) {
  Flash->Reads = 0;
  Flash->Erases = 0;
  Flash->BytesWritten = 0;
  Flash->WriteFaults = 0;
}
