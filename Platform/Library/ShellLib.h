// What a shell application needs of the shell: its argument words, the execution break and whole files.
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

// The whole of the open File, read to its end: a pipe or a device whose size the shell does not know is
// read until it ends, and a file that grows while it is read is read on to its end too. *Data is a pool
// buffer of *Size bytes (one byte more is allocated, so that an empty file still has a buffer) that the
// caller frees. A directory is refused with EFI_UNSUPPORTED, a file longer than MaxSize with
// EFI_BAD_BUFFER_SIZE; a failed read gives its status. On failure *Data is NULL and nothing is kept.
EFI_STATUS ShellReadWholeFile(SHELL_FILE_HANDLE File, UINTN MaxSize, UINT8 **Data, UINTN *Size);

// Which step of ShellCreateEmptyFile failed, for the caller's own message.
enum class SHELL_CREATE_STEP { Open, Info, Empty };

// Name opened for reading and writing (created when missing) and cut to nothing when it holds bytes, so
// that what is written next is all that is in it. A pipe or a device has no size to cut and is written
// in place. A directory is refused at the open step with EFI_ACCESS_DENIED. On failure *File is NULL,
// nothing is left open and *FailedStep names the step: Open (the open's status), Info (no file
// information: EFI_DEVICE_ERROR) or Empty (the status of SetFileInfo).
EFI_STATUS ShellCreateEmptyFile(const CHAR16 *Name, SHELL_FILE_HANDLE *File, SHELL_CREATE_STEP *FailedStep);

// Drops the cached EFI_SHELL_PROTOCOL; ServicesLibInit calls it for every new system table.
VOID ShellLibForget(VOID);
