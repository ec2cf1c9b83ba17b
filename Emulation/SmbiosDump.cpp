// Checks of raw SMBIOS tables, entry points and the dump file layout.
#include "SmbiosTable.h"

#include <cstdio>
#include <cstring>

namespace {

// Text takes one or two unsigned long long values.
std::string Format(const char *Text, UINTN Value, UINTN Second = 0) {
  // Text longer than 199 characters is cut off here, not written past the buffer. A Text with one
  // conversion leaves Second unread.
  char Buffer[200];
  snprintf(Buffer, sizeof(Buffer), Text, (unsigned long long)Value, (unsigned long long)Second);
  return Buffer;
}

// The readers put values together byte by byte, low byte first, so Data needs no alignment: bytes
// 34h 12h give 0x1234.
UINT16 ReadU16(const UINT8 *Data) { return (UINT16)(Data[0] | (Data[1] << 8)); }
UINT32 ReadU32(const UINT8 *Data) { return (UINT32)ReadU16(Data) | ((UINT32)ReadU16(Data + 2) << 16); }
UINT64 ReadU64(const UINT8 *Data) { return (UINT64)ReadU32(Data) | ((UINT64)ReadU32(Data + 4) << 32); }

}  // namespace

// Quirks chooses the mode. With NULL the check is strict: a repeated handle or a missing type 127
// fails. Otherwise both are accepted and reported in Quirks. TableLength and Quirks are written on
// success only, Error on failure only.
BOOLEAN SmbiosTableCheck(const UINT8 *Table, UINTN Length, UINTN *TableLength, std::string *Error,
                         SMBIOS_TABLE_QUIRKS *Quirks) {
  // One flag for each 16-bit value, so any handle read from the table is a valid index.
  std::vector<bool> Seen(0x10000, false);
  SMBIOS_TABLE_QUIRKS Found = {0, 0, FALSE};
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table, Length);
  while (SmbiosWalkNext(&Walk)) {
    UINT16 Handle = ReadU16(Walk.Structure + 2);
    if (Handle == SMBIOS_HANDLE_PI_RESERVED || Handle == SMBIOS_HANDLE_RESERVED) {
      *Error = Format("structure at table offset 0x%llX: reserved handle", Walk.Offset);
      return FALSE;
    }
    if (Seen[Handle]) {
      if (Quirks == NULL) {
        *Error = Format("duplicate handle 0x%04llX", Handle);
        return FALSE;
      }
      // The old count is tested, so FirstDuplicate keeps the first repeated handle. Handles 5, 7,
      // 5, 7 give a count of 2 and FirstDuplicate 5.
      if (Found.DuplicateHandles++ == 0) {
        Found.FirstDuplicate = Handle;
      }
    }
    Seen[Handle] = true;
  }
  // The walk has stopped, either at type 127 or at bytes that form no whole structure. Left is
  // what it did not take.
  UINTN Left = Length - Walk.Offset;
  // Without type 127 the table ends after its last whole structure when what follows cannot start one.
  Found.EndMissing = !Walk.EndOfTable;
  // The tolerant case needs at least one whole structure and a rest too short for a header. If the
  // structures end at 0x100 in 0x102 bytes, Left is 2 and the table is accepted with length 0x100.
  // With 4 or more bytes left, a broken structure may have been cut off, so the check fails.
  if (Walk.EndOfTable || (Quirks != NULL && Walk.Offset != 0 && Left < sizeof(SMBIOS_STRUCTURE))) {
    *TableLength = Walk.Offset;
    if (Quirks != NULL) {
      *Quirks = Found;
    }
    return TRUE;
  }
  // From here on the table is rejected, and the tests only choose the message. Left must be at
  // least 2 before the length byte at Offset + 1 may be read.
  if (Walk.Offset == 0 && Left < sizeof(SMBIOS_STRUCTURE)) {
    *Error = "no structures";
  } else if (Left == 0) {
    *Error = "no end-of-table structure (type 127)";
  } else if (Left >= 2 && Table[Walk.Offset + 1] < sizeof(SMBIOS_STRUCTURE)) {
    *Error = Format("structure at table offset 0x%llX: length below 4", Walk.Offset);
  } else {
    *Error = Format("structure at table offset 0x%llX runs past the end of the table", Walk.Offset);
  }
  return FALSE;
}

