// The firmware seams of Platform/Uefi, run on the host against a recording ConOut, a fake RNG and fake
// processor sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Guids.h"
#include "PlatformSeams.h"
#include "Protocol/Rng.h"
#include "RandomLib.h"
#include "ServicesLib.h"

// CompilerSupport.cpp is built for this test with its symbols renamed, so the host's libc stays.
extern "C" {
VOID *GlueMemcpy(VOID *Destination, const VOID *Source, size_t Length);
VOID *GlueMemmove(VOID *Destination, const VOID *Source, size_t Length);
VOID *GlueMemset(VOID *Buffer, int Value, size_t Length);
int GlueMemcmp(const VOID *Left, const VOID *Right, size_t Length);
}

namespace {

// One entry per OutputString call, so tests can check both the text and how it was cut up.
std::vector<std::u16string> mChunks;

// Copies the string up to its NUL, as a console would read it; text behind an embedded NUL would
// be missing from the record.
EFI_STATUS EFIAPI RecordOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *String) {
  mChunks.emplace_back(String);
  return EFI_SUCCESS;
}

class ConsoleSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mChunks.clear();
    mConOut.OutputString = RecordOutputString;
    mSystemTable.ConOut = &mConOut;
    mSavedSystemTable = gST;
    // gST must point at the fake table before the write below, which would otherwise go to
    // whatever console was set before.
    gST = &mSystemTable;
    // A test before may have ended on a CR.
    Write(u"x");
    mChunks.clear();
  }
  void TearDown() override { gST = mSavedSystemTable; }

  static void Write(const std::u16string &Text) { ConsoleSinkWrite(Text.c_str(), Text.size()); }
  static std::u16string Joined() {
    std::u16string All;
    for (const auto &Chunk : mChunks) {
      All += Chunk;
    }
    return All;
  }

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL mConOut = {};
  EFI_SYSTEM_TABLE mSystemTable = {};
  EFI_SYSTEM_TABLE *mSavedSystemTable = nullptr;
};

TEST_F(ConsoleSinkTest, LineEndsBecomeCrLfOnce) {
  struct Case {
    std::u16string Text;
    std::u16string Shown;
  };
  // No case ends on a CR, so none changes how the next one's first character is treated. A lone
  // CR, as in the fourth case, passes through unchanged. The last case gives its length because
  // the literal would otherwise stop at the NUL.
  const Case Cases[] = {
      {u"a\nb", u"a\r\nb"},
      {u"a\r\nb", u"a\r\nb"},
      {u"\n\n", u"\r\n\r\n"},
      {u"a\rb\n", u"a\rb\r\n"},
      {std::u16string(u"a\0b\n", 4), u"ab\r\n"},  // a NUL would end OutputString early
  };
  for (const Case &C : Cases) {
    mChunks.clear();
    Write(C.Text);
    EXPECT_EQ(Joined(), C.Shown);
  }
}

TEST_F(ConsoleSinkTest, CrLfSplitAcrossWritesStaysCrLf) {
  // The sink has to remember this CR across calls; taken alone, the LF of the next write would get
  // a second CR.
  Write(u"line\r");
  Write(u"\nnext\n");
  EXPECT_EQ(Joined(), u"line\r\nnext\r\n");
}

TEST_F(ConsoleSinkTest, LongTextGoesOutInBoundedChunks) {
  std::u16string Text;
  std::u16string Shown;
  // Every seventh character is a line end, 57 in 400, so the shown text has 457 characters and
  // needs at least four chunks of 128.
  for (int Index = 0; Index < 400; Index++) {
    const char16_t Char = (Index % 7 == 6) ? u'\n' : static_cast<char16_t>(u'A' + Index % 26);
    Text += Char;
    Shown += (Char == u'\n') ? std::u16string(u"\r\n") : std::u16string(1, Char);
  }
  Write(Text);
  EXPECT_EQ(Joined(), Shown);
  EXPECT_GT(mChunks.size(), 1U);
  for (const auto &Chunk : mChunks) {
    EXPECT_LE(Chunk.size(), 128U);
  }
}

TEST_F(ConsoleSinkTest, NoConsoleNoCrash) {
  // First a system table without a console, then no system table at all. TearDown puts the saved
  // one back.
  mSystemTable.ConOut = nullptr;
  Write(u"dropped\n");
  gST = nullptr;
  Write(u"dropped\n");
  EXPECT_TRUE(mChunks.empty());
}

// ---- Random bytes ----

struct FakeRng {
  EFI_RNG_PROTOCOL Protocol;
  BOOLEAN Present = TRUE;
  EFI_STATUS Result = EFI_SUCCESS;
  BOOLEAN AlgorithmWasNull = FALSE;
  UINTN Calls = 0;
  // Allocations minus frees, signed so that one free too many shows as -1. TearDown expects 0.
  INTN Pools = 0;
};
FakeRng mRng;

