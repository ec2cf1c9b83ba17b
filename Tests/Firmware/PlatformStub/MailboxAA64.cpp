// AArch64 has no SMI and no mailbox: the record's port and address stay 0, and VornFlash reaches the
// firmware through protocols.
#include "PlatformStub.h"

EFI_STATUS StubMailboxAllocate(STUB_STATE *State) {
  State->Mailbox = 0;
  State->MailboxPages = 0;
  State->SmiCommandPort = 0;
  return EFI_SUCCESS;
}

VOID StubMailboxFree(STUB_STATE *State) { (VOID)State; }
