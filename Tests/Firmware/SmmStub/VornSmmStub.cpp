// VornSmmStub.efi entry: the flash access protocol first (PnpDmiSmm, dispatched after it, locates it at
// its entry), then the service handler.
#include "DebugLib.h"
#include "SmmServicesLib.h"
#include "SmmStub.h"

EFI_STATUS EFIAPI VornSmmStubEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  DEBUG((DEBUG_INFO, "VornSmmStub: entry at %p, %a SMRAM\n", (VOID *)&VornSmmStubEntry,
         SmmIsBufferOutsideSmram((EFI_PHYSICAL_ADDRESS)(UINTN)&VornSmmStubEntry, 1) ? "outside" : "inside"));
  EFI_STATUS Status = StubSmmFlashInstall();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "VornSmmStub: no flash access protocol: %r\n", Status));
    return Status;
  }
  Status = StubServiceInstall();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "VornSmmStub: no service handler: %r\n", Status));
  }
  return EFI_SUCCESS;
}
