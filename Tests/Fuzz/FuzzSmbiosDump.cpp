// A `dmidecode --dump-bin` file as vornsim loads it: refused with a reason, or a checked table that a
// dump built from it gives back unchanged.
#include "FuzzSupport.h"
#include "SmbiosTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<UINT8> File(Data, Data + Size);
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  std::string Error;
  if (!SmbiosDumpParse(File, &Table, &Version, &Error)) {
    FUZZ_CHECK(!Error.empty());
    return 0;
  }
  UINTN Length = 0;
  FUZZ_CHECK(SmbiosTableCheck(Table.data(), Table.size(), &Length, &Error));
  FUZZ_CHECK(Length == Table.size());
  // A 2.x entry point cannot describe a longer table.
  if (Table.size() <= 0xFFFF) {
    std::vector<UINT8> Again;
    SMBIOS_TABLE_VERSION AgainVersion;
    FUZZ_CHECK(SmbiosDumpParse(SmbiosDumpBuild(&Version, Table), &Again, &AgainVersion, &Error));
    FUZZ_CHECK(Again == Table);
    FUZZ_CHECK(AgainVersion.MajorVersion == Version.MajorVersion && AgainVersion.MinorVersion == Version.MinorVersion);
  }
  return 0;
}
