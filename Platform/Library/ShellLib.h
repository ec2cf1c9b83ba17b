// What a shell application needs of the shell: its argument words and the execution break.
#pragma once

#include "Protocol/Shell.h"

// Argument vector from EFI_SHELL_PARAMETERS_PROTOCOL on the image handle, else from the older shell
// interface. When neither is there, the status of the second open.
EFI_STATUS ShellGetArguments(EFI_HANDLE ImageHandle, UINTN *Argc, CHAR16 ***Argv);

// TRUE when the shell's execution-break event (Ctrl-C) is signalled.
BOOLEAN ShellExecutionBreakSignalled(VOID);

// EFI_SHELL_PROTOCOL, located on first use; NULL when there is none.
EFI_SHELL_PROTOCOL *ShellProtocol(VOID);

// Data, Size bytes, as the whole of a new file Name (through the shell, so that its current directory
// and mappings apply); EFI_UNSUPPORTED without a shell, EFI_VOLUME_FULL when not all was written.
EFI_STATUS ShellWriteWholeFile(const CHAR16 *Name, const VOID *Data, UINTN Size);

// Drops the cached EFI_SHELL_PROTOCOL; ServicesLibInit calls it for every new system table.
VOID ShellLibForget(VOID);
