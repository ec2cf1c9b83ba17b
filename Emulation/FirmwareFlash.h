// The machine's AArch64 firmware flash: the NOR part that holds the firmware image, the flash protocol
// over it (gVornSmiFlashProtocolGuid: FlashRead, FlashErase, FlashWrite, DefaultUpdate, BiosCheck) and
// the FlashInfo variable the firmware produces at boot.
//
// The part lives in the machine directory's flash-aa64.bin, whose size is the flash size; it is read on
// first use, kept in memory while the machine runs and written back when the machine is saved. A machine
// without the file gets the sample image. While the lock variable says locked, the protocol refuses to
// erase or write (EFI_WRITE_PROTECTED).
#pragma once

#include <vector>

#include "NorFlash.h"

#define FIRMWARE_FLASH_FILE "flash-aa64.bin"
#define FIRMWARE_FLASH_ERASE_BLOCK 0x1000
// The part's counters (reads, erases, bytes written) since vornsim flash stats --reset.
#define FIRMWARE_FLASH_STATS_FILE "flash-aa64.stats"

// At boot and resume: the protocol (when the machine has it) and FlashInfo; a file of a size no part
// has stops the boot with a message.
EFI_STATUS FirmwareFlashStart(VOID);
// The part, opened on first use from the machine's file; NULL after a message when the file is damaged.
NOR_FLASH *FirmwareFlashPart(VOID);
// The machine's flash holds Image from now on (its size becomes the flash size); written at once.
EFI_STATUS FirmwareFlashInstall(const std::vector<UINT8> &Image);
// Forgets the part of an earlier machine (a new machine directory, a test's own image).
VOID FirmwareFlashForget(VOID);

// What the firmware saw: calls of the protocol's two image operations and the BiosUpdateOptions bits the
// last one read (0 when the variable was missing).
typedef struct {
  UINT32 BiosChecks;
  UINT32 DefaultUpdates;
  UINT32 LastOptions;
} FIRMWARE_FLASH_CALLS;
FIRMWARE_FLASH_CALLS *FirmwareFlashCalls(VOID);
