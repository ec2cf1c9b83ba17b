// The firmware seams of Platform/Uefi, run on the host against a recording ConOut and a fake RNG.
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

std::vector<std::u16string> mChunks;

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
  Write(u"line\r");
  Write(u"\nnext\n");
  EXPECT_EQ(Joined(), u"line\r\nnext\r\n");
}

TEST_F(ConsoleSinkTest, LongTextGoesOutInBoundedChunks) {
  std::u16string Text;
  std::u16string Shown;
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
  INTN Pools = 0;
};
FakeRng mRng;

EFI_STATUS EFIAPI FakeGetRng(EFI_RNG_PROTOCOL *, EFI_RNG_ALGORITHM *Algorithm, UINTN Length, UINT8 *Value) {
  mRng.Calls++;
  mRng.AlgorithmWasNull = (Algorithm == nullptr);
  // A failing generator may still have scribbled on its buffer.
  for (UINTN Index = 0; Index < Length; Index++) {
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

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mRng = FakeRng{};
    mRng.Protocol.GetRNG = FakeGetRng;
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
  for (UINTN Size : {1U, 16U, 64U, 65U, 300U}) {
    std::vector<UINT8> Output(Size, 0);
    ASSERT_TRUE(RandomBytes(Output.data(), Size)) << Size;
    EXPECT_TRUE(mRng.AlgorithmWasNull);
    for (UINTN Index = 0; Index < Size; Index++) {
      ASSERT_EQ(Output[Index], static_cast<UINT8>(0xA0 + Index)) << Size;
    }
  }
  EXPECT_TRUE(RandomSeed(nullptr, 0));
}

TEST_F(RandomTest, NoGeneratorLeavesOutputUntouched) {
  struct Case {
    BOOLEAN Present;
    EFI_STATUS Result;
    BOOLEAN NoBootServices;
  };
  const Case Cases[] = {
      {FALSE, EFI_SUCCESS, FALSE},
      {TRUE, EFI_DEVICE_ERROR, FALSE},
      {TRUE, EFI_NOT_READY, FALSE},
      {TRUE, EFI_SUCCESS, TRUE},
  };
  for (const Case &C : Cases) {
    mRng.Present = C.Present;
    mRng.Result = C.Result;
    gBS = C.NoBootServices ? nullptr : &mBootServices;
    for (UINTN Size : {8U, 200U}) {
      std::vector<UINT8> Output(Size, 0x5A);
      EXPECT_FALSE(RandomBytes(Output.data(), Size));
      EXPECT_EQ(Output, std::vector<UINT8>(Size, 0x5A));
    }
    EXPECT_EQ(RandomSeed(nullptr, 0), C.Present && !C.NoBootServices);
  }
}

TEST_F(RandomTest, EmptyAndNullRequests) {
  UINT8 Byte = 0x5A;
  EXPECT_TRUE(RandomBytes(&Byte, 0));
  EXPECT_FALSE(RandomBytes(nullptr, 4));
  EXPECT_EQ(Byte, 0x5A);
  EXPECT_EQ(mRng.Calls, 0U);
}

// ---- Compiler support ----

TEST(CompilerSupport, CopiesMatchTheHostAtEveryAlignmentAndOverlap) {
  UINT8 Pattern[96];
  for (UINTN Index = 0; Index < sizeof(Pattern); Index++) {
    Pattern[Index] = static_cast<UINT8>(Index * 7 + 1);
  }
  for (UINTN From = 0; From < 12; From++) {
    for (UINTN To = 0; To < 12; To++) {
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
        GlueMemcpy(Copy + To, Pattern + From + 40, Length);
        std::memcpy(HostCopy + To, Pattern + From + 40, Length);
        ASSERT_EQ(std::memcmp(Copy, HostCopy, sizeof(Copy)), 0) << From << " " << To << " " << Length;
      }
    }
  }
}

TEST(CompilerSupport, SetFillsExactlyTheRange) {
  for (UINTN Start = 0; Start < 9; Start++) {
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

TEST(CompilerSupport, CompareOrdersBytesAsUnsigned) {
  const UINT8 Low[] = {1, 2, 0x7F};
  const UINT8 High[] = {1, 2, 0x80};
  EXPECT_LT(GlueMemcmp(Low, High, 3), 0);
  EXPECT_GT(GlueMemcmp(High, Low, 3), 0);
  EXPECT_EQ(GlueMemcmp(Low, High, 2), 0);
  EXPECT_EQ(GlueMemcmp(Low, High, 0), 0);
}

}  // namespace
