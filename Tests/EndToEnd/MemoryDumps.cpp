#include "MemoryDumps.h"

#include "FakeSmbios.h"

#include "SmbiosSampleParts.h"

namespace {

typedef struct {
  std::vector<UINT8> Formatted;  // Length byte set from the size
  std::vector<std::string> Strings;
} DUMP_STRUCTURE;

std::vector<UINT8> TableOf(std::vector<DUMP_STRUCTURE> Structures, UINT16 EndHandle) {
  Structures.push_back({{127, 4, W16(EndHandle)}, {}});
  std::vector<UINT8> Table;
  for (const DUMP_STRUCTURE &Structure : Structures) {
    std::vector<UINT8> Bytes = SmbiosStructure(Structure.Formatted, Structure.Strings);
    Table.insert(Table.end(), Bytes.begin(), Bytes.end());
  }
  return Table;
}

// A 2.3 desktop board: the legacy controller with four sockets, two of them empty; one array of two
// 2.3-length devices, the second socket empty with its strings left out; an OEM structure between
// them; ranges of the 2.1 length; a channel with no devices.
MEMORY_DUMP Desktop23() {
  std::vector<DUMP_STRUCTURE> Structures = {
      {{0, 0, W16(0x0000), 1, 2, W16(0xE800), 3, 0x0F, Q64(0x000000007FCB9E90ULL), 0x33, 0x05}, 
       {"Award Software International, Inc.", "6.00 PG", "04/11/2006"}},
      {{5, 0, W16(0x0001), 0x03, 0x04, 0x02, 0x02, 0x0B, W16(0x0001), W16(0x0580), 0x02, 4, W16(0x0002),
        W16(0x0003), W16(0x0004), W16(0x0005), 0x04},
       {}},
      {{6, 0, W16(0x0002), 1, 0x01, 0x3C, W16(0x0400), 0x0A, 0x0A, 0x00}, {"A0"}},
      {{6, 0, W16(0x0003), 1, 0x23, 0x00, W16(0x0400), 0x8A, 0x8A, 0x00}, {"A1"}},
      {{6, 0, W16(0x0004), 1, 0x10, 0x00, W16(0x0001), 0x7F, 0x7F, 0x00}, {"A2"}},
      {{6, 0, W16(0x0005), 1, 0xFF, 0x00, W16(0x0001), 0x7D, 0x7E, 0x02}, {"A3"}},
      {{16, 0, W16(0x0006), 0x03, 0x03, 0x03, D32(0x00400000), W16(0xFFFE), W16(2)}, {}},
      {{0x81, 0, W16(0x0007), 1, 0x5A, 0xA5}, {"OEM"}},
      {{17, 0, W16(0x0008), W16(0x0006), W16(0xFFFE), W16(64), W16(64), W16(0x0400), 0x09, 0x00, 1, 2, 0x12,
        W16(0x0080), W16(400), 3, 4, 5, 6},
       {"DIMM0", "BANK0", "Manufacturer00", "SerNum00", "AssetTagNum0", "ModulePartNumber00"}},
      {{17, 0, W16(0x0009), W16(0x0006), W16(0xFFFE), W16(0xFFFF), W16(0xFFFF), W16(0x0000), 0x09, 0xFF, 1, 2,
        0x02, W16(0x0004), W16(0), 0, 0, 0, 0},
       {"DIMM1", "BANK1"}},
      {{19, 0, W16(0x000A), D32(0x00000000), D32(0x000FFFFF), W16(0x0006), 1}, {}},
      {{20, 0, W16(0x000B), D32(0x00000000), D32(0x000FFFFF), W16(0x0008), W16(0x000A), 1, 0, 0}, {}},
      {{18, 0, W16(0x000C), 0x03, 0x02, 0x02, D32(0x00000000), D32(0x80000000), D32(0x80000000),
        D32(0x80000000)},
       {}},
      {{37, 0, W16(0x000D), 0x02, 0x00, 0}, {}},
  };
  return {"desktop 2.3", {2, 3, 0}, TableOf(Structures, 0x000E)};
}

// A 2.8 server: 64 GB devices with the extended size, an empty socket, ranges above 4 TB that only
// the extended addresses hold, a corrected error, and OEM structures among the devices.
MEMORY_DUMP Server28() {
  std::vector<DUMP_STRUCTURE> Structures = {
      {{16, 0, W16(0x0020), 0x03, 0x03, 0x06, D32(0x80000000), W16(0x0030), W16(3),
        Q64(0x0000100000000000ULL)},
       {}},
      {{17, 0, W16(0x0021), W16(0x0020), W16(0xFFFE), W16(72), W16(64), W16(0x4000), 0x09, 0x00, 1, 2, 0x1A,
        W16(0x2080), W16(2666), 3, 4, 5, 6, 0x02, D32(0), W16(2400), W16(1200), W16(1200), W16(1200)},
       {"CPU0_DIMM_A1", "NODE 0", "Hynix", "2F3E1A0B", "CPU0_DIMM_A1_AssetTag", "HMA82GR7AFR8N-VK    "}},
      {{0xDD, 0, W16(0x0022), 0x01, 0x02}, {}},
      {{17, 0, W16(0x0023), W16(0x0020), W16(0x0031), W16(72), W16(64), W16(0x7FFF), 0x09, 0x00, 1, 2, 0x1A,
        W16(0x2080), W16(2933), 3, 4, 5, 6, 0x04, D32(0x00010000), W16(2933), W16(1200), W16(1200), W16(1200)},
       {"CPU0_DIMM_B1", "NODE 0", "Samsung", "0C1D2E3F", "CPU0_DIMM_B1_AssetTag", "M393A8G40MB2-CVF    "}},
      {{17, 0, W16(0x0024), W16(0x0020), W16(0xFFFE), W16(0xFFFF), W16(0xFFFF), W16(0x0000), 0x09, 0x00, 1, 2,
        0x02, W16(0x0000), W16(0), 3, 4, 5, 6, 0x00, D32(0), W16(0), W16(0), W16(0), W16(0)},
       {"CPU0_DIMM_C1", "NODE 0", "NO DIMM", "NO DIMM", "NO DIMM", "NO DIMM"}},
      {{0xDE, 0, W16(0x0025), 0x00}, {"OEM between devices"}},
      {{19, 0, W16(0x0026), D32(0x00000000), D32(0x01FFFFFF), W16(0x0020), 2, Q64(0ULL), Q64(0ULL)}, {}},
      {{19, 0, W16(0x0027), D32(0xFFFFFFFF), D32(0xFFFFFFFF), W16(0x0020), 2, Q64(0x0000040000000000ULL),
        Q64(0x00000417FFFFFFFFULL)},
       {}},
      {{20, 0, W16(0x0028), D32(0x00000000), D32(0x00FFFFFF), W16(0x0021), W16(0x0026), 0xFF, 0x01, 0x02,
        Q64(0ULL), Q64(0ULL)},
       {}},
      {{20, 0, W16(0x0029), D32(0xFFFFFFFF), D32(0xFFFFFFFF), W16(0x0023), W16(0x0027), 0xFF, 0xFF, 0xFF,
        Q64(0x0000040000000000ULL), Q64(0x00000417FFFFFFFFULL)},
       {}},
      {{33, 0, W16(0x0030), 0x0C, 0x03, 0x03, D32(0x00001234), Q64(0x0000000123456780ULL),
        Q64(0x0000000012345678ULL), D32(0x00000040)},
       {}},
      {{33, 0, W16(0x0031), 0x03, 0x02, 0x02, D32(0x00000000), Q64(0x8000000000000000ULL),
        Q64(0x8000000000000000ULL), D32(0x80000000)},
       {}},
  };
  return {"server 2.8", {2, 8, 0}, TableOf(Structures, 0x0040)};
}

// A 3.3 board with DDR5: one device still of the 3.2 length, the other at 3.3 with its speed in the
// extended field; the second device leaves out its manufacturer string but keeps the later ones; a
// channel of two devices; the 32-bit error type of an older template.
MEMORY_DUMP Board33() {
  std::vector<DUMP_STRUCTURE> Structures = {
      {{16, 0, W16(0x0050), 0x03, 0x03, 0x03, D32(0x08000000), W16(0xFFFE), W16(2), Q64(0ULL)}, {}},
      {{17, 0, W16(0x0051), W16(0x0050), W16(0xFFFE), W16(64), W16(64), W16(0x4000), 0x0D, 0x00, 1, 2, 0x22,
        W16(0x0080), W16(4800), 3, 4, 5, 6, 0x01, D32(0), W16(4800), W16(1100), W16(1100), W16(1100), 0x03,
        W16(0x0008), 7, W16(0x2C80), W16(0x5A01), W16(0x0000), W16(0x0000), Q64(0ULL), Q64(0x0000000400000000ULL),
        Q64(0ULL), Q64(0ULL)},
       {"Controller0-ChannelA-DIMM0", "BANK 0", "Micron Technology", "E1F2A3B4", "9876543210",
        "MTC8C1084S1SC48BA1  ", "0000"}},
      {{17, 0, W16(0x0052), W16(0x0050), W16(0xFFFE), W16(64), W16(64), W16(0x4000), 0x0D, 0x00, 1, 2, 0x22,
        W16(0x0080), W16(0xFFFF), 0, 3, 4, 5, 0x01, D32(0), W16(0xFFFF), W16(1100), W16(1100), W16(1100), 0x03,
        W16(0x0008), 0, W16(0x0000), W16(0x0000), W16(0x0000), W16(0x0000), Q64(0ULL),
        Q64(0x0000000400000000ULL), Q64(0ULL), Q64(0ULL), D32(8400), D32(6400)},
       {"Controller1-ChannelA-DIMM0", "BANK 0", "1A2B3C4D", "9876543211", "MTC8C1084S1SC56BG1  "}},
      {{19, 0, W16(0x0053), D32(0x00000000), D32(0x01FFFFFF), W16(0x0050), 2, Q64(0ULL), Q64(0ULL)}, {}},
      {{37, 0, W16(0x0054), 0x01, 0x02, 2, 0x01, W16(0x0051), 0x01, W16(0x0052)}, {}},
      {{18, 0, W16(0x0055), 0x06, 0x03, 0x04, D32(0x00000000), D32(0x00102030), D32(0x00000400),
        D32(0x00000040)},
       {}},
  };
  return {"board 3.3", {3, 3, 0}, TableOf(Structures, 0x0056)};
}

// QEMU's own layout: handles from 1000h by type, widths unknown, no bank locator string, so the
// manufacturer is the second string, and memory split around the 4 GiB hole.
MEMORY_DUMP Qemu28() {
  std::vector<DUMP_STRUCTURE> Structures = {
      {{16, 0, W16(0x1000), 0x01, 0x03, 0x06, D32(0x00600000), W16(0xFFFE), W16(1), Q64(0ULL)}, {}},
      {{17, 0, W16(0x1100), W16(0x1000), W16(0xFFFE), W16(0xFFFF), W16(0xFFFF), W16(0x1800), 0x09, 0x00, 1, 0,
        0x07, W16(0x0002), W16(0), 2, 0, 0, 0, 0x00, D32(0), W16(0), W16(0), W16(0), W16(0)},
       {"DIMM 0", "QEMU"}},
      {{19, 0, W16(0x1300), D32(0x00000000), D32(0x001FFFFF), W16(0x1000), 1, Q64(0ULL), Q64(0ULL)}, {}},
      {{19, 0, W16(0x1301), D32(0x00400000), D32(0x007FFFFF), W16(0x1000), 1, Q64(0ULL), Q64(0ULL)}, {}},
  };
  return {"qemu 2.8", {2, 8, 0}, TableOf(Structures, 0x7F00)};
}

}  // namespace

std::vector<MEMORY_DUMP> MemoryDumps(VOID) { return {Desktop23(), Server28(), Board33(), Qemu28()}; }
