// The platform stub's look at an image its flash protocol is given: nothing may be read outside the
// image or the flash, the table it accepts must agree with the machine's reading of the same bytes, and
// an image it lets in must carry the flash's machine id (unless told to skip it).
//
// Input: flags (u8: bit 1 skip the id check), a u32 that is not used (the FirmwareImage seeds' shape),
// where the new image ends (u16), then the bytes: the new image, then the flash.
#include "FirmwareImage.h"
#include "FuzzSupport.h"
#include "ImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  (VOID)FuzzTakeU32(&Input);
  UINT16 Split = FuzzTakeU16(&Input);
  std::vector<UINT8> New = FuzzTakeBytes(&Input, Split);
  std::vector<UINT8> Flash = FuzzTakeRest(&Input);
  // Exactly as long as they are, so that a read past the end is caught.
  New.shrink_to_fit();
  Flash.shrink_to_fit();

  STUB_IMAGE_TABLE Table;
  EFI_STATUS Status = StubImageReadTable(New.data(), New.size(), Flash.size(), &Table);
  FIRMWARE_IMAGE_TABLE Machine;
  std::string Error;
  BOOLEAN MachineRead = FirmwareImageReadTable(New.data(), New.size(), Flash.size(), &Machine, &Error);
  if (EFI_ERROR(Status)) {
    FUZZ_CHECK(Table.BlockCount == 0);
    // Only a table longer than the stub keeps may be one the machine reads.
    FUZZ_CHECK(!MachineRead || Machine.Blocks.size() > STUB_IMAGE_MAX_BLOCKS);
  } else {
    FUZZ_CHECK(MachineRead && Machine.Blocks.size() == Table.BlockCount);
    for (UINT32 Index = 0; Index < Table.BlockCount; Index++) {
      const STUB_IMAGE_BLOCK &Block = Table.Blocks[Index];
      FUZZ_CHECK(Block.Offset == Machine.Blocks[Index].Offset && Block.Size == Machine.Blocks[Index].Size);
      FUZZ_CHECK(Block.Offset <= New.size() && Block.Size <= New.size() - Block.Offset);
      FUZZ_CHECK(Block.Offset <= Flash.size() && Block.Size <= Flash.size() - Block.Offset);
    }
  }

  const BOOLEAN Skip = (Flags & 2) != 0;
  Status = StubImageCheck(New.data(), New.size(), Flash.data(), Flash.size(), Skip, &Table);
  if (!EFI_ERROR(Status)) {
    FUZZ_CHECK(New.size() <= Flash.size() && MachineRead);
    FIRMWARE_IMAGE_TABLE Own;
    std::u16string NewId;
    std::u16string OwnId;
    UINT64 Key;
    if (!Skip) {
      FUZZ_CHECK(FirmwareImageBiosId(New.data(), New.size(), &Machine, &NewId, &Key));
      FUZZ_CHECK(FirmwareImageReadTable(Flash.data(), Flash.size(), Flash.size(), &Own, &Error));
      FUZZ_CHECK(FirmwareImageBiosId(Flash.data(), Flash.size(), &Own, &OwnId, &Key));
      // Ids that end early compare as far as they go, the NUL included.
      NewId.resize(BIOS_ID_MACHINE_LENGTH);
      OwnId.resize(BIOS_ID_MACHINE_LENGTH);
      FUZZ_CHECK(NewId == OwnId);
    }
  }
  return 0;
}
