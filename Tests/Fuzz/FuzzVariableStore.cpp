// The variable store file: a damaged file adds nothing; a good one, written out and read again,
// gives the same variables.
//
// Input: one mode byte, then the file. Mode bit 0 appends the right CRC-32 to the file, so that the
// fuzzer reaches the records behind the checksum.
#include <algorithm>
#include <cstring>

#include "Crc32Lib.h"
#include "FuzzSupport.h"
#include "VariableStore.h"

namespace {

std::vector<VARIABLE_ENTRY> Sorted(std::vector<VARIABLE_ENTRY> Entries) {
  std::sort(Entries.begin(), Entries.end(), [](const VARIABLE_ENTRY &Left, const VARIABLE_ENTRY &Right) {
    if (Left.Name != Right.Name) {
      return Left.Name < Right.Name;
    }
    return memcmp(&Left.Guid, &Right.Guid, sizeof(EFI_GUID)) < 0;
  });
  return Entries;
}

BOOLEAN Same(const std::vector<VARIABLE_ENTRY> &Left, const std::vector<VARIABLE_ENTRY> &Right) {
  if (Left.size() != Right.size()) {
    return FALSE;
  }
  for (size_t Index = 0; Index < Left.size(); Index++) {
    if (Left[Index].Name != Right[Index].Name || memcmp(&Left[Index].Guid, &Right[Index].Guid, sizeof(EFI_GUID)) != 0 ||
        Left[Index].Attributes != Right[Index].Attributes || Left[Index].Data != Right[Index].Data) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Mode = FuzzTakeU8(&Input);
  std::vector<UINT8> File = FuzzTakeRest(&Input);
  if ((Mode & 1) != 0) {
    UINT32 Crc = CalculateCrc32(File.data(), File.size());
    for (UINTN Shift = 0; Shift < 32; Shift += 8) {
      File.push_back((UINT8)(Crc >> Shift));
    }
  }
  std::string Error;
  VariableStoreClear();
  if (!VariableStoreDecode(File, &Error)) {
    FUZZ_CHECK(!Error.empty());
    FUZZ_CHECK(VariableStoreEntries().empty());
    return 0;
  }
  std::vector<VARIABLE_ENTRY> Read = Sorted(VariableStoreEntries());
  std::vector<UINT8> NonVolatile = VariableStoreEncode(TRUE);
  std::vector<UINT8> Volatile = VariableStoreEncode(FALSE);
  VariableStoreClear();
  FUZZ_CHECK(VariableStoreDecode(NonVolatile, &Error));
  FUZZ_CHECK(VariableStoreDecode(Volatile, &Error));
  FUZZ_CHECK(Same(Sorted(VariableStoreEntries()), Read));
  VariableStoreClear();
  return 0;
}
