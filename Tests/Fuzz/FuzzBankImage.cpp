// A flash bank file of any contents, laid out by vornsim image build --firmware: a bank it takes keeps
// its firmware's bytes, and the image reads back, as the firmware reads it, with the table after the
// firmware and blocks on whole sectors inside the bank; one it refuses says why. The layout is the
// smallest one (16 KiB sectors), so that a run reads small buffers.
//
// Input: the padding byte (u8), then the firmware's bytes; the bank is those bytes padded to 192 KiB.
#include <cstring>

#include "FirmwareImageBank.h"
#include "FirmwareImageCheck.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  constexpr size_t kBank = 0x30000;
  constexpr UINT64 kSector = FIRMWARE_BANK_MIN_SECTOR;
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
  if (!FirmwareImageBuildOnBank(Bank, &Options, &Image, &Error, kSector, FIRMWARE_BANK_MIN_LAYOUT_SECTORS * kSector)) {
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
    FUZZ_CHECK(Block.Offset % kSector == 0 && Block.Size % kSector == 0);
    FUZZ_CHECK(Block.Offset >= Firmware.Size + kSector);
  }
  // The firmware finds the BIOS id the builder put in the main volume.
  FW_IMAGE_BLOCK Main;
  UINT64 Id = 0;
  FUZZ_CHECK(FwImageFindBlock(Image.data(), &Table, BIOS_BLOCK_FV_MAIN, &Main));
  FUZZ_CHECK(FwImageBiosId(Image.data(), Image.size(), &Main, &Id));
  FUZZ_CHECK(Id == Main.Offset + FIRMWARE_IMAGE_BIOS_ID_OFFSET + BIOS_ID_STRING_OFFSET);
  return 0;
}
