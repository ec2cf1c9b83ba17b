// The x86-64 processor sources behind RandomBytes, on the processor running the tests.
#include <cpuid.h>
#include <gtest/gtest.h>

#include "CpuRandomSources.h"

// Holds the RDRAND and counter wrappers against the real processor: the offer must match CPUID,
// draws must vary and the counter must move.
TEST(CpuRandomSources, RdrandOfferedExactlyWhenCpuidSaysSo) {
  unsigned Eax = 0;
  unsigned Ebx = 0;
  unsigned Ecx = 0;
  unsigned Edx = 0;
  ASSERT_TRUE(__get_cpuid(1, &Eax, &Ebx, &Ecx, &Edx));
  EXPECT_EQ(CpuRandomOffered() != FALSE, (Ecx & bit_RDRND) != 0);
}

TEST(CpuRandomSources, RdrandDrawsDiffer) {
  if (!CpuRandomOffered()) {
    GTEST_SKIP() << "this processor has no RDRAND";
  }
  UINT64 Words[4] = {};
  for (UINT64 &Word : Words) {
    UINTN Try = 0;
    // A draw may fail for a moment, so each word is retried; its 100th failure ends the test.
    while (!CpuRandomDraw(&Word)) {
      ASSERT_LT(++Try, 100U);
    }
  }
  // Fails only when all four words match; a single equal pair passes.
  EXPECT_FALSE(Words[0] == Words[1] && Words[1] == Words[2] && Words[2] == Words[3]);
}

TEST(CpuRandomSources, CounterRuns) {
  const UINT64 First = CpuCounterRead();
  UINT64 Later = First;
  // The bound makes a stuck counter fail below instead of hanging.
  for (UINTN Read = 0; Read < 1000000 && Later == First; Read++) {
    Later = CpuCounterRead();
  }
  EXPECT_NE(Later, First);
}
