// PnpDmiSmm entry, the ready-to-lock discovery of the SMBIOS entry points, and the software SMI
// 47h handler that answers the PnP SMBIOS functions through the mailbox.
#include "DebugLib.h"
#include "Guids.h"
#include "MemoryLib.h"
#include "PcdLib.h"
#include "PnpSmbiosInternal.h"
#include "ServicesLib.h"
#include "SmmServicesLib.h"

// Serves SMBIOS requests from outside SMRAM through a shared mailbox, with these globals as the
// state that links setup to request time. PnpDmiSmmEntry clears them, fills in protocols, SMRAM
// buffers and the mailbox address, and registers two callbacks. The ready-to-lock callback later
// finds the entry points and sets the known flags; until one is set, requests get
// DMI_FUNCTION_NOT_SUPPORTED. On each SMI the handler confirms that a processor wrote 47h, takes a
// snapshot of the mailbox, dispatches on the function number and writes the result to Status.
SMI_FLASH_INFO *gSmiFlashInfo;
SMBIOS_TABLE_ENTRY_POINT *mSmbiosEfiEntry;
BOOLEAN mSmbiosTableKnown;
SMBIOS_TABLE_3_0_ENTRY_POINT *mSmbios30EfiEntry;
BOOLEAN mSmbios30TableKnown;
SMBIOS_TABLE_ENTRY_POINT *mSmbiosLegacyEntry;
SMBIOS_TABLE_3_0_ENTRY_POINT *mSmbios30LegacyEntry;
UINTN mSmbiosRegionSize;
UINT8 *mWorkArea;
UINT8 *mRegionBuffer;
UINT8 *mRegionReadBuffer;
// Holds a change header followed directly by its data. The set engine may write to it, for example
// to store the handle picked for an added structure.
UINT8 *mChangeCopy;
EFI_SMM_CPU_PROTOCOL *mSmmCpu;
EFI_SMM_SW_DISPATCH2_PROTOCOL *mSmmSwDispatch;
SMM_FLASH_ACCESS_PROTOCOL *mSmmFlashAccess;
// Chooses how PnpToPhysical reads a 32-bit pointer: as a flat address when TRUE, as segment:offset
// when FALSE. The handler sets it again from the signature of each request.
BOOLEAN mPnpFlatPointers;

static BOOLEAN mReadyToLockDone;

#define PNP_CALLER_ADDRESS_LIMIT 0x100000000ULL

UINT64 PnpToPhysical(UINT32 Value) {
  if (mPnpFlatPointers) {
    return Value;
  }
  // The high word is the segment and the low word the offset: F0001234h gives F0000h + 1234h =
  // F1234h. The 64-bit sum keeps the carry past 1 MiB, up to 10FFEFh for FFFFFFFFh.
  return ((UINT64)(Value >> 16) << 4) + (Value & 0xFFFF);
}

// With FromSmi FALSE only a null address is refused. Otherwise the range must end at or below 4
// GiB and lie outside SMRAM. The limit test subtracts instead of adding, so a huge Length cannot
// overflow it: at FFFFFFF0h a Length of 10h passes and 11h fails.
BOOLEAN PnpCallerBufferValid(UINT64 Address, UINT64 Length, BOOLEAN FromSmi) {
  if (Address == 0) {
    return FALSE;
  }
  if (!FromSmi) {
    return TRUE;
  }
  // The caller's pointers are 32-bit: a range past 4 GiB has wrapped in the caller's terms.
  if (Address > PNP_CALLER_ADDRESS_LIMIT || Length > PNP_CALLER_ADDRESS_LIMIT - Address) {
    return FALSE;
  }
  return SmmIsBufferOutsideSmram(Address, Length);
}

// Copies Length bytes from outside SMRAM into an SMRAM buffer; FALSE when the source is refused.
static BOOLEAN PnpCopyFromCaller(VOID *Destination, UINT64 Address, UINTN Length) {
  if (!PnpCallerBufferValid(Address, Length, TRUE)) {
    return FALSE;
  }
  CopyMem(Destination, (const VOID *)(UINTN)Address, Length);
  return TRUE;
}

