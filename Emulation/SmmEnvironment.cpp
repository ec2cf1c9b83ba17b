// Placeholder SMM environment: a mailbox page and nothing else, until the SMM core model lands.
#include "SmmEnvironment.h"

#include "HostPlatform.h"

static UINT32 mMailbox;

EFI_STATUS SmmEnvironmentStart(UINT32 Mailbox) {
  if (Mailbox != 0) {
    mMailbox = Mailbox;
    return EFI_SUCCESS;
  }
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFFULL;
  EFI_STATUS Status = HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 2, &Address);
  if (EFI_ERROR(Status)) {
    mMailbox = 0;
    return Status;
  }
  UINT8 *Page = (UINT8 *)(UINTN)Address;
  for (UINTN Index = 0; Index < 0x2000; Index++) {
    Page[Index] = 0;
  }
  mMailbox = (UINT32)Address;
  return EFI_SUCCESS;
}

VOID SmmEnvironmentReadyToLock(VOID) {}

UINT32 SmmEnvironmentMailbox(VOID) { return mMailbox; }

VOID SmmDispatchSwSmi(UINT8 Value, UINT64 Rax, UINT64 Rbx, UINT16 Port) {
  (VOID)Value;
  (VOID)Rax;
  (VOID)Rbx;
  (VOID)Port;
}

VOID SmbiosChangeRegionApply(std::vector<UINT8> &Table) { (VOID)Table; }
