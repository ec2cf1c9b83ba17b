// The memory views through the tool: on the sample machine (the whole -viewall text of each type,
// and the keys each type answers), and on tables such as real machines publish, checked against
// dmidecode's decode of the same table wherever both show the same field.
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "Dmidecode.h"
#include "EndToEndTables.h"
#include "Machine.h"
#include "MachineFixture.h"
#include "MemoryDumps.h"
#include "VornDmi.h"

namespace {

const UINT8 kMemoryTypes[] = {5, 6, 16, 17, 18, 19, 20, 33, 37};

const std::string kOffsetMessage = "The offset not exist or not support.Maybe you can try near offset\n";

std::string Header(UINT8 Type, UINTN Number) {
  return "                          Type" + std::to_string(Type) +
         " message\n-------------------------------------------------------------------------\nNumber: " +
         std::to_string(Number) + "\n";
}

class MemoryViewEndToEnd : public MachineFixture {
 protected:
  std::string Dmi(std::vector<std::string> Words) {
    Words.insert(Words.begin(), "VornDmi.efi");
    TOOL_RESULT Result = ::RunTool(VornDmiMain, Words);
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Words[1] << " " << Words[2];
    return Result.Output;
  }
  // The dump as the base table, the machine rebooted onto it.
  VOID Load(const MEMORY_DUMP &Dump) {
    ASSERT_EQ(MachineStoreBaseTable(Dump.Table, &Dump.Version), EFI_SUCCESS);
    Reboot();
  }
  // The table the tool sees (the one its version code comes from).
  std::vector<UINT8> Published(const SMBIOS_TABLE_VERSION &Version) const {
    return Version.MajorVersion >= 3 ? Table3() : Table2();
  }
  std::string WriteDump(const SMBIOS_TABLE_VERSION &Version) {
    std::vector<UINT8> Dump = SmbiosDumpBuild(&Version, Published(Version));
    std::string Path = Directory + "/published.bin";
    FILE *File = fopen(Path.c_str(), "wb");
    EXPECT_NE(File, nullptr);
    fwrite(Dump.data(), 1, Dump.size(), File);
    fclose(File);
    return Path;
  }
  UINTN CountOf(const std::vector<UINT8> &Table, UINT8 Type) {
    UINTN Count = 0;
    while (FindInTable(Table, Type, (UINT8)Count) != nullptr) {
      Count++;
    }
    return Count;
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
    EXPECT_EQ(Dmi({"-viewall", std::to_string(Sample.Type)}), ViewAllText(Sample.Type, Sample.Text))
        << "type " << (int)Sample.Type;
  }
  // -view T N shows the (N+1)-th structure of -viewall T.
  for (const auto &Sample : kSampleViews) {
    std::string All = ViewAllText(Sample.Type, Sample.Text);
    size_t Second = All.find(Header(Sample.Type, 1));
    if (Second != std::string::npos) {
      EXPECT_EQ(Dmi({"-view", std::to_string(Sample.Type), "1"}), All.substr(Second)) << (int)Sample.Type;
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
      std::string Output = Dmi({"-view", std::to_string(Type.Type), "0", std::to_string(Key)});
      ASSERT_EQ(Output.compare(0, Header(Type.Type, 0).size(), Header(Type.Type, 0)), 0) << Output;
      std::string Body = Output.substr(Header(Type.Type, 0).size());
      EXPECT_FALSE(Body.empty()) << "type " << (int)Type.Type << " key " << Key;
      if (Body != kOffsetMessage) {
        Answered.insert((UINT8)Key);
      }
    }
    EXPECT_EQ(Answered, Type.Keys) << "type " << (int)Type.Type;
  }
  std::string Full = Dmi({"-view", "37", "0"});
  for (UINTN Key = 0; Key <= 0xFF; Key++) {
    EXPECT_EQ(Dmi({"-view", "37", "0", std::to_string(Key)}), Full) << Key;
  }
}

// ---- Real tables against dmidecode ----

// Our view of one structure: its lines as label and value ("label :value"; a line without a colon
// continues the value before it).
typedef std::vector<std::pair<std::string, std::string>> VIEW_LINES;

std::string Trim(const std::string &Text) {
  size_t First = Text.find_first_not_of(" \t");
  size_t Last = Text.find_last_not_of(" \t");
  return First == std::string::npos ? "" : Text.substr(First, Last - First + 1);
}

// Runs of spaces inside a label count as one.
std::string Squeeze(const std::string &Text) {
  std::string Result;
  for (char Character : Trim(Text)) {
    if (Character != ' ' || Result.empty() || Result.back() != ' ') {
      Result += Character;
    }
  }
  return Result;
}

VIEW_LINES ParseView(const std::string &Output) {
  VIEW_LINES Lines;
  size_t Start = Output.find("Number: ");
  Start = Start == std::string::npos ? Output.size() : Output.find('\n', Start) + 1;
  while (Start < Output.size()) {
    size_t Stop = Output.find('\n', Start);
    std::string Line = Output.substr(Start, Stop - Start);
    Start = Stop + 1;
    size_t Colon = Line.find(':');
    if (Colon == std::string::npos) {
      if (!Lines.empty()) {
        Lines.back().second += "\n" + Line;
      }
      continue;
    }
    Lines.push_back({Squeeze(Line.substr(0, Colon)), Trim(Line.substr(Colon + 1))});
  }
  return Lines;
}

const std::string *Find(const VIEW_LINES &Lines, const std::string &Label) {
  for (const auto &Line : Lines) {
    if (Line.first == Label) {
      return &Line.second;
    }
  }
  return nullptr;
}

// One structure as dmidecode decodes it: "\tKey: Value" lines, and the "\t\t" items under a key.
struct DMI_BLOCK {
  UINT8 Type;
  std::map<std::string, std::string> Values;
  std::map<std::string, std::vector<std::string>> Items;
};

std::vector<DMI_BLOCK> ParseDmidecode(const std::string &Output) {
  std::vector<DMI_BLOCK> Blocks;
  std::string LastKey;
  size_t Start = 0;
  while (Start < Output.size()) {
    size_t Stop = Output.find('\n', Start);
    if (Stop == std::string::npos) {
      Stop = Output.size();
    }
    std::string Line = Output.substr(Start, Stop - Start);
    Start = Stop + 1;
    if (Line.compare(0, 7, "Handle ") == 0) {
      size_t At = Line.find("DMI type ");
      Blocks.push_back({(UINT8)atoi(Line.c_str() + At + 9), {}, {}});
    } else if (!Blocks.empty() && Line.compare(0, 2, "\t\t") == 0) {
      Blocks.back().Items[LastKey].push_back(Trim(Line));
    } else if (!Blocks.empty() && Line.compare(0, 1, "\t") == 0) {
      size_t Colon = Line.find(':');
      LastKey = Trim(Line.substr(0, Colon));
      Blocks.back().Values[LastKey] = Colon == std::string::npos ? "" : Trim(Line.substr(Colon + 1));
    }
  }
  return Blocks;
}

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
                  const DMI_BLOCK &Block, const UINT8 *Raw) {
  UINT64 Value = 0, Other = 0, Bytes = 0;
  const std::string *Extra = Row.Extra != nullptr ? Find(View, Row.Extra) : nullptr;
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
      const std::string *Start = Find(View, "Starting Address");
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
  (VOID)Block;
  return "no match kind";
}

