// The update commands that write the flash: -bfu (with and without -all), -fvmain, -fvsec and -logo.
// The engine behind them (64 KiB blocks with compare, erase and write, FvMain with its signature last,
// the rollback check) is not built yet: each command says so and fails.
#include "FlashUpdate.h"

#include "PrintLib.h"

EFI_STATUS UpdateEngineNotBuilt(VOID) {
  Print(u"The flash update engine is not built yet\n");
  return EFI_UNSUPPORTED;
}

VOID BiosUpdate(FLASH_RUN *Run) { Run->Status = UpdateEngineNotBuilt(); }

VOID FvMainUpdate(FLASH_RUN *Run) { Run->Status = UpdateEngineNotBuilt(); }

VOID FvSecUpdate(FLASH_RUN *Run) { Run->Status = UpdateEngineNotBuilt(); }

VOID LogoUpdate(FLASH_RUN *Run) { Run->Status = UpdateEngineNotBuilt(); }
