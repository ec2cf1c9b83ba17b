/*
 * Takes the sample table apart, changes handles and lengths of its structures, and joins them
 * again into tables with one irregularity each. A table then gets an entry point in front, patched
 * to declare a length or count that may differ from what follows, with checksums made anew after
 * the patch. Each case pairs that dump with the warnings and the raw table expected from loading
 * it. The two tables differ where the end-of-table structure is left out of the dump: the expected
 * table has one appended.
 */
#include "SmbiosQuirkTables.h"

#include <cstring>

namespace {

typedef std::vector<UINT8> BYTES;

// Little-endian, as SMBIOS stores its numbers: 1234h becomes 34h 12h. Both bytes must already
// exist, since nothing here grows the vector.
VOID PutU16(BYTES &Bytes, UINTN Offset, UINT16 Value) {
  Bytes[Offset] = (UINT8)Value;
  Bytes[Offset + 1] = (UINT8)(Value >> 8);
}

VOID PutU32(BYTES &Bytes, UINTN Offset, UINT32 Value) {
  PutU16(Bytes, Offset, (UINT16)Value);
  PutU16(Bytes, Offset + 2, (UINT16)(Value >> 16));
}


// Four bytes of header and the double NUL that ends even a structure without strings, six bytes in
// all.
BYTES EndOfTable(UINT16 Handle) { return {SMBIOS_TYPE_END_OF_TABLE, 4, (UINT8)Handle, (UINT8)(Handle >> 8), 0, 0}; }

}  // namespace

std::vector<BYTES> SmbiosSampleStructures(VOID) {
  BYTES Sample = SmbiosSampleTable();
  std::vector<BYTES> Structures;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Sample.data(), Sample.size());
  while (SmbiosWalkNext(&Walk)) {
    // Copied out, because the walk points into Sample, which is gone when the function returns.
    Structures.emplace_back(Walk.Structure, Walk.Structure + Walk.Size);
  }
  return Structures;
}

// Edits a copy of the first structure of Type; the result is empty when the sample has none. A
// Length not below the present one leaves the formatted area as it is.
BYTES SmbiosSampleStructure(UINT8 Type, UINT16 Handle, UINT8 Length) {
  for (BYTES Structure : SmbiosSampleStructures()) {
    if (Structure[0] != Type) {
      continue;
    }
    PutU16(Structure, 2, Handle);
    if (Length != 0 && Length < Structure[1]) {
      // Only the end of the formatted area goes, and the strings move up behind it: an area of 1Ah
      // bytes cut to 12h loses 8. The length byte must follow, as a reader finds the strings by
      // it.
      Structure.erase(Structure.begin() + Length, Structure.begin() + Structure[1]);
      Structure[1] = Length;
    }
    return Structure;
  }
  return {};
}

BYTES SmbiosConcat(const std::vector<BYTES> &Structures) {
  BYTES Table;
  for (const BYTES &Structure : Structures) {
    Table.insert(Table.end(), Structure.begin(), Structure.end());
  }
  return Table;
}

BYTES SmbiosDump3(const SMBIOS_TABLE_VERSION &Version, const BYTES &Table, UINT32 DeclaredLength) {
  BYTES File = SmbiosDumpBuild(&Version, Table);
  PutU32(File, 0x0C, DeclaredLength);
  // The checksum covers the length just patched, so it is made after it.
  File[0x05] = SmbiosChecksum(File.data(), 0x18, 0x05);
  return File;
}

BYTES SmbiosDump2(const SMBIOS_TABLE_VERSION &Version, const BYTES &Table, UINT16 Count) {
  BYTES File = SmbiosDumpBuild(&Version, Table);
  PutU16(File, 0x1C, Count);
  // The inner checksum first: its part, 10h to 1Eh, holds the count and lies within the 1Fh bytes
  // of the outer one, which would be wrong if made before it.
  File[0x15] = SmbiosChecksum(File.data() + 0x10, 0x0F, 0x05);
  File[0x04] = SmbiosChecksum(File.data(), 0x1F, 0x04);
  return File;
}

BYTES SmbiosDumpLegacy(UINT8 BcdRevision, const BYTES &Table, UINT16 Count) {
  BYTES Entry = {'_', 'D', 'M', 'I', '_', 0};
  Entry.resize(0x0F, 0);
  PutU16(Entry, 0x06, (UINT16)Table.size());
  PutU32(Entry, 0x08, SMBIOS_DUMP_TABLE_OFFSET);
  PutU16(Entry, 0x0C, Count);
  Entry[0x0E] = BcdRevision;
  // Made while Entry is still just the 15 bytes of the entry point; the padding up to the table
  // comes after.
  Entry[0x05] = SmbiosChecksum(Entry.data(), Entry.size(), 0x05);
  Entry.resize(SMBIOS_DUMP_TABLE_OFFSET, 0);
  Entry.insert(Entry.end(), Table.begin(), Table.end());
  return Entry;
}

