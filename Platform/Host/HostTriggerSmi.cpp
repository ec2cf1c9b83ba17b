// The software SMI of the host build: the port write reaches the simulated machine's handler.
#include "HostPlatform.h"
#include "SoftwareSmiLib.h"

extern "C" VOID TriggerSmi(UINT8 Command, VOID *Mailbox) {
  HostIoWrite8(GetSmiCommandPort(), Command, Command, (UINT64)(UINTN)Mailbox);
}
