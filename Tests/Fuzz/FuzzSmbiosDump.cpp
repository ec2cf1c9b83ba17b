// A `dmidecode --dump-bin` file as vornsim loads it: refused with a reason, or a checked table that a
// dump built from it gives back unchanged. The same bytes as sysfs would hold them (entry point and
// table apart) give the same table.
#include "FuzzSupport.h"
#include "SmbiosTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<UINT8> File(Data, Data + Size);
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  std::string Error;
  std::vector<std::string> Warnings;
  BOOLEAN Parsed = SmbiosDumpParse(File, &Table, &Version, &Error, &Warnings);

  // Apart, the entry point's address is not used: a dump whose table sits at 20h reads the same.
  size_t EntrySize = Size < SMBIOS_DUMP_TABLE_OFFSET ? Size : SMBIOS_DUMP_TABLE_OFFSET;
  std::vector<UINT8> Entry(File.begin(), File.begin() + (std::ptrdiff_t)EntrySize);
  std::vector<UINT8> Rest(File.begin() + (std::ptrdiff_t)Entry.size(), File.end());
  std::vector<UINT8> Apart;
  SMBIOS_TABLE_VERSION ApartVersion;
  std::string ApartError;
  BOOLEAN ParsedApart = SmbiosTablesParse(Entry, Rest, &Apart, &ApartVersion, &ApartError);
  if (!ParsedApart) {
    FUZZ_CHECK(!ApartError.empty());
  }

  if (!Parsed) {
    FUZZ_CHECK(!Error.empty());
    return 0;
  }
  for (const std::string &Warning : Warnings) {
    FUZZ_CHECK(!Warning.empty() && Warning.find('\n') == std::string::npos);
  }
  UINTN Length = 0;
  SMBIOS_TABLE_QUIRKS Quirks;
  FUZZ_CHECK(SmbiosTableCheck(Table.data(), Table.size(), &Length, &Error, &Quirks));
  FUZZ_CHECK(Length == Table.size() && !Quirks.EndMissing);
  std::vector<UINT8> Again;
  SMBIOS_TABLE_VERSION AgainVersion;
  FUZZ_CHECK(SmbiosDumpParse(SmbiosDumpBuild(&Version, Table), &Again, &AgainVersion, &Error));
  FUZZ_CHECK(Again == Table);
  FUZZ_CHECK(AgainVersion.MajorVersion == Version.MajorVersion && AgainVersion.MinorVersion == Version.MinorVersion);
  // Where each kind of entry point keeps the table address, and how wide it is.
  UINTN AddressAt = Data[1] == 'D' ? 0x08 : Data[3] == '3' ? 0x10 : 0x18;
  UINTN Width = Data[3] == '3' ? 8 : 4;
  UINT64 Address = 0;
  for (UINTN Index = 0; Index < Width; Index++) {
    Address |= (UINT64)Data[AddressAt + Index] << (8 * Index);
  }
  if (Address == SMBIOS_DUMP_TABLE_OFFSET) {
    FUZZ_CHECK(ParsedApart && Apart == Table);
  }
  return 0;
}