// The processor sources RandomBytes falls back on, in place of CPUID, RDRAND and the counter.
struct FakeCpu {
  BOOLEAN Offered = FALSE;
  UINTN FailuresLeft = 0;  // draws that report no value ready before the next succeeds
  UINTN Draws = 0;
  // Goes up by one with each successful draw, so a test can tell from the output which words were
  // used.
  UINT64 NextWord = 0x1122334455667788ULL;
  UINT64 Counter = 1000;
  UINT64 CounterStep = 1;
  UINTN CounterReads = 0;
};
FakeCpu mCpu;

}  // namespace

// This and the two functions below stand outside the unnamed namespace, since RandomBytes links to
// them by name.
BOOLEAN CpuRandomOffered(VOID) { return mCpu.Offered; }

// A failed draw counts in Draws but uses up no word and leaves Value alone. With FailuresLeft at 3
// the fourth draw returns the first NextWord.
BOOLEAN CpuRandomDraw(UINT64 *Value) {
  mCpu.Draws++;
  if (mCpu.FailuresLeft > 0) {
    mCpu.FailuresLeft--;
    return FALSE;
  }
  *Value = mCpu.NextWord++;
  return TRUE;
}

// Steps before it returns, so the first read with the defaults gives 1001; a CounterStep of 0
// gives a stopped counter.
UINT64 CpuCounterRead(VOID) {
  mCpu.CounterReads++;
  mCpu.Counter += mCpu.CounterStep;
  return mCpu.Counter;
}

