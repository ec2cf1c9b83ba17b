// The x86-64 service window: the mailbox the record points at and the port it names for the SMI.
#include "PlatformStub.h"

#include "MemoryLib.h"
#include "ServicesLib.h"

EFI_STATUS StubMailboxAllocate(STUB_STATE *State) {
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
