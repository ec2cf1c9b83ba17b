// The firmware service mailbox and the ToolInfoRecord that tells the tools where it is.
#pragma once

#include "Uefi.h"

#define SMI_FLASH_INFO_SIGNATURE SIGNATURE_32('$', 'B', 'S', 'B')
#define SMI_FLASH_INFO_SIZE 0x2000
#define SMI_FLASH_INFO_DATA_SIZE 4096
#define SMI_FLASH_INFO_CHUNK_SIZE 4096

// Software SMI command bytes.
#define SW_SMI_SERVICE 0xEC
#define SW_SMI_PNP_SMBIOS 0x47

// Service SubFunctions of SW_SMI_SERVICE.
#define SUBFN_QUERY_VALUE 0x02
#define SUBFN_GET_LOCK_STATUS 0x12
#define SUBFN_PASSWORD_PRESENT 0x15
#define SUBFN_VERIFY_PASSWORD 0x16
#define SUBFN_SET_ADMIN_PASSWORD 0x19
#define SUBFN_SET_POWERON_PASSWORD 0x20
#define SUBFN_READ_ITEM_NAMES 0x43
#define SUBFN_READ_ITEM_OPTIONS 0x44
#define SUBFN_READ_ITEM_COMMENTS 0x46
#define SUBFN_READ_OPTION_TEXTS 0x49
#define SUBFN_UNLOCK_FLASH 0x82
#define SUBFN_LOCK_FLASH 0x83

typedef struct PACKED {
  UINT32 Signature;
  UINT32 Reserved;
  UINT32 SubFunction;
  UINT32 Offset;
  UINT32 Size;
  UINT64 Status;
  UINT8 Data[SMI_FLASH_INFO_SIZE - 0x1C];
} SMI_FLASH_INFO;
static_assert(offsetof(SMI_FLASH_INFO, SubFunction) == 0x08, "SmiFlashInfo layout");
static_assert(offsetof(SMI_FLASH_INFO, Offset) == 0x0C, "SmiFlashInfo layout");
static_assert(offsetof(SMI_FLASH_INFO, Size) == 0x10, "SmiFlashInfo layout");
static_assert(offsetof(SMI_FLASH_INFO, Status) == 0x14, "SmiFlashInfo layout");
static_assert(offsetof(SMI_FLASH_INFO, Data) == 0x1C, "SmiFlashInfo layout");
static_assert(sizeof(SMI_FLASH_INFO) == SMI_FLASH_INFO_SIZE, "SmiFlashInfo layout");

// The SMM driver finds the mailbox in dynamic PCD token 247.
#define PCD_SMI_FLASH_INFO_TOKEN 247

// Query-value answers sit at mailbox 24h (Data + 8).
#define SMI_FLASH_INFO_QUERY_RESULT_OFFSET 8

// ToolInfoRecord: OEM SMBIOS type E0h produced by the firmware.
#define TOOL_INFO_RECORD_TYPE 0xE0

typedef struct PACKED {
  UINT8 Type;
  UINT8 Length;
  UINT16 Handle;
  UINT8 Reserved[4];
  UINT8 ToolModeFlags;              // bits 7..4: ToolMode
  UINT8 FlashToolInterfaceVersion;
  UINT8 DmiToolInterfaceVersion;
  UINT8 CfgToolInterfaceVersion;
  UINT32 SmiCommandPort;            // bits 15..0 used
  UINT32 MailboxAddress;
} TOOL_INFO_RECORD;
static_assert(offsetof(TOOL_INFO_RECORD, ToolModeFlags) == 0x08, "ToolInfoRecord layout");
static_assert(offsetof(TOOL_INFO_RECORD, SmiCommandPort) == 0x0C, "ToolInfoRecord layout");
static_assert(offsetof(TOOL_INFO_RECORD, MailboxAddress) == 0x10, "ToolInfoRecord layout");
static_assert(sizeof(TOOL_INFO_RECORD) == 0x14, "ToolInfoRecord layout");

// The interface version every tool of this suite speaks.
#define TOOL_INTERFACE_VERSION 1
