// A firmware image of any shape, read as the flash tool reads it (FindBiosInfo, IsNotNewerBios) and as
// the machine's firmware does (its table and BIOS id): nothing may be read outside the buffers, a table the
// tool keeps must lie inside its buffer and the flash, and the two readings must agree.
//
// Input: flags (u8: bit 0 the flash size is known), the flash size (u32), where the new image ends (u16),
// then the bytes: the new image, then the current flash copy.
#include <cstring>

#include "FirmwareImage.h"
#include "FlashUpdate.h"
#include "FuzzSupport.h"
#include "HostPlatform.h"

namespace {

// The machine's reading: the table's offsets, or none.
BOOLEAN MachineTable(const std::vector<UINT8> &Image, FIRMWARE_IMAGE_TABLE *Table) {
  std::string Error;
  UINT64 Limit = mFlashSize != 0 ? mFlashSize : ~0ULL;
  return FirmwareImageReadTable(Image.data(), Image.size(), Limit, Table, &Error);
}

BOOLEAN MachineKey(const std::vector<UINT8> &Image, const FIRMWARE_IMAGE_TABLE &Table, UINT64 *Key) {
  std::u16string Id;
  return FirmwareImageBiosId(Image.data(), Image.size(), &Table, &Id, Key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzHostStart();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  UINT32 FlashSize = FuzzTakeU32(&Input);
  UINT16 Split = FuzzTakeU16(&Input);
  std::vector<UINT8> New = FuzzTakeBytes(&Input, Split);
  std::vector<UINT8> Current = FuzzTakeRest(&Input);
  // Exactly as long as they are, so that a read past the end is caught.
  New.shrink_to_fit();
  Current.shrink_to_fit();
  mFlashSize = (Flags & 1) != 0 ? FlashSize : 0;

  std::string Output;
  HostConsoleCapture(&Output);
  EFI_STATUS Status = FindBiosInfo(New.data(), New.size());
  FIRMWARE_IMAGE_TABLE Table;
  BOOLEAN Machine = MachineTable(New, &Table);
  FUZZ_CHECK(Machine == !EFI_ERROR(Status));
  if (!EFI_ERROR(Status)) {
    FUZZ_CHECK(BiosInfoBlockCount() == Table.Blocks.size());
    for (UINT32 Index = 0; Index < BiosInfoBlockCount(); Index++) {
      const BIOS_INFO_BLOCK *Block = BiosInfoBlock(Index);
      UINT64 Offset = BiosBlockOffset(Block);
      UINT64 Length = Block->Size;
      FUZZ_CHECK(Offset == Table.Blocks[Index].Offset && Length == Table.Blocks[Index].Size);
      FUZZ_CHECK(Offset <= New.size() && Length <= New.size() - Offset);
      FUZZ_CHECK(mFlashSize == 0 || (Offset <= mFlashSize && Length <= mFlashSize - Offset));
      CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1];
      BiosBlockName(Block, Name);
      FUZZ_CHECK(Name[BIOS_INFO_NAME_LENGTH] == 0);
    }
  } else {
    FUZZ_CHECK(mBiosInfo.Header == nullptr && BiosInfoBlockCount() == 0);
  }

  BOOLEAN NotNewer = IsNotNewerBios(New.data(), New.size(), Current.data(), Current.size());
  FIRMWARE_IMAGE_TABLE CurrentTable;
  UINT64 NewKey;
  UINT64 CurrentKey;
  BOOLEAN Expected = Machine && MachineKey(New, Table, &NewKey) && MachineTable(Current, &CurrentTable) &&
                     MachineKey(Current, CurrentTable, &CurrentKey) && NewKey <= CurrentKey;
  FUZZ_CHECK(NotNewer == Expected);
  HostConsoleCapture(nullptr);
  mFlashSize = 0;
  return 0;
}