std::vector<SMBIOS_QUIRK_TABLE> SmbiosQuirkTables(VOID) {
  const SMBIOS_TABLE_VERSION V33 = {3, 3, 0};
  const SMBIOS_TABLE_VERSION V24 = {2, 4, 0};
  const BYTES Sample = SmbiosSampleTable();
  std::vector<SMBIOS_QUIRK_TABLE> Tables;

  // The 3.0 length is a maximum; a dump of a table the kernel cut at type 127 holds less.
  Tables.push_back({"3.0 table maximum beyond the dump", SmbiosDump3(V33, Sample, (UINT32)Sample.size() + 0x1000),
                    {"the entry point gives the table length 0x"}, Sample});

  // Server firmware that repeats a handle: processors A, B, A.
  BYTES Repeated = SmbiosConcat({SmbiosSampleStructure(0, 0), SmbiosSampleStructure(4, 0x40),
                                 SmbiosSampleStructure(4, 0x41), SmbiosSampleStructure(4, 0x40),
                                 SmbiosSampleStructure(224, 0x42), EndOfTable(0x43)});
  // Handle 40h comes twice and 41h once, hence one repeated handle in the warning.
  Tables.push_back({"repeated handles", SmbiosDump3(V33, Repeated, (UINT32)Repeated.size()),
                    {"structures with a repeated handle: 1"}, Repeated});

  // DMI 2.0 before SMBIOS: the legacy entry point alone, structures at their 2.0 lengths.
  BYTES Legacy = SmbiosConcat({SmbiosSampleStructure(0, 0, 0x12), SmbiosSampleStructure(1, 1, 0x08),
                               SmbiosSampleStructure(3, 2, 0x09), EndOfTable(3)});
  // The revision is BCD, 20h for 2.0; the count of 4 includes the end-of-table structure.
  Tables.push_back({"legacy DMI entry point", SmbiosDumpLegacy(0x20, Legacy, 4),
                    {"only a legacy DMI entry point (_DMI_)"}, Legacy});

  // 2.x without type 127: the structures the entry point counts are the table.
  BYTES Open2 = SmbiosConcat({SmbiosSampleStructure(0, 0, 0x18), SmbiosSampleStructure(1, 1, 0x19),
                              SmbiosSampleStructure(2, 2), SmbiosSampleStructure(3, 3, 0x0D)});
  BYTES Closed2 = Open2;
  BYTES End4 = EndOfTable(4);
  Closed2.insert(Closed2.end(), End4.begin(), End4.end());
  // The dump holds four structures with handles 0 to 3; the expected table adds type 127 with
  // handle 4.
  Tables.push_back({"2.x table without type 127", SmbiosDump2(V24, Open2, 4),
                    {"no end-of-table structure (type 127)"}, Closed2});

  // 3.x without type 127: the table ends after its last whole structure, before the maximum.
  BYTES Open3(Sample.begin(), Sample.end() - 6);
  BYTES Closed3 = Open3;
  BYTES EndFree = EndOfTable(0x11);
  Closed3.insert(Closed3.end(), EndFree.begin(), EndFree.end());
  // Open3 lacks the six bytes of the sample's last structure. The declared length runs 100h past
  // the data, so the length warning comes before the one about type 127.
  Tables.push_back({"3.x table without type 127", SmbiosDump3(V33, Open3, (UINT32)Open3.size() + 0x100),
                    {"the entry point gives the table length 0x", "no end-of-table structure (type 127)"},
                    Closed3});

  // No quirk at all, but what older and OEM tables hold: structures without strings, OEM types,
  // an older system structure.
  BYTES Plain = SmbiosConcat({SmbiosSampleStructure(0, 0, 0x18), SmbiosSampleStructure(1, 1, 0x19),
                              {0x80, 0x08, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44, 0, 0},
                              {0xC8, 0x05, 0x03, 0x00, 0x01, 'O', 'E', 'M', 0, 0},
                              {0xDD, 0x04, 0x04, 0x00, 0, 0}, EndOfTable(5)});
  // Types 80h, C8h and DDh are in the OEM range, 128 and up. The count of 6 matches the
  // structures, so no warning is expected.
  Tables.push_back({"OEM types and empty string sets", SmbiosDump2(V24, Plain, 6), {}, Plain});
  return Tables;
}

BYTES SmbiosLargeTable(UINTN MinimumLength) {
  BYTES Sample = SmbiosSampleTable();
  BYTES Table;
  UINT16 Handle = 0x4000;
  // The sample's size is counted in advance, so the loop stops once both parts together reach
  // MinimumLength; a minimum within the sample's own size adds no devices. The sample must hold a
  // type 17 structure, or the table would never grow.
  while (Table.size() + Sample.size() < MinimumLength) {
    BYTES Dimm = SmbiosSampleStructure(17, Handle++);
    Table.insert(Table.end(), Dimm.begin(), Dimm.end());
  }
  // Last, because its type 127 ends the table: devices placed after it would not be read.
  Table.insert(Table.end(), Sample.begin(), Sample.end());
  return Table;
}
