// The firmware service client linked into each tool: ToolInfoRecord discovery and the interface-version
// gate, the SmiFlashInfo mailbox requests, the administrator password, the flash lock and masked input.
#pragma once

#include "PnpSmbios.h"
#include "SmiFlashInfo.h"
#include "SoftwareSmiLib.h"

// What a tool keeps from discovery (filled once, before any request).
extern SMI_FLASH_INFO *mSmiFlashInfo;
extern UINT8 mToolMode;
// The tool mode whose tools offer no flash lock: their lock options and help lines are left out.
#define TOOL_MODE_NO_LOCK 3

// ---- Help text ----
typedef struct {
  const CHAR16 *Text;  // a format; a %s takes the program name
  BOOLEAN LockLine;    // left out in tool mode 3
} TOOL_HELP_LINE;
// Each line of Lines in order, but the lock lines in tool mode 3.
VOID PrintToolHelp(const TOOL_HELP_LINE *Lines, UINTN Count, const CHAR16 *ProgramName);

// ---- Start-up (one per tool) ----
// VornDmi: ToolInfoRecord, "$BSB" into the mailbox, gate on the DMI interface version.
EFI_STATUS PnpInit(VOID);
// VornCfg: ToolInfoRecord, gate on the CFG interface version ("SmmInit failed\n" on failure).
EFI_STATUS SmmInit(VOID);
// VornFlash: ToolInfoRecord (mode only), gate on the flash interface version.
EFI_STATUS FlashToolInit(VOID);
// The first ToolInfoRecord through EFI_SMBIOS_PROTOCOL; the GetNext status when there is none, and
// EFI_NOT_FOUND when it is shorter than the MinimumLength bytes its reader needs (a firmware without a
// mailbox may end the record after the versions).
EFI_STATUS FindToolInfoRecord(const TOOL_INFO_RECORD **Record, UINT8 MinimumLength);

// ---- Mailbox requests (SMI ECh) ----
// Every request presets Status to EFI_NOT_READY (15h: EFI_ACCESS_DENIED) and every PnP request to
// 82h, so a request the firmware leaves unanswered fails instead of reading the last request's Status.
// EFI_NOT_FOUND (no message) when the firmware answers with a non-zero status.
EFI_STATUS MailboxQueryValue(UINT32 Index, UINT32 *Value);
// Fills Buffer (TotalSize bytes) in 4096-byte chunks; EFI_ABORTED after "SubFunction: %X return failed\n",
// keeping the chunks already copied.
EFI_STATUS MailboxReadBlock(UINT32 Code, UINT32 TotalSize, VOID *Buffer);
// The chunks of such a read from offset From (a multiple of 4096) while the offset is below To, each
// into Buffer at its own offset.
EFI_STATUS MailboxReadChunks(UINT32 Code, UINT32 TotalSize, UINT32 From, UINT32 To, VOID *Buffer);

// ---- Password and lock ----
// The password typed once per run; NULL until the first ReadMaskedLine.
extern CHAR16 *mCachedPassword;
// Reads one masked line (one '*' per character) into mCachedPassword.
// EFI_SUCCESS on Enter, EFI_ABORTED on an execution break, else the console's error.
EFI_STATUS ReadMaskedLine(VOID);
// Zeroes and frees mCachedPassword.
VOID DiscardCachedPassword(VOID);
// EFI_SUCCESS when no administrator password is set or the firmware accepts it; else the verify status.
EFI_STATUS CheckAdminPassword(VOID);
// A new password with SubFunction 19h (administrator) or 20h (power-on): 8-bit characters with a NUL, an
// empty one clears it; wiped from the mailbox after the request. The mailbox status.
EFI_STATUS SendNewPassword(UINT32 SubFunction, const CHAR16 *Password);
// The lock-status request; prints "Query flash Lock Status failed\n" for a non-zero status.
EFI_STATUS GetFlashLockStatus(UINT32 *Locked);
// -lock and -unlock with the tool's final lines; the status of the failing step.
EFI_STATUS LockFlash(VOID);
EFI_STATUS UnlockFlash(VOID);

// ---- PnP SMBIOS requests (SMI 47h) ----
// 51h for Handle: the 4-byte header of that structure as the SMM side sees it. Returns the mailbox Status.
UINT64 PnpGetStructureHeader(UINT16 Handle, DMI_CHANGE_HEADER *Change);
// 52h with Control 1: Change (header and DataLength bytes of data) is copied into the mailbox.
// EFI_BAD_BUFFER_SIZE when it does not fit; otherwise EFI_SUCCESS with the mailbox Status in *PnpStatus.
EFI_STATUS PnpSetStructure(const DMI_CHANGE_HEADER *Change, UINT64 *PnpStatus);
