// The SMM side of the simulated machine: SMRAM, the SMM system table, the software-SMI
// dispatcher with CPU save state, the flash access protocol, the PCD service, and PnpDmiSmm.
#pragma once

#include <string>
#include <vector>

#include "NorFlash.h"
#include "Uefi.h"

// Builds the SMM core model and runs the PnpDmiSmm entry. Mailbox: PCD token 247 before the entry
// (the mailbox of a resumed machine, 0 after a reset).
EFI_STATUS SmmEnvironmentStart(UINT32 Mailbox);
// Signals SMM ready-to-lock (the driver finds the SMBIOS entry points).
VOID SmmEnvironmentReadyToLock(VOID);
// The current value of PCD token 247.
UINT32 SmmEnvironmentMailbox(VOID);
// A software SMI raised by a write of Value to the SMI command port with the given registers.
VOID SmmDispatchSwSmi(UINT8 Value, UINT64 Rax, UINT64 Rbx, UINT16 Port);

// The boot-time consumer: applies the 55AAh records of the list that holds (the region's, or the
// spare's while it is sealed) in order to a raw SMBIOS table (structures up to and including type 127).
// A record that does not apply, or would make the table longer than Limit, is skipped; bad records
// end the walk; nothing is read outside. Counts, when given: the records walked and those applied.
typedef struct {
  UINTN Records;
  UINTN Applied;
} SMBIOS_CHANGE_APPLY_COUNTS;
VOID SmbiosChangeRegionApply(std::vector<UINT8> &Table, UINTN Limit = (UINTN)-1,
                             SMBIOS_CHANGE_APPLY_COUNTS *Counts = NULL);
// The table a boot publishes: Base with the change records that apply within what the producer can
// publish; Base as it is when the result is no sound table. *Warning says what was skipped or why the
// base boots (empty when every record applied). Either way the machine boots.
std::vector<UINT8> SmbiosChangeRegionBootTable(const std::vector<UINT8> &Base, std::string *Warning,
                                               SMBIOS_CHANGE_APPLY_COUNTS *Counts = NULL);

// ---- Inspection and test seams of the SMM model ----
// The number of processors of the SMST.
#define SMM_ENVIRONMENT_CPUS 2
// The x86-64 flash part behind SmmFlashAccessProtocol: a window of the SPI part around the SMBIOS
// change region FF021000h. Opened on first use from MachineFilePath("flash-x64.bin").
#define SMM_FLASH_BASE 0xFF020000ULL
#define SMM_FLASH_SIZE 0x10000
#define SMM_FLASH_BLOCK_SIZE 0x1000
NOR_FLASH *SmmEnvironmentFlash(VOID);
// Backs the flash part with Path instead of the machine's file (empty: memory only); reopens it.
EFI_STATUS SmmEnvironmentSetFlashFile(const std::string &Path);
// The processor that raises the next software SMIs (1 unless set); SMM_ENVIRONMENT_CPUS or above:
// no processor's save state shows the port write.
VOID SmmEnvironmentSetCallerCpu(UINTN CpuIndex);
// The next SmmEnvironmentStart leaves this protocol out of the SMM database (NULL: none left out).
VOID SmmEnvironmentLeaveOut(const EFI_GUID *Protocol);
// FALSE: no processor has an I/O save state record (EFI_NOT_FOUND), as on OVMF; TRUE unless set.
VOID SmmEnvironmentSetIoSaveState(BOOLEAN Available);
