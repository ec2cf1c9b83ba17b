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

// Firmware builds hold a few hundred dynamic tokens at most.
#define PCD_TOKEN_WALK_LIMIT 0x10000

BOOLEAN PcdTokenExists(UINTN TokenNumber) {
  PCD_PROTOCOL *Pcd = LocatePcd();
  if (Pcd == nullptr || Pcd->GetNextToken == nullptr || TokenNumber == 0) {
    return FALSE;
  }
  UINTN Token = 0;
  for (UINTN Step = 0; Step < PCD_TOKEN_WALK_LIMIT; Step++) {
    if (EFI_ERROR(Pcd->GetNextToken(nullptr, &Token)) || Token == 0) {
      return FALSE;
    }
    if (Token == TokenNumber) {
      return TRUE;
    }
  }
  return FALSE;
}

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
