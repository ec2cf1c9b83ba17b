// SmmFlashAccessProtocol over the secure code flash (a CFI part with the Intel command set, one byte
// wide, 4 KiB blocks), writable from SMM only. Only the window's sectors are ever read, erased or
// written; a write that would set a bit its erase did not is refused, as on a NOR part, and so is every
// write and erase while the service holds the flash lock.
#include "Guids.h"
#include "MemoryLib.h"
#include "Protocol/VornFirmware.h"
#include "SmmServicesLib.h"
#include "SmmStub.h"

namespace {

#define CFI_READ_ARRAY 0xFF
#define CFI_READ_STATUS 0x70
#define CFI_CLEAR_STATUS 0x50
#define CFI_PROGRAM 0x40
#define CFI_BLOCK_ERASE 0x20
#define CFI_CONFIRM 0xD0
#define CFI_STATUS_READY 0x80
#define CFI_STATUS_ERRORS 0x3A
// The part answers at once under emulation; a part that never does is an error, not a hang.
#define CFI_MAX_POLLS 1000000

// The part's address for a window address; FALSE outside the window.
BOOLEAN PartAddress(UINTN Address, UINTN Size, volatile UINT8 **Part) {
  if (Address < STUB_FLASH_WINDOW_ADDRESS || Size > STUB_FLASH_WINDOW_SIZE ||
      Address - STUB_FLASH_WINDOW_ADDRESS > STUB_FLASH_WINDOW_SIZE - Size) {
    return FALSE;
  }
  *Part = (volatile UINT8 *)(UINTN)(STUB_FLASH_WINDOW_PART + (Address - STUB_FLASH_WINDOW_ADDRESS));
  return TRUE;
}

EFI_STATUS WaitReady(volatile UINT8 *Part) {
  *Part = CFI_READ_STATUS;
  UINT8 Status = 0;
  for (UINTN Poll = 0; Poll < CFI_MAX_POLLS; Poll++) {
    Status = *Part;
    if (Status & CFI_STATUS_READY) {
      break;
    }
  }
  *Part = CFI_CLEAR_STATUS;
  *Part = CFI_READ_ARRAY;
  return ((Status & CFI_STATUS_READY) && !(Status & CFI_STATUS_ERRORS)) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI FlashUnused(VOID) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI FlashRead(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, VOID *Buffer, UINTN *Size, UINTN Flag) {
  (VOID)This;
  (VOID)Flag;
  volatile UINT8 *Part = nullptr;
  if (Buffer == nullptr || Size == nullptr || !PartAddress(Address, *Size, &Part)) {
    return EFI_INVALID_PARAMETER;
  }
  *Part = CFI_READ_ARRAY;
  for (UINTN Index = 0; Index < *Size; Index++) {
    ((UINT8 *)Buffer)[Index] = Part[Index];
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FlashWrite(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, VOID *Buffer, UINTN ByteCount,
                             UINTN Flag) {
  (VOID)This;
  (VOID)Flag;
  volatile UINT8 *Part = nullptr;
  if ((Buffer == nullptr && ByteCount != 0) || !PartAddress(Address, ByteCount, &Part)) {
    return EFI_INVALID_PARAMETER;
  }
  if (StubFlashLocked()) {
    return EFI_WRITE_PROTECTED;
  }
  const UINT8 *Bytes = (const UINT8 *)Buffer;
  *Part = CFI_READ_ARRAY;
  for (UINTN Index = 0; Index < ByteCount; Index++) {
    const UINT8 Old = Part[Index];
    if ((Old & Bytes[Index]) != Bytes[Index]) {
      return EFI_DEVICE_ERROR;
    }
  }
  for (UINTN Index = 0; Index < ByteCount; Index++) {
    if (Part[Index] == Bytes[Index]) {
      continue;
    }
    Part[Index] = CFI_PROGRAM;
    Part[Index] = Bytes[Index];
    if (EFI_ERROR(WaitReady(Part + Index)) || Part[Index] != Bytes[Index]) {
      return EFI_DEVICE_ERROR;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FlashErase(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, UINTN ByteCount, UINTN Flag) {
  (VOID)This;
  (VOID)Flag;
  volatile UINT8 *Part = nullptr;
  if (!PartAddress(Address, ByteCount, &Part) || Address % STUB_FLASH_SECTOR_SIZE != 0 ||
      ByteCount % STUB_FLASH_SECTOR_SIZE != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (StubFlashLocked()) {
    return EFI_WRITE_PROTECTED;
  }
  for (UINTN Offset = 0; Offset < ByteCount; Offset += STUB_FLASH_SECTOR_SIZE) {
    volatile UINT8 *Sector = Part + Offset;
    Sector[0] = CFI_BLOCK_ERASE;
    Sector[0] = CFI_CONFIRM;
    if (EFI_ERROR(WaitReady(Sector))) {
      return EFI_DEVICE_ERROR;
    }
    for (UINTN Index = 0; Index < STUB_FLASH_SECTOR_SIZE; Index++) {
      if (Sector[Index] != 0xFF) {
        return EFI_DEVICE_ERROR;
      }
    }
  }
  return EFI_SUCCESS;
}

SMM_FLASH_ACCESS_PROTOCOL mFlashAccess = {FlashUnused, FlashUnused, FlashRead, FlashWrite, FlashErase};

}  // namespace

EFI_STATUS StubSmmFlashInstall(VOID) {
  EFI_HANDLE Handle = nullptr;
  return gSmst->SmmInstallProtocolInterface(&Handle, &gSmmFlashAccessProtocolGuid, EFI_NATIVE_INTERFACE,
                                            &mFlashAccess);
}
