// The variables the firmware and the tool pass each other: FlashInfo in, BiosUpdateOptions out.
#include "FlashUpdate.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServicesLib.h"

EFI_STATUS ReadFlashInfo(FLASH_RUN *Run) {
  UINT8 Info[FLASH_INFO_SIZE];
  ZeroMem(Info, sizeof(Info));
  UINTN Size = sizeof(Info);
  UINT32 Attributes;
  EFI_STATUS Status =
      gRT->GetVariable((CHAR16 *)FLASH_INFO_VARIABLE_NAME, &gFlashInfoVariableGuid, &Attributes, &Size, Info);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A shorter variable would leave the flash size to the zeros of the buffer.
  if (Size < FLASH_INFO_FLASH_SIZE + sizeof(UINT32)) {
    Print(u"FlashInfo holds %u bytes, too few for the flash size\n", (UINT32)Size);
    return EFI_VOLUME_CORRUPTED;
  }
  Run->FullImageOffset = ReadUnaligned<UINT64>(Info + FLASH_INFO_FULL_IMAGE_OFFSET);
  Run->FlashSize = ReadUnaligned<UINT32>(Info + FLASH_INFO_FLASH_SIZE);
  return EFI_SUCCESS;
}

EFI_STATUS WriteBiosUpdateOptions(BOOLEAN SkipIdCheck) {
  UINT8 Options[BIOS_UPDATE_OPTIONS_SIZE];
  ZeroMem(Options, sizeof(Options));
  WriteUnaligned<UINT32>(Options, BIOS_UPDATE_FROM_TOOL | (SkipIdCheck ? BIOS_UPDATE_SKIP_ID_CHECK : 0));
  return gRT->SetVariable((CHAR16 *)BIOS_UPDATE_OPTIONS_NAME, &gPlatformVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                          sizeof(Options), Options);
}
