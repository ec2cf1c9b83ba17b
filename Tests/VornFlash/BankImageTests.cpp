// Images for a real flash bank: the firmware's bytes kept as they are, the layout in the padding after
// them on whole 256 KiB sectors, and the banks the builder cannot lay out.
#include <gtest/gtest.h>

#include <cstring>

#include "FirmwareImageBank.h"

namespace {

constexpr UINT64 S = FIRMWARE_BANK_SECTOR;

// A bank as the firmware packages ship it: code, erased space up to 2 MiB, zeros after.
std::vector<UINT8> Bank(UINT64 Size, UINT64 Code = 0x14A75C) {
  std::vector<UINT8> Bytes(Size, 0);
  for (UINT64 Index = 0; Index < 0x200000 && Index < Size; Index++) {
    Bytes[Index] = Index < Code ? (UINT8)(Index * 7 + 3) : 0xFF;
  }
  return Bytes;
}

BOOLEAN Build(const std::vector<UINT8> &Bytes, const char *Version, std::vector<UINT8> *Image, std::string *Error) {
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  Options.Version = Version;
  Options.Size = Bytes.size();
  return FirmwareImageBuildOnBank(Bytes, &Options, Image, Error);
}

TEST(BankImage, KeepsTheFirmwareAndLaysTheBlocksOnWholeSectorsOfThePaddingAfterIt) {
  const std::vector<UINT8> Bytes = Bank(0x1000000);
  std::vector<UINT8> Image;
  std::string Error;
  ASSERT_TRUE(Build(Bytes, "0200", &Image, &Error)) << Error;
  ASSERT_EQ(Image.size(), Bytes.size());
  // The firmware, and the padding past the layout, are the bank's own bytes.
  EXPECT_EQ(memcmp(Image.data(), Bytes.data(), 0x200000), 0);
  EXPECT_EQ(memcmp(Image.data() + 0x600000, Bytes.data() + 0x600000, Bytes.size() - 0x600000), 0);

  FIRMWARE_IMAGE_TABLE Table;
  ASSERT_TRUE(FirmwareImageReadTable(Image.data(), Image.size(), Image.size(), &Table, &Error)) << Error;
  EXPECT_EQ(Table.TableOffset, 0x200100u);
  ASSERT_EQ(Table.Blocks.size(), 8u);
  EXPECT_EQ(Table.Blocks[0].Type, (UINT32)BIOS_BLOCK_FV_SEC);
  EXPECT_EQ(Table.Blocks[0].Offset, 0u);
  EXPECT_EQ(Table.Blocks[0].Size, 0x200000u);
  // The sector with the table belongs to no block; the rest follow it back to back.
  UINT64 Next = 0x200000 + S;
  std::vector<UINT32> Types;
  for (size_t Index = 1; Index < Table.Blocks.size(); Index++) {
    const FIRMWARE_IMAGE_BLOCK &Block = Table.Blocks[Index];
    EXPECT_EQ(Block.Offset, Next) << FirmwareImageTypeName(Block.Type);
    EXPECT_EQ(Block.Size % S, 0u) << FirmwareImageTypeName(Block.Type);
    Next = Block.Offset + Block.Size;
    Types.push_back(Block.Type);
    UINT32 Signature;
    memcpy(&Signature, Image.data() + Block.Offset + FV_SIGNATURE_OFFSET, sizeof(Signature));
    EXPECT_EQ(Signature == FV_SIGNATURE, Block.Type == 3 || Block.Type == 5 || Block.Type == 6 || Block.Type == 7)
        << FirmwareImageTypeName(Block.Type);
  }
  EXPECT_LE(Next, 0x600000u);
  EXPECT_EQ(Types, std::vector<UINT32>({5, 0x81, 0x0A, 9, 6, 3, 7}));
  std::u16string Id;
  UINT64 Key;
  ASSERT_TRUE(FirmwareImageBiosId(Image.data(), Image.size(), &Table, &Id, &Key));
  EXPECT_EQ(Id, u"VORNAA64.SIM1.0200.D00");

  // Another version differs only inside the layout.
  std::vector<UINT8> Older;
  ASSERT_TRUE(Build(Bytes, "0100", &Older, &Error)) << Error;
  EXPECT_EQ(memcmp(Image.data(), Older.data(), 0x200000 + S), 0);
  EXPECT_NE(memcmp(Image.data(), Older.data(), Image.size()), 0);
}

TEST(BankImage, RefusesBanksItCannotLayOut) {
  std::vector<UINT8> Signed = Bank(0x1000000);
  memcpy(Signed.data() + 0x1234, "$BI$", 4);
  std::vector<UINT8> Full = Bank(0x800000);
  memset(Full.data() + 0x200000, 0x5A, 0x300001);
  struct CASE {
    std::vector<UINT8> Bytes;
    const char *Error;
  } Cases[] = {
      {Bank(0x1000000 + 0x20000), "a flash bank is whole sectors of 40000h bytes, not 1020000h"},
      {std::vector<UINT8>(0x1000000, 0xFF), "the bank holds no firmware: every byte is FFh"},
      {Full, "the firmware ends at 500001h: no room for the 400000h bytes of the layout after it"},
      {Signed, "the firmware holds a BiosInfo signature at 1234h"},
  };
  for (const CASE &Case : Cases) {
    std::vector<UINT8> Image;
    std::string Error;
    EXPECT_FALSE(Build(Case.Bytes, "0100", &Image, &Error)) << Case.Error;
    EXPECT_EQ(Error, Case.Error);
  }
}

}  // namespace