EFI_STATUS EFIAPI OnSmmReadyToLock(const EFI_GUID *Protocol, VOID *Interface, EFI_HANDLE Handle) {
  (VOID)Protocol;
  (VOID)Interface;
  (VOID)Handle;
  DEBUG((DEBUG_INFO, "PnpDmiSmm.ReadyToLock\n"));
  if (mReadyToLockDone) {
    return EFI_SUCCESS;
  }
  // Set before the lookups, so a table that is not found now is not looked for again on a later
  // notification.
  mReadyToLockDone = TRUE;
  VOID *Table = NULL;
  if (!EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbios3TableGuid, &Table)) && Table != NULL) {
    mSmbios30EfiEntry = (SMBIOS_TABLE_3_0_ENTRY_POINT *)Table;
    DEBUG((DEBUG_INFO, "mSmbios30EfiEntry:%X\n", (UINT32)(UINTN)Table));
    mSmbios30TableKnown = TRUE;
  }
  Table = NULL;
  if (!EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbiosTableGuid, &Table)) && Table != NULL) {
    mSmbiosEfiEntry = (SMBIOS_TABLE_ENTRY_POINT *)Table;
    DEBUG((DEBUG_INFO, "mSmbiosEfiEntry:%X\n", (UINT32)(UINTN)Table));
    mSmbiosTableKnown = TRUE;
  }
  // Learn the room of each table as the firmware laid it out, before any change.
  PNP_TABLE Known;
  PnpGetTable(PnpTable64, &Known);
  PnpGetTable(PnpTable32, &Known);
  return EFI_SUCCESS;
}

// 52h: the change buffer is copied into SMRAM once; only the copy is read from then on.
static UINT16 PnpSmiSetStructure(const PNP_PARAMETER_BLOCK *Block) {
  ReloadChangeStore();
  UINT64 Address = PnpToPhysical(Block->Pointer1);
  // Only bit 0 matters to the engine: clear means check the change and stop, set means also apply
  // and record it.
  UINT8 Control = (UINT8)Block->Pointer3;
  DMI_CHANGE_HEADER *Change = (DMI_CHANGE_HEADER *)mChangeCopy;
  if (!PnpCopyFromCaller(Change, Address, sizeof(DMI_CHANGE_HEADER))) {
    return DMI_BAD_PARAMETER;
  }
  // The header is copied first because its Command and DataLength decide the second copy. Lower
  // Commands carry no data, so their DataLength is ignored; higher ones are refused later by
  // PnpValidateChange.
  if (Change->Command >= DMI_ADD_STRUCTURE && Change->Command <= DMI_BLOCK_CHANGE) {
    // Data the region could never record is a refused change like any other: 1, the reason in the log.
    if (Change->DataLength > PNP_CHANGE_DATA_MAX) {
      DEBUG((DEBUG_ERROR, "%a (L%d) RC:%X\n", "PnpSmiSetStructure", __LINE__, (UINT32)DMI_BAD_PARAMETER));
      return DMI_SET_FAILED;
    }
    if (!PnpCopyFromCaller(Change + 1, Address + sizeof(DMI_CHANGE_HEADER), Change->DataLength)) {
      return DMI_BAD_PARAMETER;
    }
  }
  // SelectByType is FALSE, so the handle must name an existing structure unless the Command adds
  // or deletes one. The engine's detailed result codes are folded into DMI_SET_FAILED here.
  return PnpSetSmbiosStructureAll(Change, Control, FALSE) ? DMI_SUCCESS : DMI_SET_FAILED;
}

// Whether this SMI is the 47h request: the first processor whose I/O save state shows the write is the
// caller. Where no processor has an I/O record at all (OVMF never gives one), the APM command port
// holds what was written.
static BOOLEAN PnpSmiIsOurs(VOID) {
  BOOLEAN AnyIoRecord = FALSE;
  for (UINTN Index = 0; Index < gSmst->NumberOfCpus; Index++) {
    EFI_SMM_SAVE_STATE_IO_INFO IoInfo;
    ZeroMem(&IoInfo, sizeof(IoInfo));
    EFI_STATUS Status =
        mSmmCpu->ReadSaveState(mSmmCpu, sizeof(IoInfo), EFI_SMM_SAVE_STATE_REGISTER_IO, Index, &IoInfo);
    if (!EFI_ERROR(Status)) {
      AnyIoRecord = TRUE;
      if (IoInfo.IoData == SW_SMI_PNP_SMBIOS) {
        return TRUE;
      }
    }
  }
  if (!AnyIoRecord && SmmApmCommand() == SW_SMI_PNP_SMBIOS) {
    return TRUE;
  }
  // Not a request of ours: leave the mailbox as it is.
  DEBUG((DEBUG_INFO, "Index larger than CPU numbers\n"));
  return FALSE;
}

