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
  EFI_PHYSICAL_ADDRESS Mailbox;     // 0 on AArch64: VornFlash reaches the firmware through protocols
  UINTN MailboxPages;
  UINT32 SmiCommandPort;            // 0 on AArch64
  EFI_SMBIOS_HANDLE RecordHandle;   // the ToolInfoRecord, SMBIOS_HANDLE_PI_RESERVED until added
  EFI_HANDLE PasswordHandle;        // the handle SystemPasswordProtocol sits on, NULL until installed
  EFI_HANDLE VolumeHandle;          // the firmware volume with the setup items database, or NULL
} STUB_STATE;

// x86-64: the 8 KiB mailbox in reserved memory below 4 GiB, zero-filled, and the SMI port;
// EFI_OUT_OF_RESOURCES when no pages below 4 GiB are free. AArch64: neither, EFI_SUCCESS.
EFI_STATUS StubMailboxAllocate(STUB_STATE *State);
VOID StubMailboxFree(STUB_STATE *State);

// TRUE when the table holds a ToolInfoRecord: the tools read only the first one.
BOOLEAN StubToolRecordPresent(EFI_SMBIOS_PROTOCOL *Smbios);
// Adds the type 224 ToolInfoRecord with the mailbox and port of State through the firmware's own
// EFI_SMBIOS_PROTOCOL; Add's status.
EFI_STATUS StubToolRecordAdd(EFI_SMBIOS_PROTOCOL *Smbios, EFI_HANDLE ImageHandle, STUB_STATE *State);
VOID StubToolRecordRemove(EFI_SMBIOS_PROTOCOL *Smbios, STUB_STATE *State);

// TRUE when some driver installed SystemPasswordProtocol already.
BOOLEAN StubPasswordPresent(VOID);
// Installs the stand-in SystemPasswordProtocol on a new handle; InstallProtocolInterface's status.
EFI_STATUS StubPasswordInstall(STUB_STATE *State);

// The firmware volume with the setup items database sections, read from VornSetupDb.bin in the shell's
// current directory. No such file: no volume, EFI_SUCCESS. A file that is not a whole section stream:
// EFI_VOLUME_CORRUPTED, nothing installed.
EFI_STATUS StubVolumeInstall(STUB_STATE *State);
VOID StubVolumeRemove(STUB_STATE *State);
