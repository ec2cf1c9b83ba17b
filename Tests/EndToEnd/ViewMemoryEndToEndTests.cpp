// The memory views through the tool: on the sample machine (the whole -viewall text of each type,
// and the keys each type answers), and on tables such as real machines publish, checked against
// dmidecode's decode of the same table wherever both show the same field.
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <algorithm>

#include "EndToEndTables.h"
#include "FakeSmbios.h"
#include "SmbiosSampleParts.h"
#include "ViewDecodes.h"

namespace {

const UINT8 kMemoryTypes[] = {5, 6, 16, 17, 18, 19, 20, 33, 37};

const std::string kOffsetMessage = "The offset not exist or not support.Maybe you can try near offset\n";

class MemoryViewEndToEnd : public ViewEndToEnd {
 protected:
  // What the tool prints; every view ends in success.
  std::string Show(const std::vector<std::string> &Words) {
    TOOL_RESULT Result = Dmi(Words);
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Words[0] << " " << Words[1];
    return Result.Output;
  }
};

// ---- The sample machine ----

// One of the sample's two DIMMs.
std::string SampleDimm(const std::string &Locator, const std::string &Bank, const std::string &Serial,
                       const std::string &Asset) {
  return "Memory Array Handle             :000BFh\n"
         "Memory Error Information Handle :FFFE\n"
         "Total Width                     :0048 bits\n"
         "Data Width                      :0040 bits\n"
         "Size                            :4000 MB\n"
         "Form Factor                     :DIMM            \n"
         "Device Set                      :00\n"
         "Device Locator                  :" + Locator + "\n"
         "Bank Locator                    :" + Bank + "\n"
         "Memory Type                     :DDR4\n"
         "Type Detail                     :Use param /view Type Number 19 show filed info\n"
         "Speed                           :0C80 MHz\n"
         "Manufacturer                    :Kemmerly Memory\n"
         "Serial Number                   :" + Serial + "\n"
         "Assert Tag                      :" + Asset + "\n"
         "Part Number                     :KM4R16G3200\n"
         "Attributes                      :02\n"
         "Extended Size                   :00\n"
         "Configured Memory Clock Speed   :C80\n"
         "Minimum Voltage                 :04B0\n"
         "Maximum Voltage                 :04B0\n"
         "Configured Voltage              :04B0\n"
         "Memory Technology               :03\n"
         "Memory Operating Mode Capability:0008\n"
         "Firmware Version                :07\n"
         "Module Manufacturer ID          :0000\n"
         "Module Product ID               :0000\n"
         "Memory Subsystem Controller Manufacturer ID :0000\n"
         "Memory Subsystem Controller Product ID :0000000000000000\n"
         "Non-volatile Size               :0000\n"
         "Volatile Size                   :0000000400000000\n"
         "Cache Size                      :0000000000000000\n"
         "Logical Size                    :0000000000000000\n"
         "Extended Speed                  :0000\n"
         "Extended Configured Memory Speed:0000\n";
}

// Every line checked against the memory views' tables.
const struct {
  UINT8 Type;
  std::string Text;
} kSampleViews[] = {
    {5,
     "Error Detecting Method             :64-bit ECC  \n"
     "Error Correcting Caps              :Use param /view Type Number 5 show filed info\n"
     "Supported Interleave               :Two Way Interleave    \n"
     "Current Interleave                 :Two Way Interleave    \n"
     "Maximum Memory Module Size         :16384 MB\n"
     "Supported Speeds                   :Use param /view Type Number 9 show filed info\n"
     "Supported Memory Types             :Use param /view Type Number 11 show filed info\n"
     "Memory Module Voltage              :Use param /view Type Number 13 show filed info\n"
     "Number of Associated Memory Slots  :02\n"
     "Memory Module Configuration Handle :Use param /view Type Number 8 show filed info\n"},
    {6,
     "Socket Designation  :DIMM A1\n"
     "Bank Connections    :RAS#0\n"
     "&1\n"
     "Current Speed       :00ns\n"
     "Current Memory Type :Use param /view Type Number 7 show filed info\n"
     "Installed Size      :16384MB\n"
     "Enabled Size        :16384MB\n"
     "Bank Connection     :Double Bank\n"
     "Error Status        :Use param /view Type Number 10 show filed info\n"
     "\x01"
     "Socket Designation  :DIMM B1\n"
     "Bank Connections    :RAS#2\n"
     "&3\n"
     "Current Speed       :00ns\n"
     "Current Memory Type :Use param /view Type Number 7 show filed info\n"
     "Installed Size      :16384MB\n"
     "Enabled Size        :16384MB\n"
     "Bank Connection     :Double Bank\n"
     "Error Status        :Use param /view Type Number 10 show filed info\n"},
    {16,
     "Location                        :System board or motherboard\n"
     "Use                             :System memory\n"
     "Memory Error Correction         :Multi-bit ECC\n"
     "Maximum Capacity                :04000000KB\n"
     "Memory Error Information Handle :FFFE\n"
     "Number of Memory Devices        :0002\n"
     "Extended Maximum Capacity       :0000000000000000\n"},
    {17, SampleDimm("DIMM A1", "Channel A", "K3A10042", "DIMM-A1-Asset") + "\x01" +
             SampleDimm("DIMM B1", "Channel B", "K3A10077", "DIMM-B1-Asset")},
    {18,
     "Error Type                 :OK\n"
     "Error Granularity          :Unknown\n"
     "Error Operation            :Unknown\n"
     "Vendor Syndrome            :00000000\n"
     "Memory Array Error Address :80000000\n"
     "Device Error Address       :80000000\n"
     "Error Resolution           :80000000\n"},
    {19,
     "Starting Address          :00000000h KB\n"
     "Ending Address            :01FFFFFFh KB\n"
     "Memory Array_Handle       :000Bh\n"
     "Partition Width           :02h\n"
     "Extended Starting Address :00000000h\n"
     "Extended Ending Address   :00000000h\n"},
    {20,
     "Starting Address                   :00000000h KB\n"
     "Ending Address                     :01FFFFFFh KB\n"
     "Memory Device Handle               :000Ch\n"
     "Memory Array Mapped Address Handle :000Eh\n"
     "Partition Row Position             :01h\n"
     "Interleave Position                :01h\n"
     "Interleaved Data Depth             :01h\n"
     "Extended Starting Address          :00000000h\n"
     "Extended Ending Address            :00000000h\n"
     "\x01"
     "Starting Address                   :00000000h KB\n"
     "Ending Address                     :01FFFFFFh KB\n"
     "Memory Device Handle               :000Dh\n"
     "Memory Array Mapped Address Handle :000Eh\n"
     "Partition Row Position             :01h\n"
     "Interleave Position                :02h\n"
     "Interleaved Data Depth             :01h\n"
     "Extended Starting Address          :00000000h\n"
     "Extended Ending Address            :00000000h\n"},
    {33,
     "Error Type                 :OK\n"
     "Error Granularity          :Unknown\n"
     "Error Operation            :Unknown\n"
     "Vendor Syndrome            :00000000h\n"
     "Memory Array Error Address :8000000000000000h\n"
     "Device Error Address       :8000000000000000h\n"
     "Error Resolution           :80000000h\n"},
    {37,
     "Channel Type                : Other   \n"
     "Maximum Channel Load        : 02\n"
     "Memory Device0    Load   : 01\n"
     "Memory Device0    Handle : 000C\n"
     "Memory Device1    Load   : 01\n"
     "Memory Device1    Handle : 000D\n"},
};

// The structures of a -viewall, each after its header ("\x01" parts the blocks above).
std::string ViewAllText(UINT8 Type, const std::string &Blocks) {
  std::string Text;
  UINTN Number = 0;
  size_t Start = 0;
  while (true) {
    size_t Stop = Blocks.find('\x01', Start);
    Text += Header(Type, Number++) + Blocks.substr(Start, Stop == std::string::npos ? Stop : Stop - Start);
    if (Stop == std::string::npos) {
      return Text;
    }
    Start = Stop + 1;
  }
}

TEST_F(MemoryViewEndToEnd, ViewAllOfEachTypeOnTheSampleMachine) {
  for (const auto &Sample : kSampleViews) {
    EXPECT_EQ(Show({"-viewall", std::to_string(Sample.Type)}), ViewAllText(Sample.Type, Sample.Text))
        << "type " << (int)Sample.Type;
  }
  // -view T N shows the (N+1)-th structure of -viewall T.
  for (const auto &Sample : kSampleViews) {
    std::string All = ViewAllText(Sample.Type, Sample.Text);
    size_t Second = All.find(Header(Sample.Type, 1));
    if (Second != std::string::npos) {
      EXPECT_EQ(Show({"-view", std::to_string(Sample.Type), "1"}), All.substr(Second)) << (int)Sample.Type;
    }
  }
}

// The keys each type answers with something else than the offset message, on a 3.3 table where no
// gate holds a key back; type 37 prints its full view for any key.
const struct {
  UINT8 Type;
  std::set<UINT8> Keys;
} kAnsweredKeys[] = {
    {5, {4, 5, 6, 7, 8, 9, 11, 13, 14, 15}},
    {6, {4, 5, 6, 7, 8, 9, 10}},
    {16, {4, 5, 6, 7, 11, 13, 15}},
    {17, {4,  6,  8,  10, 12, 14, 15, 16, 17, 18, 19, 21, 23, 24, 25, 26, 27, 28,
          32, 34, 36, 38, 40, 41, 43, 44, 46, 48, 50, 52, 60, 68, 76, 84, 88}},
    {18, {4, 5, 6, 7, 11, 15, 19}},
    {19, {4, 8, 12, 14, 15, 23}},
    {20, {4, 8, 12, 14, 16, 17, 18, 19, 27}},
    {33, {4, 5, 6, 7, 11, 19, 27}},
};

TEST_F(MemoryViewEndToEnd, EveryKeyOfEachTypeOnTheSampleMachine) {
  for (const auto &Type : kAnsweredKeys) {
    std::set<UINT8> Answered;
    for (UINTN Key = 0; Key <= 0xFF; Key++) {
      std::string Output = Show({"-view", std::to_string(Type.Type), "0", std::to_string(Key)});
      ASSERT_EQ(Output.compare(0, Header(Type.Type, 0).size(), Header(Type.Type, 0)), 0) << Output;
      std::string Body = Output.substr(Header(Type.Type, 0).size());
      EXPECT_FALSE(Body.empty()) << "type " << (int)Type.Type << " key " << Key;
      if (Body != kOffsetMessage) {
        Answered.insert((UINT8)Key);
      }
    }
    EXPECT_EQ(Answered, Type.Keys) << "type " << (int)Type.Type;
  }
  std::string Full = Show({"-view", "37", "0"});
  for (UINTN Key = 0; Key <= 0xFF; Key++) {
    EXPECT_EQ(Show({"-view", "37", "0", std::to_string(Key)}), Full) << Key;
  }
}

// ---- Real tables against dmidecode ----

// Tables such as real machines publish: older structure lengths in newer tables, absent strings,
// zero counts, empty sockets, OEM types between the standard ones, extended sizes and addresses, and
// a table laid out the way QEMU lays out its own.
typedef struct {
  const char *Name;
  SMBIOS_TABLE_VERSION Version;
  std::vector<UINT8> Table;  // ending with type 127
} MEMORY_TABLE;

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
MEMORY_TABLE Desktop23() {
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
MEMORY_TABLE Server28() {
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
MEMORY_TABLE Board33() {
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
MEMORY_TABLE Qemu28() {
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

std::vector<MEMORY_TABLE> MemoryTables() { return {Desktop23(), Server28(), Board33(), Qemu28()}; }


BOOLEAN ParseHex(const std::string &Text, UINT64 *Value) {
  std::string Digits = Text.compare(0, 2, "0x") == 0 ? Text.substr(2) : Text;
  char *End = nullptr;
  *Value = strtoull(Digits.c_str(), &End, 16);
  return (BOOLEAN)(End != Digits.c_str());
}

BOOLEAN ParseDecimal(const std::string &Text, UINT64 *Value) {
  char *End = nullptr;
  *Value = strtoull(Text.c_str(), &End, 10);
  return (BOOLEAN)(End != Text.c_str() && (*End == 0 || *End == ' '));
}

// "16 GB", "512 kB", "1024 MB (Double-bank Connection)" in bytes.
BOOLEAN ParseSize(const std::string &Text, UINT64 *Bytes) {
  UINT64 Count;
  if (!ParseDecimal(Text, &Count)) {
    return FALSE;
  }
  std::string Unit = Text.substr(Text.find(' ') + 1, 2);
  const char *const Units[] = {"by", "kB", "MB", "GB", "TB", "PB", "EB"};
  for (UINTN Index = 0; Index < ARRAY_SIZE(Units); Index++) {
    if (Unit == Units[Index]) {
      *Bytes = Count << (10 * Index);
      return TRUE;
    }
  }
  return FALSE;
}

std::string Normalized(std::string Text) {
  for (char &Character : Text) {
    Character = Character == '-' ? ' ' : (char)tolower(Character);
  }
  return Trim(Text);
}

// How a field shows in both decodes.
enum MATCH {
  MatchString,     // the string at Position; dmidecode takes the string the byte at Offset numbers
  MatchName,       // the same name, up to case, hyphens and padding
  MatchNumber,     // our hexadecimal, dmidecode's decimal; dmidecode's words stand for the usual sentinels
  MatchHandle,     // our hexadecimal (with an h or Fh after it), dmidecode's 0x and its words
  MatchKb,         // our hexadecimal in KB, dmidecode's size
  MatchMb,         // our decimal in MB, dmidecode's size
  MatchBytes,      // our hexadecimal in bytes, dmidecode's size or None
  MatchHexWord,    // our hexadecimal, dmidecode's 0x, or Unknown for 0
  MatchErrorHex,   // our hexadecimal, dmidecode's 0x, or Unknown for its sentinel
  MatchSpeed,      // our hexadecimal in MHz (FFFFh: the extended line Extra), dmidecode's MT/s
  MatchVoltage,    // our hexadecimal in mV, dmidecode's volts
  MatchRank,       // bits 3:0 of our attributes
  MatchJedec,      // our bank and code WORD, dmidecode's "Bank n, Hex 0xhh"
  MatchNanoseconds,
  MatchBanks,      // our RAS lines, dmidecode's bank numbers
  MatchModuleBank, // our single or double bank, dmidecode's note after the installed size
  MatchDeviceSize, // type 17: the stored WORD decoded (granularity bit, extended size in Extra)
  MatchCapacity,   // type 16: KB, or the extended capacity in Extra
  MatchStart,      // types 19 and 20: KB, or the extended address in Extra when the start is FFFFFFFFh
  MatchEnd,
};

struct MATCH_ROW {
  UINT8 Type;
  const char *Ours;
  const char *Theirs;
  MATCH Kind;
  UINT8 Offset;        // the string-number byte
  UINT8 Position;      // the string position we show
  const char *Extra;   // a second line of ours the match needs
};

const MATCH_ROW kMatches[] = {
    {5, "Error Detecting Method", "Error Detecting Method", MatchName, 0, 0, nullptr},
    {5, "Supported Interleave", "Supported Interleave", MatchName, 0, 0, nullptr},
    {5, "Current Interleave", "Current Interleave", MatchName, 0, 0, nullptr},
    {5, "Maximum Memory Module Size", "Maximum Memory Module Size", MatchMb, 0, 0, nullptr},
    {5, "Number of Associated Memory Slots", "Associated Memory Slots", MatchNumber, 0, 0, nullptr},
    {6, "Socket Designation", "Socket Designation", MatchString, 0x04, 1, nullptr},
    {6, "Bank Connections", "Bank Connections", MatchBanks, 0, 0, nullptr},
    {6, "Current Speed", "Current Speed", MatchNanoseconds, 0, 0, nullptr},
    {6, "Installed Size", "Installed Size", MatchMb, 0, 0, nullptr},
    {6, "Enabled Size", "Enabled Size", MatchMb, 0, 0, nullptr},
    {6, "Bank Connection", "Installed Size", MatchModuleBank, 0, 0, nullptr},
    {16, "Location", "Location", MatchName, 0, 0, nullptr},
    {16, "Use", "Use", MatchName, 0, 0, nullptr},
    {16, "Memory Error Correction", "Error Correction Type", MatchName, 0, 0, nullptr},
    {16, "Maximum Capacity", "Maximum Capacity", MatchCapacity, 0, 0, "Extended Maximum Capacity"},
    {16, "Memory Error Information Handle", "Error Information Handle", MatchHandle, 0, 0, nullptr},
    {16, "Number of Memory Devices", "Number Of Devices", MatchNumber, 0, 0, nullptr},
    {17, "Memory Array Handle", "Array Handle", MatchHandle, 0, 0, nullptr},
    {17, "Memory Error Information Handle", "Error Information Handle", MatchHandle, 0, 0, nullptr},
    {17, "Total Width", "Total Width", MatchNumber, 0, 0, nullptr},
    {17, "Data Width", "Data Width", MatchNumber, 0, 0, nullptr},
    {17, "Size", "Size", MatchDeviceSize, 0, 0, "Extended Size"},
    {17, "Form Factor", "Form Factor", MatchName, 0, 0, nullptr},
    {17, "Device Set", "Set", MatchNumber, 0, 0, nullptr},
    {17, "Device Locator", "Locator", MatchString, 0x10, 1, nullptr},
    {17, "Bank Locator", "Bank Locator", MatchString, 0x11, 2, nullptr},
    {17, "Memory Type", "Type", MatchName, 0, 0, nullptr},
    {17, "Speed", "Speed", MatchSpeed, 0, 0, "Extended Speed"},
    {17, "Manufacturer", "Manufacturer", MatchString, 0x17, 3, nullptr},
    {17, "Serial Number", "Serial Number", MatchString, 0x18, 4, nullptr},
    {17, "Assert Tag", "Asset Tag", MatchString, 0x19, 5, nullptr},
    {17, "Part Number", "Part Number", MatchString, 0x1A, 6, nullptr},
    {17, "Attributes", "Rank", MatchRank, 0, 0, nullptr},
    {17, "Configured Memory Clock Speed", "Configured Memory Speed", MatchSpeed, 0, 0,
     "Extended Configured Memory Speed"},
    {17, "Minimum Voltage", "Minimum Voltage", MatchVoltage, 0, 0, nullptr},
    {17, "Maximum Voltage", "Maximum Voltage", MatchVoltage, 0, 0, nullptr},
    {17, "Configured Voltage", "Configured Voltage", MatchVoltage, 0, 0, nullptr},
    {17, "Module Manufacturer ID", "Module Manufacturer ID", MatchJedec, 0, 0, nullptr},
    {17, "Module Product ID", "Module Product ID", MatchHexWord, 0, 0, nullptr},
    {17, "Memory Subsystem Controller Manufacturer ID", "Memory Subsystem Controller Manufacturer ID", MatchJedec,
     0, 0, nullptr},
    {17, "Memory Subsystem Controller Product ID", "Memory Subsystem Controller Product ID", MatchHexWord, 0, 0,
     nullptr},
    {17, "Non-volatile Size", "Non-Volatile Size", MatchBytes, 0, 0, nullptr},
    {17, "Volatile Size", "Volatile Size", MatchBytes, 0, 0, nullptr},
    {17, "Cache Size", "Cache Size", MatchBytes, 0, 0, nullptr},
    {17, "Logical Size", "Logical Size", MatchBytes, 0, 0, nullptr},
    {18, "Error Type", "Type", MatchName, 0, 0, nullptr},
    {18, "Error Granularity", "Granularity", MatchName, 0, 0, nullptr},
    {18, "Error Operation", "Operation", MatchName, 0, 0, nullptr},
    {18, "Vendor Syndrome", "Vendor Syndrome", MatchErrorHex, 0, 0, nullptr},
    {18, "Memory Array Error Address", "Memory Array Address", MatchErrorHex, 0, 0, nullptr},
    {18, "Device Error Address", "Device Address", MatchErrorHex, 0, 0, nullptr},
    {18, "Error Resolution", "Resolution", MatchErrorHex, 0, 0, nullptr},
    {19, "Starting Address", "Starting Address", MatchStart, 0, 0, "Extended Starting Address"},
    {19, "Ending Address", "Ending Address", MatchEnd, 0, 0, "Extended Ending Address"},
    {19, "Memory Array_Handle", "Physical Array Handle", MatchHandle, 0, 0, nullptr},
    {19, "Partition Width", "Partition Width", MatchNumber, 0, 0, nullptr},
    {20, "Starting Address", "Starting Address", MatchStart, 0, 0, "Extended Starting Address"},
    {20, "Ending Address", "Ending Address", MatchEnd, 0, 0, "Extended Ending Address"},
    {20, "Memory Device Handle", "Physical Device Handle", MatchHandle, 0, 0, nullptr},
    {20, "Memory Array Mapped Address Handle", "Memory Array Mapped Address Handle", MatchHandle, 0, 0, nullptr},
    {20, "Partition Row Position", "Partition Row Position", MatchNumber, 0, 0, nullptr},
    {20, "Interleave Position", "Interleave Position", MatchNumber, 0, 0, nullptr},
    {20, "Interleaved Data Depth", "Interleaved Data Depth", MatchNumber, 0, 0, nullptr},
    {33, "Error Type", "Type", MatchName, 0, 0, nullptr},
    {33, "Error Granularity", "Granularity", MatchName, 0, 0, nullptr},
    {33, "Error Operation", "Operation", MatchName, 0, 0, nullptr},
    {33, "Vendor Syndrome", "Vendor Syndrome", MatchErrorHex, 0, 0, nullptr},
    {33, "Memory Array Error Address", "Memory Array Address", MatchErrorHex, 0, 0, nullptr},
    {33, "Device Error Address", "Device Address", MatchErrorHex, 0, 0, nullptr},
    {33, "Error Resolution", "Resolution", MatchErrorHex, 0, 0, nullptr},
    {37, "Channel Type", "Type", MatchName, 0, 0, nullptr},
    {37, "Maximum Channel Load", "Maximal Load", MatchNumber, 0, 0, nullptr},
};

// Where the two decodes differ by design: our name tables and texts as the system has them.
const struct {
  UINT8 Type;
  const char *Ours;
  const char *OurValue;
  const char *TheirValue;
  const char *Why;
} kOnPurpose[] = {
    {17, "Memory Type", "Unknown", "DDR5", "the memory type names end at LPDDR4 (1Eh); later types print entry 00h"},
    {6, "Enabled Size", "Module is installed", "Disabled (Single-bank Connection)",
     "7Eh is named \"Module is installed\""},
    {6, "Bank Connections", "No Connections", "1 0", "a low nibble of 0 counts as no connection"},
};

// A mismatch in a string field that the design explains: we show the string at its position, never
// the one the string-number byte names, and an absent one as NULL.
std::string StringDifference(const UINT8 *Raw, const MATCH_ROW &Row, const std::string &Ours,
                             const std::string &Theirs) {
  std::string AtPosition = Trim(StringOf(Raw, Row.Position));
  if (Ours != (AtPosition.empty() ? "NULL" : AtPosition)) {
    return "ours is not the string at position " + std::to_string(Row.Position);
  }
  UINT8 Number = Raw[Row.Offset];
  std::string Named = Number == 0 ? "" : Trim(StringOf(Raw, Number));
  if (Theirs != (Named.empty() ? "Not Specified" : Named)) {
    return "dmidecode's is not string " + std::to_string(Number);
  }
  if (Number == Row.Position && !Named.empty()) {
    return Ours == Theirs ? "" : "differs";
  }
  return "";  // strings by position: shown apart from the number on purpose
}

// "" when the two values agree.
std::string Agree(const MATCH_ROW &Row, const std::string &Ours, const std::string &Theirs, const VIEW_LINES &View,
                  const UINT8 *Raw) {
  UINT64 Value = 0, Other = 0, Bytes = 0;
  const std::string *Extra = Row.Extra != nullptr ? FindLine(View, Row.Extra) : nullptr;
  UINT64 ExtraValue = 0;
  if (Extra != nullptr) {
    ParseHex(*Extra, &ExtraValue);
  }
  BOOLEAN Hex = ParseHex(Ours, &Value);
  BOOLEAN Word = (BOOLEAN)(Theirs == "Unknown" || Theirs == "None" || Theirs == "Not Provided" ||
                           Theirs == "No Error" || Theirs == "No Module Installed" || Theirs == "Not Specified");
  auto Is = [](BOOLEAN Holds) { return Holds ? std::string() : std::string("differs"); };
  switch (Row.Kind) {
    case MatchString:
      return StringDifference(Raw, Row, Ours, Theirs);
    case MatchName:
      return Is(Normalized(Ours) == Normalized(Theirs));
    case MatchNumber:
      if (Word) {
        return Is(Hex && (Value == 0 || Value == 0xFF || Value == 0xFFFF));
      }
      return Is(Hex && ParseDecimal(Theirs, &Other) && Value == Other);
    case MatchHandle:
      // Four digits; type 17's array handle has the letters Fh after them, on purpose.
      Hex = ParseHex(Ours.substr(0, 4), &Value);
      if (Theirs == "Not Provided") {
        return Is(Value == 0xFFFE);
      }
      if (Theirs == "No Error") {
        return Is(Value == 0xFFFF);
      }
      return Is(Hex && ParseHex(Theirs, &Other) && Value == Other);
    case MatchKb:
      return Is(Hex && ParseSize(Theirs, &Bytes) && Value * 1024 == Bytes);
    case MatchMb:
      if (Ours == "Module not installed") {
        return Is(Theirs == "Not Installed");
      }
      if (Ours == "Not determinable") {
        return Is(Theirs.compare(0, 16, "Not Determinable") == 0);
      }
      return Is(ParseDecimal(Ours.substr(0, Ours.find_first_not_of("0123456789")), &Value) &&
                ParseSize(Theirs.substr(0, Theirs.find(" (")), &Bytes) && (Value << 20) == Bytes);
    case MatchBytes:
      if (Word) {
        return Is(Value == 0 || Value == ~0ULL);
      }
      return Is(ParseSize(Theirs, &Bytes) && Value == Bytes);
    case MatchHexWord:
      if (Word) {
        return Is(Value == 0);
      }
      return Is(ParseHex(Theirs, &Other) && Value == Other);
    case MatchErrorHex:
      if (Word) {
        return Is(Value == 0 || Value == 0x80000000ULL || Value == 0x8000000000000000ULL);
      }
      return Is(ParseHex(Theirs, &Other) && Value == Other);
    case MatchSpeed:
      if (Value == 0xFFFF && Extra != nullptr) {
        Value = ExtraValue;
      }
      if (Word) {
        return Is(Value == 0);
      }
      return Is(ParseDecimal(Theirs, &Other) && Value == Other);
    case MatchVoltage: {
      if (Word) {
        return Is(Value == 0);
      }
      double Volts = atof(Theirs.c_str());
      return Is((UINT64)llround(Volts * 1000) == Value);
    }
    case MatchRank:
      if (Word) {
        return Is((Value & 0xF) == 0);
      }
      return Is(ParseDecimal(Theirs, &Other) && (Value & 0xF) == Other);
    case MatchJedec: {
      if (Word) {
        return Is(Value == 0);
      }
      UINT64 Bank = 0;
      size_t At = Theirs.find("Hex ");
      return Is(sscanf(Theirs.c_str(), "Bank %llu", (unsigned long long *)&Bank) == 1 && At != std::string::npos &&
                ParseHex(Theirs.substr(At + 4), &Other) && Bank == (Value & 0x7F) + 1 && Other == (Value >> 8));
    }
    case MatchNanoseconds:
      if (Word) {
        return Is(Value == 0);
      }
      return Is(ParseDecimal(Theirs, &Other) && Value == Other);
    case MatchBanks: {
      std::string Banks = "None";
      if (Ours.compare(0, 4, "RAS#") == 0) {
        Banks = Ours.substr(4, 1);
        size_t And = Ours.find("\n&");
        if (And != std::string::npos) {
          Banks += " " + Ours.substr(And + 2, 1);
        }
      }
      return Is(Banks == Theirs);
    }
    case MatchModuleBank: {
      size_t Note = Theirs.find("(");
      if (Note == std::string::npos) {
        return "";  // a size without a bank note (not installed)
      }
      return Is(Theirs.substr(Note + 1, 6) == (Ours == "Double Bank" ? "Double" : "Single"));
    }
    case MatchDeviceSize:
      if (Theirs == "No Module Installed") {
        return Is(Value == 0);
      }
      if (Theirs == "Unknown") {
        return Is(Value == 0xFFFF);
      }
      if (Value == 0x7FFF && Extra != nullptr) {
        Value = (ExtraValue & 0x7FFFFFFF) << 20;
      } else {
        Value = (Value & 0x8000) != 0 ? (Value & 0x7FFF) << 10 : Value << 20;
      }
      return Is(ParseSize(Theirs, &Bytes) && Value == Bytes);
    case MatchCapacity:
      Value = Value == 0x80000000 && Extra != nullptr ? ExtraValue : Value << 10;
      return Is(ParseSize(Theirs, &Bytes) && Value == Bytes);
    case MatchStart:
    case MatchEnd: {
      const std::string *Start = FindLine(View, "Starting Address");
      UINT64 StartValue = 0;
      if (Start == nullptr || !ParseHex(*Start, &StartValue)) {
        return "no starting address";
      }
      if (StartValue == 0xFFFFFFFF && Extra != nullptr) {
        Value = ExtraValue;
      } else {
        Value = Row.Kind == MatchStart ? Value << 10 : (Value << 10) + 1023;
      }
      return Is(ParseHex(Theirs, &Other) && Value == Other);
    }
  }
  return "no match kind";
}

TEST_F(MemoryViewEndToEnd, RealTablesAgreeWithDmidecode) {
  ASSERT_TRUE(DmidecodeAvailable()) << "scripts/install-deps installs dmidecode";
  std::map<const MATCH_ROW *, UINTN> Compared;
  std::set<UINTN> Explained;
  for (const MEMORY_TABLE &Dump : MemoryTables()) {
    SCOPED_TRACE(Dump.Name);
    // dmidecode decodes the table the tool sees.
    std::vector<UINT8> Published = Load(Dump.Table, Dump.Version);
    std::string Decoded = DmidecodeOf(Published, Dump.Version);
    ASSERT_EQ(DmidecodeComplaint(Decoded), "") << Decoded;
    std::map<UINT16, DMI_RECORD> Records = DmiRecords(Decoded);
    std::map<UINT8, UINTN> Numbers;
    for (const RAW &Structure : Structures(Published)) {
      UINT8 Type = Structure.Type;
      if (std::find(std::begin(kMemoryTypes), std::end(kMemoryTypes), Type) == std::end(kMemoryTypes)) {
        continue;
      }
      UINTN Number = Numbers[Type]++;
      std::string Where = "type " + std::to_string(Type) + " number " + std::to_string(Number);
      ASSERT_EQ(Records.count(Structure.Handle), 1u) << Where;
      const DMI_RECORD &Block = Records[Structure.Handle];
      const UINT8 *Raw = Structure.Bytes;
      std::vector<VIEW_LINES> Views = ViewBlocks(Show({"-view", std::to_string(Type), std::to_string(Number)}));
      ASSERT_EQ(Views.size(), 1u) << Where;
      const VIEW_LINES &View = Views[0];
      {
        for (const MATCH_ROW &Row : kMatches) {
          if (Row.Type != Type) {
            continue;
          }
          const std::string *Ours = FindLine(View, Row.Ours);
          auto Theirs = Block.Values.find(Row.Theirs);
          if (Ours == nullptr || Theirs == Block.Values.end()) {
            continue;  // a field one of the two leaves out
          }
          Compared[&Row]++;
          std::string Difference = Agree(Row, *Ours, Theirs->second, View, Raw);
          for (UINTN Index = 0; Index < ARRAY_SIZE(kOnPurpose) && !Difference.empty(); Index++) {
            if (kOnPurpose[Index].Type == Type && Row.Ours == std::string(kOnPurpose[Index].Ours) &&
                *Ours == kOnPurpose[Index].OurValue && Theirs->second == kOnPurpose[Index].TheirValue) {
              Difference.clear();
              Explained.insert(Index);
            }
          }
          EXPECT_EQ(Difference, "") << Where << " " << Row.Ours << ": ours \"" << *Ours << "\", dmidecode's \""
                                    << Theirs->second << "\"";
        }
        if (Type == 5) {
          // The module handles, which our field view lists under key 15.
          std::string Handles = Show({"-view", "5", std::to_string(Number), "15"});
          std::string Expected;
          auto Items = Block.Items.find("Associated Memory Slots");
          for (const std::string &Item : Items != Block.Items.end() ? Items->second : std::vector<std::string>{}) {
            Expected += Item.substr(2) + " ";
          }
          EXPECT_EQ(Handles, Header(5, Number) + "Memory Module Configuration Handle :" + Expected + "\n") << Where;
        }
        if (Type == 37) {
          // dmidecode numbers the devices from 1; the one we have (3.4) reads its list one device late,
          // so that its device k is our device k, not k - 1, and its last one lies past the structure.
          std::vector<UINT64> Ours;
          while (const std::string *Handle = FindLine(View, "Memory Device" + std::to_string(Ours.size()) + "    Handle")) {
            Ours.push_back(0);
            ParseHex(*Handle, &Ours.back());
          }
          UINT64 Count = 0;
          EXPECT_TRUE(ParseDecimal(Block.Values.at("Devices"), &Count) && Count == Ours.size()) << Where;
          BOOLEAN Straight = TRUE, Late = TRUE;
          for (UINTN Device = 0; Device < Ours.size(); Device++) {
            UINT64 Theirs = 0;
            auto Straightly = Block.Values.find("Device " + std::to_string(Device + 1) + " Handle");
            Straight = (BOOLEAN)(Straight && Straightly != Block.Values.end() &&
                                 ParseHex(Straightly->second, &Theirs) && Theirs == Ours[Device]);
            auto Lately = Block.Values.find("Device " + std::to_string(Device) + " Handle");
            if (Device > 0) {
              Late = (BOOLEAN)(Late && Lately != Block.Values.end() && ParseHex(Lately->second, &Theirs) &&
                               Theirs == Ours[Device]);
            }
          }
          EXPECT_TRUE(Straight || Late) << Where;
        }
      }
    }
  }
  // Every comparison found its lines in some dump, and every listed difference still shows.
  for (const MATCH_ROW &Row : kMatches) {
    EXPECT_GT(Compared[&Row], 0u) << "type " << (int)Row.Type << " " << Row.Ours;
  }
  for (UINTN Index = 0; Index < ARRAY_SIZE(kOnPurpose); Index++) {
    EXPECT_EQ(Explained.count(Index), 1u) << kOnPurpose[Index].Why;
  }
}

// Every structure of the tables in full and at every key: the views stay inside each record.
TEST_F(MemoryViewEndToEnd, EveryKeyOnRealTables) {
  for (const MEMORY_TABLE &Dump : MemoryTables()) {
    SCOPED_TRACE(Dump.Name);
    ShowEveryTypeAndKey(Load(Dump.Table, Dump.Version));
  }
}

}  // namespace
