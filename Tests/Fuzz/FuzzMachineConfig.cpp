// machine.conf: any text is refused with "line N: reason" or read into a description that, written
// out and read again, is the same.
#include "FuzzSupport.h"
#include "MachineConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::string Text((const char *)Data, Size);
  MACHINE_CONFIG Config;
  std::string Error;
  if (!MachineConfigParse(Text, &Config, &Error)) {
    FUZZ_CHECK(Error.rfind("line ", 0) == 0);
    return 0;
  }
  std::string Written = MachineConfigFormat(&Config);
  MACHINE_CONFIG Again;
  FUZZ_CHECK(MachineConfigParse(Written, &Again, &Error));
  FUZZ_CHECK(MachineConfigFormat(&Again) == Written);
  return 0;
}
