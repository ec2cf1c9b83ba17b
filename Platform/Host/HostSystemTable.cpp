// The system table and the boot services table of the simulated machine. What the tools and the
// machine need is implemented; every other slot answers EFI_UNSUPPORTED.
#include <string.h>

#include "Crc32Lib.h"
#include "HostInternal.h"

namespace {

// Builds one static EFI system table, together with its boot and runtime services tables, and
// hands out pointers to it. HostSystemTableInit resets the host modules, fills the two services
// tables, then adds the console fields and computes the system table's CRC last. A boot services
// slot leads to a Host function, to a thin Bs adapter here or to a stub that answers
// EFI_UNSUPPORTED. The headers carry a CRC over the whole table, so a field changed later needs a
// fresh CRC, as HostSetConfigurationTable shows.
EFI_SYSTEM_TABLE mSystemTable;
EFI_BOOT_SERVICES mBootServices;
EFI_RUNTIME_SERVICES mRuntimeServices;
// Nothing here sets this back to FALSE, so HostSystemTable answers null only until the first
// HostSystemTableInit has reached the assignment.
BOOLEAN mBuilt = FALSE;
UINT64 mMonotonicCount = 0;
CHAR16 mFirmwareVendor[] = u"Vorn Simulated Machine";

EFI_STATUS EFIAPI BsAllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                  EFI_PHYSICAL_ADDRESS *Memory) {
  return HostAllocatePages(Type, MemoryType, Pages, Memory);
}

EFI_STATUS EFIAPI BsFreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) { return HostFreePages(Memory, Pages); }

EFI_STATUS EFIAPI BsAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  return HostAllocatePool(PoolType, Size, Buffer);
}

EFI_STATUS EFIAPI BsFreePool(VOID *Buffer) { return HostFreePool(Buffer); }

