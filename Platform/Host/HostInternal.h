// Shared between the files of Platform/Host only.
#pragma once

#include <time.h>

#include <string.h>

#include <string>

#include "HostPlatform.h"
#include "Protocol/Shell.h"

// Variadic EFIAPI functions read their arguments with the calling convention of the table.
#if defined(__x86_64__)
#define HOST_VA_LIST __builtin_ms_va_list
#define HOST_VA_START(List, Last) __builtin_ms_va_start(List, Last)
#define HOST_VA_END(List) __builtin_ms_va_end(List)
#else
#define HOST_VA_LIST va_list
#define HOST_VA_START(List, Last) va_start(List, Last)
#define HOST_VA_END(List) va_end(List)
#endif

// The number a caller passed for an enum parameter, read without assuming it is in range.
#define RawEnumValue(Value) RawEnumBytes(&(Value), sizeof(Value))
static inline UINT32 RawEnumBytes(const VOID *Value, size_t Size) {
  UINT32 Raw = 0;
  memcpy(&Raw, Value, Size < sizeof(Raw) ? Size : sizeof(Raw));
  return Raw;
}

// ---- Memory (HostMemory.cpp) ----
BOOLEAN HostMemoryReady(VOID);
BOOLEAN HostIsValidMemoryType(EFI_MEMORY_TYPE MemoryType);

// ---- Events and the clock (HostEvents.cpp) ----
VOID HostEventsReset(VOID);
EFI_TPL EFIAPI HostRaiseTpl(EFI_TPL NewTpl);
VOID EFIAPI HostRestoreTpl(EFI_TPL OldTpl);
EFI_TPL HostCurrentTpl(VOID);
EFI_STATUS EFIAPI HostCreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                  VOID *NotifyContext, EFI_EVENT *Event);
EFI_STATUS EFIAPI HostCreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                    const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event);
EFI_STATUS EFIAPI HostSetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
EFI_STATUS EFIAPI HostWaitForEvent(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index);
EFI_STATUS EFIAPI HostSignalEvent(EFI_EVENT Event);
EFI_STATUS EFIAPI HostCloseEvent(EFI_EVENT Event);
EFI_STATUS EFIAPI HostCheckEvent(EFI_EVENT Event);
EFI_STATUS EFIAPI HostStall(UINTN Microseconds);
// Signals every event of a group (InstallConfigurationTable signals the table's GUID).
VOID HostSignalEventGroup(const EFI_GUID *Group);

// ---- Protocol database (HostProtocols.cpp) ----
VOID HostProtocolsReset(VOID);
BOOLEAN HostIsHandle(EFI_HANDLE Handle);
EFI_STATUS EFIAPI HostInstallProtocolInterface(EFI_HANDLE *Handle, EFI_GUID *Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID *Interface);
EFI_STATUS EFIAPI HostUninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface);
EFI_STATUS EFIAPI HostReinstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *OldInterface,
                                                 VOID *NewInterface);
EFI_STATUS EFIAPI HostHandleProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface);
EFI_STATUS EFIAPI HostOpenProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE AgentHandle,
                                   EFI_HANDLE ControllerHandle, UINT32 Attributes);
EFI_STATUS EFIAPI HostCloseProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, EFI_HANDLE AgentHandle,
                                    EFI_HANDLE ControllerHandle);
EFI_STATUS EFIAPI HostLocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey,
                                   UINTN *BufferSize, EFI_HANDLE *Buffer);
EFI_STATUS EFIAPI HostLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey,
                                         UINTN *NoHandles, EFI_HANDLE **Buffer);
EFI_STATUS EFIAPI HostLocateProtocol(EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
EFI_STATUS EFIAPI HostInstallMultipleProtocolInterfaces(EFI_HANDLE *Handle, ...);
EFI_STATUS EFIAPI HostUninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...);
EFI_STATUS EFIAPI HostBsInstallConfigurationTable(EFI_GUID *Guid, VOID *Table);
VOID HostConfigurationTableReset(VOID);

