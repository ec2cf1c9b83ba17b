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
BOOLEAN MachineTable(const std::vector<UINT8> &Image, UINT32 FlashSize, FIRMWARE_IMAGE_TABLE *Table) {
  std::string Error;
  UINT64 Limit = FlashSize != 0 ? FlashSize : ~0ULL;
  return FirmwareImageReadTable(Image.data(), Image.size(), Limit, Table, &Error);
}

BOOLEAN MachineKey(const std::vector<UINT8> &Image, const FIRMWARE_IMAGE_TABLE &Table, UINT64 *Key) {
  std::u16string Id;
  return FirmwareImageBiosId(Image.data(), Image.size(), &Table, &Id, Key);
}

// The last block of a type, as the tool keeps it; NULL when there is none.
const FIRMWARE_IMAGE_BLOCK *LastOf(const FIRMWARE_IMAGE_TABLE &Table, UINT32 Type) {
  const FIRMWARE_IMAGE_BLOCK *Found = nullptr;
  for (const FIRMWARE_IMAGE_BLOCK &Block : Table.Blocks) {
    Found = Block.Type == Type ? &Block : Found;
  }
  return Found;
}

BOOLEAN Signed(const std::vector<UINT8> &Image, const FIRMWARE_IMAGE_BLOCK *Block) {
  UINT32 Value = 0;
  if (Block == nullptr || Block->Size < FV_SIGNATURE_OFFSET + 4) {
    return FALSE;
  }
  memcpy(&Value, Image.data() + Block->Offset + FV_SIGNATURE_OFFSET, 4);
  return Value == FV_SIGNATURE;
}

// The flash's key the rollback check may trust: the lower key of its signed volumes; none while the
// main volume is signed and its backup is not, or neither is. *Unfinished: the main volume is unsigned,
// and the backup's own version may finish the update.
BOOLEAN TrustedKey(const std::vector<UINT8> &Image, const FIRMWARE_IMAGE_TABLE &Table, UINT64 *Key,
                   BOOLEAN *Unfinished) {
  const FIRMWARE_IMAGE_BLOCK *Main = LastOf(Table, BIOS_BLOCK_FV_MAIN);
  const FIRMWARE_IMAGE_BLOCK *Backup = LastOf(Table, BIOS_BLOCK_FV_MAIN_BACKUP);
  if (Main == nullptr) {
    return FALSE;
  }
  BOOLEAN MainSigned = Signed(Image, Main);
  BOOLEAN BackupSigned = Signed(Image, Backup);
  if ((MainSigned && Backup != nullptr && !BackupSigned) || (!MainSigned && !BackupSigned)) {
    return FALSE;
  }
  *Unfinished = !MainSigned;
  UINT64 Keys[2];
  BOOLEAN Have[2] = {FALSE, FALSE};
  const FIRMWARE_IMAGE_BLOCK *Volumes[2] = {MainSigned ? Main : nullptr, BackupSigned ? Backup : nullptr};
  for (UINTN Index = 0; Index < 2; Index++) {
    if (Volumes[Index] != nullptr) {
      FIRMWARE_IMAGE_TABLE One = Table;
      One.Blocks = {*Volumes[Index]};
      One.Blocks[0].Type = BIOS_BLOCK_FV_MAIN;
      Have[Index] = MachineKey(Image, One, &Keys[Index]);
    }
  }
  if (!Have[0] && !Have[1]) {
    return FALSE;
  }
  *Key = !Have[0] ? Keys[1] : !Have[1] || Keys[0] < Keys[1] ? Keys[0] : Keys[1];
  return TRUE;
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
  FlashSize = (Flags & 1) != 0 ? FlashSize : 0;

  std::string Output;
  HostConsoleCapture(&Output);
  BIOS_LAYOUT Layout;
  EFI_STATUS Status = FindBiosInfo(New.data(), New.size(), FlashSize, &Layout);
  FIRMWARE_IMAGE_TABLE Table;
  BOOLEAN Machine = MachineTable(New, FlashSize, &Table);
  FUZZ_CHECK(Machine == !EFI_ERROR(Status));
  if (!EFI_ERROR(Status)) {
    FUZZ_CHECK(Layout.BlockCount == Table.Blocks.size());
    for (UINT32 Index = 0; Index < Layout.BlockCount; Index++) {
      const BIOS_INFO_BLOCK *Block = LayoutBlock(&Layout, Index);
      UINT64 Offset = BiosBlockOffset(&Layout, Block);
      UINT64 Length = BiosBlockSize(Block);
      FUZZ_CHECK(Offset == Table.Blocks[Index].Offset && Length == Table.Blocks[Index].Size);
      FUZZ_CHECK(Offset <= New.size() && Length <= New.size() - Offset);
      FUZZ_CHECK(FlashSize == 0 || (Offset <= FlashSize && Length <= FlashSize - Offset));
      CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1];
      BiosBlockName(Block, Name);
      FUZZ_CHECK(Name[BIOS_INFO_NAME_LENGTH] == 0);
    }
  } else {
    FUZZ_CHECK(Layout.Header == nullptr && LayoutBlock(&Layout, 0) == nullptr);
  }

  BOOLEAN NotNewer = IsNotNewerBios(New.data(), New.size(), Current.data(), Current.size(), FlashSize);
  FIRMWARE_IMAGE_TABLE CurrentTable;
  UINT64 NewKey;
  UINT64 CurrentKey;
  BOOLEAN Unfinished = FALSE;
  BOOLEAN Expected = Machine && MachineKey(New, Table, &NewKey) && MachineTable(Current, FlashSize, &CurrentTable) &&
                     TrustedKey(Current, CurrentTable, &CurrentKey, &Unfinished) &&
                     (Unfinished ? NewKey < CurrentKey : NewKey <= CurrentKey);
  FUZZ_CHECK(NotNewer == Expected);
  HostConsoleCapture(nullptr);
  return 0;
}
