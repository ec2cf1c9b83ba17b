// SmmFlashAccessProtocol of the simulated machine over the x86-64 NOR flash part.
#include <string>

#include "Machine.h"
#include "Protocol/VornFirmware.h"
#include "SmmEnvironment.h"

// Gives SMM code access to the flash part through a protocol table. The read, write and erase
// slots ignore This and Flag and pass the request to the NorFlash functions. They fetch the part
// from SmmEnvironmentFlash on each call, so it is opened on first use and reopened when the
// backing path changes.
SMM_FLASH_ACCESS_PROTOCOL *SmmFlashAccessInstance(VOID);

namespace {

NOR_FLASH mFlash;
BOOLEAN mFlashOpen;
// Kept apart from mPath because an empty path is itself a valid choice (memory only) and cannot
// mean "none chosen".
BOOLEAN mPathChosen;
std::string mPath;

EFI_STATUS EFIAPI FlashUnused(VOID) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI FlashRead(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, VOID *Buffer, UINTN *Size, UINTN Flag) {
  (VOID)This;
  (VOID)Flag;
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  if (Flash == NULL || Size == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return NorFlashRead(Flash, Address, Buffer, *Size);
}

// Real flash is protected in hardware while the firmware service holds the lock.
BOOLEAN FlashWriteProtected(VOID) { return MachineConfig()->FlashLocked; }

EFI_STATUS EFIAPI FlashWrite(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, VOID *Buffer, UINTN ByteCount,
                             UINTN Flag) {
  (VOID)This;
  (VOID)Flag;
  if (FlashWriteProtected()) {
    return EFI_WRITE_PROTECTED;
  }
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  return Flash == NULL ? EFI_DEVICE_ERROR : NorFlashWrite(Flash, Address, Buffer, ByteCount);
}

EFI_STATUS EFIAPI FlashErase(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, UINTN ByteCount, UINTN Flag) {
  (VOID)This;
  (VOID)Flag;
  if (FlashWriteProtected()) {
    return EFI_WRITE_PROTECTED;
  }
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  return Flash == NULL ? EFI_DEVICE_ERROR : NorFlashErase(Flash, Address, ByteCount);
}

SMM_FLASH_ACCESS_PROTOCOL mFlashAccess = {
    .Unused0 = FlashUnused, .Unused1 = FlashUnused, .Read = FlashRead, .Write = FlashWrite, .Erase = FlashErase};

}  // namespace

SMM_FLASH_ACCESS_PROTOCOL *SmmFlashAccessInstance(VOID) { return &mFlashAccess; }

NOR_FLASH *SmmEnvironmentFlash(VOID) {
  // The machine's file unless a test chose one: follow the machine when it changes.
  std::string Path = mPathChosen ? mPath : MachineFilePath("flash-x64.bin");
  if (!mFlashOpen || Path != mFlash.Path) {
    // Cleared before the attempt, so after a failed open the next call tries again instead of
    // returning a half-opened part.
    mFlashOpen = FALSE;
    if (EFI_ERROR(NorFlashOpen(&mFlash, SMM_FLASH_BASE, SMM_FLASH_SIZE, SMM_FLASH_BLOCK_SIZE, Path))) {
      return NULL;
    }
    mFlashOpen = TRUE;
  }
  return &mFlash;
}

EFI_STATUS SmmEnvironmentSetFlashFile(const std::string &Path) {
  mPath = Path;
  mPathChosen = TRUE;
  // Forces a reopen even when Path equals the current one. Opening at once lets the caller see a
  // failure here, not at the first access.
  mFlashOpen = FALSE;
  return SmmEnvironmentFlash() != NULL ? EFI_SUCCESS : EFI_VOLUME_CORRUPTED;
}
