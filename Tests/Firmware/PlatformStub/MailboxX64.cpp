// The x86-64 service window: the mailbox the record points at and the port it names for the SMI. On a
// firmware with PnpDmiSmm in SMM that is its mailbox and the APM command port; otherwise a mailbox of
// the stub's own and a port nothing decodes.
#include "PlatformStub.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServicesLib.h"
#include "SmmServicesLib.h"

EFI_STATUS StubMailboxAllocate(STUB_STATE *State) {
  VOID *Published = nullptr;
  if (!EFI_ERROR(EfiGetSystemConfigurationTable(&gVornSmiFlashInfoTableGuid, &Published)) && Published != nullptr) {
    State->Mailbox = (EFI_PHYSICAL_ADDRESS)(UINTN)Published;
    State->MailboxPages = 0;
    State->SmiCommandPort = APM_COMMAND_PORT;
    Print(u"VornPlatformStub: mailbox of the SMM driver at %08lx, SMI port %04x\n", State->Mailbox,
          State->SmiCommandPort);
    StubChangeRegionApply(State);
    StubSetupListsHandOver(State);
    return EFI_SUCCESS;
  }
  const UINTN Pages = SMI_FLASH_INFO_SIZE / 4096;
  // The record carries a 32-bit address.
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFFULL;
  // Reserved memory, as the SMM driver takes it: it outlives this driver and every tool run.
  const EFI_STATUS Status = gBS->AllocatePages(AllocateMaxAddress, EfiReservedMemoryType, Pages, &Address);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ZeroMem(reinterpret_cast<VOID *>(static_cast<UINTN>(Address)), SMI_FLASH_INFO_SIZE);
  State->Mailbox = Address;
  State->MailboxPages = Pages;
  State->SmiCommandPort = STUB_SMI_COMMAND_PORT;
  return EFI_SUCCESS;
}

VOID StubMailboxFree(STUB_STATE *State) {
  if (State->MailboxPages != 0) {
    gBS->FreePages(State->Mailbox, State->MailboxPages);
  }
  State->Mailbox = 0;
  State->MailboxPages = 0;
}
