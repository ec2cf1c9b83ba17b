// The simulated machine: its directory, its configuration, booting and resuming it.
#pragma once

#include <string>
#include <vector>

#include "Uefi.h"
#include "SmbiosTable.h"

typedef struct {
  UINT8 ToolMode;                // high nibble of ToolInfoRecord byte 08h
  UINT8 FlashToolVersion;        // ToolInfoRecord 09h
  UINT8 DmiToolVersion;          // ToolInfoRecord 0Ah
  UINT8 CfgToolVersion;          // ToolInfoRecord 0Bh
  UINT32 SmiCommandPort;         // ToolInfoRecord 0Ch
  BOOLEAN LegacySmbiosCopies;    // publish copies of the entry points below 1 MiB
  BOOLEAN FlashLocked;           // lock state of the firmware service
  std::vector<UINT32> IgnoredSubFunctions;  // ECh SubFunctions the firmware leaves unanswered
  // Firmware components that exist on this machine (a missing one shows the tools' failure paths).
  BOOLEAN SmbiosProtocol;        // EFI_SMBIOS_PROTOCOL installed
  BOOLEAN PasswordProtocol;      // SystemPasswordProtocol installed
  BOOLEAN FlashProtocol;         // the AArch64 firmware's flash protocol installed
  BOOLEAN ToolInfoRecord;        // the type-224 record is produced
  BOOLEAN ServiceSmi;            // the firmware answers SMI ECh
} MACHINE_CONFIG;

// The values of a new sample machine.
VOID MachineConfigDefaults(MACHINE_CONFIG *Config);

// VORN_MACHINE, else the user's state directory (XDG_STATE_HOME or ~/.local/state)/vorn/machine.
std::string MachineDefaultDirectory(VOID);

// Opens the machine in Directory, creating it from the built-in sample machine when missing.
// A bad or unreadable file prints one message naming it and returns an error status.
EFI_STATUS MachineOpen(const std::string &Directory);
// Creates a new sample machine in Directory (Force: replace an existing one).
EFI_STATUS MachineCreate(const std::string &Directory, BOOLEAN Force);
const std::string &MachineDirectory(VOID);
std::string MachineFilePath(const char *Name);
MACHINE_CONFIG *MachineConfig(VOID);
EFI_STATUS MachineSaveConfig(VOID);

// Brings the running machine up in this process: memory, system table, variables, SMBIOS producer
// with the running tables, the SMM environment with PnpDmiSmm, ToolInfoRecord, ready-to-lock.
EFI_STATUS MachineStart(VOID);
// Persists what a power cycle keeps and what the running machine holds (tables, mailbox).
EFI_STATUS MachineSave(VOID);
// A reset: RAM cleared, tables rebuilt from the base tables plus the change records of the flash.
EFI_STATUS MachineReboot(VOID);

// Other parts of the machine (the flash) keep their state through this: every hook runs on each
// MachineSave and before a reboot drops the RAM. A failing hook has printed its message.
typedef EFI_STATUS (*MACHINE_SAVE_HOOK)(VOID);
VOID MachineAddSaveHook(MACHINE_SAVE_HOOK Hook);

// Persistent pieces on their own (vornsim changes them without a boot).
EFI_STATUS MachineSavePasswords(VOID);
// The base table file: its raw table and version (after MachineOpen).
EFI_STATUS MachineLoadBaseTable(std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version);
// Replaces the base table file (the type-224 record is kept or added; *StoredLength its length) once
// the machine has booted it in memory: a table it cannot build and publish replaces nothing.
// EFI_BAD_BUFFER_SIZE, with nothing printed, for a table over SMBIOS_PRODUCER_TABLE_MAX; other
// failures have printed why. The machine in this process is left stopped: reboot it.
EFI_STATUS MachineStoreBaseTable(const std::vector<UINT8> &Table, const SMBIOS_TABLE_VERSION *Version,
                                 UINTN *StoredLength = NULL);
// TRUE while a started machine is running in this process.
BOOLEAN MachineRunning(VOID);
