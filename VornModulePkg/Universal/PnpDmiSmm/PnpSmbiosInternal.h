// Internal interface of PnpDmiSmm: driver-wide state and the routines its files share.
// Tests of the driver include it too.
#pragma once

#include "SmbiosLib.h"

#include "IndustryStandard/Smbios.h"
#include "Pi/PiSmm.h"
#include "PnpDmiSmm.h"
#include "PnpSmbios.h"
#include "Protocol/VornFirmware.h"
#include "SmiFlashInfo.h"

// SMRAM scratch of the change store: the spare as read, the new bytes of a persist. String changes move
// the rest of their table in place and need none of it.
#define PNP_WORK_AREA_SIZE 0x8000
// The largest StructureData a change may carry: its record must fit in the change region.
#define PNP_CHANGE_DATA_MAX (SMBIOS_CHANGE_REGION_SIZE - SMBIOS_CHANGE_RECORD_MIN_LENGTH)
// The SMRAM copy of a change buffer taken from the mailbox.
#define PNP_CHANGE_COPY_SIZE (sizeof(DMI_CHANGE_HEADER) + PNP_CHANGE_DATA_MAX)

// ---- Driver-wide state (PnpDmiSmm.cpp) ----
extern SMI_FLASH_INFO *gSmiFlashInfo;
extern SMBIOS_TABLE_ENTRY_POINT *mSmbiosEfiEntry;
extern BOOLEAN mSmbiosTableKnown;
extern SMBIOS_TABLE_3_0_ENTRY_POINT *mSmbios30EfiEntry;
extern BOOLEAN mSmbios30TableKnown;
extern SMBIOS_TABLE_ENTRY_POINT *mSmbiosLegacyEntry;
extern SMBIOS_TABLE_3_0_ENTRY_POINT *mSmbios30LegacyEntry;
extern UINTN mSmbiosRegionSize;
extern UINT8 *mWorkArea;
extern UINT8 *mRegionBuffer;
// What the region holds, read back before a persist (mSmbiosRegionSize bytes).
extern UINT8 *mRegionReadBuffer;
extern UINT8 *mChangeCopy;
extern EFI_SMM_CPU_PROTOCOL *mSmmCpu;
extern EFI_SMM_SW_DISPATCH2_PROTOCOL *mSmmSwDispatch;
extern SMM_FLASH_ACCESS_PROTOCOL *mSmmFlashAccess;
// TRUE while the request being answered uses flat pointers (mailbox holds "$BSB").
extern BOOLEAN mPnpFlatPointers;

EFI_STATUS EFIAPI PnpSmbiosSmiHandler(EFI_HANDLE DispatchHandle, const VOID *Context, VOID *CommBuffer,
                                      UINTN *CommBufferSize);
EFI_STATUS EFIAPI OnSmmReadyToLock(const EFI_GUID *Protocol, VOID *Interface, EFI_HANDLE Handle);
// A 32-bit parameter-block pointer as a physical address (flat, or real-mode segment:offset).
UINT64 PnpToPhysical(UINT32 Value);
// TRUE when a caller's buffer may be used: not NULL and, for a request raised by SMI, below 4 GiB
// and wholly outside SMRAM.
BOOLEAN PnpCallerBufferValid(UINT64 Address, UINT64 Length, BOOLEAN FromSmi);

// ---- Reading the tables (PnpSmbiosGet.cpp) ----
UINT16 PnpGetSmbiosInformation(const PNP_PARAMETER_BLOCK *Block);
UINT16 PnpGetSmbiosStructure(const PNP_PARAMETER_BLOCK *Block, BOOLEAN FromSmi);
UINT16 PnpGetSmbiosStructureByType(const PNP_PARAMETER_BLOCK *Block);

// ---- The tables in memory (PnpTablesInMemory.cpp) ----
typedef enum { PnpTable32 = 0, PnpTable64 = 1, PnpTableKinds = 2 } PNP_TABLE_KIND;

typedef struct {
  PNP_TABLE_KIND Kind;
  UINT8 *Start;
  UINTN Extent;  // bytes the entry point gives (table length or maximum size)
  UINTN Room;    // bytes the table may fill when it grows
} PNP_TABLE;

