// running-memory.bin: "VRNM", version, blocks of (tag, address, length, bytes), CRC-32.
#include "MachineMemory.h"

#include <cstring>

#include "Crc32Lib.h"
#include "HostPlatform.h"
#include "SmbiosProducer.h"
#include "SmiFlashInfo.h"
#include "SmmEnvironment.h"

namespace {

constexpr UINT32 kSignature = 0x4D4E5256;  // "VRNM"
constexpr UINT32 kVersion = 1;

enum : UINT32 {
  kTagMailbox = 1,
  kTagEntryPoint2 = 2,
  kTagTable2 = 3,
  kTagEntryPoint3 = 4,
  kTagTable3 = 5,
  kTagLegacy = 6,
};

VOID PutU32(std::vector<UINT8> &Out, UINT32 Value) {
  for (UINTN Shift = 0; Shift < 32; Shift += 8) {
    Out.push_back((UINT8)(Value >> Shift));
  }
}

VOID PutU64(std::vector<UINT8> &Out, UINT64 Value) {
  PutU32(Out, (UINT32)Value);
  PutU32(Out, (UINT32)(Value >> 32));
}

UINT32 GetU32(const UINT8 *Data) {
  return (UINT32)Data[0] | ((UINT32)Data[1] << 8) | ((UINT32)Data[2] << 16) | ((UINT32)Data[3] << 24);
}

UINT64 GetU64(const UINT8 *Data) { return (UINT64)GetU32(Data) | ((UINT64)GetU32(Data + 4) << 32); }

VOID PutBlock(std::vector<UINT8> &Out, UINT32 Tag, UINT64 Address, const std::vector<UINT8> &Bytes) {
  PutU32(Out, Tag);
  PutU64(Out, Address);
  PutU32(Out, (UINT32)Bytes.size());
  Out.insert(Out.end(), Bytes.begin(), Bytes.end());
}

std::vector<UINT8> Bytes(UINT64 Address, UINTN Size) {
  const UINT8 *Start = (const UINT8 *)(UINTN)Address;
  return std::vector<UINT8>(Start, Start + Size);
}

}  // namespace

VOID MachineMemoryCapture(MACHINE_MEMORY *Memory) {
  *Memory = MACHINE_MEMORY();
  Memory->MailboxAddress = SmmEnvironmentMailbox();
  if (Memory->MailboxAddress != 0) {
    Memory->Mailbox = Bytes(Memory->MailboxAddress, SMI_FLASH_INFO_SIZE);
  }
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint2 != NULL) {
    Memory->EntryPoint2 = Bytes((UINTN)Publication.EntryPoint2, sizeof(SMBIOS_TABLE_ENTRY_POINT));
    Memory->Table2 = Bytes(Publication.Table2, Publication.Table2Pages * 0x1000);
    Memory->EntryPoint3 = Bytes((UINTN)Publication.EntryPoint3, sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT));
    Memory->Table3 = Bytes(Publication.Table3, Publication.Table3Pages * 0x1000);
  }
  Memory->HasLegacy = Publication.LegacyCopies;
  if (Memory->HasLegacy) {
    Memory->Legacy = Bytes(HOST_LEGACY_BASE, HOST_LEGACY_SIZE);
  }
}

std::vector<UINT8> MachineMemoryEncode(const MACHINE_MEMORY *Memory) {
  std::vector<UINT8> Out;
  PutU32(Out, kSignature);
  PutU32(Out, kVersion);
  if (Memory->MailboxAddress != 0) {
    PutBlock(Out, kTagMailbox, Memory->MailboxAddress, Memory->Mailbox);
  }
  if (!Memory->EntryPoint2.empty()) {
    PutBlock(Out, kTagEntryPoint2, 0, Memory->EntryPoint2);
    PutBlock(Out, kTagTable2, 0, Memory->Table2);
    PutBlock(Out, kTagEntryPoint3, 0, Memory->EntryPoint3);
    PutBlock(Out, kTagTable3, 0, Memory->Table3);
  }
  if (Memory->HasLegacy) {
    PutBlock(Out, kTagLegacy, HOST_LEGACY_BASE, Memory->Legacy);
  }
  PutU32(Out, CalculateCrc32(Out.data(), Out.size()));
  return Out;
}

BOOLEAN MachineMemoryDecode(const std::vector<UINT8> &File, MACHINE_MEMORY *Memory, std::string *Error) {
  *Memory = MACHINE_MEMORY();
  if (File.size() < 12) {
    *Error = "too short";
    return FALSE;
  }
  const UINT8 *Data = File.data();
  UINTN Size = File.size() - 4;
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
    if (Length > Size - Offset) {
      *Error = "block runs past the end";
      return FALSE;
    }
    std::vector<UINT8> Block(Data + Offset, Data + Offset + Length);
    Offset += Length;
    switch (Tag) {
      case kTagMailbox:
        if (Length != SMI_FLASH_INFO_SIZE || Address < HOST_RAM_BASE ||
            Address > HOST_RAM_BASE + HOST_RAM_SIZE - SMI_FLASH_INFO_SIZE || (Address & 0xFFF) != 0) {
          *Error = "mailbox block is not a mailbox in RAM";
          return FALSE;
        }
        Memory->MailboxAddress = Address;
        Memory->Mailbox = Block;
        break;
      case kTagEntryPoint2:
        Memory->EntryPoint2 = Block;
        break;
      case kTagTable2:
        Memory->Table2 = Block;
        break;
      case kTagEntryPoint3:
        Memory->EntryPoint3 = Block;
        break;
      case kTagTable3:
        Memory->Table3 = Block;
        break;
      case kTagLegacy:
        if (Length != HOST_LEGACY_SIZE || Address != HOST_LEGACY_BASE) {
          *Error = "legacy block has the wrong size";
          return FALSE;
        }
        Memory->HasLegacy = TRUE;
        Memory->Legacy = Block;
        break;
      default:
        *Error = "unknown block";
        return FALSE;
    }
  }
  return TRUE;
}
