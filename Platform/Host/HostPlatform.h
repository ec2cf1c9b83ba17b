// The UEFI services on Linux: what the simulated machine and the tests use to build a
// system table, run an application on it, and watch what it did.
#pragma once

#include <string>
#include <vector>

#include "Uefi.h"
#include "Protocol/Shell.h"

// ---- Simulated physical memory (identity-mapped; a 32-bit physical address is a pointer) ----
#define HOST_LEGACY_BASE 0x000E0000ULL   // E0000h-FFFFFh, legacy SMBIOS copies
#define HOST_LEGACY_SIZE 0x00020000ULL
#define HOST_RAM_BASE 0x10000000ULL      // pool and pages below 4 GiB
#define HOST_RAM_SIZE 0x10000000ULL      // 256 MiB: a 64 MiB image and a copy of a 64 MiB flash fit
#define HOST_SMRAM_BASE 0x7F000000ULL    // SMRAM (TSEG)
#define HOST_SMRAM_SIZE 0x00800000ULL

// Maps the three ranges once per process (MAP_FIXED_NOREPLACE); exits with a message if it cannot.
VOID HostMemoryInit(VOID);
// Zero-fills RAM, legacy segment and SMRAM and forgets every allocation (a power cycle).
VOID HostMemoryReset(VOID);
// Pages and pool inside HOST_RAM; AllocateMaxAddress/AllocateAddress honoured.
EFI_STATUS HostAllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                             EFI_PHYSICAL_ADDRESS *Memory);
EFI_STATUS HostFreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
// SMRAM pool and pages (for the simulated SMM core).
EFI_STATUS HostSmramAllocatePool(UINTN Size, VOID **Buffer);
EFI_STATUS HostSmramFreePool(VOID *Buffer);
EFI_STATUS HostSmramAllocatePages(EFI_ALLOCATE_TYPE Type, UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory);
EFI_STATUS HostSmramFreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
// Boot-services pool inside HOST_RAM (what gBS->AllocatePool and FreePool use).
// EFI_OUT_OF_RESOURCES when exhausted; EFI_INVALID_PARAMETER for a bad type or a pointer it never gave.
EFI_STATUS HostAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
EFI_STATUS HostFreePool(VOID *Buffer);
// Pages of HOST_RAM in use (pages and pool together), for leak checks.
UINTN HostRamPagesInUse(VOID);
// Pool buffers of HOST_RAM that are allocated and not freed.
UINTN HostPoolBuffersInUse(VOID);

// ---- The system table ----
// Builds (or rebuilds, dropping every handle, protocol, event and configuration table) the system table.
EFI_SYSTEM_TABLE *HostSystemTableInit(VOID);
EFI_SYSTEM_TABLE *HostSystemTable(VOID);
// A new handle with one protocol (NULL *Handle makes a handle).
EFI_STATUS HostInstallProtocol(EFI_HANDLE *Handle, const EFI_GUID *Guid, VOID *Interface);
EFI_STATUS HostUninstallProtocol(EFI_HANDLE Handle, const EFI_GUID *Guid);
EFI_STATUS HostInstallConfigurationTable(const EFI_GUID *Guid, VOID *Table);
// Virtual clock of Stall and the timer events, in microseconds since the machine started.
UINT64 HostVirtualClock(VOID);
// The shell protocol HostSystemTableInit installed.
EFI_SHELL_PROTOCOL *HostShell(VOID);
// What the host knows of the shell's failed opens since the system table was built, one line each
// ("vorn: cannot open PATH: REASON"), for standard error after the tool's own "Open file failed".
std::string HostShellOpenFailures(VOID);