// The table of one variant when it is known and safe to use (entry point and table outside SMRAM).
BOOLEAN PnpGetTable(PNP_TABLE_KIND Kind, PNP_TABLE *Table);
// The table 50h and 51h answer from: the 3.0 table when known, else the 2.x table.
// 00h, 83h (no table known) or 84h (a known table is refused).
UINT16 PnpSelectReadTable(PNP_TABLE *Table);
UINT8 *PnpFindStructureByHandle(const PNP_TABLE *Table, UINT16 Handle, UINTN *Size);
UINT8 *PnpFindStructureByType(const PNP_TABLE *Table, UINT8 Type, UINTN *Size);
// TRUE when the table (and its legacy copy, when there is one) has room for NewLength bytes.
BOOLEAN PnpTableCanHold(const PNP_TABLE *Table, UINTN NewLength);
VOID UpdateEntryPoint32(const PNP_TABLE *Table);
VOID UpdateEntryPoint64(const PNP_TABLE *Table);
// UpdateEntryPoint64 and UpdateEntryPoint32 for every known table.
VOID PnpRefreshEntryPoints(VOID);
// Finds the legacy entry point copies below 1 MiB on first need (NULL while there is none).
SMBIOS_TABLE_ENTRY_POINT *PnpLegacyEntry32(VOID);
SMBIOS_TABLE_3_0_ENTRY_POINT *PnpLegacyEntry64(VOID);
// Forgets every table and legacy copy (driver entry).
VOID PnpTablesReset(VOID);
VOID PnpMoveBytes(UINT8 *Destination, const UINT8 *Source, UINTN Length);

// ---- The set engine (PnpSmbios.cpp) ----
// PnpCheckOnly: every test a change must pass on a table, nothing changed; PnpCommit: the change.
typedef enum { PnpCheckOnly, PnpCommit } PNP_APPLY_MODE;
UINT16 PnpSetSmbiosStructure32(DMI_CHANGE_HEADER *Change, UINT8 Control, BOOLEAN SelectByType, PNP_APPLY_MODE Mode);
UINT16 PnpSetSmbiosStructure64(DMI_CHANGE_HEADER *Change, UINT8 Control, BOOLEAN SelectByType, PNP_APPLY_MODE Mode);
// The set on every known table: checked on all of them, then applied and recorded on all (3.0
// first) or on none. TRUE when each of them accepted the change.
BOOLEAN PnpSetSmbiosStructureAll(DMI_CHANGE_HEADER *Change, UINT8 Control, BOOLEAN SelectByType);
UINT16 PnpValidateChange(const DMI_CHANGE_HEADER *Change);
UINT16 PnpApplyChange(DMI_CHANGE_HEADER *Change, UINT8 *Structure, const PNP_TABLE *Table, PNP_APPLY_MODE Mode);
UINT16 PnpStringChange(const DMI_CHANGE_HEADER *Change, UINT8 *Structure, const PNP_TABLE *Table,
                       PNP_APPLY_MODE Mode);
UINT16 PnpAddStructure(DMI_CHANGE_HEADER *Change, const PNP_TABLE *Table, PNP_APPLY_MODE Mode);
UINT16 PnpDeleteStructure(const DMI_CHANGE_HEADER *Change, const PNP_TABLE *Table, PNP_APPLY_MODE Mode);

// ---- The change store: the list (ChangeStore.cpp) and the flash (ChangeStoreFlash.cpp) ----
VOID ChangeStoreInit(VOID);
// Record length of a change: 20, plus DataLength for Commands 3-6.
UINTN ChangeRecordLength(const DMI_CHANGE_HEADER *Change);
// Takes Change into the list: the entry it supersedes or the add a delete cancels removed, and Change
// appended unless it cancelled an add or repeats a delete the list holds.
EFI_STATUS ChangeListTake(const DMI_CHANGE_HEADER *Change);
// The bytes of the list's records after ChangeListTake (Change) (NULL: as it is).
UINTN ChangeListLength(const DMI_CHANGE_HEADER *Change);
// The list's records into Buffer; their length, or 0 when they need more than Size bytes.
UINTN ChangeListSerialize(UINT8 *Buffer, UINTN Size);
VOID ChangeListEmpty(VOID);
// TRUE when a persist of Change finds room: behind the log, or in the compacted list.
BOOLEAN ChangeStoreFits(const DMI_CHANGE_HEADER *Change);
// Takes the change into the list and records it in flash: appended behind the log, or, in a full
// region, the compacted list through the spare. EFI_SUCCESS once the change holds in flash; else
// the list in flash is the one before the request. EFI_BAD_BUFFER_SIZE: no room even compacted.
EFI_STATUS PersistChange(const DMI_CHANGE_HEADER *Change);
// Reads the region and the spare and rebuilds the list from the one that holds.
VOID ReloadChangeStore(VOID);
// The entries in list order (for inspection): FALSE past the last.
BOOLEAN ChangeStoreEntry(UINTN Index, UINT16 *RecordLength, const UINT8 **Data);

// ---- The protocol (PnpSmbiosService.cpp) ----
extern PNP_SMBIOS_SERVICE_PROTOCOL mPnpSmbiosService;