EFI_STATUS EFIAPI PnpSmbiosSmiHandler(EFI_HANDLE DispatchHandle, const VOID *Context, VOID *CommBuffer,
                                      UINTN *CommBufferSize) {
  (VOID)DispatchHandle;
  (VOID)Context;
  (VOID)CommBuffer;
  (VOID)CommBufferSize;
  BOOLEAN Ready = mSmmCpu != NULL && mWorkArea != NULL && mRegionBuffer != NULL && mChangeCopy != NULL;
  if (mSmmCpu != NULL && !PnpSmiIsOurs()) {
    return EFI_SUCCESS;
  }
  SMI_FLASH_INFO *Mailbox = gSmiFlashInfo;
  if (!PnpCallerBufferValid((UINTN)Mailbox, sizeof(SMI_FLASH_INFO), TRUE)) {
    return EFI_SUCCESS;
  }
  // One snapshot of the request: the caller may change the mailbox while it is answered.
  UINT32 Signature = ReadUnaligned<UINT32>(&Mailbox->Signature);
  PNP_PARAMETER_BLOCK Block;
  CopyMem(&Block, Mailbox->Data, sizeof(Block));
  mPnpFlatPointers = Signature == SMI_FLASH_INFO_SIGNATURE;

  UINT16 Result = DMI_FUNCTION_NOT_SUPPORTED;
  if (Ready && Signature == SMI_FLASH_INFO_SIGNATURE && (mSmbios30TableKnown || mSmbiosTableKnown)) {
    switch (Block.Function) {
      case PNP_GET_SMBIOS_INFORMATION:
        Result = PnpGetSmbiosInformation(&Block);
        break;
      case PNP_GET_SMBIOS_STRUCTURE:
        Result = PnpGetSmbiosStructure(&Block, TRUE);
        break;
      case PNP_SET_SMBIOS_STRUCTURE:
        Result = PnpSmiSetStructure(&Block);
        break;
      case PNP_SMBIOS_PRESENCE:
        WriteUnaligned<UINT16>(Mailbox->Data, PNP_SMBIOS_PRESENCE_ANSWER);
        Result = DMI_SUCCESS;
        break;
      default:
        Result = DMI_FUNCTION_NOT_SUPPORTED;
        break;
    }
  }
  WriteUnaligned<UINT64>(&Mailbox->Status, Result);
  return EFI_SUCCESS;
}

// Without a software-SMI dispatcher every SMI comes here: only a 47h write to the APM command port is
// ours. An SMI raised without a write finds the last command still in the port; the firmware this
// serves raises each of its SMIs through the port.
static EFI_STATUS EFIAPI PnpSmbiosRootHandler(EFI_HANDLE DispatchHandle, const VOID *Context, VOID *CommBuffer,
                                              UINTN *CommBufferSize) {
  if (SmmApmCommand() != SW_SMI_PNP_SMBIOS) {
    return EFI_INTERRUPT_PENDING;
  }
  return PnpSmbiosSmiHandler(DispatchHandle, Context, CommBuffer, CommBufferSize);
}

// Returns NULL on failure so that entry can carry on; users of the buffer must test for it.
static VOID *PnpAllocateSmram(UINTN Size) {
  VOID *Buffer = NULL;
  EFI_STATUS Status = gSmst->SmmAllocatePool(EfiRuntimeServicesData, Size, &Buffer);
  ASSERT_EFI_ERROR(Status);
  return EFI_ERROR(Status) ? NULL : Buffer;
}

template <typename T>
static T *PnpLocateSmmProtocol(EFI_GUID *Guid) {
  VOID *Interface = NULL;
  EFI_STATUS Status = gSmst->SmmLocateProtocol(Guid, NULL, &Interface);
  ASSERT_EFI_ERROR(Status);
  return EFI_ERROR(Status) ? NULL : (T *)Interface;
}

// The host may boot the machine more than once in one process: start from nothing each time.
static VOID PnpResetModuleState(VOID) {
  gSmiFlashInfo = NULL;
  mSmbiosEfiEntry = NULL;
  mSmbiosTableKnown = FALSE;
  mSmbios30EfiEntry = NULL;
  mSmbios30TableKnown = FALSE;
  mWorkArea = NULL;
  mRegionBuffer = NULL;
  mRegionReadBuffer = NULL;
  mChangeCopy = NULL;
  mSmmCpu = NULL;
  mSmmSwDispatch = NULL;
  mSmmFlashAccess = NULL;
  mPnpFlatPointers = FALSE;
  mReadyToLockDone = FALSE;
  PnpTablesReset();
}