namespace {

EFI_STATUS EFIAPI FakeGetRng(EFI_RNG_PROTOCOL *, EFI_RNG_ALGORITHM *Algorithm, UINTN Length, UINT8 *Value) {
  mRng.Calls++;
  mRng.AlgorithmWasNull = (Algorithm == nullptr);
  // A failing generator may still have scribbled on its buffer.
  for (UINTN Index = 0; Index < Length; Index++) {
    // The value wraps to 0 at index 96. It restarts at 0xA0 in each call, so RngPattern(300) would
    // not match output pieced together from, say, 64-byte calls.
    Value[Index] = static_cast<UINT8>(0xA0 + Index);
  }
  return mRng.Result;
}

EFI_STATUS EFIAPI FakeLocateProtocol(EFI_GUID *Protocol, VOID *, VOID **Interface) {
  if (mRng.Present && CompareGuid(Protocol, &gEfiRngProtocolGuid)) {
    *Interface = &mRng.Protocol;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  *Buffer = ::operator new(Size);
  mRng.Pools++;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePool(VOID *Buffer) {
  ::operator delete(Buffer);
  mRng.Pools--;
  return EFI_SUCCESS;
}

std::vector<UINT8> RngPattern(UINTN Size) {
  std::vector<UINT8> Bytes(Size);
  for (UINTN Index = 0; Index < Size; Index++) {
    Bytes[Index] = static_cast<UINT8>(0xA0 + Index);
  }
  return Bytes;
}

// The bytes of the fake RDRAND's words from First on, little-endian, cut to Size.
std::vector<UINT8> CpuPattern(UINT64 First, UINTN Size) {
  std::vector<UINT8> Bytes(Size);
  for (UINTN Index = 0; Index < Size; Index++) {
    // Byte Index comes from word Index / 8, lowest byte first. With First ending in 0x7788, byte 0
    // is 0x88, byte 1 is 0x77 and byte 8, from First + 1, is 0x89.
    Bytes[Index] = static_cast<UINT8>((First + Index / 8) >> (8 * (Index % 8)));
  }
  return Bytes;
}

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fakes are file-wide, so the counts and settings of the test before must go first.
    mRng = FakeRng{};
    mRng.Protocol.GetRNG = FakeGetRng;
    mCpu = FakeCpu{};
    mBootServices.LocateProtocol = FakeLocateProtocol;
    mBootServices.AllocatePool = FakeAllocatePool;
    mBootServices.FreePool = FakeFreePool;
    mSavedBootServices = gBS;
    gBS = &mBootServices;
  }
  void TearDown() override {
    gBS = mSavedBootServices;
    EXPECT_EQ(mRng.Pools, 0) << "scratch pool not freed";
  }

  EFI_BOOT_SERVICES mBootServices = {};
  EFI_BOOT_SERVICES *mSavedBootServices = nullptr;
};

TEST_F(RandomTest, BytesComeFromTheDefaultAlgorithm) {
  // The processor is offered as well, so the zero counts at the end show that it is left alone
  // while the firmware generator works.
  mCpu.Offered = TRUE;
  for (UINTN Size : {1U, 16U, 64U, 65U, 300U}) {
    std::vector<UINT8> Output(Size, 0);
    ASSERT_TRUE(RandomBytes(Output.data(), Size)) << Size;
    EXPECT_TRUE(mRng.AlgorithmWasNull);
    EXPECT_EQ(Output, RngPattern(Size)) << Size;
  }
  EXPECT_TRUE(RandomSeed(nullptr, 0));
  EXPECT_EQ(mCpu.Draws, 0U);
  EXPECT_EQ(mCpu.CounterReads, 0U);
}

// Firmware generator, then the processor's, then the counter mix: each step only when the one before
// gave nothing.
TEST_F(RandomTest, FallsBackFromTheFirmwareToTheProcessorToTheCounter) {
  enum class Source { Processor, Counter };
  struct Case {
    const char *Name;
    BOOLEAN RngPresent;
    EFI_STATUS RngResult;
    BOOLEAN NoBootServices;
    BOOLEAN CpuOffered;
    UINTN CpuFailures;
    Source Expected;
  };
  // A failure count that no test can use up. Draws must still end within the words needed plus 20,
  // which is 21 for 8 bytes.
  constexpr UINTN kNever = ~static_cast<UINTN>(0);
  const Case Cases[] = {
      {"no RNG protocol", FALSE, EFI_SUCCESS, FALSE, TRUE, 0, Source::Processor},
      {"RNG fails", TRUE, EFI_DEVICE_ERROR, FALSE, TRUE, 0, Source::Processor},
      {"RNG not ready", TRUE, EFI_NOT_READY, FALSE, TRUE, 0, Source::Processor},
      {"no boot services", TRUE, EFI_SUCCESS, TRUE, TRUE, 0, Source::Processor},
      {"RDRAND busy a moment", FALSE, EFI_SUCCESS, FALSE, TRUE, 3, Source::Processor},
      {"RDRAND never ready", FALSE, EFI_SUCCESS, FALSE, TRUE, kNever, Source::Counter},
      {"no RDRAND", FALSE, EFI_SUCCESS, FALSE, FALSE, 0, Source::Counter},
      {"nothing but the counter", TRUE, EFI_DEVICE_ERROR, FALSE, FALSE, 0, Source::Counter},
  };
  for (const Case &C : Cases) {
    // One whole word, a word and a half, and 25 words.
    for (UINTN Size : {8U, 12U, 200U}) {
      SCOPED_TRACE(testing::Message() << C.Name << ", " << Size << " bytes");
      mRng.Present = C.RngPresent;
      mRng.Result = C.RngResult;
      gBS = C.NoBootServices ? nullptr : &mBootServices;
      // A new processor per size puts NextWord and the counts back, so every size is checked
      // against the same first word.
      mCpu = FakeCpu{};
      mCpu.Offered = C.CpuOffered;
      mCpu.FailuresLeft = C.CpuFailures;
      const UINT64 FirstWord = mCpu.NextWord;

      std::vector<UINT8> Output(Size, 0x5A);
      ASSERT_TRUE(RandomBytes(Output.data(), Size));
      EXPECT_NE(Output, RngPattern(Size)) << "a failing GetRNG's buffer leaked out";
      if (C.Expected == Source::Processor) {
        EXPECT_EQ(Output, CpuPattern(FirstWord, Size));
        EXPECT_EQ(mCpu.CounterReads, 0U);
      } else {
        EXPECT_GT(mCpu.CounterReads, 0U);
        EXPECT_NE(Output, CpuPattern(FirstWord, Size));
        EXPECT_NE(Output, std::vector<UINT8>(Size, 0x5A));
        EXPECT_NE(Output, std::vector<UINT8>(Size, 0));
      }
      if (!C.CpuOffered) {
        EXPECT_EQ(mCpu.Draws, 0U) << "RDRAND used without CPUID's word for it";
      }
      // A generator that never has a value is given up on after a few tries.
      EXPECT_LE(mCpu.Draws, (Size + 7) / 8 + 20);
    }
    EXPECT_TRUE(RandomSeed(nullptr, 0));
  }
}

// The counter moves a little between reads (or not at all); the mix still gives bytes that change with
// every draw and in every position.
TEST_F(RandomTest, CounterMixVariesEveryByte) {
  mRng.Present = FALSE;
  // With step 0 all reads return 1000, so the variation cannot come from the counter.
  for (UINT64 Step : {0ULL, 1ULL, 37ULL}) {
    SCOPED_TRACE(testing::Message() << "counter step " << Step);
    mCpu = FakeCpu{};
    mCpu.CounterStep = Step;
    constexpr UINTN kDraws = 64;
    std::vector<std::vector<UINT8>> Draws;
    for (UINTN Draw = 0; Draw < kDraws; Draw++) {
      std::vector<UINT8> Output(8, 0);
      ASSERT_TRUE(RandomBytes(Output.data(), Output.size()));
      EXPECT_NE(Output, std::vector<UINT8>(8, 0));
      for (const auto &Earlier : Draws) {
        ASSERT_NE(Output, Earlier) << "draw " << Draw << " repeats an earlier one";
      }
      Draws.push_back(Output);
    }
    EXPECT_GE(mCpu.CounterReads, 2 * kDraws) << "one counter read per word is no mix";
    for (UINTN Position = 0; Position < 8; Position++) {
      UINT8 Seen[256] = {};
      UINTN Distinct = 0;
      for (const auto &Draw : Draws) {
        // The old count is 0 the first time a value appears, so each value adds to Distinct once;
        // more than 32 different values are needed in the 64 draws.
        Distinct += Seen[Draw[Position]]++ == 0 ? 1 : 0;
      }
      EXPECT_GT(Distinct, kDraws / 2) << "byte " << Position << " hardly changes";
    }
  }
}

// An empty request succeeds and a null buffer with a length fails; both must be settled before any
// source is asked.
TEST_F(RandomTest, EmptyAndNullRequests) {
  UINT8 Byte = 0x5A;
  EXPECT_TRUE(RandomBytes(&Byte, 0));
  EXPECT_FALSE(RandomBytes(nullptr, 4));
  EXPECT_EQ(Byte, 0x5A);
  EXPECT_EQ(mRng.Calls, 0U);
  EXPECT_EQ(mCpu.Draws + mCpu.CounterReads, 0U);
}

// ---- Compiler support ----

TEST(CompilerSupport, CopiesMatchTheHostAtEveryAlignmentAndOverlap) {
  UINT8 Pattern[96];
  for (UINTN Index = 0; Index < sizeof(Pattern); Index++) {
    // 7 is odd, so the 96 bytes are all different and a byte copied from the wrong place shows.
    Pattern[Index] = static_cast<UINT8>(Index * 7 + 1);
  }
  for (UINTN From = 0; From < 12; From++) {
    for (UINTN To = 0; To < 12; To++) {
      // The offsets cover every pair of alignments within 8 bytes, and the lengths give overlap in
      // both directions as well as none.
      for (UINTN Length = 0; Length <= 40; Length++) {
        UINT8 Ours[96];
        UINT8 Host[96];
        std::memcpy(Ours, Pattern, sizeof(Pattern));
        std::memcpy(Host, Pattern, sizeof(Pattern));
        EXPECT_EQ(GlueMemmove(Ours + To, Ours + From, Length), Ours + To);
        std::memmove(Host + To, Host + From, Length);
        ASSERT_EQ(std::memcmp(Ours, Host, sizeof(Ours)), 0) << From << " " << To << " " << Length;

        UINT8 Copy[96] = {};
        UINT8 HostCopy[96] = {};
        // Separate buffers, since memcpy does not allow overlap. The source ends at most at 11 +
        // 40 + 40 = 91, inside the 96 bytes.
        GlueMemcpy(Copy + To, Pattern + From + 40, Length);
        std::memcpy(HostCopy + To, Pattern + From + 40, Length);
        ASSERT_EQ(std::memcmp(Copy, HostCopy, sizeof(Copy)), 0) << From << " " << To << " " << Length;
      }
    }
  }
}

TEST(CompilerSupport, SetFillsExactlyTheRange) {
  for (UINTN Start = 0; Start < 9; Start++) {
    // The furthest end is 8 + 40 = 48, which leaves at least 16 bytes of 0x11 behind the range to
    // show an overrun.
    for (UINTN Length = 0; Length <= 40; Length++) {
      UINT8 Ours[64];
      UINT8 Host[64];
      std::memset(Ours, 0x11, sizeof(Ours));
      std::memset(Host, 0x11, sizeof(Host));
      EXPECT_EQ(GlueMemset(Ours + Start, 0x1C5, Length), Ours + Start);  // only the low byte counts
      std::memset(Host + Start, 0xC5, Length);
      ASSERT_EQ(std::memcmp(Ours, Host, sizeof(Ours)), 0) << Start << " " << Length;
    }
  }
}

// As signed bytes 0x80 would be -128 and sort before 0x7F. Lengths 2 and 0 stop before the
// differing third byte and must give 0.
TEST(CompilerSupport, CompareOrdersBytesAsUnsigned) {
  const UINT8 Low[] = {1, 2, 0x7F};
  const UINT8 High[] = {1, 2, 0x80};
  EXPECT_LT(GlueMemcmp(Low, High, 3), 0);
  EXPECT_GT(GlueMemcmp(High, Low, 3), 0);
  EXPECT_EQ(GlueMemcmp(Low, High, 2), 0);
  EXPECT_EQ(GlueMemcmp(Low, High, 0), 0);
}

}  // namespace