TEST_F(MemoryViewEndToEnd, RealTablesAgreeWithDmidecode) {
  ASSERT_TRUE(DmidecodeAvailable()) << "scripts/install-deps installs dmidecode";
  std::map<const MATCH_ROW *, UINTN> Compared;
  std::set<UINTN> Explained;
  for (const MEMORY_DUMP &Dump : MemoryDumps()) {
    SCOPED_TRACE(Dump.Name);
    Load(Dump);
    std::vector<UINT8> Table = Published(Dump.Version);
    std::string Decoded = DmidecodeFromDump(WriteDump(Dump.Version));
    ASSERT_EQ(DmidecodeComplaint(Decoded), "") << Decoded;
    std::vector<DMI_BLOCK> Blocks = ParseDmidecode(Decoded);
    for (UINT8 Type : kMemoryTypes) {
      std::vector<const DMI_BLOCK *> OfType;
      for (const DMI_BLOCK &Block : Blocks) {
        if (Block.Type == Type) {
          OfType.push_back(&Block);
        }
      }
      ASSERT_EQ(OfType.size(), CountOf(Table, Type)) << "type " << (int)Type;
      for (UINTN Number = 0; Number < OfType.size(); Number++) {
        std::string Where = "type " + std::to_string(Type) + " number " + std::to_string(Number);
        const UINT8 *Raw = FindInTable(Table, Type, (UINT8)Number);
        VIEW_LINES View = ParseView(Dmi({"-view", std::to_string(Type), std::to_string(Number)}));
        const DMI_BLOCK &Block = *OfType[Number];
        for (const MATCH_ROW &Row : kMatches) {
          if (Row.Type != Type) {
            continue;
          }
          const std::string *Ours = Find(View, Row.Ours);
          auto Theirs = Block.Values.find(Row.Theirs);
          if (Ours == nullptr || Theirs == Block.Values.end()) {
            continue;  // a field one of the two leaves out
          }
          Compared[&Row]++;
          std::string Difference = Agree(Row, *Ours, Theirs->second, View, Block, Raw);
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
          std::string Handles = Dmi({"-view", "5", std::to_string(Number), "15"});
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
          while (const std::string *Handle = Find(View, "Memory Device" + std::to_string(Ours.size()) + " Handle")) {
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

// Every structure of the dumps in full and at every key: the views stay inside each record.
TEST_F(MemoryViewEndToEnd, EveryKeyOnRealTables) {
  for (const MEMORY_DUMP &Dump : MemoryDumps()) {
    SCOPED_TRACE(Dump.Name);
    Load(Dump);
    std::vector<UINT8> Table = Published(Dump.Version);
    for (UINT8 Type : kMemoryTypes) {
      for (UINTN Number = 0; Number < CountOf(Table, Type); Number++) {
        std::string Full = Dmi({"-view", std::to_string(Type), std::to_string(Number)});
        EXPECT_EQ(Full.compare(0, Header(Type, Number).size(), Header(Type, Number)), 0) << Full;
        for (UINTN Key = 0; Key <= 0xFF; Key++) {
          std::string Output = Dmi({"-view", std::to_string(Type), std::to_string(Number), std::to_string(Key)});
          EXPECT_EQ(Output.compare(0, Header(Type, Number).size(), Header(Type, Number)), 0) << Output;
        }
      }
    }
  }
}

}  // namespace