// Hands out the value before the increment: after HostSystemTableInit the first call gives 0, the
// next 1. A null Count uses up no number.
EFI_STATUS EFIAPI BsGetNextMonotonicCount(UINT64 *Count) {
  if (Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Count = mMonotonicCount++;
  return EFI_SUCCESS;
}

// Accepts every request but arms nothing, so callers that set or disable a watchdog carry on
// normally and no timeout follows from it.
EFI_STATUS EFIAPI BsSetWatchdogTimer(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize, CHAR16 *WatchdogData) {
  (VOID)Timeout;
  (VOID)WatchdogCode;
  (VOID)DataSize;
  (VOID)WatchdogData;
  return EFI_SUCCESS;
}

// An empty buffer is an error here, not the CRC of zero bytes, and *Crc32 is left untouched on
// failure.
EFI_STATUS EFIAPI BsCalculateCrc32(VOID *Data, UINTN DataSize, UINT32 *Crc32) {
  if (Data == nullptr || DataSize == 0 || Crc32 == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Crc32 = CalculateCrc32(Data, DataSize);
  return EFI_SUCCESS;
}

// memmove keeps overlapping ranges correct, which memcpy would not. With Length 0 the pointers are
// not used at all, so they may be null.
VOID EFIAPI BsCopyMem(VOID *Destination, VOID *Source, UINTN Length) {
  if (Length != 0) {
    memmove(Destination, Source, Length);
  }
}

// Size comes before Value here, the reverse of memset, so the two arguments are swapped in the
// call.
VOID EFIAPI BsSetMem(VOID *Buffer, UINTN Size, UINT8 Value) {
  if (Size != 0) {
    memset(Buffer, Value, Size);
  }
}

// ---- Slots this machine does not offer ----

EFI_STATUS EFIAPI BsGetMemoryMap(UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI BsRegisterProtocolNotify(EFI_GUID *, EFI_EVENT, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BsLocateDevicePath(EFI_GUID *, EFI_DEVICE_PATH_PROTOCOL **, EFI_HANDLE *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI BsLoadImage(BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *, VOID *, UINTN, EFI_HANDLE *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI BsStartImage(EFI_HANDLE, UINTN *, CHAR16 **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BsExit(EFI_HANDLE, EFI_STATUS, UINTN, CHAR16 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BsUnloadImage(EFI_HANDLE) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BsExitBootServices(EFI_HANDLE, UINTN) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BsConnectController(EFI_HANDLE, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI BsDisconnectController(EFI_HANDLE, EFI_HANDLE, EFI_HANDLE) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI BsOpenProtocolInformation(EFI_HANDLE, EFI_GUID *, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **,
                                            UINTN *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI BsProtocolsPerHandle(EFI_HANDLE, EFI_GUID ***, UINTN *) { return EFI_UNSUPPORTED; }

// Zeroing comes first so that a slot without an assignment reads as null and the CRC does not
// depend on old contents. The CRC comes last because it covers the function pointers: a slot
// assigned after it would leave the header stale.
VOID FillBootServices(EFI_BOOT_SERVICES *Bs) {
  memset(Bs, 0, sizeof(*Bs));
  HostTableHeaderInit(&Bs->Hdr, EFI_BOOT_SERVICES_SIGNATURE, sizeof(*Bs));
  Bs->RaiseTPL = HostRaiseTpl;
  Bs->RestoreTPL = HostRestoreTpl;
  Bs->AllocatePages = BsAllocatePages;
  Bs->FreePages = BsFreePages;
  Bs->GetMemoryMap = BsGetMemoryMap;
  Bs->AllocatePool = BsAllocatePool;
  Bs->FreePool = BsFreePool;
  Bs->CreateEvent = HostCreateEvent;
  Bs->SetTimer = HostSetTimer;
  Bs->WaitForEvent = HostWaitForEvent;
  Bs->SignalEvent = HostSignalEvent;
  Bs->CloseEvent = HostCloseEvent;
  Bs->CheckEvent = HostCheckEvent;
  Bs->InstallProtocolInterface = HostInstallProtocolInterface;
  Bs->ReinstallProtocolInterface = HostReinstallProtocolInterface;
  Bs->UninstallProtocolInterface = HostUninstallProtocolInterface;
  Bs->HandleProtocol = HostHandleProtocol;
  Bs->Reserved = nullptr;
  Bs->RegisterProtocolNotify = BsRegisterProtocolNotify;
  Bs->LocateHandle = HostLocateHandle;
  Bs->LocateDevicePath = BsLocateDevicePath;
  Bs->InstallConfigurationTable = HostBsInstallConfigurationTable;
  Bs->LoadImage = BsLoadImage;
  Bs->StartImage = BsStartImage;
  Bs->Exit = BsExit;
  Bs->UnloadImage = BsUnloadImage;
  Bs->ExitBootServices = BsExitBootServices;
  Bs->GetNextMonotonicCount = BsGetNextMonotonicCount;
  Bs->Stall = HostStall;
  Bs->SetWatchdogTimer = BsSetWatchdogTimer;
  Bs->ConnectController = BsConnectController;
  Bs->DisconnectController = BsDisconnectController;
  Bs->OpenProtocol = HostOpenProtocol;
  Bs->CloseProtocol = HostCloseProtocol;
  Bs->OpenProtocolInformation = BsOpenProtocolInformation;
  Bs->ProtocolsPerHandle = BsProtocolsPerHandle;
  Bs->LocateHandleBuffer = HostLocateHandleBuffer;
  Bs->LocateProtocol = HostLocateProtocol;
  Bs->InstallMultipleProtocolInterfaces = HostInstallMultipleProtocolInterfaces;
  Bs->UninstallMultipleProtocolInterfaces = HostUninstallMultipleProtocolInterfaces;
  Bs->CalculateCrc32 = BsCalculateCrc32;
  Bs->CopyMem = BsCopyMem;
  Bs->SetMem = BsSetMem;
  Bs->CreateEventEx = HostCreateEventEx;
  HostTableHeaderUpdateCrc(&Bs->Hdr);
}

}  // namespace

// Leaves CRC32 at 0 and does not touch the header's remaining field, so callers clear the table
// beforehand. HeaderSize is the size of the whole table, not of this header. Once the body is
// filled, HostTableHeaderUpdateCrc must follow.
VOID HostTableHeaderInit(EFI_TABLE_HEADER *Header, UINT64 Signature, UINT32 HeaderSize) {
  Header->Signature = Signature;
  Header->Revision = EFI_SPECIFICATION_REVISION;
  Header->HeaderSize = HeaderSize;
  Header->CRC32 = 0;
}

// Header must be the start of a table with at least HeaderSize readable bytes, since the CRC runs
// past the header into the body.
VOID HostTableHeaderUpdateCrc(EFI_TABLE_HEADER *Header) {
  // The CRC field lies inside the range being summed. It has to be zero during the calculation, or
  // the result would depend on the previous CRC.
  Header->CRC32 = 0;
  Header->CRC32 = CalculateCrc32(Header, Header->HeaderSize);
}

VOID HostUpdateSystemTableCrc(VOID) { HostTableHeaderUpdateCrc(&mSystemTable.Hdr); }

// Keeps the pointer and makes no copy, so Entries must outlive its use in the table. The CRC
// covers the pointer and the count, not the entries themselves.
VOID HostSetConfigurationTable(EFI_CONFIGURATION_TABLE *Entries, UINTN Count) {
  mSystemTable.ConfigurationTable = Entries;
  mSystemTable.NumberOfTableEntries = Count;
  HostUpdateSystemTableCrc();
}

// May be called again: the same static tables are refilled in place, so a pointer from an earlier
// call stays valid but sees the new contents.
EFI_SYSTEM_TABLE *HostSystemTableInit(VOID) {
  HostSeamsInit();
  HostMemoryInit();
  HostProtocolsReset();
  HostEventsReset();
  mMonotonicCount = 0;

  FillBootServices(&mBootServices);
  memset(&mRuntimeServices, 0, sizeof(mRuntimeServices));
  HostRuntimeServicesFill(&mRuntimeServices);

  // Also drops the configuration table pointer and count of an earlier run.
  memset(&mSystemTable, 0, sizeof(mSystemTable));
  HostTableHeaderInit(&mSystemTable.Hdr, EFI_SYSTEM_TABLE_SIGNATURE, sizeof(mSystemTable));
  mSystemTable.FirmwareVendor = mFirmwareVendor;
  mSystemTable.FirmwareRevision = 0x00010000;
  mSystemTable.RuntimeServices = &mRuntimeServices;
  mSystemTable.BootServices = &mBootServices;
  // From here on HostSystemTable returns the table, although its console fields and CRC are still
  // unset. Code called by the steps below that asks for the table gets this partly filled one.
  mBuilt = TRUE;

  HostConsoleOutReset();
  HostConsoleInReset();
  mSystemTable.ConOut = HostConsoleOutProtocol();
  mSystemTable.StdErr = HostConsoleOutProtocol();
  mSystemTable.ConIn = HostConsoleInProtocol();
  // Null is the UEFI way to ask an install for a new handle. Passing the same variable to the
  // second install puts text output and input on one handle, which then serves as output, error
  // and input handle.
  EFI_HANDLE ConsoleHandle = nullptr;
  HostInstallProtocol(&ConsoleHandle, &gHostSimpleTextOutProtocolGuid, mSystemTable.ConOut);
  HostInstallProtocol(&ConsoleHandle, &gHostSimpleTextInProtocolGuid, mSystemTable.ConIn);
  mSystemTable.ConsoleOutHandle = ConsoleHandle;
  mSystemTable.StandardErrorHandle = ConsoleHandle;
  mSystemTable.ConsoleInHandle = ConsoleHandle;

  HostConfigurationTableReset();
  HostShellInstall();
  // The header was initialised with CRC 0 and the console pointers and handles came after it, so
  // the sum is taken once all fields are in place.
  HostUpdateSystemTableCrc();
  return &mSystemTable;
}

EFI_SYSTEM_TABLE *HostSystemTable(VOID) { return mBuilt ? &mSystemTable : nullptr; }
