// running-memory.bin: "VRNM", version, blocks of (tag, address, length, bytes), a 64-bit check value.
#include "MachineMemory.h"

#include <cstring>

#include "HostPlatform.h"
#include "SmiFlashInfo.h"
#include "SmmEnvironment.h"

namespace {

constexpr UINT32 kSignature = 0x4D4E5256;  // "VRNM"
// Version 1 kept the records in a table file of their own, to be walked and checked again on every run.
constexpr UINT32 kVersion = 2;
constexpr UINTN kHeaderSize = 8;
constexpr UINTN kCheckSize = 8;
constexpr UINTN kBlockHeaderSize = 16;
constexpr UINTN kPageSize = 0x1000;

enum : UINT32 {
  kTagMailbox = 1,
  kTagEntryPoint2 = 2,
  kTagTable2 = 3,
  kTagEntryPoint3 = 4,
  kTagTable3 = 5,
  kTagLegacy = 6,
  kTagVersion = 7,
  kTagRecords = 8,
};

// Shifting fixes the byte order whatever the host uses: 12345678h becomes 78 56 34 12.
VOID PutU32(std::vector<UINT8> &Out, UINT32 Value) {
  for (UINTN Shift = 0; Shift < 32; Shift += 8) {
    Out.push_back((UINT8)(Value >> Shift));
  }
}

VOID PutU64(std::vector<UINT8> &Out, UINT64 Value) {
  PutU32(Out, (UINT32)Value);
  PutU32(Out, (UINT32)(Value >> 32));
}

// Each byte is widened before its shift, since a high byte shifted by 24 as an int could run into
// the sign bit. Reading bytewise also needs no alignment, which block fields do not have.
UINT32 GetU32(const UINT8 *Data) {
  return (UINT32)Data[0] | ((UINT32)Data[1] << 8) | ((UINT32)Data[2] << 16) | ((UINT32)Data[3] << 24);
}

UINT64 GetU64(const UINT8 *Data) { return (UINT64)GetU32(Data) | ((UINT64)GetU32(Data + 4) << 32); }

// Little-endian 8 bytes in one load on the hosts this runs on.
UINT64 LoadWord(const UINT8 *Data) {
  UINT64 Value;
  memcpy(&Value, Data, sizeof(Value));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  Value = __builtin_bswap64(Value);
#endif
  return Value;
}

constexpr UINT64 kMultiplier1 = 0x9E3779B97F4A7C15ULL;
constexpr UINT64 kMultiplier2 = 0xD6E8FEB86659FD93ULL;

// A bijection of the lane for each word, so that one changed word always changes the lane; the
// rotation carries a change in the high bits down, where the next multiplication spreads it.
UINT64 Mix(UINT64 Lane, UINT64 Word) {
  Lane = (Lane ^ Word) * kMultiplier1;
  return (Lane << 27) | (Lane >> 37);
}

const UINT8 kZeroPage[kPageSize] = {};

BOOLEAN AllZero(const UINT8 *Bytes, UINTN Length) {
  for (UINTN Offset = 0; Offset < Length; Offset += kPageSize) {
    UINTN Part = Length - Offset < kPageSize ? Length - Offset : kPageSize;
    if (memcmp(Bytes + Offset, kZeroPage, Part) != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN PageEmpty(const MACHINE_MEMORY_BLOCK &Block, UINTN Page) {
  return AllZero(Block.Bytes + Page, Block.Length - Page < kPageSize ? Block.Length - Page : kPageSize);
}

VOID PutBlock(std::vector<UINT8> &Out, UINT32 Tag, UINT64 Address, const UINT8 *Bytes, UINTN Length) {
  PutU32(Out, Tag);
  PutU64(Out, Address);
  PutU32(Out, (UINT32)Length);
  Out.insert(Out.end(), Bytes, Bytes + Length);
}

VOID PutBlock(std::vector<UINT8> &Out, UINT32 Tag, const MACHINE_MEMORY_BLOCK &Block) {
  PutBlock(Out, Tag, Block.Address, Block.Bytes, Block.Length);
}

// The legacy segment is mostly empty: a block for each run of pages that are not all zero (and one
// empty block for an empty segment, so that the segment is still there).
VOID PutLegacy(std::vector<UINT8> &Out, const std::vector<MACHINE_MEMORY_BLOCK> &Legacy) {
  BOOLEAN Put = FALSE;
  for (const MACHINE_MEMORY_BLOCK &Block : Legacy) {
    UINTN Start = 0;
    while (Start < Block.Length) {
      if (PageEmpty(Block, Start)) {
        Start += kPageSize;
        continue;
      }
      UINTN End = Start;
      while (End < Block.Length && !PageEmpty(Block, End)) {
        End += kPageSize;
      }
      End = End < Block.Length ? End : Block.Length;
      PutBlock(Out, kTagLegacy, Block.Address + Start, Block.Bytes + Start, End - Start);
      Put = TRUE;
      Start = End;
    }
  }
  if (!Put) {
    PutBlock(Out, kTagLegacy, HOST_LEGACY_BASE, NULL, 0);
  }
}

// TRUE when the legacy segment holds the blocks and zeros elsewhere.
BOOLEAN LegacyMatches(const std::vector<MACHINE_MEMORY_BLOCK> &Legacy) {
  const UINT8 *Segment = (const UINT8 *)(UINTN)HOST_LEGACY_BASE;
  UINTN At = 0;
  for (const MACHINE_MEMORY_BLOCK &Block : Legacy) {
    UINTN Start = (UINTN)(Block.Address - HOST_LEGACY_BASE);
    if (!AllZero(Segment + At, Start - At) || (Block.Length != 0 && memcmp(Segment + Start, Block.Bytes, Block.Length) != 0)) {
      return FALSE;
    }
    At = Start + Block.Length;
  }
  return AllZero(Segment + At, HOST_LEGACY_SIZE - At);
}

MACHINE_MEMORY_BLOCK InMemory(UINT64 Address, UINTN Length) {
  MACHINE_MEMORY_BLOCK Block = {Address, (const UINT8 *)(UINTN)Address, Length};
  return Block;
}

BOOLEAN SameBlock(const MACHINE_MEMORY_BLOCK &Saved, UINT64 Address, UINTN Length) {
  return Saved.Address == Address && Saved.Length == Length &&
         (Length == 0 || memcmp(Saved.Bytes, (const VOID *)(UINTN)Address, Length) == 0);
}

// A block of pages in RAM.
BOOLEAN PagesInRam(UINT64 Address, UINTN Length) {
  return Length != 0 && Length % kPageSize == 0 && Address % kPageSize == 0 && Address >= HOST_RAM_BASE &&
         Address - HOST_RAM_BASE <= HOST_RAM_SIZE && Length <= HOST_RAM_BASE + HOST_RAM_SIZE - Address;
}

BOOLEAN BytesInRam(UINT64 Address, UINTN Length) {
  return Address >= HOST_RAM_BASE && Address - HOST_RAM_BASE <= HOST_RAM_SIZE &&
         Length <= HOST_RAM_BASE + HOST_RAM_SIZE - Address;
}

}  // namespace

UINT64 MachineMemoryCheckValue(const UINT8 *Data, UINTN Size) {
  // Four lanes of eight bytes at a time: a resume checks megabytes with it, so it must cost about
  // as little as reading them.
  UINT64 Lane[4] = {kMultiplier1, kMultiplier2, ~kMultiplier1, ~kMultiplier2};
  UINTN Offset = 0;
  for (; Size - Offset >= 32; Offset += 32) {
    Lane[0] = Mix(Lane[0], LoadWord(Data + Offset));
    Lane[1] = Mix(Lane[1], LoadWord(Data + Offset + 8));
    Lane[2] = Mix(Lane[2], LoadWord(Data + Offset + 16));
    Lane[3] = Mix(Lane[3], LoadWord(Data + Offset + 24));
  }
  UINT64 Value = (UINT64)Size * kMultiplier1;
  for (UINTN Index = 0; Index < 4; Index++) {
    Value = Mix(Value, Lane[Index]);
  }
  for (; Size - Offset >= 8; Offset += 8) {
    Value = Mix(Value, LoadWord(Data + Offset));
  }
  for (; Offset < Size; Offset++) {
    Value = Mix(Value, Data[Offset]);
  }
  Value ^= Value >> 33;
  Value *= kMultiplier2;
  Value ^= Value >> 29;
  Value *= kMultiplier1;
  Value ^= Value >> 32;
  return Value;
}

VOID MachineMemoryCapture(MACHINE_MEMORY *Memory) {
  *Memory = MACHINE_MEMORY();
  UINT64 Mailbox = SmmEnvironmentMailbox();
  if (Mailbox != 0) {
    Memory->Mailbox = InMemory(Mailbox, SMI_FLASH_INFO_SIZE);
  }
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint2 != NULL) {
    Memory->EntryPoint2 = InMemory((UINTN)Publication.EntryPoint2, sizeof(SMBIOS_TABLE_ENTRY_POINT));
    Memory->Table2 = InMemory(Publication.Table2, Publication.Table2Pages * kPageSize);
  }
  if (Publication.EntryPoint3 != NULL) {
    Memory->EntryPoint3 = InMemory((UINTN)Publication.EntryPoint3, sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT));
    Memory->Table3 = InMemory(Publication.Table3, Publication.Table3Pages * kPageSize);
  }
  Memory->HasLegacy = Publication.LegacyCopies;
  if (Memory->HasLegacy) {
    Memory->Legacy.push_back(InMemory(HOST_LEGACY_BASE, HOST_LEGACY_SIZE));
  }
  Memory->Version = *SmbiosProducerVersion();
  Memory->RecordsImage = SmbiosProducerRecordsImage();
  Memory->Records.Bytes = Memory->RecordsImage.data();
  Memory->Records.Length = Memory->RecordsImage.size();
}

BOOLEAN MachineMemoryMatches(const MACHINE_MEMORY *Memory) {
  // What MachineMemoryCapture takes, compared where it lies.
  UINT64 Mailbox = SmmEnvironmentMailbox();
  if (!SameBlock(Memory->Mailbox, Mailbox, Mailbox != 0 ? SMI_FLASH_INFO_SIZE : 0)) {
    return FALSE;
  }
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  // Each entry point on its own: a table over FFFFh bytes has no 2.x one.
  BOOLEAN With2 = Publication.EntryPoint2 != NULL;
  BOOLEAN With3 = Publication.EntryPoint3 != NULL;
  if (!SameBlock(Memory->EntryPoint2, With2 ? (UINTN)Publication.EntryPoint2 : 0,
                 With2 ? sizeof(SMBIOS_TABLE_ENTRY_POINT) : 0) ||
      !SameBlock(Memory->Table2, With2 ? Publication.Table2 : 0, With2 ? Publication.Table2Pages * kPageSize : 0) ||
      !SameBlock(Memory->EntryPoint3, With3 ? (UINTN)Publication.EntryPoint3 : 0,
                 With3 ? sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT) : 0) ||
      !SameBlock(Memory->Table3, With3 ? Publication.Table3 : 0, With3 ? Publication.Table3Pages * kPageSize : 0)) {
    return FALSE;
  }
  if (Memory->HasLegacy != Publication.LegacyCopies || (Memory->HasLegacy && !LegacyMatches(Memory->Legacy))) {
    return FALSE;
  }
  const SMBIOS_TABLE_VERSION *Version = SmbiosProducerVersion();
  if (Memory->Version.MajorVersion != Version->MajorVersion || Memory->Version.MinorVersion != Version->MinorVersion ||
      Memory->Version.DocRev != Version->DocRev) {
    return FALSE;
  }
  return SmbiosProducerRecordsMatch(Memory->Records.Bytes, Memory->Records.Length);
}

