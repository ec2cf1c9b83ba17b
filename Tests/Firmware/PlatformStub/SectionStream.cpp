// Walking a section stream; every head is checked against the end before its size is used.
#include "SectionStream.h"

namespace {

UINTN SectionSize(const EFI_COMMON_SECTION_HEADER *Head) {
  return (UINTN)Head->Size[0] | ((UINTN)Head->Size[1] << 8) | ((UINTN)Head->Size[2] << 16);
}

UINTN AlignUp4(UINTN Offset) { return (Offset + 3) & ~(UINTN)3; }

// The next section at or after Offset, or FALSE at the end of the stream (only padding left).
BOOLEAN NextSection(UINTN Size, UINTN *Offset) {
  *Offset = AlignUp4(*Offset);
  return *Offset < Size;
}

}  // namespace

EFI_STATUS SectionStreamCheck(const UINT8 *Stream, UINTN Size, UINTN *BadOffset) {
  UINTN Offset = 0;
  while (NextSection(Size, &Offset)) {
    *BadOffset = Offset;
    if (Size - Offset < sizeof(EFI_COMMON_SECTION_HEADER)) {
      return EFI_VOLUME_CORRUPTED;
    }
    // The 24-bit size FFFFFFh means an extended head, which no database section needs.
    UINTN Length = SectionSize((const EFI_COMMON_SECTION_HEADER *)(Stream + Offset));
    if (Length < sizeof(EFI_COMMON_SECTION_HEADER) || Length == 0xFFFFFF || Length > Size - Offset) {
      return EFI_VOLUME_CORRUPTED;
    }
    Offset += Length;
  }
  return EFI_SUCCESS;
}

EFI_STATUS SectionStreamFind(const UINT8 *Stream, UINTN Size, EFI_SECTION_TYPE Type, UINTN Instance,
                             const UINT8 **Data, UINTN *DataSize) {
  UINTN Offset = 0;
  while (NextSection(Size, &Offset)) {
    const EFI_COMMON_SECTION_HEADER *Head = (const EFI_COMMON_SECTION_HEADER *)(Stream + Offset);
    UINTN Length = SectionSize(Head);
    if (Head->Type == Type) {
      if (Instance == 0) {
        *Data = Stream + Offset + sizeof(EFI_COMMON_SECTION_HEADER);
        *DataSize = Length - sizeof(EFI_COMMON_SECTION_HEADER);
        return EFI_SUCCESS;
      }
      Instance--;
    }
    Offset += Length;
  }
  return EFI_NOT_FOUND;
}
