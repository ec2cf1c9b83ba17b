// The system event log record after a successful update in tool mode 1; it waits for the update engine.
#include "FlashUpdate.h"

VOID InsertEventLogRecord(VOID) { UpdateEngineNotBuilt(); }