// Returns the byte that brings the sum of the area to 0 modulo 256. The byte at ChecksumOffset,
// counted from Data, is left out, so an old checksum there does no harm. If the others add up to
// 0xF3, the result is 0x0D.
UINT8 SmbiosChecksum(const UINT8 *Data, UINTN Length, UINTN ChecksumOffset) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Index != ChecksumOffset) {
      Sum = (UINT8)(Sum + Data[Index]);
    }
  }
  return (UINT8)(0 - Sum);
}

// Here the stored checksum is part of the sum: 0xF3 + 0x0D wraps to 0. A Length of 0 also passes,
// so callers check the length first.
BOOLEAN SmbiosChecksumValid(const UINT8 *Data, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Data[Index]);
  }
  return Sum == 0;
}

// Counts only the structures the walk reaches; a table that breaks off early gives the figures of
// its readable part, with no error.
VOID SmbiosTableStatistics(const UINT8 *Table, UINTN Length, UINT16 *MaxStructureSize, UINT16 *Count) {
  *MaxStructureSize = 0;
  *Count = 0;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table, Length);
  while (SmbiosWalkNext(&Walk)) {
    if (Walk.Size > *MaxStructureSize) {
      *MaxStructureSize = (UINT16)Walk.Size;
    }
    (*Count)++;
  }
}

// TableLength is a 16-bit field, so Length must not exceed 0xFFFF; SmbiosDumpBuild switches to the
// 3.0 entry point above that.
VOID SmbiosBuildEntryPoint2(SMBIOS_TABLE_ENTRY_POINT *Entry, const SMBIOS_TABLE_VERSION *Version,
                            const UINT8 *Table, UINTN Length, UINT32 TableAddress) {
  // Fields not set below must be zero, because both checksums cover them.
  memset(Entry, 0, sizeof(*Entry));
  memcpy(Entry->AnchorString, "_SM_", 4);
  Entry->EntryPointLength = sizeof(*Entry);
  Entry->MajorVersion = Version->MajorVersion;
  Entry->MinorVersion = Version->MinorVersion;
  UINT16 MaxStructureSize;
  UINT16 Count;
  SmbiosTableStatistics(Table, Length, &MaxStructureSize, &Count);
  Entry->MaxStructureSize = MaxStructureSize;
  Entry->NumberOfSmbiosStructures = Count;
  memcpy(Entry->IntermediateAnchorString, "_DMI_", 5);
  Entry->TableLength = (UINT16)Length;
  Entry->TableAddress = TableAddress;
  // One decimal digit per half byte, each held at 9: version 2.8 gives 0x28, version 2.12 gives
  // 0x29.
  Entry->SmbiosBcdRevision =
      (UINT8)((Version->MajorVersion > 9 ? 9 : Version->MajorVersion) << 4 |
              (Version->MinorVersion > 9 ? 9 : Version->MinorVersion));
  UINT8 *Bytes = (UINT8 *)Entry;
  // The intermediate checksum has to come first: it lies inside the area the outer checksum sums
  // up, and writing it later would make the outer one wrong. Its offset is relative to the part at
  // 0x10, hence 0x15 - 0x10 = 5.
  Entry->IntermediateChecksum = SmbiosChecksum(Bytes + 0x10, sizeof(*Entry) - 0x10, 0x15 - 0x10);
  Entry->EntryPointStructureChecksum = SmbiosChecksum(Bytes, sizeof(*Entry), 0x04);
}

VOID SmbiosBuildEntryPoint3(SMBIOS_TABLE_3_0_ENTRY_POINT *Entry, const SMBIOS_TABLE_VERSION *Version,
                            UINTN Length, UINT64 TableAddress) {
  memset(Entry, 0, sizeof(*Entry));
  memcpy(Entry->AnchorString, "_SM3_", 5);
  Entry->EntryPointLength = sizeof(*Entry);
  Entry->MajorVersion = Version->MajorVersion;
  Entry->MinorVersion = Version->MinorVersion;
  Entry->DocRev = Version->DocRev;
  Entry->EntryPointRevision = 1;
  Entry->TableMaximumSize = (UINT32)Length;
  Entry->TableAddress = TableAddress;
  // Computed last, since it covers the length and address set above. Whoever changes a field
  // afterwards must compute it again.
  Entry->EntryPointStructureChecksum = SmbiosChecksum((UINT8 *)Entry, sizeof(*Entry), 0x05);
}