// ---- System table (HostSystemTable.cpp) ----
// Recomputes the CRC of the system table header after a change of its fields.
VOID HostUpdateSystemTableCrc(VOID);
VOID HostSetConfigurationTable(EFI_CONFIGURATION_TABLE *Entries, UINTN Count);

// ---- Runtime services (HostRuntime.cpp) ----
VOID HostRuntimeServicesFill(EFI_RUNTIME_SERVICES *Runtime);
// Host local time as an EFI_TIME (time zone unspecified); FALSE, and a zeroed Time, when it has none.
BOOLEAN HostTimeFromSeconds(time_t Seconds, long Nanoseconds, EFI_TIME *Time);
// The header every table of the system table starts with; the CRC is set by HostTableHeaderUpdateCrc
// once the table is filled.
VOID HostTableHeaderInit(EFI_TABLE_HEADER *Header, UINT64 Signature, UINT32 HeaderSize);
VOID HostTableHeaderUpdateCrc(EFI_TABLE_HEADER *Header);

// ---- Console (HostConsoleOut.cpp, HostConsoleIn.cpp) ----
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *HostConsoleOutProtocol(VOID);
// What OutputString does with Text, given its Length; FALSE, with nothing done, when Text holds a
// NUL before Length or Text[Length] is no NUL.
BOOLEAN HostConsoleWrite(const CHAR16 *Text, UINTN Length);
EFI_SIMPLE_TEXT_INPUT_PROTOCOL *HostConsoleInProtocol(VOID);
// Creates WaitForKey on a fresh event list.
VOID HostConsoleInReset(VOID);
VOID HostConsoleOutReset(VOID);
EFI_EVENT HostConsoleKeyEvent(VOID);
// Key availability without blocking: TRUE when a key or the end of input is there to be read.
BOOLEAN HostConsoleKeyPending(VOID);
// Blocks for at most TimeoutMicroseconds (or without limit for MAX_UINT64) until a key or the end of
// input is there; FALSE when the time ran out or the source can never deliver (fed keys used up).
BOOLEAN HostConsoleWaitKey(UINT64 TimeoutMicroseconds);

// ---- Shell (HostShell.cpp) ----
EFI_STATUS HostShellInstall(VOID);
EFI_SHELL_PROTOCOL *HostShellProtocol(VOID);

// ---- Seams (HostSeams.cpp) ----
// Reads VORN_DEBUG. Called by HostSystemTableInit, which also makes every program that builds a
// machine link the seams the platform library needs, whatever order the libraries come in.
VOID HostSeamsInit(VOID);

// ---- UTF conversions (HostUtf.cpp) ----
// Decodes the code point at Text[*Index] and moves *Index past it; FALSE (and U+FFFD) for an
// unpaired surrogate.
BOOLEAN HostNextUtf16(const CHAR16 *Text, UINTN Length, UINTN *Index, UINT32 *Code);
// Writes Code as UTF-8 at Out, which has room for four bytes; returns the end of what it wrote.
char *HostPutUtf8(char *Out, UINT32 Code);
// UTF-8 takes at most this many bytes for a UTF-16 unit (a pair makes four, any other unit three).
#define HOST_UTF8_PER_UNIT 3
// Length units of Text as UTF-8 at the end of Out (an unpaired surrogate becomes U+FFFD).
VOID HostUtf16AppendUtf8(const CHAR16 *Text, UINTN Length, std::string *Out);
// Strict: FALSE for an unpaired surrogate or more than MaxBytes of UTF-8.
BOOLEAN HostUtf16ToUtf8Strict(const CHAR16 *Text, UINTN MaxBytes, std::string *Utf8);

// The console protocols' GUIDs (published values), for the console handle.
extern EFI_GUID gHostSimpleTextInProtocolGuid;
extern EFI_GUID gHostSimpleTextOutProtocolGuid;
