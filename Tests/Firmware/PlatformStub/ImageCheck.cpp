// The stand-in firmware's look at an image: byte reads only, every offset checked against the
// buffer before it is read, so that a cut or hostile image is refused and never read past.
#include "ImageCheck.h"

#include "MemoryLib.h"

namespace {

template <typename T>
T Get(const UINT8 *Bytes, UINT64 Offset) {
  T Value;
  CopyMem(&Value, Bytes + Offset, sizeof(T));
  return Value;
}

// Where the id text starts, the first "$IBIOSI$" on a 16-byte step from the FvMain start whose id
// and key lie inside the buffer; FALSE when there is none.
BOOLEAN FindBiosId(const UINT8 *Image, UINT64 Size, const STUB_IMAGE_TABLE *Table, UINT64 *IdOffset) {
  const STUB_IMAGE_BLOCK *Main = nullptr;
  for (UINT32 Index = 0; Index < Table->BlockCount; Index++) {
    if (Table->Blocks[Index].Type == BIOS_BLOCK_FV_MAIN) {
      Main = &Table->Blocks[Index];
    }
  }
  if (Main == nullptr) {
    return FALSE;
  }
  for (UINT64 Position = Main->Offset; Position <= Size && Size - Position >= BIOS_ID_KEY_END;
       Position += BIOS_ID_STEP) {
    if (Get<UINT64>(Image, Position) == BIOS_ID_SIGNATURE) {
      *IdOffset = Position + BIOS_ID_STRING_OFFSET;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

EFI_STATUS StubImageReadTable(const UINT8 *Image, UINT64 Size, UINT64 FlashSize, STUB_IMAGE_TABLE *Table) {
  Table->BlockCount = 0;
  UINT64 Offset = 0;
  while (Size >= sizeof(UINT32) && Offset <= Size - sizeof(UINT32) && Get<UINT32>(Image, Offset) != BIOS_INFO_SIGNATURE) {
    Offset++;
  }
  if (Size < sizeof(UINT32) || Offset > Size - sizeof(UINT32)) {
    return EFI_NOT_FOUND;
  }
  if (Size - Offset < sizeof(BIOS_INFO_HEADER)) {
    return EFI_VOLUME_CORRUPTED;
  }
  const UINT32 Count = Get<UINT32>(Image, Offset + offsetof(BIOS_INFO_HEADER, BlockCount));
  const UINT64 Base = Get<UINT64>(Image, Offset + offsetof(BIOS_INFO_HEADER, BaseAddress));
  if (Count > STUB_IMAGE_MAX_BLOCKS || (Size - Offset - sizeof(BIOS_INFO_HEADER)) / sizeof(BIOS_INFO_BLOCK) < Count) {
    return EFI_VOLUME_CORRUPTED;
  }
  const UINT64 Room = Size < FlashSize ? Size : FlashSize;
  for (UINT32 Index = 0; Index < Count; Index++) {
    const UINT64 Entry = Offset + sizeof(BIOS_INFO_HEADER) + (UINT64)Index * sizeof(BIOS_INFO_BLOCK);
    STUB_IMAGE_BLOCK *Block = &Table->Blocks[Index];
    Block->Type = Get<UINT32>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Type));
    const UINT64 Address = Get<UINT64>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Address));
    Block->Size = Get<UINT64>(Image, Entry + offsetof(BIOS_INFO_BLOCK, Size));
    if (Address < Base || Address - Base > Room || Block->Size > Room - (Address - Base)) {
      Table->BlockCount = 0;
      return EFI_VOLUME_CORRUPTED;
    }
    Block->Offset = Address - Base;
  }
  Table->BlockCount = Count;
  return EFI_SUCCESS;
}

EFI_STATUS StubImageCheck(const UINT8 *Image, UINT64 Size, const UINT8 *Flash, UINT64 FlashSize, BOOLEAN SkipIdCheck,
                          STUB_IMAGE_TABLE *Table) {
  if (Image == nullptr || Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Size > FlashSize) {
    return EFI_BAD_BUFFER_SIZE;
  }
  EFI_STATUS Status = StubImageReadTable(Image, Size, FlashSize, Table);
  if (EFI_ERROR(Status) || SkipIdCheck) {
    return Status;
  }
  STUB_IMAGE_TABLE Own;
  UINT64 NewId = 0;
  UINT64 OwnId = 0;
  if (!FindBiosId(Image, Size, Table, &NewId) || EFI_ERROR(StubImageReadTable(Flash, FlashSize, FlashSize, &Own)) ||
      !FindBiosId(Flash, FlashSize, &Own, &OwnId)) {
    return EFI_SECURITY_VIOLATION;
  }
  // Both ids lie inside their buffers up to the key, which is past the machine part.
  static_assert(BIOS_ID_STRING_OFFSET + BIOS_ID_MACHINE_LENGTH * sizeof(CHAR16) <= BIOS_ID_KEY_END, "id inside");
  return CompareMem(Image + NewId, Flash + OwnId, BIOS_ID_MACHINE_LENGTH * sizeof(CHAR16)) == 0 ? EFI_SUCCESS
                                                                                                : EFI_SECURITY_VIOLATION;
}
