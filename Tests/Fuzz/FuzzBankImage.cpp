// A flash bank file of any contents, laid out by vornsim image build --firmware: a bank it takes keeps
// its firmware's bytes, and the image reads back, as the firmware reads it, with the table after the
// firmware and blocks on whole sectors inside the bank; one it refuses says why.
//
// Input: the padding byte (u8), then the firmware's bytes; the bank is those bytes padded to 4.5 MiB.
#include <cstring>

#include "FirmwareImageBank.h"
#include "FirmwareImageCheck.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  constexpr size_t kBank = 0x480000;
  if (Size < 1 || Size - 1 > kBank) {
    return 0;
  }
  std::vector<UINT8> Bank(kBank, Data[0]);
  memcpy(Bank.data(), Data + 1, Size - 1);
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  Options.Size = Bank.size();
  std::vector<UINT8> Image;
  std::string Error;
  if (!FirmwareImageBuildOnBank(Bank, &Options, &Image, &Error)) {
    FUZZ_CHECK(!Error.empty());
    return 0;
  }
  FUZZ_CHECK(Image.size() == Bank.size());
  FW_IMAGE_TABLE Table;
  FUZZ_CHECK(FwImageReadTable(Image.data(), Image.size(), Image.size(), &Table) == EFI_SUCCESS);
  FW_IMAGE_BLOCK Firmware;
  FwImageTableBlock(Image.data(), &Table, 0, &Firmware);
  FUZZ_CHECK(Firmware.Type == BIOS_BLOCK_FV_SEC && Firmware.Offset == 0);
  FUZZ_CHECK(Table.TableOffset == Firmware.Size + FIRMWARE_IMAGE_TABLE_OFFSET);
  FUZZ_CHECK(memcmp(Image.data(), Bank.data(), (size_t)Firmware.Size) == 0);
  for (UINT32 Index = 1; Index < Table.BlockCount; Index++) {
    FW_IMAGE_BLOCK Block;
    FwImageTableBlock(Image.data(), &Table, Index, &Block);
    FUZZ_CHECK(Block.Offset % FIRMWARE_BANK_SECTOR == 0 && Block.Size % FIRMWARE_BANK_SECTOR == 0);
    FUZZ_CHECK(Block.Offset >= Firmware.Size + FIRMWARE_BANK_SECTOR);
  }
  // The image is one for this machine: its own check, with itself as the flash, lets it in.
  FUZZ_CHECK(FwImageCheck(Image.data(), Image.size(), Image.data(), Image.size(), FALSE, &Table) == EFI_SUCCESS);
  return 0;
}