std::vector<UINT8> MachineMemoryEncode(const MACHINE_MEMORY *Memory) {
  std::vector<UINT8> Out;
  Out.reserve(kHeaderSize + 8 * kBlockHeaderSize + Memory->Mailbox.Length + Memory->Table2.Length +
              Memory->Table3.Length + Memory->Records.Length + 0x100 + kCheckSize);
  PutU32(Out, kSignature);
  PutU32(Out, kVersion);
  if (Memory->Mailbox.Length != 0) {
    PutBlock(Out, kTagMailbox, Memory->Mailbox);
  }
  if (Memory->EntryPoint2.Length != 0) {
    PutBlock(Out, kTagEntryPoint2, Memory->EntryPoint2);
    PutBlock(Out, kTagTable2, Memory->Table2);
  }
  if (Memory->EntryPoint3.Length != 0) {
    PutBlock(Out, kTagEntryPoint3, Memory->EntryPoint3);
    PutBlock(Out, kTagTable3, Memory->Table3);
  }
  if (Memory->HasLegacy) {
    PutLegacy(Out, Memory->Legacy);
  }
  const UINT8 Version[3] = {Memory->Version.MajorVersion, Memory->Version.MinorVersion, Memory->Version.DocRev};
  PutBlock(Out, kTagVersion, 0, Version, sizeof(Version));
  PutBlock(Out, kTagRecords, Memory->Records);
  PutU64(Out, MachineMemoryCheckValue(Out.data(), Out.size()));
  return Out;
}

