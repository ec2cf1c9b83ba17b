// The firmware's check of an image its flash protocol is given, held against the flash tool's own
// reading: nothing may be read outside the image or the flash, a table the firmware accepts must be the
// table the tool reads (same blocks), and an image it lets in must carry the flash's whole machine id
// (unless told to skip it).
//
// Input: flags (u8: bit 1 skip the id check, bits 2 and 3 the update checks' flags), a u32 that is not
// used (the FirmwareImage seeds' shape), where the new image ends (u16), then the bytes: the new image,
// then the flash.
#include "FirmwareImageCheck.h"
#include "FlashUpdate.h"
#include "FuzzSupport.h"
#include "HostPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzHostStart();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  (VOID)FuzzTakeU32(&Input);
  UINT16 Split = FuzzTakeU16(&Input);
  std::vector<UINT8> New = FuzzTakeBytes(&Input, Split);
  std::vector<UINT8> Flash = FuzzTakeRest(&Input);
  // Exactly as long as they are, so that a read past the end is caught.
  New.shrink_to_fit();
  Flash.shrink_to_fit();

  FW_IMAGE_TABLE Table;
  EFI_STATUS Status = FwImageReadTable(New.data(), New.size(), Flash.size(), &Table);
  BIOS_LAYOUT Layout;
  BIOS_INFO_PROBLEM Problem;
  // The tool's reading, with the flash's size as its limit (0 would mean none).
  BOOLEAN ToolRead = !Flash.empty() && !EFI_ERROR(ParseBiosInfo(New.data(), New.size(), (UINT32)Flash.size(), &Layout,
                                                                 &Problem));
  if (!Flash.empty() && Flash.size() <= 0xFFFFFFFFULL) {
    FUZZ_CHECK(ToolRead == !EFI_ERROR(Status));
  }
  if (!EFI_ERROR(Status)) {
    for (UINT32 Index = 0; Index < Table.BlockCount; Index++) {
      FW_IMAGE_BLOCK Block;
      FwImageTableBlock(New.data(), &Table, Index, &Block);
      FUZZ_CHECK(Block.Offset <= New.size() && Block.Size <= New.size() - Block.Offset);
      FUZZ_CHECK(Block.Offset <= Flash.size() && Block.Size <= Flash.size() - Block.Offset);
      if (ToolRead) {
        const BIOS_INFO_BLOCK *Tool = LayoutBlock(&Layout, Index);
        FUZZ_CHECK(Tool != nullptr && BiosBlockType(Tool) == Block.Type && BiosBlockOffset(&Layout, Tool) == Block.Offset &&
                   BiosBlockSize(Tool) == Block.Size);
      }
    }
    FUZZ_CHECK(!ToolRead || Layout.BlockCount == Table.BlockCount);
  }

  const BOOLEAN Skip = (Flags & 2) != 0;
  Status = FwImageCheck(New.data(), New.size(), Flash.data(), Flash.size(), Skip, &Table);
  if (!EFI_ERROR(Status)) {
    FUZZ_CHECK(New.size() <= Flash.size());
    if (!Skip) {
      FW_IMAGE_BLOCK Main;
      FW_IMAGE_BLOCK Own;
      FW_IMAGE_TABLE OwnTable;
      UINT64 NewId;
      UINT64 OwnId;
      FUZZ_CHECK(FwImageFindBlock(New.data(), &Table, BIOS_BLOCK_FV_MAIN, &Main));
      FUZZ_CHECK(FwImageBiosId(New.data(), New.size(), &Main, &NewId));
      FUZZ_CHECK(!EFI_ERROR(FwImageReadTable(Flash.data(), Flash.size(), Flash.size(), &OwnTable)));
      FUZZ_CHECK(FwImageOwnVolume(Flash.data(), Flash.size(), &OwnTable, &Own));
      FUZZ_CHECK(FwImageBiosId(Flash.data(), Flash.size(), &Own, &OwnId));
      for (UINT32 Char = 0; Char < BIOS_ID_MACHINE_LENGTH; Char++) {
        UINT16 Left = (UINT16)(New[NewId + 2 * Char] | New[NewId + 2 * Char + 1] << 8);
        UINT16 Right = (UINT16)(Flash[OwnId + 2 * Char] | Flash[OwnId + 2 * Char + 1] << 8);
        FUZZ_CHECK(Left != 0 && Left == Right);
      }
    }
    // DefaultUpdate's checks of an accepted image read only inside both buffers; the fault they name
    // lies in the flash.
    FW_IMAGE_BLOCK Block;
    FW_IMAGE_BLOCK Kept;
    FW_IMAGE_SHARED_UNIT Fault;
    (VOID)FwImageTableOutsideKept(New.data(), &Table, Flash.data(), Flash.size(), &Kept);
    for (UINT64 Unit : {0x1000ULL, 0x40000ULL}) {
      (VOID)FwImageKeepsData(New.data(), &Table, Flash.data(), Flash.size(), Unit, &Block, &Kept);
      if (!FwImageVolumesApart(New.data(), &Table, Flash.data(), Flash.size(), Unit, Flags >> 2, &Fault)) {
        FUZZ_CHECK(Fault.EraseOffset < Flash.size() && Fault.EraseOffset % Unit == 0);
      }
    }
  }
  return 0;
}
