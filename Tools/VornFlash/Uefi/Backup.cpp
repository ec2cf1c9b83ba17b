// -bu and the preserving updates (-resvnvm, -resvsmbios); they wait for the update engine.
#include "FlashUpdate.h"

EFI_STATUS BackupFlash(FLASH_RUN *Run) {
  (VOID)Run;
  return UpdateEngineNotBuilt();
}

VOID PreservingUpdate(FLASH_RUN *Run) { Run->Status = UpdateEngineNotBuilt(); }
