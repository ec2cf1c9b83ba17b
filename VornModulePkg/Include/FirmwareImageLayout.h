// What a firmware image says about itself, and the variables the flash tool and the firmware pass
// between them: the BiosInfo layout table ("$BI$"), the BIOS id ("$IBIOSI$") in the main volume, the
// volume signature, FlashInfo, BiosUpdateOptions and the flash lock variable. The flash tool reads
// them; the machine builds images and checks them.
#pragma once

#include "Uefi.h"

// ---- BiosInfo: a header and its blocks, packed, little-endian; byte n of an image is flash offset n ----
#define BIOS_INFO_SIGNATURE SIGNATURE_32('$', 'B', 'I', '$')

typedef struct PACKED {
  UINT32 Signature;
  UINT8 Reserved04[16];
  UINT64 BaseAddress;  // the address of flash offset 0
  UINT8 Reserved1C[8];
  UINT32 BlockCount;
  UINT8 Reserved28[16];
} BIOS_INFO_HEADER;
static_assert(offsetof(BIOS_INFO_HEADER, BaseAddress) == 0x14, "BiosInfo header");
static_assert(offsetof(BIOS_INFO_HEADER, BlockCount) == 0x24, "BiosInfo header");
static_assert(sizeof(BIOS_INFO_HEADER) == 0x38, "BiosInfo header");

// CHAR16 units of a block name, its NUL included when it is shorter.
#define BIOS_INFO_NAME_LENGTH 32

typedef struct PACKED {
  UINT32 Type;
  UINT64 Address;  // flash offset = Address - BaseAddress
  UINT64 Size;
  UINT32 Reserved14;
  CHAR16 Name[BIOS_INFO_NAME_LENGTH];
} BIOS_INFO_BLOCK;
static_assert(offsetof(BIOS_INFO_BLOCK, Address) == 0x04, "BiosInfo block");
static_assert(offsetof(BIOS_INFO_BLOCK, Size) == 0x0C, "BiosInfo block");
static_assert(offsetof(BIOS_INFO_BLOCK, Name) == 0x18, "BiosInfo block");
static_assert(sizeof(BIOS_INFO_BLOCK) == 0x58, "BiosInfo block");

// Block types the tool and the firmware treat apart; any other type is written only by the preserving updates.
#define BIOS_BLOCK_FV_SEC 0x01
#define BIOS_BLOCK_FV_MAIN 0x03
#define BIOS_BLOCK_SETUP_VARIABLES 0x05
#define BIOS_BLOCK_FV_LOGO 0x06
#define BIOS_BLOCK_FV_MAIN_BACKUP 0x07
#define BIOS_BLOCK_SIGNATURE 0x09
#define BIOS_BLOCK_SMBIOS 0x81
// The machine's own "other" block: the system event log area (not one of the types above).
#define BIOS_BLOCK_EVENT_LOG 0x0A

// The machine's own data, which a firmware update the flash tool asks for keeps.
inline BOOLEAN MachineData(UINT32 Type) {
  return Type == BIOS_BLOCK_SETUP_VARIABLES || Type == BIOS_BLOCK_SMBIOS || Type == BIOS_BLOCK_EVENT_LOG;
}

// ---- The system event log area (SMBIOS type 15 names its flash offset): a Log Header Type 1, then
// 20-byte record slots ----
#define EVENT_LOG_AREA_SIZE 0x10000U
#define EVENT_LOG_HEADER_SIZE 0x10U
#define EVENT_LOG_RECORD_SIZE 0x14U
// Slots 0 .. EVENT_LOG_SLOTS - 1; the last 20 bytes of the area take no record.
#define EVENT_LOG_SLOTS (EVENT_LOG_AREA_SIZE / EVENT_LOG_RECORD_SIZE - 1)
// A 60h multiple-event time window, count increment 1, header revision 1.
constexpr UINT8 mEventLogHeader[EVENT_LOG_HEADER_SIZE] = {0, 0, 0, 0, 0, 0x60, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Free means erased: a slot whose type byte is FFh but whose other bytes were programmed cannot take a
// record without an erase, and counts as used.
inline BOOLEAN EventLogSlotFree(const UINT8 *Area, UINT32 Slot) {
  const UINT8 *Bytes = Area + EVENT_LOG_HEADER_SIZE + EVENT_LOG_RECORD_SIZE * Slot;
  for (UINT32 Index = 0; Index < EVENT_LOG_RECORD_SIZE; Index++) {
    if (Bytes[Index] != 0xFF) {
      return FALSE;
    }
  }
  return TRUE;
}

// The first free slot of a whole area; EVENT_LOG_SLOTS when it is full. The slots before it are its records.
inline UINT32 EventLogFirstFreeSlot(const UINT8 *Area) {
  UINT32 Slot = 0;
  while (Slot < EVENT_LOG_SLOTS && !EventLogSlotFree(Area, Slot)) {
    Slot++;
  }
  return Slot;
}

// ---- Firmware volumes: the header's signature field ----
#define FV_SIGNATURE_OFFSET 0x28
#define FV_SIGNATURE SIGNATURE_32('_', 'F', 'V', 'H')

// ---- BIOS id: on a 16-byte step from the FvMain start; the version key is four UINT16, most significant first ----
#define BIOS_ID_SIGNATURE SIGNATURE_64('$', 'I', 'B', 'I', 'O', 'S', 'I', '$')
#define BIOS_ID_STEP 0x10
#define BIOS_ID_STRING_OFFSET 0x08  // the CHAR16 id text after the signature
#define BIOS_ID_KEY_OFFSET 0x24
#define BIOS_ID_KEY_END 0x2C
// The part of the id text that names the machine (board and platform, before the version): an
// image whose id differs there is for another machine.
#define BIOS_ID_MACHINE_LENGTH 14

// ---- FlashInfo (FlashInfoVariableGuid): produced by the firmware, read with an 87-byte buffer ----
#define FLASH_INFO_VARIABLE_NAME u"FlashInfo"
#define FLASH_INFO_SIZE 87
#define FLASH_INFO_FULL_IMAGE_OFFSET 0x14  // UINT64
#define FLASH_INFO_FLASH_SIZE 0x1C         // UINT32

// ---- BiosUpdateOptions (PlatformVariableGuid): written by the tool, volatile, boot-service access only ----
#define BIOS_UPDATE_OPTIONS_NAME u"BiosUpdateOptions"
#define BIOS_UPDATE_OPTIONS_SIZE 16
#define BIOS_UPDATE_SKIP_ID_CHECK 0x1U  // bit 0: BiosCheck and DefaultUpdate skip the BIOS id
#define BIOS_UPDATE_FROM_TOOL 0x4U      // bit 2: set on every write by the flash tool

// ---- The flash lock (FlashLockVariableGuid): a UINT32, 1 locked, 0 unlocked, attributes NV+BS+RT ----
#define FLASH_LOCK_VARIABLE_NAME u"VornFlashLockStatusString"
#define FLASH_LOCK_VARIABLE_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)
