// The flash change region: what PnpDmiSmm records for each accepted structure change and what the
// boot-time consumer applies to the next boot's SMBIOS tables.
//
// The region is a log: records packed from offset 0, FFh after the last one, applied in order (a
// later record of a field wins). A new record is programmed behind the others without an erase.
// When the region is full the log is compacted through the spare, the erase block right after the
// region: the compacted list is written to the spare and sealed by its trailer, then the region is
// erased and written again, then the trailer is retired. While a spare's trailer is sealed and not
// retired, the spare's list is the one that holds: every reader of the region (the boot-time
// consumer too) takes its records from SmbiosChangeListSource.
#pragma once

#include "Crc32Lib.h"
#include "PnpSmbios.h"
#include "Uefi.h"

// Records packed from offset 0, FFh after the last one.
#define SMBIOS_CHANGE_REGION_ADDRESS 0xFF021000ULL
#define SMBIOS_CHANGE_REGION_SIZE 0x1000
#define SMBIOS_CHANGE_RECORD_SIGNATURE 0x55AA
// The spare is the erase block that follows the region; it must be free for this use alone.
#define SMBIOS_CHANGE_SPARE_ADDRESS (SMBIOS_CHANGE_REGION_ADDRESS + SMBIOS_CHANGE_REGION_SIZE)

// One record: this header, the 16-byte DMI change buffer header, then StructureData
// (Commands 3-6 only; RecordLength - 20 bytes).
typedef struct PACKED {
  UINT16 Signature;     // 55AAh
  UINT16 RecordLength;  // total bytes of the record
} SMBIOS_CHANGE_RECORD_HEADER;
static_assert(sizeof(SMBIOS_CHANGE_RECORD_HEADER) == 4, "change record layout");
#define SMBIOS_CHANGE_RECORD_MIN_LENGTH 20

// The last 8 bytes of the spare: a CRC-32 of the spare's first SMBIOS_CHANGE_LIST_CAPACITY bytes
// (programmed first), then the signature that seals it (programmed last; retired by programming 0).
// The region keeps these 8 bytes erased, so the list is never longer than the capacity.
typedef struct PACKED {
  UINT32 Crc32;
  UINT32 Signature;
} SMBIOS_CHANGE_SPARE_TRAILER;
static_assert(sizeof(SMBIOS_CHANGE_SPARE_TRAILER) == 8, "spare trailer layout");
#define SMBIOS_CHANGE_SPARE_SIGNATURE 0x52505324U  // "$SPR"
#define SMBIOS_CHANGE_LIST_CAPACITY (SMBIOS_CHANGE_REGION_SIZE - sizeof(SMBIOS_CHANGE_SPARE_TRAILER))

// The length of the sound record at Offset of a region of Size bytes, or 0 where the list ends: no
// 55AAh word, a length below 20, past the region, or not the one its command gives.
static inline UINTN SmbiosChangeRecordAt(const UINT8 *Region, UINTN Size, UINTN Offset) {
  if (Offset > Size || Size - Offset < SMBIOS_CHANGE_RECORD_MIN_LENGTH) {
    return 0;
  }
  const UINT8 *Record = Region + Offset;
  UINTN Length = (UINTN)Record[2] | ((UINTN)Record[3] << 8);
  if (Record[0] != (SMBIOS_CHANGE_RECORD_SIGNATURE & 0xFF) || Record[1] != (SMBIOS_CHANGE_RECORD_SIGNATURE >> 8) ||
      Length < SMBIOS_CHANGE_RECORD_MIN_LENGTH || Length > Size - Offset) {
    return 0;
  }
  const DMI_CHANGE_HEADER *Change = (const DMI_CHANGE_HEADER *)(Record + sizeof(SMBIOS_CHANGE_RECORD_HEADER));
  UINTN DataLength = (UINTN)Record[4 + 0x0A] | ((UINTN)Record[4 + 0x0B] << 8);
  UINTN Expected = SMBIOS_CHANGE_RECORD_MIN_LENGTH + (Change->Command >= DMI_ADD_STRUCTURE ? DataLength : 0);
  return (Change->Command <= DMI_BLOCK_CHANGE && Expected == Length) ? Length : 0;
}

// The end of the record list of a region of Size bytes: where the walk from offset 0 ends.
static inline UINTN SmbiosChangeListEnd(const UINT8 *Region, UINTN Size) {
  UINTN Offset = 0;
  for (UINTN Length; (Length = SmbiosChangeRecordAt(Region, Size, Offset)) != 0;) {
    Offset += Length;
  }
  return Offset;
}

// TRUE when the spare (SMBIOS_CHANGE_REGION_SIZE bytes) is sealed and not retired, and its CRC holds.
static inline BOOLEAN SmbiosChangeSpareHoldsList(const UINT8 *Spare) {
  SMBIOS_CHANGE_SPARE_TRAILER Trailer;
  const UINT8 *Bytes = Spare + SMBIOS_CHANGE_LIST_CAPACITY;
  Trailer.Crc32 = (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
  Trailer.Signature = (UINT32)Bytes[4] | ((UINT32)Bytes[5] << 8) | ((UINT32)Bytes[6] << 16) | ((UINT32)Bytes[7] << 24);
  return Trailer.Signature == SMBIOS_CHANGE_SPARE_SIGNATURE &&
         Trailer.Crc32 == CalculateCrc32(Spare, SMBIOS_CHANGE_LIST_CAPACITY);
}

// Where the list that holds is: the spare while it holds one (a compaction cut after its seal), else
// the region. Spare may be NULL when it cannot be read.
static inline const UINT8 *SmbiosChangeListSource(const UINT8 *Region, const UINT8 *Spare) {
  return (Spare != NULL && SmbiosChangeSpareHoldsList(Spare)) ? Spare : Region;
}
