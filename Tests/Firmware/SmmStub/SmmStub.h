// VornSmmStub.efi: the SMM components a vendor firmware gives PnpDmiSmm and the tools and that OVMF
// lacks, put into OVMF's SMM build by vornfv: SmmFlashAccessProtocol over a free sector of the secure
// code flash, and the service handler of SMI ECh (lock, passwords, setup item lists).
#pragma once

#include "Pi/PiSmm.h"
#include "SmiFlashInfo.h"

// The flash addresses the change region is written at, and the code flash sectors that hold them: the
// sectors at file offset 340000h of OVMF's 4 MiB code file, which nothing else uses.
#define STUB_FLASH_WINDOW_ADDRESS 0xFF021000ULL
#define STUB_FLASH_WINDOW_SIZE 0x2000
#define STUB_FLASH_WINDOW_PART 0xFFFC4000ULL
#define STUB_FLASH_SECTOR_SIZE 0x1000

// The stub's own SubFunction: the DXE stand-in hands over where the setup item lists are (Data: the
// address, then the four sizes, as STUB_SETUP_LISTS); taken once per boot.
#define STUB_SUBFN_SET_SETUP_LISTS 0xF1
typedef struct PACKED {
  UINT64 Address;      // names, options, comments and option texts, one after the other
  UINT32 Sizes[4];
} STUB_SETUP_LISTS;

// Installs SmmFlashAccessProtocol in the SMM protocol database.
EFI_STATUS StubSmmFlashInstall(VOID);
// Registers the ECh handler; the mailbox is found at ready-to-lock.
EFI_STATUS StubServiceInstall(VOID);
// TRUE while the service holds the flash lock: the flash access refuses writes and erases then, as
// real flash is protected in hardware.
BOOLEAN StubFlashLocked(VOID);

// SHA-256 of Size bytes.
VOID StubSha256(const UINT8 *Data, UINTN Size, UINT8 Digest[32]);