BOOLEAN MachineMemoryDecode(const UINT8 *File, UINTN Size, MACHINE_MEMORY *Memory, std::string *Error) {
  *Memory = MACHINE_MEMORY();
  if (Size < kHeaderSize + kCheckSize) {
    *Error = "too short";
    return FALSE;
  }
  if (GetU32(File) != kSignature || GetU32(File + 4) != kVersion) {
    *Error = "not a running-memory file of this version";
    return FALSE;
  }
  UINTN End = Size - kCheckSize;
  if (MachineMemoryCheckValue(File, End) != GetU64(File + End)) {
    *Error = "checksum mismatch";
    return FALSE;
  }
  UINT32 Seen = 0;
  UINTN Offset = kHeaderSize;
  while (Offset < End) {
    if (End - Offset < kBlockHeaderSize) {
      *Error = "block header cut short";
      return FALSE;
    }
    UINT32 Tag = GetU32(File + Offset);
    UINT64 Address = GetU64(File + Offset + 4);
    UINT32 Length = GetU32(File + Offset + 12);
    Offset += kBlockHeaderSize;
    if (Length > End - Offset) {
      *Error = "block runs past the end";
      return FALSE;
    }
    MACHINE_MEMORY_BLOCK Block = {Address, File + Offset, Length};
    Offset += Length;
    if (Tag != kTagLegacy && Tag < 32 && (Seen & (1U << Tag)) != 0) {
      *Error = "block given twice";
      return FALSE;
    }
    Seen |= Tag < 32 ? 1U << Tag : 0;
    switch (Tag) {
      case kTagMailbox:
        if (Length != SMI_FLASH_INFO_SIZE || !PagesInRam(Address, kPageSize)) {
          *Error = "mailbox block is not a mailbox in RAM";
          return FALSE;
        }
        Memory->Mailbox = Block;
        break;
      case kTagEntryPoint2:
      case kTagEntryPoint3:
        if (Length != (Tag == kTagEntryPoint2 ? sizeof(SMBIOS_TABLE_ENTRY_POINT) : sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT)) ||
            !BytesInRam(Address, Length)) {
          *Error = "entry point block is not an entry point in RAM";
          return FALSE;
        }
        (Tag == kTagEntryPoint2 ? Memory->EntryPoint2 : Memory->EntryPoint3) = Block;
        break;
      case kTagTable2:
      case kTagTable3:
        if (!PagesInRam(Address, Length)) {
          *Error = "table block is not pages of RAM";
          return FALSE;
        }
        (Tag == kTagTable2 ? Memory->Table2 : Memory->Table3) = Block;
        break;
      case kTagLegacy:
        // A part of the segment, after the parts before it; what no block holds is zero.
        if (Address < HOST_LEGACY_BASE || Address - HOST_LEGACY_BASE > HOST_LEGACY_SIZE ||
            Length > HOST_LEGACY_BASE + HOST_LEGACY_SIZE - Address) {
          *Error = "legacy block lies outside the legacy segment";
          return FALSE;
        }
        if (!Memory->Legacy.empty() && Address < Memory->Legacy.back().Address + Memory->Legacy.back().Length) {
          *Error = "legacy blocks out of order";
          return FALSE;
        }
        Memory->HasLegacy = TRUE;
        Memory->Legacy.push_back(Block);
        break;
      case kTagVersion:
        if (Length != 3) {
          *Error = "version block is not a version";
          return FALSE;
        }
        Memory->Version.MajorVersion = Block.Bytes[0];
        Memory->Version.MinorVersion = Block.Bytes[1];
        Memory->Version.DocRev = Block.Bytes[2];
        break;
      case kTagRecords:
        Memory->Records = Block;
        break;
      default:
        *Error = "unknown block";
        return FALSE;
    }
  }
  if ((Memory->EntryPoint2.Length != 0) != (Memory->Table2.Length != 0) ||
      (Memory->EntryPoint3.Length != 0) != (Memory->Table3.Length != 0)) {
    *Error = "an entry point without its table";
    return FALSE;
  }
  if ((Seen & (1U << kTagVersion)) == 0 || (Seen & (1U << kTagRecords)) == 0) {
    *Error = "the SMBIOS records are missing";
    return FALSE;
  }
  return TRUE;
}
