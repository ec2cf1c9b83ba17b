// The SMI command port, kept here so that both builds' TriggerSmi read it from one place.
#include "SoftwareSmiLib.h"

static UINT16 mSmiCommandPort = 0;

VOID SetSmiCommandPort(UINT16 Port) { mSmiCommandPort = Port; }

UINT16 GetSmiCommandPort(VOID) { return mSmiCommandPort; }
