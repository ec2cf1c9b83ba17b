// Checks of raw SMBIOS tables, entry points and the dump file layout.
#include "SmbiosTable.h"

#include <cstdio>
#include <cstring>

namespace {

std::string Format(const char *Text, UINTN Value) {
  char Buffer[160];
  snprintf(Buffer, sizeof(Buffer), Text, (unsigned long long)Value);
  return Buffer;
}

UINT16 ReadU16(const UINT8 *Data) { return (UINT16)(Data[0] | (Data[1] << 8)); }
UINT32 ReadU32(const UINT8 *Data) { return (UINT32)ReadU16(Data) | ((UINT32)ReadU16(Data + 2) << 16); }
UINT64 ReadU64(const UINT8 *Data) { return (UINT64)ReadU32(Data) | ((UINT64)ReadU32(Data + 4) << 32); }

}  // namespace

BOOLEAN SmbiosTableCheck(const UINT8 *Table, UINTN Length, UINTN *TableLength, std::string *Error) {
  std::vector<bool> Seen(0x10000, false);
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table, Length);
  while (SmbiosWalkNext(&Walk)) {
    UINT16 Handle = ReadU16(Walk.Structure + 2);
    if (Handle == SMBIOS_HANDLE_PI_RESERVED || Handle == SMBIOS_HANDLE_RESERVED) {
      *Error = Format("structure at table offset 0x%llX: reserved handle", Walk.Offset);
      return FALSE;
    }
    if (Seen[Handle]) {
      *Error = Format("duplicate handle 0x%04llX", Handle);
      return FALSE;
    }
    Seen[Handle] = true;
  }
  if (Walk.EndOfTable) {
    *TableLength = Walk.Offset;
    return TRUE;
  }
  if (Walk.Offset == Length) {
    *Error = "no end-of-table structure (type 127)";
  } else if (Length - Walk.Offset >= 2 && Table[Walk.Offset + 1] < sizeof(SMBIOS_STRUCTURE)) {
    *Error = Format("structure at table offset 0x%llX: length below 4", Walk.Offset);
  } else {
    *Error = Format("structure at table offset 0x%llX runs past the end of the table", Walk.Offset);
  }
  return FALSE;
}

UINT8 SmbiosChecksum(const UINT8 *Data, UINTN Length, UINTN ChecksumOffset) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Index != ChecksumOffset) {
      Sum = (UINT8)(Sum + Data[Index]);
    }
  }
  return (UINT8)(0 - Sum);
}

BOOLEAN SmbiosChecksumValid(const UINT8 *Data, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Data[Index]);
  }
  return Sum == 0;
}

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

VOID SmbiosBuildEntryPoint2(SMBIOS_TABLE_ENTRY_POINT *Entry, const SMBIOS_TABLE_VERSION *Version,
                            const UINT8 *Table, UINTN Length, UINT32 TableAddress) {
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
  Entry->SmbiosBcdRevision =
      (UINT8)((Version->MajorVersion > 9 ? 9 : Version->MajorVersion) << 4 |
              (Version->MinorVersion > 9 ? 9 : Version->MinorVersion));
  UINT8 *Bytes = (UINT8 *)Entry;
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
  Entry->EntryPointStructureChecksum = SmbiosChecksum((UINT8 *)Entry, sizeof(*Entry), 0x05);
}

std::vector<UINT8> SmbiosDumpBuild(const SMBIOS_TABLE_VERSION *Version, const std::vector<UINT8> &Table) {
  std::vector<UINT8> File(SMBIOS_DUMP_TABLE_OFFSET, 0);
  if (Version->MajorVersion >= 3) {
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

BOOLEAN SmbiosDumpParse(const std::vector<UINT8> &File, std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version,
                        std::string *Error) {
  const UINT8 *Bytes = File.data();
  UINTN FileSize = File.size();
  UINT64 TableOffset;
  UINT64 DeclaredLength;
  SMBIOS_TABLE_VERSION Found = {0, 0, 0};
  UINTN EntryLength;

  if (FileSize >= 5 && memcmp(Bytes, "_SM3_", 5) == 0) {
    if (FileSize < 0x18) {
      *Error = "SMBIOS 3.0 entry point cut short";
      return FALSE;
    }
    EntryLength = Bytes[0x06];
    if (EntryLength < 0x18 || EntryLength > FileSize) {
      *Error = Format("SMBIOS 3.0 entry point length 0x%llX is invalid", EntryLength);
      return FALSE;
    }
    if (!SmbiosChecksumValid(Bytes, EntryLength)) {
      *Error = "SMBIOS 3.0 entry point checksum is wrong";
      return FALSE;
    }
    Found.MajorVersion = Bytes[0x07];
    Found.MinorVersion = Bytes[0x08];
    Found.DocRev = Bytes[0x09];
    DeclaredLength = ReadU32(Bytes + 0x0C);
    TableOffset = ReadU64(Bytes + 0x10);
  } else if (FileSize >= 4 && memcmp(Bytes, "_SM_", 4) == 0) {
    if (FileSize < 0x1F) {
      *Error = "SMBIOS 2.x entry point cut short";
      return FALSE;
    }
    EntryLength = Bytes[0x05];
    // 1Eh is what some 2.1 tables declare for the same 1Fh-byte layout.
    if (EntryLength != 0x1F && EntryLength != 0x1E) {
      *Error = Format("SMBIOS 2.x entry point length 0x%llX is invalid", EntryLength);
      return FALSE;
    }
    if (!SmbiosChecksumValid(Bytes, EntryLength)) {
      *Error = "SMBIOS 2.x entry point checksum is wrong";
      return FALSE;
    }
    if (memcmp(Bytes + 0x10, "_DMI_", 5) != 0) {
      *Error = "SMBIOS 2.x entry point lacks its _DMI_ anchor";
      return FALSE;
    }
    if (!SmbiosChecksumValid(Bytes + 0x10, 0x0F)) {
      *Error = "SMBIOS 2.x intermediate checksum is wrong";
      return FALSE;
    }
    Found.MajorVersion = Bytes[0x06];
    Found.MinorVersion = Bytes[0x07];
    DeclaredLength = ReadU16(Bytes + 0x16);
    TableOffset = ReadU32(Bytes + 0x18);
  } else {
    *Error = "no SMBIOS entry point (_SM3_ or _SM_) at offset 0";
    return FALSE;
  }

  if (TableOffset < EntryLength || TableOffset > FileSize) {
    *Error = Format("table address 0x%llX is not inside the file", TableOffset);
    return FALSE;
  }
  if (DeclaredLength == 0) {
    *Error = "table length is 0";
    return FALSE;
  }
  if (DeclaredLength > FileSize - TableOffset) {
    *Error = Format("file holds fewer table bytes than the entry point declares (0x%llX)", DeclaredLength);
    return FALSE;
  }
  UINTN TableLength = 0;
  std::string WalkError;
  if (!SmbiosTableCheck(Bytes + TableOffset, (UINTN)DeclaredLength, &TableLength, &WalkError)) {
    *Error = WalkError;
    return FALSE;
  }
  Table->assign(Bytes + TableOffset, Bytes + TableOffset + TableLength);
  *Version = Found;
  return TRUE;
}
