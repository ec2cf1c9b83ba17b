// The SMM system table and the SMRAM map of an SMM driver.
#include "SmmServicesLib.h"

#include "Guids.h"
#include "ServicesLib.h"

EFI_SMM_SYSTEM_TABLE2 *gSmst = nullptr;

namespace {

// More ranges than this and the map is refused: a partial map would let SMRAM pass as outside.
constexpr UINTN kMaxSmramRanges = 16;

EFI_SMRAM_DESCRIPTOR mSmramRanges[kMaxSmramRanges];
UINTN mSmramRangeCount = 0;

EFI_STATUS ReadSmramMap(EFI_BOOT_SERVICES *BootServices) {
  VOID *Interface = nullptr;
  EFI_STATUS Status = BootServices->LocateProtocol(&gEfiSmmAccess2ProtocolGuid, nullptr, &Interface);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Interface == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_SMM_ACCESS2_PROTOCOL *Access = static_cast<EFI_SMM_ACCESS2_PROTOCOL *>(Interface);
  UINTN MapSize = 0;
  Status = Access->GetCapabilities(Access, &MapSize, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  if (MapSize == 0 || MapSize % sizeof(EFI_SMRAM_DESCRIPTOR) != 0) {
    return EFI_NOT_FOUND;
  }
  if (MapSize > sizeof(mSmramRanges)) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = Access->GetCapabilities(Access, &MapSize, mSmramRanges);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (MapSize == 0 || MapSize > sizeof(mSmramRanges)) {
    return EFI_NOT_FOUND;
  }
  mSmramRangeCount = MapSize / sizeof(EFI_SMRAM_DESCRIPTOR);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS SmmServicesLibInit(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  gSmst = nullptr;
  mSmramRangeCount = 0;
  EFI_BOOT_SERVICES *BootServices = SystemTable != nullptr ? SystemTable->BootServices : gBS;
  if (BootServices == nullptr) {
    return EFI_NOT_READY;
  }
  VOID *Interface = nullptr;
  EFI_STATUS Status = BootServices->LocateProtocol(&gEfiSmmBase2ProtocolGuid, nullptr, &Interface);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Interface == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_SMM_BASE2_PROTOCOL *Base = static_cast<EFI_SMM_BASE2_PROTOCOL *>(Interface);
  EFI_SMM_SYSTEM_TABLE2 *Smst = nullptr;
  Status = Base->GetSmstLocation(Base, &Smst);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Smst == nullptr) {
    return EFI_NOT_FOUND;
  }
  gSmst = Smst;
  return ReadSmramMap(BootServices);
}

BOOLEAN SmmIsBufferOutsideSmram(EFI_PHYSICAL_ADDRESS Address, UINT64 Length) {
  if (mSmramRangeCount == 0) {
    return FALSE;
  }
  // Last byte of the range; a zero length is checked as the byte at Address.
  UINT64 Last = Length == 0 ? Address : Address + (Length - 1);
  if (Last < Address) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < mSmramRangeCount; Index++) {
    const EFI_SMRAM_DESCRIPTOR &Range = mSmramRanges[Index];
    if (Range.PhysicalSize == 0) {
      continue;
    }
    UINT64 RangeLast = Range.PhysicalStart + (Range.PhysicalSize - 1);
    if (RangeLast < Range.PhysicalStart) {
      // A range running past the top of the address space covers the rest of it.
      RangeLast = ~0ULL;
    }
    if (Address <= RangeLast && Range.PhysicalStart <= Last) {
      return FALSE;
    }
  }
  return TRUE;
}

UINT8 SmmApmCommand(VOID) {
  UINT8 Value = 0;
  if (gSmst == nullptr || gSmst->SmmIo.Io.Read == nullptr ||
      EFI_ERROR(gSmst->SmmIo.Io.Read(&gSmst->SmmIo, SMM_IO_UINT8, APM_COMMAND_PORT, 1, &Value))) {
    return 0;
  }
  return Value;
}
