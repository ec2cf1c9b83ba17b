// running-memory.bin: "VRNM", version, blocks of (tag, address, length, bytes), CRC-32.
#include "MachineMemory.h"

#include <cstring>

#include "Crc32Lib.h"
#include "HostPlatform.h"
#include "SmbiosProducer.h"
#include "SmiFlashInfo.h"
#include "SmmEnvironment.h"

namespace {

// PutU32 stores the low byte first, so the value reads backwards here: 56h 'V' is the first byte
// in the file.
constexpr UINT32 kSignature = 0x4D4E5256;  // "VRNM"
// MachineMemoryDecode accepts this version alone, so a change to the block layout or to the
// meaning of a tag needs a new number.
constexpr UINT32 kVersion = 1;

// These values are stored in the file. Renumbering one would make existing files decode wrongly,
// and a tag without a case in MachineMemoryDecode is refused.
enum : UINT32 {
  kTagMailbox = 1,
  kTagEntryPoint2 = 2,
  kTagTable2 = 3,
  kTagEntryPoint3 = 4,
  kTagTable3 = 5,
  kTagLegacy = 6,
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

constexpr UINTN kLegacyPage = 0x1000;

// The second bound lets a short last page be tested without reading past the vector.
BOOLEAN PageEmpty(const std::vector<UINT8> &Legacy, UINTN Page) {
  for (UINTN Index = Page; Index < Page + kLegacyPage && Index < Legacy.size(); Index++) {
    if (Legacy[Index] != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

// The header takes 16 bytes: tag at 0, address at 4, length at 12. MachineMemoryDecode reads it by
// these offsets.
VOID PutBlock(std::vector<UINT8> &Out, UINT32 Tag, UINT64 Address, const std::vector<UINT8> &Bytes) {
  PutU32(Out, Tag);
  PutU64(Out, Address);
  PutU32(Out, (UINT32)Bytes.size());
  Out.insert(Out.end(), Bytes.begin(), Bytes.end());
}

// The legacy segment is mostly empty: a block for each run of pages that are not all zero (and one
// empty block for an empty segment, so that the segment is still there).
VOID PutLegacy(std::vector<UINT8> &Out, const std::vector<UINT8> &Legacy) {
  BOOLEAN Put = FALSE;
  UINTN Start = 0;
  while (Start < Legacy.size()) {
    if (PageEmpty(Legacy, Start)) {
      Start += kLegacyPage;
      continue;
    }
    // Neighbouring used pages join into one block: if only the pages at 1000h and 2000h hold data,
    // one block of 2000h bytes starts at HOST_LEGACY_BASE + 1000h.
    UINTN End = Start;
    while (End < Legacy.size() && !PageEmpty(Legacy, End)) {
      End += kLegacyPage;
    }
    // End advances by whole pages and may pass the end of a segment that is not a multiple of the
    // page size.
    End = End < Legacy.size() ? End : Legacy.size();
    PutBlock(Out, kTagLegacy, HOST_LEGACY_BASE + Start,
             std::vector<UINT8>(Legacy.begin() + (std::ptrdiff_t)Start, Legacy.begin() + (std::ptrdiff_t)End));
    Put = TRUE;
    Start = End;
  }
  if (!Put) {
    PutBlock(Out, kTagLegacy, HOST_LEGACY_BASE, std::vector<UINT8>());
  }
}

// A machine address is used directly as a pointer in this process, so the whole range must be
// mapped when this is called.
std::vector<UINT8> Bytes(UINT64 Address, UINTN Size) {
  const UINT8 *Start = (const UINT8 *)(UINTN)Address;
  return std::vector<UINT8>(Start, Start + Size);
}

// The size test comes first and keeps memcmp within Saved.
BOOLEAN SameBytes(const std::vector<UINT8> &Saved, UINT64 Address, UINTN Size) {
  return Saved.size() == Size && memcmp(Saved.data(), (const VOID *)(UINTN)Address, Size) == 0;
}

}  // namespace

VOID MachineMemoryCapture(MACHINE_MEMORY *Memory) {
  *Memory = MACHINE_MEMORY();
  Memory->MailboxAddress = SmmEnvironmentMailbox();
  // Address 0 stands for no mailbox, here as in MachineMemoryEncode and MachineMemoryMatches.
  if (Memory->MailboxAddress != 0) {
    Memory->Mailbox = Bytes(Memory->MailboxAddress, SMI_FLASH_INFO_SIZE);
  }
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint2 != NULL) {
    Memory->EntryPoint2 = Bytes((UINTN)Publication.EntryPoint2, sizeof(SMBIOS_TABLE_ENTRY_POINT));
    // Whole pages are taken, including what follows the table in its last page.
    // MachineMemoryMatches must use the same sizes, or an unchanged machine would seem changed.
    Memory->Table2 = Bytes(Publication.Table2, Publication.Table2Pages * 0x1000);
  }
  if (Publication.EntryPoint3 != NULL) {
    Memory->EntryPoint3 = Bytes((UINTN)Publication.EntryPoint3, sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT));
    Memory->Table3 = Bytes(Publication.Table3, Publication.Table3Pages * 0x1000);
  }
  Memory->HasLegacy = Publication.LegacyCopies;
  if (Memory->HasLegacy) {
    Memory->Legacy = Bytes(HOST_LEGACY_BASE, HOST_LEGACY_SIZE);
  }
}

BOOLEAN MachineMemoryMatches(const MACHINE_MEMORY *Memory) {
  // What MachineMemoryCapture takes, compared where it lies instead of copied.
  UINT64 MailboxAddress = SmmEnvironmentMailbox();
  // A mailbox at another address is a difference even when its bytes are equal. With both
  // addresses 0, no memory is read.
  if (Memory->MailboxAddress != MailboxAddress ||
      (MailboxAddress != 0 && !SameBytes(Memory->Mailbox, MailboxAddress, SMI_FLASH_INFO_SIZE))) {
    return FALSE;
  }
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  // Each entry point on its own: a table over FFFFh bytes has no 2.x one.
  if (Publication.EntryPoint2 == NULL) {
    // Testing the entry point is enough, because capture fills it and its table together.
    if (!Memory->EntryPoint2.empty()) {
      return FALSE;
    }
  } else if (!SameBytes(Memory->EntryPoint2, (UINTN)Publication.EntryPoint2, sizeof(SMBIOS_TABLE_ENTRY_POINT)) ||
             !SameBytes(Memory->Table2, Publication.Table2, Publication.Table2Pages * 0x1000)) {
    return FALSE;
  }
  if (Publication.EntryPoint3 == NULL) {
    if (!Memory->EntryPoint3.empty()) {
      return FALSE;
    }
  } else if (!SameBytes(Memory->EntryPoint3, (UINTN)Publication.EntryPoint3, sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT)) ||
             !SameBytes(Memory->Table3, Publication.Table3, Publication.Table3Pages * 0x1000)) {
    return FALSE;
  }
  if (Memory->HasLegacy != Publication.LegacyCopies) {
    return FALSE;
  }
  // Both sides agree on HasLegacy by now; without legacy copies there is nothing left to compare.
  return !Memory->HasLegacy || SameBytes(Memory->Legacy, HOST_LEGACY_BASE, HOST_LEGACY_SIZE);
}

// Parts that are absent get no block, and decoding leaves them empty. The same contents give the
// same bytes, so MachineWriteFile can recognise an unchanged file.
std::vector<UINT8> MachineMemoryEncode(const MACHINE_MEMORY *Memory) {
  std::vector<UINT8> Out;
  PutU32(Out, kSignature);
  PutU32(Out, kVersion);
  if (Memory->MailboxAddress != 0) {
    PutBlock(Out, kTagMailbox, Memory->MailboxAddress, Memory->Mailbox);
  }
  if (!Memory->EntryPoint2.empty()) {
    // The address is written as 0 for entry points and tables, since decoding does not use it for
    // these tags.
    PutBlock(Out, kTagEntryPoint2, 0, Memory->EntryPoint2);
    PutBlock(Out, kTagTable2, 0, Memory->Table2);
  }
  if (!Memory->EntryPoint3.empty()) {
    PutBlock(Out, kTagEntryPoint3, 0, Memory->EntryPoint3);
    PutBlock(Out, kTagTable3, 0, Memory->Table3);
  }
  if (Memory->HasLegacy) {
    PutLegacy(Out, Memory->Legacy);
  }
  // The checksum is computed before PutU32 appends it, so it covers the header and all blocks but
  // not itself.
  PutU32(Out, CalculateCrc32(Out.data(), Out.size()));
  return Out;
}

// *Memory is cleared first and filled block by block, so after FALSE it may hold some of the parts
// and must not be used.
BOOLEAN MachineMemoryDecode(const std::vector<UINT8> &File, MACHINE_MEMORY *Memory, std::string *Error) {
  *Memory = MACHINE_MEMORY();
  // Signature, version and checksum take 4 bytes each; a file of exactly 12 bytes is valid and
  // holds no blocks.
  if (File.size() < 12) {
    *Error = "too short";
    return FALSE;
  }
  const UINT8 *Data = File.data();
  // Size leaves out the trailing checksum and is the end of the block area for all checks below.
  UINTN Size = File.size() - 4;
  // This comes before the checksum so that a foreign file is named as such rather than as damaged.
  if (GetU32(Data) != kSignature || GetU32(Data + 4) != kVersion) {
    *Error = "not a running-memory file of this version";
    return FALSE;
  }
  if (CalculateCrc32(Data, Size) != GetU32(Data + Size)) {
    *Error = "checksum mismatch";
    return FALSE;
  }
  UINTN Offset = 8;
  while (Offset < Size) {
    if (Size - Offset < 16) {
      *Error = "block header cut short";
      return FALSE;
    }
    UINT32 Tag = GetU32(Data + Offset);
    UINT64 Address = GetU64(Data + Offset + 4);
    UINT32 Length = GetU32(Data + Offset + 12);
    Offset += 16;
    // Comparing with the remainder avoids a sum that could wrap. In a block area ending at 40, the
    // first block's data starts at 24, so a Length of 16 fits and 17 is refused.
    if (Length > Size - Offset) {
      *Error = "block runs past the end";
      return FALSE;
    }
    const UINT8 *Block = Data + Offset;
    Offset += Length;
    // A repeated tag replaces what the earlier block gave, except for legacy blocks, which add up
    // to one segment.
    switch (Tag) {
      case kTagMailbox:
        // The upper bound subtracts the mailbox size so that its last byte still lies in RAM, and
        // the mask demands a 4 KiB boundary.
        if (Length != SMI_FLASH_INFO_SIZE || Address < HOST_RAM_BASE ||
            Address > HOST_RAM_BASE + HOST_RAM_SIZE - SMI_FLASH_INFO_SIZE || (Address & 0xFFF) != 0) {
          *Error = "mailbox block is not a mailbox in RAM";
          return FALSE;
        }
        Memory->MailboxAddress = Address;
        Memory->Mailbox.assign(Block, Block + Length);
        break;
      case kTagEntryPoint2:
        Memory->EntryPoint2.assign(Block, Block + Length);
        break;
      case kTagTable2:
        Memory->Table2.assign(Block, Block + Length);
        break;
      case kTagEntryPoint3:
        Memory->EntryPoint3.assign(Block, Block + Length);
        break;
      case kTagTable3:
        Memory->Table3.assign(Block, Block + Length);
        break;
      case kTagLegacy:
        // A part of the segment; what no block holds is zero.
        if (Address < HOST_LEGACY_BASE || Address - HOST_LEGACY_BASE > HOST_LEGACY_SIZE ||
            Length > HOST_LEGACY_BASE + HOST_LEGACY_SIZE - Address) {
          *Error = "legacy block lies outside the legacy segment";
          return FALSE;
        }
        // Only the first legacy block creates the zeroed segment; doing it again would wipe the
        // earlier ones. A block of length 0 still creates it, which is how an empty segment is
        // kept.
        if (!Memory->HasLegacy) {
          Memory->HasLegacy = TRUE;
          Memory->Legacy.assign(HOST_LEGACY_SIZE, 0);
        }
        // The check above bounds the offset plus Length by HOST_LEGACY_SIZE, so the copy stays
        // inside the segment.
        memcpy(Memory->Legacy.data() + (Address - HOST_LEGACY_BASE), Block, Length);
        break;
      default:
        *Error = "unknown block";
        return FALSE;
    }
  }
  return TRUE;
}
