// VornPlatformStub.efi: the firmware components that a vendor firmware gives the tools and that OVMF
// and AAVMF lack, as a boot-service driver loaded from the shell with "load". One file per component;
// the entry reports each step on the console and undoes the earlier ones when a step fails.
#pragma once

#include "Protocol/Smbios.h"
#include "SmiFlashInfo.h"

// The port the x86-64 record names for the SMI: nothing decodes E0h-EFh on q35, so a write to it
// raises nothing and every request stays unanswered.
#define STUB_SMI_COMMAND_PORT 0x00E2

typedef struct {
  EFI_HANDLE ImageHandle;           // the stub's image, the producer of its record
  EFI_SMBIOS_PROTOCOL *Smbios;      // the firmware's own
  EFI_PHYSICAL_ADDRESS Mailbox;     // 0 on AArch64: VornFlash reaches the firmware through protocols
  UINTN MailboxPages;
  UINT32 SmiCommandPort;            // 0 on AArch64
  EFI_SMBIOS_HANDLE RecordHandle;   // the ToolInfoRecord, SMBIOS_HANDLE_PI_RESERVED until added
  EFI_HANDLE PasswordHandle;        // the handle SystemPasswordProtocol sits on, NULL until installed
  EFI_HANDLE VolumeHandle;          // the firmware volume with the setup items database, or NULL
  EFI_HANDLE FlashHandle;           // the flash protocol (AArch64), or NULL
  EFI_HANDLE ControlHandle;         // the companion command's protocol, or NULL
  UINT8 ToolModeFlags;              // the record's: bits 7..4 the tool mode
} STUB_STATE;

// A whole file of the shell's current directory into a new pool buffer (at least one byte); the
// shell's status (EFI_NOT_FOUND: no such file), EFI_BAD_BUFFER_SIZE when it is larger than MaxSize.
EFI_STATUS StubReadFile(const CHAR16 *Name, UINTN MaxSize, UINT8 **Data, UINTN *Size);

// x86-64: the 8 KiB mailbox in reserved memory below 4 GiB, zero-filled, and the SMI port;
// EFI_OUT_OF_RESOURCES when no pages below 4 GiB are free. AArch64: neither, EFI_SUCCESS.
EFI_STATUS StubMailboxAllocate(STUB_STATE *State);
VOID StubMailboxFree(STUB_STATE *State);
// x86-64 with the SMM driver: the records of the SMBIOS change region applied to the published tables.
VOID StubChangeRegionApply(STUB_STATE *State);
// x86-64 with the SMM driver: VornSetupLists.bin handed to the SMM service stand-in.
VOID StubSetupListsHandOver(STUB_STATE *State);

// TRUE when the table holds a ToolInfoRecord: the tools read only the first one.
BOOLEAN StubToolRecordPresent(EFI_SMBIOS_PROTOCOL *Smbios);
// Adds the type 224 ToolInfoRecord with the mailbox, port and tool mode of State through the
// firmware's own EFI_SMBIOS_PROTOCOL; Add's status.
EFI_STATUS StubToolRecordAdd(STUB_STATE *State);
VOID StubToolRecordRemove(STUB_STATE *State);

// TRUE when some driver installed SystemPasswordProtocol already.
BOOLEAN StubPasswordPresent(VOID);
// Installs the stand-in SystemPasswordProtocol on a new handle; InstallProtocolInterface's status.
EFI_STATUS StubPasswordInstall(STUB_STATE *State);

// The firmware volume with the setup items database sections, read from VornSetupDb.bin in the shell's
// current directory. No such file: no volume, EFI_SUCCESS. A file that is not a whole section stream:
// EFI_VOLUME_CORRUPTED, nothing installed.
EFI_STATUS StubVolumeInstall(STUB_STATE *State);
VOID StubVolumeRemove(STUB_STATE *State);

// AArch64: the flash protocol, and FlashInfo, over the RAM flash read from VornFlashRom.bin or, without
// that file, over QEMU's CFI bank 0. Neither: no flash, EFI_SUCCESS. x86-64: nothing.
EFI_STATUS StubFlashInstall(STUB_STATE *State);
VOID StubFlashRemove(STUB_STATE *State);
// The flash now, in a new pool buffer the caller frees; EFI_NOT_FOUND without a flash.
EFI_STATUS StubFlashCopy(UINT8 **Copy, UINTN *Size);
// The power goes away before the After-th erase or program of the part from now (0: never): the
// stand-in prints "vorn-power-cut" and stops. Operations: how many there were since the load.
EFI_STATUS StubFlashPowerCut(UINT32 After, UINT32 *Operations);

// The protocol of VornStubCtl.efi (StubControl.h) on a new handle.
EFI_STATUS StubControlInstall(STUB_STATE *State);
