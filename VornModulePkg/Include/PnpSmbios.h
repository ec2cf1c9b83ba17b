// PnP SMBIOS requests through the mailbox and SMI 47h: the one definition both the tool and the
// SMM service follow.
#pragma once

#include "Uefi.h"

// Functions (u16 at mailbox 1Ch).
#define PNP_GET_SMBIOS_INFORMATION 0x50
#define PNP_GET_SMBIOS_STRUCTURE 0x51
#define PNP_SET_SMBIOS_STRUCTURE 0x52
#define PNP_SMBIOS_PRESENCE 0x58

// What 58h leaves in the Function word.
#define PNP_SMBIOS_PRESENCE_ANSWER 0x5A5A

// Return codes (mailbox Status, zero-extended).
#define DMI_SUCCESS 0x00
#define DMI_SET_FAILED 0x01
#define DMI_FUNCTION_NOT_SUPPORTED 0x82
#define DMI_INVALID_HANDLE 0x83
#define DMI_BAD_PARAMETER 0x84

// Change commands.
#define DMI_BYTE_CHANGE 0
#define DMI_WORD_CHANGE 1
#define DMI_DWORD_CHANGE 2
#define DMI_ADD_STRUCTURE 3
#define DMI_DELETE_STRUCTURE 4
#define DMI_STRING_CHANGE 5
#define DMI_BLOCK_CHANGE 6

// The longest string a string change carries, with its NUL.
#define DMI_STRING_CHANGE_MAX_LENGTH 65

// Parameter block at mailbox 1Ch; every pointer is a 32-bit flat address while the mailbox holds
// "$BSB", else real-mode segment:offset.
typedef struct PACKED {
  UINT16 Function;
  UINT32 Pointer1;   // 50h revision, 51h handle, 52h change buffer
  UINT32 Pointer2;   // 50h structure count, 51h structure buffer, 52h work buffer
  UINT32 Pointer3;   // 50h largest structure size; for 52h the low byte is Control
  UINT32 Pointer4;   // 50h table address
  UINT32 Pointer5;   // 50h table size
} PNP_PARAMETER_BLOCK;
static_assert(sizeof(PNP_PARAMETER_BLOCK) == 0x16, "PnP parameter block layout");
static_assert(offsetof(PNP_PARAMETER_BLOCK, Pointer3) == 0x0A, "PnP parameter block layout");

// Mailbox offsets of the parameter block and of the client's scratch places.
#define PNP_MAILBOX_FUNCTION 0x1C
#define PNP_MAILBOX_POINTER1 0x1E
#define PNP_MAILBOX_POINTER2 0x22
#define PNP_MAILBOX_CONTROL 0x26
#define PNP_MAILBOX_POINTER4 0x2A
#define PNP_MAILBOX_POINTER5 0x2E
#define PNP_MAILBOX_HANDLE 0x2A          // 51h: the handle word the client passes
#define PNP_MAILBOX_STRUCTURE 0x2C       // 51h: where the structure comes back
#define PNP_MAILBOX_CHANGE_BUFFER 0x2B   // 52h: where the client copies the change buffer
#define PNP_MAILBOX_CHANGE_LIMIT 0x101C  // the copy must end at or before this offset

// DMI change buffer header; StructureData follows.
typedef struct PACKED {
  UINT8 Command;
  UINT8 FieldOffset;
  UINT32 ChangeMask;
  UINT32 ChangeValue;
  UINT16 DataLength;
  UINT8 StructureType;
  UINT8 StructureLength;
  UINT16 StructureHandle;
} DMI_CHANGE_HEADER;
static_assert(sizeof(DMI_CHANGE_HEADER) == 16, "DMI change buffer layout");
static_assert(offsetof(DMI_CHANGE_HEADER, DataLength) == 0x0A, "DMI change buffer layout");
static_assert(offsetof(DMI_CHANGE_HEADER, StructureType) == 0x0C, "DMI change buffer layout");

// 16-byte header, the data, one spare byte.
#define DMI_CHANGE_BUFFER_SIZE(DataLength) (sizeof(DMI_CHANGE_HEADER) + (DataLength) + 1)
