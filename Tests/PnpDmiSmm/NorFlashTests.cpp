// The NOR flash part behind the change region: erase, bit-clearing writes, counters, its file,
// the operation log and the power cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "NorFlash.h"

namespace {

// Checks the simulated flash part through its status codes, its contents and its counters. A test
// opens a part with a base address, a size and an erase block size, then addresses it by absolute
// address, while Bytes is indexed from the base. Refused requests are tested along with good ones,
// because the counters, the log and a power cut each treat them differently.
TEST(NorFlashTest, WritesOnlyClearBitsAndAWriteWithoutEraseIsCaught) {
  NOR_FLASH Flash;
  ASSERT_EQ(NorFlashOpen(&Flash, 0xFF020000ULL, 0x2000, 0x1000, ""), EFI_SUCCESS);
  const UINT8 First[2] = {0x0F, 0xF0};
  EXPECT_EQ(NorFlashWrite(&Flash, 0xFF021000ULL, First, 2), EFI_SUCCESS);
  // Clearing further bits is what NOR can do; setting one back needs an erase.
  const UINT8 Fewer[1] = {0x0E};
  EXPECT_EQ(NorFlashWrite(&Flash, 0xFF021000ULL, Fewer, 1), EFI_SUCCESS);
  const UINT8 More[1] = {0xFF};
  // Going from F0h to FFh would set the low four bits, so the write fails, is counted as a fault
  // and leaves the byte as it was.
  EXPECT_EQ(NorFlashWrite(&Flash, 0xFF021001ULL, More, 1), EFI_DEVICE_ERROR);
  EXPECT_EQ(Flash.WriteFaults, 1u);
  EXPECT_EQ(Flash.Bytes[0x1000], 0x0E);
  EXPECT_EQ(Flash.Bytes[0x1001], 0xF0);
  // The sum is 2 + 1 + 1: the refused write counts as well.
  EXPECT_EQ(Flash.BytesWritten, 4u);

  EXPECT_EQ(NorFlashErase(&Flash, 0xFF021000ULL, 0x1000), EFI_SUCCESS);
  EXPECT_EQ(Flash.Bytes[0x1000], 0xFF);
  EXPECT_EQ(Flash.Erases, 1u);
  EXPECT_EQ(NorFlashErase(&Flash, 0xFF021800ULL, 0x800), EFI_INVALID_PARAMETER);
  // The start is aligned, but 2000h bytes from the second block would end 1000h past the part.
  EXPECT_EQ(NorFlashErase(&Flash, 0xFF021000ULL, 0x2000), EFI_INVALID_PARAMETER);
  UINT8 Buffer[4];
  EXPECT_EQ(NorFlashRead(&Flash, 0xFF021FFEULL, Buffer, 4), EFI_INVALID_PARAMETER);
  EXPECT_EQ(NorFlashRead(&Flash, 0xFF01FFFFULL, Buffer, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(NorFlashRead(&Flash, 0xFF021FFCULL, Buffer, 4), EFI_SUCCESS);
  // The two refused reads are not counted.
  EXPECT_EQ(Flash.Reads, 1u);
}

TEST(NorFlashTest, ContentsLiveInTheFileAndAFileOfTheWrongSizeIsRefused) {
  std::string Path = ::testing::TempDir() + "nor-flash-test.bin";
  // A file left by an earlier run would otherwise supply the starting contents.
  std::remove(Path.c_str());
  NOR_FLASH Flash;
  ASSERT_EQ(NorFlashOpen(&Flash, 0x1000, 0x1000, 0x1000, Path), EFI_SUCCESS);
  const UINT8 Byte[1] = {0x42};
  ASSERT_EQ(NorFlashWrite(&Flash, 0x1010, Byte, 1), EFI_SUCCESS);
  NOR_FLASH Again;
  // The first part is still open here, so the write must have reached the file at once.
  ASSERT_EQ(NorFlashOpen(&Again, 0x1000, 0x1000, 0x1000, Path), EFI_SUCCESS);
  EXPECT_EQ(Again.Bytes[0x10], 0x42);
  EXPECT_EQ(Again.Bytes[0x11], 0xFF);
  { std::ofstream(Path, std::ios::binary | std::ios::trunc) << "short"; }
  EXPECT_EQ(NorFlashOpen(&Again, 0x1000, 0x1000, 0x1000, Path), EFI_VOLUME_CORRUPTED);
  std::remove(Path.c_str());
}

// What stands in the file's place and is not a regular file is refused at once with a message: nothing
// hangs on a FIFO, nothing reads a device without end, a directory is no flash.
TEST(NorFlashTest, AFileThatIsNoRegularFileIsRefusedWithAMessage) {
  std::string Directory = ::testing::TempDir() + "nor-flash-kinds";
  std::string Fifo = Directory + "/fifo";
  std::string Device = Directory + "/device";
  std::string Folder = Directory + "/folder";
  (void)!system(("rm -rf '" + Directory + "' && mkdir -p '" + Folder + "' && mkfifo '" + Fifo + "' && ln -s /dev/zero '" +
                 Device + "'")
                    .c_str());
  for (const std::string &Path : {Fifo, Device, Folder}) {
    NOR_FLASH Flash;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(NorFlashOpen(&Flash, 0x1000, 0x1000, 0x1000, Path), EFI_VOLUME_CORRUPTED) << Path;
    std::string Errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(Errors.find(Path), std::string::npos) << Errors;
  }
  (void)!system(("rm -rf '" + Directory + "'").c_str());
}

TEST(NorFlashTest, TheLogHoldsEveryRequestInOrderAndAPowerCutStopsTheRest) {
  NOR_FLASH Flash;
  ASSERT_EQ(NorFlashOpen(&Flash, 0xFF020000ULL, 0x2000, 0x1000, ""), EFI_SUCCESS);
  UINT8 Buffer[4] = {1, 2, 3, 4};
  ASSERT_EQ(NorFlashRead(&Flash, 0xFF020000ULL, Buffer, 4), EFI_SUCCESS);
  EXPECT_TRUE(Flash.Log.empty());  // off until started

  NorFlashLogStart(&Flash);
  const UINT8 Bytes[3] = {0x11, 0x22, 0x33};
  EXPECT_EQ(NorFlashErase(&Flash, 0xFF021000ULL, 0x1000), EFI_SUCCESS);
  EXPECT_EQ(NorFlashWrite(&Flash, 0xFF021002ULL, Bytes + 1, 2), EFI_SUCCESS);
  EXPECT_EQ(NorFlashWrite(&Flash, 0xFF021002ULL, Bytes, 2), EFI_DEVICE_ERROR);  // 11h over 22h
  EXPECT_EQ(NorFlashErase(&Flash, 0xFF021800ULL, 0x800), EFI_INVALID_PARAMETER);
  EXPECT_EQ(NorFlashRead(&Flash, 0xFF021000ULL, Buffer, 4), EFI_SUCCESS);
  // The log also holds the write that failed and the misaligned erase, in the order they were
  // requested.
  std::vector<NOR_FLASH_OP> Expected = {
      {NorOpErase, 0xFF021000ULL, 0x1000}, {NorOpWrite, 0xFF021002ULL, 2}, {NorOpWrite, 0xFF021002ULL, 2},
      {NorOpErase, 0xFF021800ULL, 0x800},  {NorOpRead, 0xFF021000ULL, 4},
  };
  EXPECT_EQ(Flash.Log, Expected);
  std::ostringstream Text;
  Text << Flash.Log[0] << ", " << Flash.Log[1];
  EXPECT_EQ(Text.str(), "erase FF021000+1000, write FF021002+2");

  // Two more operations, then nothing reaches the part.
  NorFlashLogStart(&Flash);
  NorFlashCutPowerAfter(&Flash, 2);
  EXPECT_EQ(NorFlashErase(&Flash, 0xFF021000ULL, 0x1000), EFI_SUCCESS);
  EXPECT_EQ(NorFlashWrite(&Flash, 0xFF021000ULL, Bytes, 1), EFI_SUCCESS);
  EXPECT_EQ(NorFlashWrite(&Flash, 0xFF021001ULL, Bytes + 1, 1), EFI_DEVICE_ERROR);
  EXPECT_EQ(NorFlashErase(&Flash, 0xFF021000ULL, 0x1000), EFI_DEVICE_ERROR);
  UINT8 Untouched[2] = {0xAB, 0xCD};
  EXPECT_EQ(NorFlashRead(&Flash, 0xFF021000ULL, Untouched, 2), EFI_DEVICE_ERROR);
  // A read without power must not touch the caller's buffer.
  EXPECT_EQ(Untouched[0], 0xAB);
  EXPECT_EQ(Flash.Bytes[0x1000], 0x11);
  EXPECT_EQ(Flash.Bytes[0x1001], 0xFF);
  // The misaligned erase and the one after the power cut do not count, although the first of them
  // was logged.
  EXPECT_EQ(Flash.Erases, 2u);  // one before, one after the cut was armed
  // Requests made after the cut are not logged, unlike requests refused for their arguments.
  EXPECT_EQ(Flash.Log, (std::vector<NOR_FLASH_OP>{{NorOpErase, 0xFF021000ULL, 0x1000}, {NorOpWrite, 0xFF021000ULL, 1}}));

  NorFlashPowerOn(&Flash);
  EXPECT_EQ(NorFlashRead(&Flash, 0xFF021000ULL, Untouched, 2), EFI_SUCCESS);
  EXPECT_EQ(Untouched[0], 0x11);
  // Restoring power keeps the log: the two operations before the cut, then this read.
  EXPECT_EQ(Flash.Log.size(), 3u);
}

}  // namespace