// TRUE when every page of [Address, Address + Size) lies in reserved memory of the firmware's memory
// map. A firmware without a memory map (the simulated machine) cannot tell: TRUE.
static BOOLEAN PnpRangeIsReserved(EFI_PHYSICAL_ADDRESS Address, UINT64 Size) {
  UINTN MapSize = 0;
  UINTN MapKey = 0;
  UINTN DescriptorSize = 0;
  UINT32 Version = 0;
  EFI_STATUS Status = gBS->GetMemoryMap(&MapSize, NULL, &MapKey, &DescriptorSize, &Version);
  if (Status == EFI_UNSUPPORTED) {
    return TRUE;
  }
  // The pool taken for the map may split a descriptor: room for a few more, and one retry.
  for (UINTN Attempt = 0; Attempt < 2 && Status == EFI_BUFFER_TOO_SMALL; Attempt++) {
    MapSize += 8 * (DescriptorSize > 0 ? DescriptorSize : sizeof(EFI_MEMORY_DESCRIPTOR));
    VOID *Map = NULL;
    if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, MapSize, &Map))) {
      return FALSE;
    }
    Status = gBS->GetMemoryMap(&MapSize, (EFI_MEMORY_DESCRIPTOR *)Map, &MapKey, &DescriptorSize, &Version);
    BOOLEAN Covered = FALSE;
    if (!EFI_ERROR(Status) && DescriptorSize >= sizeof(EFI_MEMORY_DESCRIPTOR)) {
      EFI_PHYSICAL_ADDRESS Cursor = Address;
      const EFI_PHYSICAL_ADDRESS End = Address + Size;
      BOOLEAN Advanced = TRUE;
      while (Cursor < End && Advanced) {
        Advanced = FALSE;
        for (UINTN Offset = 0; Offset + DescriptorSize <= MapSize; Offset += DescriptorSize) {
          EFI_MEMORY_DESCRIPTOR Descriptor;
          CopyMem(&Descriptor, (UINT8 *)Map + Offset, sizeof(Descriptor));
          const EFI_PHYSICAL_ADDRESS Start = Descriptor.PhysicalStart;
          const UINT64 Length = EFI_PAGES_TO_SIZE(Descriptor.NumberOfPages);
          if (Descriptor.Type == EfiReservedMemoryType && Cursor >= Start && Cursor - Start < Length) {
            Cursor = Start + Length;
            Advanced = TRUE;
            break;
          }
        }
      }
      Covered = Cursor >= End;
    }
    gBS->FreePool(Map);
    if (Status != EFI_BUFFER_TOO_SMALL) {
      return Covered;
    }
  }
  return FALSE;
}

// The requests come through the mailbox, so it may be only where nothing else lives: whole pages of
// reserved memory below 4 GiB, outside SMRAM.
static BOOLEAN PnpMailboxAcceptable(EFI_PHYSICAL_ADDRESS Address) {
  return Address != 0 && (Address & (EFI_PAGE_SIZE - 1)) == 0 && Address + SMI_FLASH_INFO_SIZE <= 0x100000000ULL &&
         SmmIsBufferOutsideSmram(Address, SMI_FLASH_INFO_SIZE) && PnpRangeIsReserved(Address, SMI_FLASH_INFO_SIZE);
}

// The mailbox: the one PCD token 247 names, when the firmware has that token; otherwise new pages, named
// there when it can. A PCD token the firmware does not have is never read: its value would be whatever
// lies past the PCD database. The mailbox is also published as a configuration table for whoever
// writes the ToolInfoRecord on a firmware without the token.
static VOID PnpSetUpMailbox(VOID) {
  const BOOLEAN HasToken = PcdTokenExists(PCD_SMI_FLASH_INFO_TOKEN);
  EFI_PHYSICAL_ADDRESS Address = HasToken ? PcdGet32(PCD_SMI_FLASH_INFO_TOKEN) : 0;
  EFI_STATUS Status;
  if (Address != 0) {
    if (!PnpMailboxAcceptable(Address)) {
      DEBUG((DEBUG_ERROR, "PnpDmiSmm: mailbox %X refused: not whole pages of reserved memory outside SMRAM\n",
             (UINT32)Address));
      return;
    }
  } else {
    Address = 0xFFFFFFFFULL;
    Status = (gBS != NULL) ? gBS->AllocatePages(AllocateMaxAddress, EfiReservedMemoryType,
                                                EFI_SIZE_TO_PAGES(SMI_FLASH_INFO_SIZE), &Address)
                           : EFI_NOT_READY;
    ASSERT_EFI_ERROR(Status);
    if (EFI_ERROR(Status)) {
      return;
    }
    ZeroMem((VOID *)(UINTN)Address, SMI_FLASH_INFO_SIZE);
    if (HasToken) {
      Status = PcdSet32(PCD_SMI_FLASH_INFO_TOKEN, (UINT32)Address);
      ASSERT_EFI_ERROR(Status);
    }
  }
  gSmiFlashInfo = (SMI_FLASH_INFO *)(UINTN)Address;
  Status = gBS->InstallConfigurationTable(&gVornSmiFlashInfoTableGuid, gSmiFlashInfo);
  ASSERT_EFI_ERROR(Status);
  DEBUG((DEBUG_INFO, "smbios gSmiFlashInfo:%p\n", (VOID *)gSmiFlashInfo));
}

