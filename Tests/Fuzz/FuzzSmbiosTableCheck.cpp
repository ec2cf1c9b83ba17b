// A raw SMBIOS table as the simulated firmware checks it before taking it: the input is the table,
// exactly as long as the buffer, so a read past its end is caught.
#include "FuzzSupport.h"
#include "SmbiosLib.h"
#include "SmbiosTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  UINTN Length = 0;
  std::string Error;
  BOOLEAN Sound = SmbiosTableCheck(Data, Size, &Length, &Error);
  UINT16 MaxStructureSize;
  UINT16 Count;
  SmbiosTableStatistics(Data, Size, &MaxStructureSize, &Count);
  if (!Sound) {
    FUZZ_CHECK(!Error.empty());
    return 0;
  }
  FUZZ_CHECK(Length >= 6 && Length <= Size);
  // The sound part ends with the end-of-table structure, and the statistics stop there too.
  UINTN Structures = 0;
  UINTN Largest = 0;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Data, Length);
  while (SmbiosWalkNext(&Walk)) {
    Structures++;
    Largest = Walk.Size > Largest ? Walk.Size : Largest;
  }
  FUZZ_CHECK(Walk.EndOfTable && Walk.Offset == Length);
  FUZZ_CHECK(Count == (UINT16)Structures && MaxStructureSize == (UINT16)Largest);
  return 0;
}
