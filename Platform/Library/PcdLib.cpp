// Dynamic PCD through the firmware's PCD protocol, located on every call (calls are rare).
#include "PcdLib.h"

#include "Guids.h"
#include "Protocol/Pcd.h"
#include "ServicesLib.h"

namespace {

PCD_PROTOCOL *LocatePcd(VOID) {
  VOID *Interface = nullptr;
  if (gBS == nullptr || EFI_ERROR(gBS->LocateProtocol(&gPcdProtocolGuid, nullptr, &Interface))) {
    return nullptr;
  }
  return static_cast<PCD_PROTOCOL *>(Interface);
}

}  // namespace

UINT32 PcdGet32(UINTN TokenNumber) {
  PCD_PROTOCOL *Pcd = LocatePcd();
  if (Pcd == nullptr || Pcd->Get32 == nullptr) {
    return 0;
  }
  return Pcd->Get32(TokenNumber);
}

EFI_STATUS PcdSet32(UINTN TokenNumber, UINT32 Value) {
  PCD_PROTOCOL *Pcd = LocatePcd();
  if (Pcd == nullptr || Pcd->Set32 == nullptr) {
    return EFI_NOT_FOUND;
  }
  return Pcd->Set32(TokenNumber, Value);
}
