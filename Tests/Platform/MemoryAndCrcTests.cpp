// Overlapping copies, pool reallocation, configuration tables, PCD and CRC-32.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Crc32Lib.h"
#include "FakeBootServices.h"
#include "Guids.h"
#include "MemoryLib.h"
#include "PcdLib.h"
#include "Protocol/Pcd.h"
#include "ServicesLib.h"

namespace {

TEST(Memory, OverlappingCopiesBothWays) {
  char Forward[] = "abcdefgh";
  // Moves "abcde" up by two: "ab" stays in front and "h" behind, giving "ababcdeh". The second
  // copy moves "cdefg" down and leaves the old "fgh" at the end. Each direction breaks a copy that
  // always runs the other way.
  CopyMem(Forward + 2, Forward, 5);
  EXPECT_STREQ(Forward, "ababcdeh");
  char Backward[] = "abcdefgh";
  CopyMem(Backward, Backward + 2, 5);
  EXPECT_STREQ(Backward, "cdefgfgh");

  UINT8 Bytes[4] = {1, 2, 3, 4};
  SetMem(Bytes, 3, 0xEE);
  EXPECT_EQ(Bytes[2], 0xEE);
  EXPECT_EQ(Bytes[3], 4);
  // Clears all four bytes, including the 4 that SetMem had to leave alone.
  SecureZeroMem(Bytes, sizeof(Bytes));
  EXPECT_EQ(CompareMem(Bytes, "\0\0\0\0", 4), 0);
  EXPECT_GT(CompareMem("\xF0", "\x01", 1), 0) << "bytes compare unsigned";
}

// Ownership moves only on success: a grown block replaces the old one, which is freed, while a
// failed call leaves the old block with the caller.
TEST(Memory, ReallocateKeepsDataAndOldOnFailure) {
  FakeFirmware Firmware;
  UINT8 *Old = static_cast<UINT8 *>(AllocateCopyPool(3, "xyz"));
  ASSERT_NE(Old, nullptr);
  // The old size comes first and tells how much to copy. The fake pool hands out 0xA5 bytes, so
  // the zeros behind "xyz" must come from the library.
  UINT8 *Grown = static_cast<UINT8 *>(ReallocatePool(3, 8, Old));
  ASSERT_NE(Grown, nullptr);
  EXPECT_EQ(std::memcmp(Grown, "xyz\0\0\0\0\0", 8), 0) << "grown part is zeroed";
  EXPECT_EQ(Firmware.LivePool.count(Old), 0U) << "old buffer freed";

  Firmware.PoolFails = TRUE;
  EXPECT_EQ(ReallocatePool(8, 16, Grown), nullptr);
  EXPECT_EQ(Firmware.LivePool.count(Grown), 1U) << "old buffer kept when the pool is exhausted";
  EXPECT_EQ(AllocateZeroPool(4), nullptr);
  Firmware.PoolFails = FALSE;

  {
    // Scoped gives its block back at the end of the braces; the check for an empty LivePool below
    // would fail if it did not.
    PoolPtr<UINT8> Scoped(static_cast<UINT8 *>(AllocateZeroPool(4)));
    EXPECT_EQ(Scoped[3], 0);
  }
  FreePool(Grown);
  EXPECT_TRUE(Firmware.LivePool.empty());
  // Freeing null is allowed and does nothing.
  FreePool(nullptr);
}

TEST(Services, ConfigurationTableLookup) {
  FakeFirmware Firmware;
  int Smbios3 = 0;
  // The wanted entry is second, so the lookup has to go past one that does not match.
  EFI_CONFIGURATION_TABLE Tables[] = {{gEfiSmbiosTableGuid, nullptr}, {gEfiSmbios3TableGuid, &Smbios3}};
  Firmware.SystemTable.ConfigurationTable = Tables;
  Firmware.SystemTable.NumberOfTableEntries = 2;
  VOID *Table = nullptr;
  EXPECT_EQ(EfiGetSystemConfigurationTable(&gEfiSmbios3TableGuid, &Table), EFI_SUCCESS);
  EXPECT_EQ(Table, &Smbios3);
  EXPECT_EQ(EfiGetSystemConfigurationTable(&gPcdProtocolGuid, &Table), EFI_NOT_FOUND);
  EXPECT_EQ(EfiGetSystemConfigurationTable(nullptr, &Table), EFI_INVALID_PARAMETER);
}

UINT32 mPcd247 = 0;
// Knows the single token 247; other tokens read as 0 and cannot be set.
UINT32 EFIAPI FakeGet32(UINTN Token) { return Token == 247 ? mPcd247 : 0; }
EFI_STATUS EFIAPI FakeSet32(UINTN Token, UINT32 Value) {
  if (Token != 247) {
    return EFI_NOT_FOUND;
  }
  mPcd247 = Value;
  return EFI_SUCCESS;
}

TEST(Services, DynamicPcd) {
  FakeFirmware Firmware;
  // Without the service a read gives 0, which looks the same as a stored 0; only the set reports
  // that nothing is there.
  EXPECT_EQ(PcdGet32(247), 0U);
  EXPECT_EQ(PcdSet32(247, 1), EFI_NOT_FOUND) << "no PCD service";

  PCD_PROTOCOL Pcd{};
  Pcd.Get32 = FakeGet32;
  Pcd.Set32 = FakeSet32;
  // The service appears after the calls above have failed, so the library must look again and not
  // remember the earlier miss.
  Firmware.Protocols[GuidKey(&gPcdProtocolGuid)] = &Pcd;
  EXPECT_EQ(PcdSet32(247, 0x7FE00000U), EFI_SUCCESS);
  EXPECT_EQ(PcdGet32(247), 0x7FE00000U);
}

// A firmware with tokens 1 to 58 (as OVMF has), one that cannot walk them, and one that walks forever.
UINTN mPcdLastToken = 58;
EFI_STATUS EFIAPI FakeGetNextToken(const EFI_GUID *Guid, UINTN *Token) {
  if (Guid != nullptr || *Token >= mPcdLastToken) {
    *Token = 0;
    return EFI_NOT_FOUND;
  }
  (*Token)++;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeCannotWalk(const EFI_GUID *, UINTN *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI FakeWalksForever(const EFI_GUID *, UINTN *Token) {
  *Token = 1;
  return EFI_SUCCESS;
}

TEST(Services, DynamicPcdTokenWalk) {
  FakeFirmware Firmware;
  EXPECT_FALSE(PcdTokenExists(247)) << "no PCD service";
  PCD_PROTOCOL Pcd{};
  Firmware.Protocols[GuidKey(&gPcdProtocolGuid)] = &Pcd;
  EXPECT_FALSE(PcdTokenExists(247)) << "no walk";
  Pcd.GetNextToken = FakeGetNextToken;
  EXPECT_TRUE(PcdTokenExists(58));
  EXPECT_TRUE(PcdTokenExists(1));
  EXPECT_FALSE(PcdTokenExists(247));
  EXPECT_FALSE(PcdTokenExists(0));
  mPcdLastToken = 300;
  EXPECT_TRUE(PcdTokenExists(247));
  Pcd.GetNextToken = FakeCannotWalk;
  EXPECT_FALSE(PcdTokenExists(247));
  Pcd.GetNextToken = FakeWalksForever;
  EXPECT_FALSE(PcdTokenExists(247));
}

TEST(Crc32, KnownValuesAndContinuation) {
  EXPECT_EQ(CalculateCrc32("123456789", 9), 0xCBF43926U);
  EXPECT_EQ(CalculateCrc32("", 0), 0U);
  EXPECT_EQ(CalculateCrc32("a", 1), 0xE8B7BE43U);
  // The result of one piece is the starting value for the next, and 0 starts a new sum, so callers
  // need no separate final step.
  EXPECT_EQ(Crc32Update(Crc32Update(0, "1234", 4), "56789", 5), 0xCBF43926U);
}

// The polynomial a bit at a time: what the table steps must agree with.
UINT32 BitwiseCrc32(const UINT8 *Data, UINTN Length) {
  // The state starts as all ones and is inverted at the end, so an empty input gives 0.
  UINT32 State = 0xFFFFFFFFU;
  for (UINTN Index = 0; Index < Length; Index++) {
    State ^= Data[Index];
    for (int Bit = 0; Bit < 8; Bit++) {
      // Works from the low bit up: when the bit shifted out is 1, the reversed polynomial is
      // folded in.
      State = (State & 1) ? (State >> 1) ^ 0xEDB88320U : State >> 1;
    }
  }
  return ~State;
}

TEST(Crc32, EveryLengthStartAndSplitAgreesWithTheBitwiseCrc) {
  std::vector<UINT8> Data(70000);
  // A fixed seed makes the data the same on every run, so a failure can be repeated.
  UINT32 Seed = 12345;
  for (UINT8 &Byte : Data) {
    Seed = Seed * 1103515245U + 12345U;
    // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
    // steps.
    Byte = (UINT8)(Seed >> 16);
  }
  // Eight starts cover every alignment within 8 bytes, and lengths up to 40 cover short inputs
  // with every possible remainder.
  for (UINTN Start = 0; Start < 8; Start++) {
    for (UINTN Length = 0; Length <= 40; Length++) {
      ASSERT_EQ(CalculateCrc32(Data.data() + Start, Length), BitwiseCrc32(Data.data() + Start, Length))
          << "start " << Start << " length " << Length;
    }
  }
  UINT32 Whole = BitwiseCrc32(Data.data(), Data.size());
  EXPECT_EQ(CalculateCrc32(Data.data(), Data.size()), Whole);
  // The splits fall just before, on and after 8 bytes, and far into the data. All are below 70000,
  // so neither piece is empty.
  for (UINTN Split : {1, 7, 8, 9, 4095, 65536}) {
    EXPECT_EQ(Crc32Update(Crc32Update(0, Data.data(), Split), Data.data() + Split, Data.size() - Split), Whole)
        << "split at " << Split;
  }
}

}  // namespace
