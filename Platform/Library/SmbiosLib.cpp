#include "SmbiosLib.h"

#include "IndustryStandard/Smbios.h"

// The formatted length of the structure at Structure; 0 when its header or formatted area and an empty
// string set do not fit in Available bytes.
static UINTN FormattedLength(const UINT8 *Structure, UINTN Available) {
  if (Available < sizeof(SMBIOS_STRUCTURE) + 2) {
    return 0;
  }
  UINTN Length = Structure[1];
  if (Length < sizeof(SMBIOS_STRUCTURE) || Length + 2 > Available) {
    return 0;
  }
  return Length;
}

// Byte by byte from Index: nothing past the double NUL is read, so Available may be a bound only.
static UINTN StringSetEnd(const UINT8 *Structure, UINTN Index, UINTN Available) {
  // Double NUL byte means we've reached the end of the string set.
  for (; Index + 1 < Available; Index++) {
    if (Structure[Index] == 0 && Structure[Index + 1] == 0) {
      return Index + 2;
    }
  }
  return 0;
}

UINTN SmbiosStructureSize(const UINT8 *Structure, UINTN Available) {
  UINTN Length = FormattedLength(Structure, Available);
  return Length == 0 ? 0 : StringSetEnd(Structure, Length, Available);
}

// Bit 7 of each NUL byte of the little-endian Word, nothing else: a byte with any bit of 6:0 set carries
// into its bit 7 when 7Fh is added to it, and one with bit 7 set has it already.
static UINT64 NulBytes(UINT64 Word) {
  const UINT64 Low7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((Word & Low7) + Low7) | Word | Low7);
}

// SmbiosStructureSize for a walk, where all Available bytes belong to the table: the string set is looked
// at eight bytes a step while eight are left (a whole table is walked at every boot), then byte by byte.
static UINTN WalkStructureSize(const UINT8 *Structure, UINTN Available) {
  UINTN Index = FormattedLength(Structure, Available);
  if (Index == 0) {
    return 0;
  }
  BOOLEAN LastWasNul = FALSE;
  while (Available - Index >= sizeof(UINT64)) {
    UINT64 Nuls = NulBytes(ReadUnaligned<UINT64>(Structure + Index));
    if (LastWasNul && (Nuls & 0x80) != 0) {
      return Index + 1;
    }
    UINT64 Pairs = Nuls & (Nuls >> 8);
    if (Pairs != 0) {
      return Index + (UINTN)__builtin_ctzll(Pairs) / 8 + 2;
    }
    LastWasNul = (BOOLEAN)(Nuls >> 63);
    Index += sizeof(UINT64);
  }
  if (LastWasNul && Index < Available && Structure[Index] == 0) {
    return Index + 1;
  }
  return StringSetEnd(Structure, Index, Available);
}

VOID SmbiosWalkStart(SMBIOS_WALK *Walk, const VOID *Table, UINTN Length) {
  Walk->Table = (const UINT8 *)Table;
  Walk->Length = (Table == NULL) ? 0 : Length;
  Walk->Structure = NULL;
  Walk->Offset = 0;
  Walk->Size = 0;
  Walk->EndOfTable = FALSE;
  Walk->Over = FALSE;
}

static BOOLEAN SmbiosWalkOver(SMBIOS_WALK *Walk, BOOLEAN EndOfTable) {
  Walk->Structure = NULL;
  Walk->Size = 0;
  Walk->EndOfTable = EndOfTable;
  Walk->Over = TRUE;
  return FALSE;
}

BOOLEAN SmbiosWalkNext(SMBIOS_WALK *Walk) {
  if (Walk->Over) {
    return FALSE;
  }
  if (Walk->Structure != NULL) {
    Walk->Offset += Walk->Size;
    if (Walk->Structure[0] == SMBIOS_TYPE_END_OF_TABLE) {
      return SmbiosWalkOver(Walk, TRUE);
    }
  }
  UINTN Size = (Walk->Offset < Walk->Length)
                   ? WalkStructureSize(Walk->Table + Walk->Offset, Walk->Length - Walk->Offset)
                   : 0;
  if (Size == 0) {
    return SmbiosWalkOver(Walk, FALSE);
  }
  Walk->Structure = Walk->Table + Walk->Offset;
  Walk->Size = Size;
  return TRUE;
}

UINTN SmbiosTableLength(const VOID *Table, UINTN Length) {
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table, Length);
  while (SmbiosWalkNext(&Walk)) {
  }
  return Walk.EndOfTable ? Walk.Offset : 0;
}
