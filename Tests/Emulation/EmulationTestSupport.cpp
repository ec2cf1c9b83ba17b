// Helpers of the emulation tests.
#include "EmulationTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "Guids.h"
#include "HostPlatform.h"
#include "SmbiosProducer.h"

std::string CheckPublication(VOID) {
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint3 == nullptr) {
    return "not published";
  }
  const std::vector<UINT8> Records = SmbiosProducerRecordTable();
  const SMBIOS_TABLE_ENTRY_POINT *Entry2 = Publication.EntryPoint2;
  const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry3 = Publication.EntryPoint3;
  if (!SmbiosChecksumValid((const UINT8 *)Entry3, Entry3->EntryPointLength)) {
    return "3.0 entry point checksum";
  }
  if (Entry3->TableMaximumSize != Records.size() ||
      memcmp((const VOID *)(UINTN)Entry3->TableAddress, Records.data(), Records.size()) != 0) {
    return "3.0 table differs from the records";
  }
  // A 2.x entry point stores the table length in 16 bits, so a larger table may be published
  // through 3.0 only.
  if (Entry2 != nullptr && Records.size() > SMBIOS_TABLE2_MAX) {
    return "2.x entry point for a table it cannot describe";
  }
  BOOLEAN Installed = FALSE;
  EFI_SYSTEM_TABLE *System = HostSystemTable();
  for (UINTN Index = 0; Index < System->NumberOfTableEntries; Index++) {
    Installed = Installed || memcmp(&System->ConfigurationTable[Index].VendorGuid, &gEfiSmbiosTableGuid,
                                    sizeof(EFI_GUID)) == 0;
  }
  // Both sides must be true or both false: a 2.x entry point missing from the configuration table
  // is as wrong as a table entry without one.
  if ((Entry2 != nullptr) != Installed) {
    return "2.x entry point and configuration table disagree";
  }
  // Everything below reads Entry2, so the check ends here; legacy copies are accepted only
  // together with a 2.x entry point.
  if (Entry2 == nullptr) {
    return Publication.LegacyCopies ? "legacy copies without a 2.x entry point" : "";
  }
  // The 2.x entry point carries two checksums, one over its whole length and one over the 0x0F
  // bytes of the intermediate part at offset 0x10.
  if (!SmbiosChecksumValid((const UINT8 *)Entry2, Entry2->EntryPointLength) ||
      !SmbiosChecksumValid((const UINT8 *)Entry2 + 0x10, 0x0F)) {
    return "2.x entry point checksum";
  }
  if (Entry2->TableLength != Records.size() ||
      memcmp((const VOID *)(UINTN)Entry2->TableAddress, Records.data(), Records.size()) != 0) {
    return "2.x table differs from the records";
  }
  if (Entry2->TableAddress == Entry3->TableAddress) {
    return "2.x and 3.0 share one table";
  }
  if (Publication.LegacyCopies) {
    // The legacy copies are read at their fixed addresses, which must be mapped in the host
    // process; hence the LegacyCopies test first.
    const SMBIOS_TABLE_ENTRY_POINT *Legacy2 = (const SMBIOS_TABLE_ENTRY_POINT *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_2;
    const SMBIOS_TABLE_3_0_ENTRY_POINT *Legacy3 =
        (const SMBIOS_TABLE_3_0_ENTRY_POINT *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_3;
    if (memcmp(Legacy2->AnchorString, "_SM_", 4) != 0 || memcmp(Legacy3->AnchorString, "_SM3_", 5) != 0) {
      return "legacy anchors";
    }
    if (!SmbiosChecksumValid((const UINT8 *)Legacy2, Legacy2->EntryPointLength) ||
        !SmbiosChecksumValid((const UINT8 *)Legacy2 + 0x10, 0x0F) ||
        !SmbiosChecksumValid((const UINT8 *)Legacy3, Legacy3->EntryPointLength)) {
      return "legacy checksums";
    }
    if (Legacy2->TableAddress >= 0x100000 || Legacy3->TableAddress >= 0x100000) {
      return "legacy table above 1 MiB";
    }
    if (Legacy2->TableLength != Records.size() ||
        memcmp((const VOID *)(UINTN)Legacy2->TableAddress, Records.data(), Records.size()) != 0 ||
        memcmp((const VOID *)(UINTN)Legacy3->TableAddress, Records.data(), Records.size()) != 0) {
      return "legacy table differs";
    }
  }
  return "";
}

// A file that cannot be opened reads as an empty vector, the same as an empty file.
std::vector<UINT8> ReadWholeFile(const std::string &Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
}

VOID WriteWholeFile(const std::string &Path, const std::vector<UINT8> &Bytes) {
  std::ofstream Stream(Path, std::ios::binary | std::ios::trunc);
  Stream.write((const char *)Bytes.data(), (std::streamsize)Bytes.size());
}

VOID WriteWholeFile(const std::string &Path, const std::string &Text) {
  WriteWholeFile(Path, std::vector<UINT8>(Text.begin(), Text.end()));
}

std::vector<std::pair<UINT8, UINT16>> TableStructures(const std::vector<UINT8> &Table) {
  std::vector<std::pair<UINT8, UINT16>> Structures;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    // The handle is stored low byte first: bytes 00 E0 give E000h.
    Structures.push_back({Walk.Structure[0], (UINT16)(Walk.Structure[2] | (Walk.Structure[3] << 8))});
  }
  return Structures;
}
