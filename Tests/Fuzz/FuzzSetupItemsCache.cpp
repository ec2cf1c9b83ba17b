// The setup items cache in the machine directory: a file that is not a whole cache for the key gives no
// database; one that is gives a database which, written out again, is the file byte for byte.
//
// Input: one mode byte, then the file. Mode bit 0 puts a valid header for the key before the file, so
// that the fuzzer reaches the lists behind it.
#include "FuzzSupport.h"
#include "SetupItemsCache.h"

namespace {

const SETUP_ITEMS_CACHE_KEY kKey = {100, 1, 2, 3, 4, 5, 6};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Mode = FuzzTakeU8(&Input);
  std::vector<UINT8> File;
  if ((Mode & 1) != 0) {
    // The header of an empty database: everything up to its first list.
    SETUP_DB_IMAGE Empty;
    File = SetupItemsCacheEncode(&kKey, &Empty);
    File.resize(File.size() - 6 * sizeof(UINT64));
  }
  std::vector<UINT8> Rest = FuzzTakeRest(&Input);
  File.insert(File.end(), Rest.begin(), Rest.end());
  SETUP_DB_IMAGE Image;
  if (!SetupItemsCacheDecode(File, &kKey, &Image)) {
    FUZZ_CHECK(Image.Tables.empty() && Image.Names.empty() && Image.Defaults.empty());
    return 0;
  }
  FUZZ_CHECK(SetupItemsCacheEncode(&kKey, &Image) == File);
  return 0;
}
