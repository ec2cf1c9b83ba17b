// The boot-time consumer of the change region over an arbitrary region and table: a table that does
// not reach its end-of-table structure is left alone, and a sound table stays sound whatever the
// records say.
//
// Input: the region's length (u16, at most 4096), the region bytes (FFh after them), the spare (a byte
// whose bit 0 seals it, its length as u16, its bytes), then the table.
#include "FuzzSupport.h"
#include "SmbiosChangeRecord.h"
#include "SmbiosLib.h"
#include "SmbiosTable.h"
#include "SmmEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzHostStart();
  FuzzFlashStart();
  FUZZ_INPUT Input = {Data, Size};
  FuzzWriteRegion(FuzzTakeBytes(&Input, FuzzTakeU16(&Input) % (SMBIOS_CHANGE_REGION_SIZE + 1)));
  FuzzTakeSpare(&Input);
  std::vector<UINT8> Table = FuzzTakeRest(&Input);
  UINTN Length = 0;
  std::string Error;
  BOOLEAN Sound = SmbiosTableCheck(Table.data(), Table.size(), &Length, &Error);
  if (Sound) {
    Table.resize(Length);
  }
  std::vector<UINT8> Before = Table;
  SmbiosChangeRegionApply(Table);
  if (SmbiosTableLength(Before.data(), Before.size()) == 0) {
    FUZZ_CHECK(Table == Before);
  }
  if (Sound) {
    FUZZ_CHECK(SmbiosTableCheck(Table.data(), Table.size(), &Length, &Error));
    FUZZ_CHECK(Length == Table.size());
  }
  return 0;
}
