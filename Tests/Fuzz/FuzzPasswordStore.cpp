// The passwords file: a damaged file leaves the store as it was; a good one, written out and read
// again, gives the same store. Nothing here derives a hash, so any iteration count is cheap.
#include "FuzzSupport.h"
#include "PasswordStore.h"

namespace {

// What the store holds before each input: one administrator password.
const char *const kPrior =
    "admin pbkdf2-sha256 20000 000102030405060708090a0b0c0d0e0f "
    "000102030405060708090a0b0c0d0e0f000102030405060708090a0b0c0d0e0f\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::string Error;
  PasswordStoreClear();
  FUZZ_CHECK(PasswordStoreDecode(kPrior, &Error));
  std::string Before = PasswordStoreEncode();
  if (!PasswordStoreDecode(std::string((const char *)Data, Size), &Error)) {
    FUZZ_CHECK(Error.rfind("line ", 0) == 0);
    FUZZ_CHECK(PasswordStoreEncode() == Before);
    return 0;
  }
  std::string Written = PasswordStoreEncode();
  PasswordStoreClear();
  FUZZ_CHECK(PasswordStoreDecode(Written, &Error));
  FUZZ_CHECK(PasswordStoreEncode() == Written);
  return 0;
}
