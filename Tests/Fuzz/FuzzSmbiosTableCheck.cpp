// A raw SMBIOS table as the simulated firmware checks it before taking it: the input is the table,
// exactly as long as the buffer, so a read past its end is caught. The strict check and the one
// that takes real firmware's quirks agree wherever the strict one takes the table.
#include "FuzzSupport.h"
#include "SmbiosLib.h"
#include "SmbiosTable.h"

namespace {

// The structures of the first Length bytes: each whole, type 127 only last. Their count and largest size.
VOID CheckStructures(const uint8_t *Data, UINTN Length, BOOLEAN EndsWithType127, UINTN *Structures, UINTN *Largest) {
  *Structures = 0;
  *Largest = 0;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Data, Length);
  while (SmbiosWalkNext(&Walk)) {
    (*Structures)++;
    *Largest = Walk.Size > *Largest ? Walk.Size : *Largest;
  }
  FUZZ_CHECK(Walk.Offset == Length);
  FUZZ_CHECK(Walk.EndOfTable == EndsWithType127);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  UINTN Length = 0;
  std::string Error;
  BOOLEAN Sound = SmbiosTableCheck(Data, Size, &Length, &Error);
  UINTN LenientLength = 0;
  std::string LenientError;
  SMBIOS_TABLE_QUIRKS Quirks;
  BOOLEAN Taken = SmbiosTableCheck(Data, Size, &LenientLength, &LenientError, &Quirks);
  UINT16 MaxStructureSize;
  UINT16 Count;
  SmbiosTableStatistics(Data, Size, &MaxStructureSize, &Count);
  if (!Taken) {
    FUZZ_CHECK(!Sound && !LenientError.empty());
  } else {
    FUZZ_CHECK(LenientLength >= 6 && LenientLength <= Size);
    UINTN Structures;
    UINTN Largest;
    CheckStructures(Data, LenientLength, !Quirks.EndMissing, &Structures, &Largest);
    // Without type 127 nothing that could start a structure is left over.
    FUZZ_CHECK(!Quirks.EndMissing || Size - LenientLength < 4);
    FUZZ_CHECK(Quirks.DuplicateHandles < Structures);
  }
  if (!Sound) {
    FUZZ_CHECK(!Error.empty());
    return 0;
  }
  FUZZ_CHECK(Taken && LenientLength == Length && Quirks.DuplicateHandles == 0 && !Quirks.EndMissing);
  // The statistics stop at the end-of-table structure too.
  UINTN Structures;
  UINTN Largest;
  CheckStructures(Data, Length, TRUE, &Structures, &Largest);
  FUZZ_CHECK(Count == (UINT16)Structures && MaxStructureSize == (UINT16)Largest);
  return 0;
}