EFI_STATUS EFIAPI PnpDmiSmmEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  PnpResetModuleState();
  mSmbiosRegionSize = SMBIOS_CHANGE_REGION_SIZE;
  ChangeStoreInit();
  if (gSmst == NULL) {
    ASSERT_EFI_ERROR(EFI_NOT_READY);
    return EFI_SUCCESS;
  }

  // Where the firmware loaded the driver: inside SMRAM on a firmware that dispatches it into SMM.
  DEBUG((DEBUG_INFO, "PnpDmiSmm: entry at %p, %a SMRAM\n", (VOID *)&PnpDmiSmmEntry,
         SmmIsBufferOutsideSmram((EFI_PHYSICAL_ADDRESS)(UINTN)&PnpDmiSmmEntry, 1) ? "outside" : "inside"));
  mSmmCpu = PnpLocateSmmProtocol<EFI_SMM_CPU_PROTOCOL>(&gEfiSmmCpuProtocolGuid);
  // A firmware without the software-SMI dispatcher gets a root handler instead: no assertion.
  VOID *SwDispatch = NULL;
  if (!EFI_ERROR(gSmst->SmmLocateProtocol(&gEfiSmmSwDispatch2ProtocolGuid, NULL, &SwDispatch))) {
    mSmmSwDispatch = (EFI_SMM_SW_DISPATCH2_PROTOCOL *)SwDispatch;
  }
  mSmmFlashAccess = PnpLocateSmmProtocol<SMM_FLASH_ACCESS_PROTOCOL>(&gSmmFlashAccessProtocolGuid);

  mWorkArea = (UINT8 *)PnpAllocateSmram(PNP_WORK_AREA_SIZE);
  mRegionBuffer = (UINT8 *)PnpAllocateSmram(mSmbiosRegionSize);
  mRegionReadBuffer = (UINT8 *)PnpAllocateSmram(mSmbiosRegionSize);
  mChangeCopy = (UINT8 *)PnpAllocateSmram(PNP_CHANGE_COPY_SIZE);

  EFI_STATUS Status;
  if (mSmmSwDispatch != NULL) {
    EFI_SMM_SW_REGISTER_CONTEXT Context = {SW_SMI_PNP_SMBIOS};
    EFI_HANDLE DispatchHandle = NULL;
    Status = mSmmSwDispatch->Register(mSmmSwDispatch, PnpSmbiosSmiHandler, &Context, &DispatchHandle);
    ASSERT_EFI_ERROR(Status);
  } else {
    EFI_HANDLE DispatchHandle = NULL;
    Status = gSmst->SmiHandlerRegister(PnpSmbiosRootHandler, NULL, &DispatchHandle);
    ASSERT_EFI_ERROR(Status);
    DEBUG((DEBUG_INFO, "PnpDmiSmm: no software-SMI dispatcher, SMI %X read from port %X\n",
           (UINT32)SW_SMI_PNP_SMBIOS, (UINT32)APM_COMMAND_PORT));
  }

  EFI_HANDLE ServiceHandle = NULL;
  Status = gSmst->SmmInstallProtocolInterface(&ServiceHandle, &gPnpSmbiosServiceProtocolGuid, EFI_NATIVE_INTERFACE,
                                              &mPnpSmbiosService);
  ASSERT_EFI_ERROR(Status);

  VOID *Registration = NULL;
  Status = gSmst->SmmRegisterProtocolNotify(&gEfiSmmReadyToLockProtocolGuid, OnSmmReadyToLock, &Registration);
  ASSERT_EFI_ERROR(Status);

  PnpSetUpMailbox();
  return EFI_SUCCESS;
}
