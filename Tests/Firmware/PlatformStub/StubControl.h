// What VornPlatformStub.efi offers its companion command VornStubCtl.efi: a private protocol for the
// test runs, never one a tool looks for.
#pragma once

#include "Uefi.h"

#define VORN_PLATFORM_STUB_PROTOCOL_GUID \
  {0x5E0C7A21, 0x93B4, 0x4D6F, {0xA8, 0x1E, 0x62, 0x0B, 0xD7, 0x4C, 0x35, 0x9A}}

struct VORN_PLATFORM_STUB_PROTOCOL;
// The ToolInfoRecord is replaced by one with ToolMode (0 to 15) and the same mailbox and port.
typedef EFI_STATUS(EFIAPI *VORN_STUB_SET_TOOL_MODE)(VORN_PLATFORM_STUB_PROTOCOL *This, UINT8 ToolMode);
// The flash as the flash protocol left it, in a new pool buffer the caller frees; EFI_NOT_FOUND when
// the stub has no flash.
typedef EFI_STATUS(EFIAPI *VORN_STUB_GET_FLASH)(VORN_PLATFORM_STUB_PROTOCOL *This, UINT8 **Flash, UINTN *Size);

// The power goes away before the After-th erase or program of the flash part from now (0: never);
// Operations says how many there were since the stub was loaded. EFI_NOT_FOUND without a flash.
typedef EFI_STATUS(EFIAPI *VORN_STUB_POWER_CUT)(VORN_PLATFORM_STUB_PROTOCOL *This, UINT32 After, UINT32 *Operations);

struct VORN_PLATFORM_STUB_PROTOCOL {
  VORN_STUB_SET_TOOL_MODE SetToolMode;
  VORN_STUB_GET_FLASH GetFlash;
  VORN_STUB_POWER_CUT PowerCut;
};