// ---- Runtime services backends the machine provides ----
typedef struct {
  EFI_GET_VARIABLE GetVariable;
  EFI_GET_NEXT_VARIABLE_NAME GetNextVariableName;
  EFI_SET_VARIABLE SetVariable;
  EFI_QUERY_VARIABLE_INFO QueryVariableInfo;
  // Called for ResetSystem before the program ends (with the reset recorded).
  VOID (*OnReset)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus);
} HOST_RUNTIME_BACKEND;
VOID HostSetRuntimeBackend(const HOST_RUNTIME_BACKEND *Backend);
// Where ResetSystem ends the program: exit() in a host program, a longjmp in the test runner.
typedef VOID (*HOST_RESET_EXIT)(EFI_RESET_TYPE ResetType);
// NULL restores the default (flush, then exit(0)). Returns the hook it replaced.
HOST_RESET_EXIT HostSetResetExit(HOST_RESET_EXIT Exit);
// The last ResetSystem since HostResetClear: TRUE and its type and status, or FALSE.
BOOLEAN HostResetRequested(EFI_RESET_TYPE *ResetType, EFI_STATUS *ResetStatus);
VOID HostResetClear(VOID);

// ---- The console ----
// Output: standard output (UTF-8) unless a capture string is set; the cursor column and row are kept.
VOID HostConsoleCapture(std::string *Utf8Capture);
// Standard output gets the text in large pieces unless it is a terminal or shared with standard
// error: this writes out what is held, then flushes stdout. The console does it before it reads
// input and at exit; code that writes to stdout itself calls it first.
VOID HostConsoleFlush(VOID);
// Input: keys fed by a test, else the terminal in raw mode, else the bytes of standard input.
// Fed keys replace the key source: once they are used up the input is at its end (EFI_DEVICE_ERROR).
VOID HostConsoleFeedKeys(const std::vector<EFI_INPUT_KEY> &Keys);
// Back to the terminal or standard input.
VOID HostConsoleUseStandardInput(VOID);
// Puts the terminal back as it was before raw mode (also done at exit).
VOID HostConsoleRestoreTerminal(VOID);
// Every SetCursorPosition since the last HostConsoleCapture call, in order.
typedef struct {
  UINTN Column;
  UINTN Row;
} HOST_CURSOR_MOVE;
std::vector<HOST_CURSOR_MOVE> HostConsoleCursorMoves(VOID);
// Makes the shell's execution-break event signalled (what Ctrl-C does).
VOID HostSignalExecutionBreak(VOID);

// ---- I/O port writes (the SMI command port) ----
// TriggerSmi of the host build ends here with the registers of the port write.
typedef VOID (*HOST_IO_WRITE_HANDLER)(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx);
VOID HostSetIoWriteHandler(HOST_IO_WRITE_HANDLER Handler);
VOID HostIoWrite8(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx);

// ---- Running an application ----
// Installs EFI_SHELL_PARAMETERS_PROTOCOL (Argv from Args, Args[0] the program name as invoked)
// on a new image handle, unless UseOlderShell, then the older shell interface instead; with
// NoShell neither. Runs Entry on the system table and returns its status.
typedef struct {
  BOOLEAN UseOlderShell;
  BOOLEAN NoShell;
} HOST_RUN_OPTIONS;
EFI_STATUS HostRunApplication(EFI_IMAGE_ENTRY_POINT Entry, const std::vector<std::string> &Args,
                              const HOST_RUN_OPTIONS *Options);
// The exit code of a host program for a status: 0, the low byte of an error, 64 + the low byte of a warning.
// An error whose low byte is 0 gives 255 and a warning never goes past 255, so no failure reads as 0.
int HostExitCode(EFI_STATUS Status);
// Undoes what a HostRunApplication left when its run was ended by a longjmp (a reset in the test runner):
// the image handle with its protocols, the argument strings, a raised TPL.
VOID HostAbandonApplication(VOID);

// ---- Text conversions (invalid sequences become U+FFFD) ----
std::string HostUtf16ToUtf8(const std::u16string &Text);
std::u16string HostUtf8ToUtf16(const std::string &Text);

// ---- Debug log ----
// Debug lines go to this file (appended) and to standard error when VORN_DEBUG=1.
VOID HostDebugLogOpen(const std::string &Path);
// Lines logged since the last call (tests read them).
std::string HostDebugLogTake(VOID);
