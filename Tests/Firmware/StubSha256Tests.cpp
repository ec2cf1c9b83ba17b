// The SMM stand-in's SHA-256 is plain code: it must give the digests OpenSSL gives, at every length
// around the block and padding boundaries.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <vector>

#include "SmmStub.h"

namespace {

TEST(StubSha256, AgreesWithOpenSslAroundEveryBoundary) {
  std::vector<UINT8> Data(300);
  for (size_t Index = 0; Index < Data.size(); Index++) {
    Data[Index] = (UINT8)(Index * 37 + 11);
  }
  for (size_t Size = 0; Size <= Data.size(); Size++) {
    UINT8 Ours[32];
    UINT8 Theirs[SHA256_DIGEST_LENGTH];
    StubSha256(Data.data(), Size, Ours);
    SHA256(Data.data(), Size, Theirs);
    ASSERT_EQ(memcmp(Ours, Theirs, sizeof(Ours)), 0) << Size;
  }
}

}  // namespace
