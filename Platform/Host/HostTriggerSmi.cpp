// The software SMI of the host build: the port write reaches the simulated machine's handler.
// Kept alone so that programs without the firmware service client do not need its port variable.
#include "HostPlatform.h"

extern UINT16 mSmiCommandPort;

extern "C" VOID TriggerSmi(UINT8 Command, VOID *Mailbox) {
  HostIoWrite8(mSmiCommandPort, Command, Command, (UINT64)(UINTN)Mailbox);
}