// The entry point sits at file offset 0, zeros fill the gap, and the table follows at
// SMBIOS_DUMP_TABLE_OFFSET. The address in the entry point is that file offset, which is how
// SmbiosDumpParse finds the table again.
std::vector<UINT8> SmbiosDumpBuild(const SMBIOS_TABLE_VERSION *Version, const std::vector<UINT8> &Table) {
  std::vector<UINT8> File(SMBIOS_DUMP_TABLE_OFFSET, 0);
  // The size can force the 3.0 form on an older version: a 2.8 table of 0x10000 bytes would have
  // length 0 in the 16-bit field of a 2.x entry point.
  if (Version->MajorVersion >= 3 || Table.size() > 0xFFFF) {
    SMBIOS_TABLE_3_0_ENTRY_POINT Entry;
    SmbiosBuildEntryPoint3(&Entry, Version, Table.size(), SMBIOS_DUMP_TABLE_OFFSET);
    memcpy(File.data(), &Entry, sizeof(Entry));
  } else {
    SMBIOS_TABLE_ENTRY_POINT Entry;
    SmbiosBuildEntryPoint2(&Entry, Version, Table.data(), Table.size(), SMBIOS_DUMP_TABLE_OFFSET);
    memcpy(File.data(), &Entry, sizeof(Entry));
  }
  File.insert(File.end(), Table.begin(), Table.end());
  return File;
}

namespace {

typedef enum { EntryKind3, EntryKind2, EntryKindLegacy } ENTRY_KIND;

// What an entry point says about its table.
typedef struct {
  ENTRY_KIND Kind;
  SMBIOS_TABLE_VERSION Version;
  // The bytes the entry point takes up; a table in the same file may not start before this offset.
  UINTN EntryLength;
  UINT64 DeclaredLength;   // 3.0: a maximum; 2.x and legacy: the length
  UINT64 TableAddress;
  UINTN Count;             // 2.x and legacy: the structures it counts
} ENTRY_INFO;

// The 0Fh-byte "_DMI_" part: the intermediate part of a 2.x entry point, or a legacy one on its own.
BOOLEAN ParseDmiPart(const UINT8 *Part, const char *Name, ENTRY_INFO *Info, std::string *Error) {
  // Offsets count from the start of the part, so Part + 0x08 is byte 0x18 of a 2.x entry point.
  if (memcmp(Part, "_DMI_", 5) != 0) {
    *Error = std::string(Name) + " lacks its _DMI_ anchor";
    return FALSE;
  }
  if (!SmbiosChecksumValid(Part, 0x0F)) {
    *Error = std::string(Name) + " checksum is wrong";
    return FALSE;
  }
  Info->DeclaredLength = ReadU16(Part + 0x06);
  Info->TableAddress = ReadU32(Part + 0x08);
  Info->Count = ReadU16(Part + 0x0C);
  return TRUE;
}

// Each branch compares an anchor only after checking that Size covers it, so an empty buffer ends
// at the last error. The order of the first two does not matter: their fourth bytes differ ('3'
// and '_').
BOOLEAN ParseEntryPoint(const UINT8 *Bytes, UINTN Size, ENTRY_INFO *Info, std::string *Error) {
  *Info = ENTRY_INFO();
  if (Size >= 5 && memcmp(Bytes, "_SM3_", 5) == 0) {
    if (Size < 0x18) {
      *Error = "SMBIOS 3.0 entry point cut short";
      return FALSE;
    }
    Info->EntryLength = Bytes[0x06];
    // A longer entry point is allowed, but it must lie within Size because the checksum runs over
    // its declared length.
    if (Info->EntryLength < 0x18 || Info->EntryLength > Size) {
      *Error = Format("SMBIOS 3.0 entry point length 0x%llX is invalid", Info->EntryLength);
      return FALSE;
    }
    if (!SmbiosChecksumValid(Bytes, Info->EntryLength)) {
      *Error = "SMBIOS 3.0 entry point checksum is wrong";
      return FALSE;
    }
    Info->Kind = EntryKind3;
    Info->Version = {Bytes[0x07], Bytes[0x08], Bytes[0x09]};
    Info->DeclaredLength = ReadU32(Bytes + 0x0C);
    Info->TableAddress = ReadU64(Bytes + 0x10);
    return TRUE;
  }
  if (Size >= 4 && memcmp(Bytes, "_SM_", 4) == 0) {
    // All 0x1F bytes are needed even when 0x1E is declared: the intermediate part starts at 0x10
    // and is 0x0F long.
    if (Size < 0x1F) {
      *Error = "SMBIOS 2.x entry point cut short";
      return FALSE;
    }
    Info->EntryLength = Bytes[0x05];
    // 1Eh is what some 2.1 tables declare for the same 1Fh-byte layout.
    if (Info->EntryLength != 0x1F && Info->EntryLength != 0x1E) {
      *Error = Format("SMBIOS 2.x entry point length 0x%llX is invalid", Info->EntryLength);
      return FALSE;
    }
    // With a declared 0x1E the last byte is outside this sum; the checksum in ParseDmiPart still
    // covers it.
    if (!SmbiosChecksumValid(Bytes, Info->EntryLength)) {
      *Error = "SMBIOS 2.x entry point checksum is wrong";
      return FALSE;
    }
    Info->Kind = EntryKind2;
    Info->Version = {Bytes[0x06], Bytes[0x07], 0};
    return ParseDmiPart(Bytes + 0x10, "SMBIOS 2.x intermediate part", Info, Error);
  }
  // The entry point of DMI tables older than SMBIOS: the intermediate part alone, version in BCD.
  if (Size >= 5 && memcmp(Bytes, "_DMI_", 5) == 0) {
    if (Size < 0x0F) {
      *Error = "legacy DMI entry point cut short";
      return FALSE;
    }
    Info->Kind = EntryKindLegacy;
    Info->EntryLength = 0x0F;
    // BCD 0x23 becomes version 2.3.
    Info->Version = {(UINT8)(Bytes[0x0E] >> 4), (UINT8)(Bytes[0x0E] & 0x0F), 0};
    return ParseDmiPart(Bytes, "legacy DMI entry point", Info, Error);
  }
  *Error = "no SMBIOS entry point (_SM3_, _SM_ or _DMI_) at offset 0";
  return FALSE;
}

// The lowest handle no structure of a checked table has; FFFEh when none is free.
UINT16 UnusedHandle(const std::vector<UINT8> &Table) {
  // Valid indexes are 0 to FFFDh, so the walk below must skip larger handles. Handles 0, 1 and 3
  // in use give 2.
  std::vector<BOOLEAN> Used(SMBIOS_HANDLE_PI_RESERVED, FALSE);
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    UINT16 Handle = ReadU16(Walk.Structure + 2);
    if (Handle < SMBIOS_HANDLE_PI_RESERVED) {
      Used[Handle] = TRUE;
    }
  }
  for (UINT32 Handle = 0; Handle < SMBIOS_HANDLE_PI_RESERVED; Handle++) {
    if (!Used[Handle]) {
      return (UINT16)Handle;
    }
  }
  return SMBIOS_HANDLE_PI_RESERVED;
}

// The table behind a parsed entry point: Available bytes at Bytes hold it (or, for a 3.0 maximum,
// at least its start).
BOOLEAN ReadTable(const ENTRY_INFO *Info, const UINT8 *Bytes, UINTN Available, std::vector<UINT8> *Table,
                  SMBIOS_TABLE_VERSION *Version, std::string *Error, std::vector<std::string> *Warnings) {
  if (Info->DeclaredLength == 0) {
    *Error = "table length is 0";
    return FALSE;
  }
  UINTN Span = (UINTN)Info->DeclaredLength;
  if (Info->DeclaredLength > Available) {
    // A 3.0 length is a maximum: the table may end well before it, and dumps hold only the table.
    if (Info->Kind != EntryKind3) {
      *Error = Format("file holds fewer table bytes than the entry point declares (0x%llX)", Info->DeclaredLength);
      return FALSE;
    }
    Span = Available;
  }
  UINTN Length = 0;
  SMBIOS_TABLE_QUIRKS Quirks;
  if (!SmbiosTableCheck(Bytes, Span, &Length, Error, &Quirks)) {
    return FALSE;
  }
  // A file that ends inside a structure is cut, however few of its bytes are there.
  if (Span < Info->DeclaredLength && Quirks.EndMissing && Length < Span) {
    *Error = Format("the file ends inside the structure at table offset 0x%llX", Length);
    return FALSE;
  }
  std::vector<UINT8> Found(Bytes, Bytes + Length);
  std::vector<std::string> Notes;
  if (Info->Kind == EntryKindLegacy) {
    Notes.push_back(Format("only a legacy DMI entry point (_DMI_): the machine publishes the table as SMBIOS %llu.%llu",
                           Info->Version.MajorVersion, Info->Version.MinorVersion));
  }
  if (Length < Info->DeclaredLength) {
    Notes.push_back(Format("the entry point gives the table length 0x%llX; the table ends at 0x%llX, after its ",
                           (UINTN)Info->DeclaredLength, Length) +
                    (Quirks.EndMissing ? "last whole structure" : "end-of-table structure"));
  }
  if (Info->Kind != EntryKind3) {
    UINT16 Largest;
    UINT16 Count;
    SmbiosTableStatistics(Found.data(), Found.size(), &Largest, &Count);
    if (Count != Info->Count) {
      Notes.push_back(Format("the entry point counts %llu structures; the table holds %llu", Info->Count, Count));
    }
  }
  if (Quirks.DuplicateHandles != 0) {
    Notes.push_back(Format("structures with a repeated handle: %llu (the first has 0x%04llX); a lookup by handle "
                           "finds the first structure with it",
                           Quirks.DuplicateHandles, Quirks.FirstDuplicate));
  }
  if (Quirks.EndMissing) {
    UINT16 Handle = UnusedHandle(Found);
    if (Handle == SMBIOS_HANDLE_PI_RESERVED) {
      *Error = "no end-of-table structure (type 127), and no free handle for one";
      return FALSE;
    }
    const UINT8 End[] = {SMBIOS_TYPE_END_OF_TABLE, sizeof(SMBIOS_STRUCTURE), (UINT8)Handle, (UINT8)(Handle >> 8), 0, 0};
    Found.insert(Found.end(), End, End + sizeof(End));
    Notes.push_back(Format("no end-of-table structure (type 127): the machine adds one with handle 0x%04llX", Handle));
  }
  *Table = Found;
  *Version = Info->Version;
  if (Warnings != NULL) {
    *Warnings = Notes;
  }
  return TRUE;
}

}  // namespace

BOOLEAN SmbiosDumpParse(const std::vector<UINT8> &File, std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version,
                        std::string *Error, std::vector<std::string> *Warnings) {
  ENTRY_INFO Info;
  if (!ParseEntryPoint(File.data(), File.size(), &Info, Error)) {
    return FALSE;
  }
  // The table may not overlap the entry point. An address equal to the file size passes with no
  // bytes available, and ReadTable then refuses it.
  if (Info.TableAddress < Info.EntryLength || Info.TableAddress > File.size()) {
    *Error = Format("table address 0x%llX is not inside the file", Info.TableAddress);
    return FALSE;
  }
  // The address is at most the file size here, so the cast loses nothing and the subtraction below
  // cannot wrap.
  UINTN Offset = (UINTN)Info.TableAddress;
  return ReadTable(&Info, File.data() + Offset, File.size() - Offset, Table, Version, Error, Warnings);
}

BOOLEAN SmbiosTablesParse(const std::vector<UINT8> &EntryPoint, const std::vector<UINT8> &TableBytes,
                          std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version, std::string *Error,
                          std::vector<std::string> *Warnings) {
  ENTRY_INFO Info;
  if (!ParseEntryPoint(EntryPoint.data(), EntryPoint.size(), &Info, Error)) {
    return FALSE;
  }
  // The table comes in its own buffer and is read from its start; the address in the entry point
  // is not used.
  return ReadTable(&Info, TableBytes.data(), TableBytes.size(), Table, Version, Error, Warnings);
}
