// The port, slot, device, probe, cooling and power supply views on the sample machine and on tables
// shaped like real machines': the golden -viewall of each type, every view with every key over each
// table, and the values set beside dmidecode's decode of the same dump.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "Dmidecode.h"
#include "MachineFixture.h"
#include "SmbiosProducer.h"
#include "SmbiosView.h"
#include "ViewDumps.h"

namespace {

// SweepEveryKey and ValuesAgreeWithDmidecode both loop over these types, and kGolden holds one
// entry for each of them. A type added here without rows in kFieldRows would have only its number
// of structures compared with dmidecode.
const UINT8 kTypes[] = {8, 9, 10, 21, 22, 26, 27, 28, 34, 35, 36, 38, 39, 40, 41};
// The whole text a field view prints for a key it has no field for, newline included. LinesOf
// drops newlines, so code that compares a single line with this message adds "\n" back first. The
// same holds for kDashLine and Title.
const char *const kOffsetMessage = "The offset not exist or not support.Maybe you can try near offset\n";
const char *const kDashLine = "-------------------------------------------------------------------------\n";

// std::to_string takes the UINT8 as an integer, so type 10 gives "Type10"; appending the UINT8
// itself would add a character with that code. OurStructures relies on this exact line to tell
// where a structure begins.
std::string Title(UINT8 Type) { return "                          Type" + std::to_string(Type) + " message\n"; }

// Splits at newlines and drops them. A final newline adds no empty line, while an empty line in
// the middle is kept: "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines, and a last line
// without a newline still counts.
std::vector<std::string> LinesOf(const std::string &Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    // Without this, a last line that has no newline would leave End at npos, and End + 1 below
    // would wrap to 0 and start the loop over without end.
    End = End == std::string::npos ? Text.size() : End;
    Lines.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Lines;
}

// Takes off spaces only, at both ends; spaces inside stay, which is why labels such as "Device
// Type" keep their four spaces in kFieldRows. Text of nothing but spaces becomes empty.
std::string Trimmed(const std::string &Text) {
  size_t First = Text.find_first_not_of(' ');
  size_t Last = Text.find_last_not_of(' ');
  return First == std::string::npos ? "" : Text.substr(First, Last - First + 1);
}

// A line of a bit list: its title or one of its bits.
BOOLEAN IsBitLine(const std::string &Line) {
  // The size checks come before the compare calls because Size - 4 on a shorter line would wrap to
  // a huge position, and compare throws on a position past the end. They also demand some text
  // before the ":YES" or ":NO".
  return (BOOLEAN)(Line.rfind("                       *", 0) == 0 ||
                   (Line.size() > 4 && Line.compare(Line.size() - 4, 4, ":YES") == 0) ||
                   (Line.size() > 3 && Line.compare(Line.size() - 3, 3, ":NO") == 0));
}

// The bits a bit list prints, bit 0 first.
UINT32 BitsOf(const std::string &Output) {
  // Bit counts the bit lines met so far, so the order of the printed lines alone decides a bit's
  // place: YES, NO, YES gives 1 + 0 + 4 = 5. Title lines take no place. A list may hold at most 32
  // bits, since a shift by 32 is undefined for a UINT32. Output without bit lines gives 0.
  UINT32 Value = 0;
  UINT32 Bit = 0;
  for (const std::string &Line : LinesOf(Output)) {
    if (Line.rfind("                       *", 0) != 0 && IsBitLine(Line)) {
      // Reading the last four characters is in range here, because IsBitLine accepts a ":NO" line
      // only when it has at least four. A line that does not end in ":YES" is a ":NO" line and
      // adds a 0, but it still moves Bit on.
      Value |= (Line.compare(Line.size() - 4, 4, ":YES") == 0 ? 1u : 0u) << Bit++;
    }
  }
  return Value;
}

// Replaces a file already at Path. ASSERT_NE leaves the function with a bare return, so this has
// to stay a VOID function, and after a failure the caller carries on with the test marked as
// failed.
VOID WriteFile(const std::string &Path, const std::vector<UINT8> &Bytes) {
  FILE *File = fopen(Path.c_str(), "wb");
  ASSERT_NE(File, nullptr) << Path;
  fwrite(Bytes.data(), 1, Bytes.size(), File);
  fclose(File);
}

// Fixture for the tests here, and the base of SampleViewall. It reaches the views in two ways: Dmi
// runs the whole tool on a command line, while SweepEveryKey calls the view functions directly.
class PortManagementViews : public MachineFixture {
 protected:
  // Puts the program name in front, since the tool's arguments begin after it, and hands back the
  // printed text alone. Words is a copy, so the insertion does not touch the caller's list.
  std::string Dmi(std::vector<std::string> Words) {
    Words.insert(Words.begin(), "VornDmi.efi");
    return RunTool(VornDmiMain, Words).Output;
  }

  // The published table as a dump file that dmidecode reads.
  std::string DumpPublished(const std::string &Name, const SMBIOS_TABLE_VERSION &Version) {
    // Name becomes the file name, so it must be unique among the tables of a test, as in
    // "sample-3.3.bin". Version has to be that of the table the machine publishes now, for it
    // picks between the two: major version 3 and up dumps Table3(), lower ones Table2(). Load
    // therefore comes before this call.
    std::string Path = Directory + "/" + Name + ".bin";
    WriteFile(Path, SmbiosDumpBuild(&Version, Version.MajorVersion >= 3 ? Table3() : Table2()));
    return Path;
  }

  // Dump becomes the machine's base table, and the machine boots it.
  VOID Load(const VIEW_DUMP &Dump) {
    // The store comes before the reboot because the new table is published by the boot that
    // follows. If the store fails, the assertion returns before Reboot.
    ASSERT_EQ(MachineStoreBaseTable(Dump.Table, &Dump.Version), EFI_SUCCESS);
    Reboot();
  }

  // Every structure of every type here in its full view and with every key 0 to 255.
  VOID SweepEveryKey(const std::string &Where);
};

// Collects what Body prints to the console. Body returns nothing through this function, so results
// come out through variables its lambda captures by reference, as Found does in SweepEveryKey. The
// capture is turned off before the return because it writes into the local Output.
template <typename BODY>
std::string Captured(BODY Body) {
  std::string Output;
  HostConsoleCapture(&Output);
  Body();
  HostConsoleCapture(nullptr);
  return Output;
}

// Lines a field view prints under a label of its own (the full view has a longer one).
BOOLEAN OwnLabel(UINT8 Type, const std::string &Line) {
  // For type 35 the two spaces after "Description" match the full view's padded label as well as
  // the field view's, so one test excuses the line in both directions of the sweep. For type 10 it
  // excuses every line.
  return (BOOLEAN)((Type == 35 && Line.rfind("Description  ", 0) == 0) || Type == 10);
}

VOID PortManagementViews::SweepEveryKey(const std::string &Where) {
  // The sweep calls the view functions without going through the tool's entry point, so it sets
  // the globals they work from itself, and puts both back once the loops are done.
  mSmbiosProtocol = SmbiosProducerProtocol();
  mSmbiosVersionCode = 0;
  UINTN Structures = 0;
  for (UINT8 Type : kTypes) {
    // Numbers run from 0 without gaps, so the first one not found ends the type. The condition has
    // to be "< 255": a UINT8 can't exceed 255, so "<= 255" would never become false.
    for (UINT8 Number = 0; Number < 255; Number++) {
      SCOPED_TRACE(Where + " type " + std::to_string(Type) + " number " + std::to_string(Number));
      SMBIOS_STRUCTURE *Record = nullptr;
      EFI_STATUS Found = EFI_NOT_FOUND;
      // Captured is used here only to keep what the lookup may print out of the test's own output;
      // the text is thrown away and the status comes back through Found.
      Captured([&] { Found = FindStructure(Type, Number, &Record, nullptr); });
      if (EFI_ERROR(Found)) {
        // A type missing from a table stops here at number 0, which is no failure. Structures
        // below makes sure that at least one structure was met overall.
        break;
      }
      Structures++;
      std::string Header = Title(Type) + kDashLine + "Number: " + std::to_string(Number) + "\n";
      std::string Full = Captured([&] { EXPECT_EQ(ShowStructure(Type, Number, Record), EFI_SUCCESS); });
      // rfind with position 0 can match only at the start, so this is a "begins with" test. It
      // must be an ASSERT, because the substr on the next line throws if the text is shorter than
      // the header.
      ASSERT_EQ(Full.rfind(Header, 0), 0u) << Full;
      std::vector<std::string> FullLines = LinesOf(Full.substr(Header.size()));
      // A set of texts without positions: a line printed twice in the full view is one element,
      // and one key that prints it answers for both.
      std::set<std::string> Shown(FullLines.begin(), FullLines.end());
      // Gathers the lines of the full view that some key has printed; filled by the key loop and
      // read by the check after it.
      std::set<std::string> Reached;
      UINTN Devices = 0;
      for (const std::string &Line : FullLines) {
        // Counts the devices of a type 10 structure, since each prints one such line. The sample's
        // structure has two. The count is used for type 10 alone.
        Devices += Line.rfind("Description String :", 0) == 0 ? 1 : 0;
      }

      // Key is wider than the UINT8 it is passed as, so that the loop can count to 256 and stop; a
      // UINT8 would wrap from 255 back to 0.
      for (UINTN Key = 0; Key < 256; Key++) {
        SCOPED_TRACE("key " + std::to_string(Key));
        std::string Field =
            Captured([&] { EXPECT_EQ(ShowStructureField(Type, Number, Record, (UINT8)Key), EFI_SUCCESS); });
        // The type 10 field view has no Number line; type 40 prints its full view.
        std::string FieldHeader = Type == 10 ? Title(Type) + kDashLine : Header;
        // An ASSERT again, because the body is cut off right behind this header.
        ASSERT_EQ(Field.rfind(FieldHeader, 0), 0u) << Field;
        std::string Body = Field.substr(FieldHeader.size());
        if (Type == 40) {
          // The key makes no difference for type 40, so all 256 of them must give the full view,
          // header included. The rest of the loop does not apply, and Reached stays empty.
          EXPECT_EQ(Field, Full);
          continue;
        }
        if (Type == 10) {
          // For type 10 the key is the index of a device, not an offset. With the sample's two
          // devices, keys 0 and 1 print a device and keys 2 to 255 the offset message. This is
          // also why the rule for keys below 4 comes after this branch.
          EXPECT_EQ(Body == kOffsetMessage, Key >= Devices) << Body;
          // A device takes three lines, its status, type and description; the offset message takes
          // one.
          EXPECT_EQ(LinesOf(Body).size(), Key >= Devices ? 1u : 3u) << Body;
          continue;
        }
        // The header's keys hold no field.
        if (Key < 4) {
          EXPECT_EQ(Body, kOffsetMessage);
        }
        // A key prints its lines as the full view does, apart from bit lists and labels of its own.
        for (const std::string &Line : LinesOf(Body)) {
          if (Line + "\n" == kOffsetMessage || IsBitLine(Line) || OwnLabel(Type, Line)) {
            continue;
          }
          // One half of a two-way check: a key may print nothing that the full view lacks. A value
          // shown differently by the two views fails here, since label, padding and value are
          // compared as one text.
          EXPECT_EQ(Shown.count(Line), 1u) << "not a line of the full view: " << Line;
          Reached.insert(Line);
        }
      }
      // And every line of the full view but its hints is some key's.
      for (const std::string &Line : FullLines) {
        // The other half finds fields that no key reaches. A line with "Use param" only points to
        // the key whose bit list holds the value, so that key prints other lines. Types 10 and 40
        // left the key loop before Reached was filled and would fail on every line.
        if (Type != 10 && Type != 40 && Line.find("Use param") == std::string::npos && !OwnLabel(Type, Line)) {
          EXPECT_EQ(Reached.count(Line), 1u) << "no key prints " << Line;
        }
      }
    }
  }
  // Without this, a table in which no structure was found would pass with nothing checked.
  EXPECT_GT(Structures, 0u) << Where;
  mSmbiosProtocol = nullptr;
  mSmbiosVersionCode = 0;
}

// ---- Golden -viewall on the sample machine ----

struct GOLDEN {
  UINT8 Type;
  // All that "-viewall" prints for the type, compared character by character. Padding at the end
  // of a value, as in "In use   ", and spellings such as "Norminal Speed" are part of it.
  const char *Output;
};

// Neighbouring literals join into one string, so a comma lost between entries or put inside one
// changes the array's shape. Types must not repeat, because the test names are made from them.
// Numbers are hexadecimal with or without an "h": the 05DCh of the CPU voltage probe is 1500
// millivolts, and the 0640 of a power supply is 1600 watts.
const GOLDEN kGolden[] = {
    {8,
     "                          Type8 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Internal Reference Designator :J3A1\n"
     "Internal Type                 :None\n"
     "External Reference Designator :USB1\n"
     "External Type                 :Access Bus\n"
     "Port Type                     :USB\n"
     "                          Type8 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 1\n"
     "Internal Reference Designator :J1B1\n"
     "Internal Type                 :None\n"
     "External Reference Designator :COM1\n"
     "External Type                 :DB-9 pin male\n"
     "Port Type                     :Serial Port 16550A Compatible\n"
     "                          Type8 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 2\n"
     "Internal Reference Designator :J6A1\n"
     "Internal Type                 :None\n"
     "External Reference Designator :LAN1\n"
     "External Type                 :RJ-45\n"
     "Port Type                     :Network Port\n"
     "                          Type8 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 3\n"
     "Internal Reference Designator :SATA0\n"
     "Internal Type                 :None\n"
     "External Reference Designator :NULL\n"
     "External Type                 :None\n"
     "Port Type                     :None\n"},
    {9,
     "                          Type9 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Slot Designation       :PCIE1\n"
     "Slot Type              :B6h PCI Express Gen 3 x16\n"
     "Slot Data Bus Width    :16x or x16\n"
     "Current Usage          :In use   \n"
     "Slot Length            :Long Length \n"
     "Slot ID                :0001\n"
     "Slot Characteristics1  :Use param /view Type Number 11 show filed info\n"
     "Slot Characteristics2  :Use param /view Type Number 12 show filed info\n"
     "Segment Group Number   :0000\n"
     "Bus Number             :0001\n"
     "Device/Function Number :Use param /view 9 Number 16 show filed info\n"
     "                          Type9 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 1\n"
     "Slot Designation       :M2_1\n"
     "Slot Type              :M.2 Socket 3\n"
     "Slot Data Bus Width    :4x or x4  \n"
     "Current Usage          :In use   \n"
     "Slot Length            :Short Length\n"
     "Slot ID                :0002\n"
     "Slot Characteristics1  :Use param /view Type Number 11 show filed info\n"
     "Slot Characteristics2  :Use param /view Type Number 12 show filed info\n"
     "Segment Group Number   :0000\n"
     "Bus Number             :0002\n"
     "Device/Function Number :Use param /view 9 Number 16 show filed info\n"},
    {10,
     "                          Type10 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Device    Status   :Device Enabled\n"
     "Device    Type     :Video\n"
     "Description String :Onboard VGA\n"
     "Device    Status   :Device Enabled\n"
     "Device    Type     :Ethernet\n"
     "Description String :Onboard LAN\n"},
    {21,
     "                          Type21 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Type              :Mouse\n"
     "Interface         :USB\n"
     "Number of Buttons :03\n"},
    {22,
     "                          Type22 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Location                      :RAID Cache\n"
     "Manufacturer                  :Halvane\n"
     "Manufacture Date              :03/01/2024\n"
     "Serial Number                 :HVBB2403010042\n"
     "Device Name                   :VX4 Cache Backup\n"
     "Device Chemistry              :Lithium-ion         \n"
     "Design Capacity               :0BB8h\n"
     "Design Voltage                :2328h\n"
     "SBDS Version Number           :1.1\n"
     "Maximum Error in Battery Data :02h\n"
     "SBDS Serial Number            :0000h\n"
     "SBDS Manufacture Date         :0000h\n"
     "SBDS Device Chemistry         :LION\n"
     "Device Capacity Multiplier    :01h\n"
     "OEM_specific                  :00000000h\n"},
    {26,
     "                          Type26 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Description   :CPU Core Voltage\n"
     "Location      :Processor               \n"
     "Status        :OK             \n"
     "MaximumValue  :05DCh\n"
     "MinimumValue  :0258h\n"
     "Resolution    :000Ah\n"
     "Tolerance     :0019h\n"
     "Accuracy      :0032h\n"
     "OEM_defined   :00000000h\n"
     "NominalValue  :04B0h\n"
     "                          Type26 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 1\n"
     "Description   :PSU1 Input Voltage\n"
     "Location      :Power Unit              \n"
     "Status        :OK             \n"
     "MaximumValue  :8000h\n"
     "MinimumValue  :8000h\n"
     "Resolution    :8000h\n"
     "Tolerance     :8000h\n"
     "Accuracy      :8000h\n"
     "OEM_defined   :00000000h\n"
     "NominalValue  :8000h\n"},
    {27,
     "                          Type27 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Temperature Probe Handle :0401h\n"
     "Device Type              :Fan                     \n"
     "Status                   :OK             \n"
     "Cooling Unit Group       :01h\n"
     "OEM_defined              :00000000h\n"
     "Norminal Speed           :1770h\n"
     "Description   :CPU Fan\n"
     "                          Type27 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 1\n"
     "Temperature Probe Handle :FFFFh\n"
     "Device Type              :Power Supply Fan        \n"
     "Status                   :OK             \n"
     "Cooling Unit Group       :02h\n"
     "OEM_defined              :00000000h\n"
     "Norminal Speed           :8000h\n"
     "Description   :PSU1 Fan\n"},
    {28,
     "                          Type28 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Description  :CPU Temperature\n"
     "Location     :Processor               \n"
     "Status       :OK             \n"
     "MaximumValue :03E8h\n"
     "MinimumValue :0000h\n"
     "Resolution   :000Ah\n"
     "Tolerance    :0014h\n"
     "Accuracy     :0064h\n"
     "OEM_defined  :00000000h\n"
     "NominalValue :0190h\n"
     "                          Type28 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 1\n"
     "Description  :Front Panel Ambient\n"
     "Location     :Front Panel Board       \n"
     "Status       :OK             \n"
     "MaximumValue :01F4h\n"
     "MinimumValue :0000h\n"
     "Resolution   :000Ah\n"
     "Tolerance    :001Eh\n"
     "Accuracy     :0096h\n"
     "OEM_defined  :00000000h\n"
     "NominalValue :00FAh\n"},
    {34,
     "                          Type34 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Description  :LM78-1\n"
     "Type         :National Semiconductor LM78\n"
     "Address      :00000290\n"
     "Address Type :I/O Port\n"},
    {35,
     "                          Type35 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Description              :CPU Temp Sensor\n"
     "Management Device Handle :0407\n"
     "Component Handle         :0401\n"
     "Threshold Handle         :0408\n"
     "                          Type35 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 1\n"
     "Description              :CPU Fan Sensor\n"
     "Management Device Handle :0407\n"
     "Component Handle         :0404\n"
     "Threshold Handle         :FFFF\n"},
    {36,
     "                          Type36 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Lower Threshold Non-critical    :8000\n"
     "Upper Threshold Non-critical    :0320\n"
     "Lower Threshold Critcal         :8000\n"
     "Upper Threshold Critcal         :0384\n"
     "Lower Threshold Non-recoverable :8000\n"
     "Upper Threshold Non-recoverable :03B6\n"},
    {38,
     "                          Type38 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Type                        : KCS:Keyboard Controller Style\n"
     "IPMI Specification Revision : 20\n"
     "I2C Slave Address           : 20\n"
     "NV Storage Device Address   : FF\n"
     "Base Address                : 00000CA3\n"},
    {39,
     "                          Type39 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Power Unit Group              : 01\n"
     "Location                      : PSU1\n"
     "Device Name                   : HV-PSU-1600\n"
     "Manufacturer                  : Halvane\n"
     "Serial Number                 : P1K6A0042\n"
     "Asset Tag Number              : PSU1-Asset\n"
     "Model Part Number             : HV-PSU-1600-R\n"
     "Revision Level                : 1.1\n"
     "Max Power Capacity            : 0640\n"
     "Power Characteristics         : Use param /view Type Number 14 show filed info\n"
     "Input Voltage Range Switching : Auto-switch   \n"
     "Status                        : OK                                         \n"
     "Power Supply Type             : Switching\n"
     "Input Voltage Probe Handle    : 0403\n"
     "Cooling Device Handle         : 0405\n"
     "Input Current Probe Handle    : 0406\n"
     "                          Type39 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 1\n"
     "Power Unit Group              : 01\n"
     "Location                      : PSU2\n"
     "Device Name                   : HV-PSU-1600\n"
     "Manufacturer                  : Halvane\n"
     "Serial Number                 : P1K6A0077\n"
     "Asset Tag Number              : PSU2-Asset\n"
     "Model Part Number             : HV-PSU-1600-R\n"
     "Revision Level                : 1.1\n"
     "Max Power Capacity            : 0640\n"
     "Power Characteristics         : Use param /view Type Number 14 show filed info\n"
     "Input Voltage Range Switching : Auto-switch   \n"
     "Status                        : Non-critical                               \n"
     "Power Supply Type             : Switching\n"
     "Input Voltage Probe Handle    : FFFF\n"
     "Cooling Device Handle         : FFFF\n"
     "Input Current Probe Handle    : FFFF\n"},
    {40,
     "                          Type40 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Number of Additional Information entries :02\n"
     "Entry Length      :06\n"
     "Referenced Handle :0008\n"
     "Referenced Offset :05\n"
     "String            :PCIE1 riser x16\n"
     "Value             :00\n"
     "Entry Length      :06\n"
     "Referenced Handle :0304\n"
     "Referenced Offset :05\n"
     "String            :M2_1 NVMe\n"
     "Value             :00\n"},
    {41,
     "                          Type41 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 0\n"
     "Reference Designation  :Onboard LAN\n"
     "Device Status          :Device Enabled \n"
     "Device Type            :Ethernet       \n"
     "Device Type Instance   :01h\n"
     "Segment Group Number   :0000h\n"
     "Bus Number             :03h\n"
     "Device/Function Number :Use param /view Type Number 10 show filed info\n"
     "                          Type41 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 1\n"
     "Reference Designation  :Onboard VGA\n"
     "Device Status          :Device Enabled \n"
     "Device Type            :Video          \n"
     "Device Type Instance   :01h\n"
     "Segment Group Number   :0000h\n"
     "Bus Number             :04h\n"
     "Device/Function Number :Use param /view Type Number 10 show filed info\n"
     "                          Type41 message\n"
     "-------------------------------------------------------------------------\n"
     "Number: 2\n"
     "Reference Designation  :Onboard SATA\n"
     "Device Status          :Device Disabled\n"
     "Device Type            :SATA Controller\n"
     "Device Type Instance   :01h\n"
     "Segment Group Number   :0000h\n"
     "Bus Number             :00h\n"
     "Device/Function Number :Use param /view Type Number 10 show filed info\n"},
};

// Adds only the parameter interface, because PortManagementViews already brings the GoogleTest
// base; deriving from TestWithParam too would bring in a second one.
class SampleViewall : public PortManagementViews, public ::testing::WithParamInterface<GOLDEN> {};

// No dump is loaded, so the tool runs on the machine as the fixture sets it up, which is the
// sample.
TEST_P(SampleViewall, PrintsEveryStructureOfTheType) {
  EXPECT_EQ(Dmi({"-viewall", std::to_string(GetParam().Type)}), GetParam().Output);
}

// The lambda names the cases by type, "Type8" and so on, so that a failure shows its type instead
// of an index. GoogleTest demands unique names of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SampleMachine, SampleViewall, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<GOLDEN> &Info) {
                           return "Type" + std::to_string(Info.param.Type);
                         });

// ---- Every key over every table ----

TEST_F(PortManagementViews, EveryKeyOnTheSampleMachine) { SweepEveryKey("sample"); }

// The dumps take turns on one machine, each Load replacing the table of the one before. The dump's
// name goes into the trace, so a failure tells which table it came from.
TEST_F(PortManagementViews, EveryKeyOnEachDump) {
  for (const VIEW_DUMP &Dump : ViewDumps()) {
    Load(Dump);
    SweepEveryKey(Dump.Name);
  }
}

// ---- Beside dmidecode ----

// The lines of one structure: label to value, both trimmed; a label met again is "label#2", "label#3".
typedef std::map<std::string, std::string> FIELDS;

// Keeps repeated labels apart by counting up from 2 until a key is free: the third "Description
// String" of a type 10 structure is stored as "Description String#3". Both parsers use it, so the
// k-th entry has the same suffix on our side and on dmidecode's, and the comparison can pair them.
VOID AddField(FIELDS *Fields, const std::string &Label, const std::string &Value) {
  std::string Key = Label;
  for (UINTN Again = 2; Fields->count(Key) != 0; Again++) {
    Key = Label + "#" + std::to_string(Again);
  }
  (*Fields)[Key] = Value;
}

// Our full views of every structure of a type, from -viewall.
std::vector<FIELDS> OurStructures(const std::string &Output, UINT8 Type) {
  std::vector<FIELDS> Structures;
  for (const std::string &Line : LinesOf(Output)) {
    // The title line opens a new structure, and the lines after it belong to the last one opened.
    // Their order in the result is the order of the output, so the index of a structure is also
    // its number.
    if (Line + "\n" == Title(Type)) {
      Structures.push_back({});
    } else if (!Structures.empty() && Line.rfind("Number: ", 0) != 0 && Line + "\n" != kDashLine) {
      // The first colon splits the line, so a value may hold colons itself: "Type
      // : KCS:Keyboard Controller Style" gives "Type" and "KCS:Keyboard Controller Style".
      size_t Colon = Line.find(':');
      if (Colon != std::string::npos) {
        AddField(&Structures.back(), Trimmed(Line.substr(0, Colon)), Trimmed(Line.substr(Colon + 1)));
      }
    }
  }
  return Structures;
}

// dmidecode's decode of every structure of a type: its "\tKey: Value" lines.
std::vector<FIELDS> DmidecodeStructures(const std::string &Output, UINT8 Type) {
  std::vector<FIELDS> Structures;
  BOOLEAN Inside = FALSE;
  // The comma at the end makes the whole number match; without it, type 8 would also take in a
  // structure of type 81.
  std::string Handle = ", DMI type " + std::to_string(Type) + ",";
  for (const std::string &Line : LinesOf(Output)) {
    if (Line.rfind("Handle 0x", 0) == 0) {
      // Each "Handle 0x" line starts another structure and decides anew whether the lines below it
      // count, so those of other types are passed over until the next match.
      Inside = (BOOLEAN)(Line.find(Handle) != std::string::npos);
      if (Inside) {
        Structures.push_back({});
      }
    } else if (Inside && Line.size() > 1 && Line[0] == '\t' && Line[1] != '\t') {
      // The space is part of the search: a line that only heads a list, such as
      // "Characteristics:", ends at its colon and is skipped here, while the items of the list are
      // already left out for their second tab.
      size_t Colon = Line.find(": ");
      if (Colon != std::string::npos) {
        // The tab is character 0, so the label starts at 1 and is Colon - 1 long. In "\tStatus:
        // OK" the colon is at 7, which gives six characters, "Status", and a value that starts at
        // 9.
        AddField(&Structures.back(), Line.substr(1, Colon - 1), Line.substr(Colon + 2));
      }
    }
  }
  return Structures;
}

// How our value reads in dmidecode's words.
enum FORM {
  AsText,       // the same text; an absent string is "NULL" here and "Not Specified" there
  AsName,       // our name, or its dmidecode name from kNames
  // No width and no unit: a slot ID of "0002" becomes "2".
  AsDecimal,    // our hexadecimal as a decimal number
  AsHandle,     // 0x%04X
  AsHex2,       // 0x%02X
  AsHex4,       // %04X
  AsHex8,       // 0x%08X
  AsVolts,      // millivolts as volts; 8000h unknown
  AsDegrees,    // tenths of a degree; 8000h unknown
  AsMillivoltResolution,  // tenths of a millivolt
  AsDegreeResolution,     // thousandths of a degree
  AsPercent,    // hundredths of a percent
  // A whole number with its unit; 8000h unknown.
  AsWatts,
  // Whole revolutions per minute; 8000h has a wording of its own, "Unknown Or Non-rotating".
  AsRpm,
  // The capacity field as it stands, 0BB8h being 3000 mWh; the separate multiplier field is not
  // taken into account.
  AsMilliwattHours,
  // Unlike AsVolts, whole millivolts with no unknown value: 2328h is 9000 mV.
  AsMillivolts,
  AsErrorPercent,  // FFh unknown
  AsIpmiVersion,   // major and minor nibble
  AsI2cAddress,    // the byte holds the address shifted left by one
  AsIpmiBase,      // bit 0 tells I/O from memory
};

// One comparison of a field. The addresses of the rows serve as keys in the test's Compared map,
// and a row that no table ever exercises fails the test, so a new row needs a table in which both
// sides print the field.
struct FIELD_ROW {
  UINT8 Type;
  // The label after trimming, with its inner spaces and spelling as the view prints them. It has
  // no "#k": the test adds that itself for repeated labels. A label no view prints is reported as
  // never compared.
  const char *Ours;
  // The label without the tab and the colon, spelled as dmidecode prints it.
  const char *Dmidecode;
  FORM Form;
};

// The fields both show. "Bus Address" of types 9 and 41 is ours put together from the segment, the bus
// and the device/function bit list.
const FIELD_ROW kFieldRows[] = {
    {8, "Internal Reference Designator", "Internal Reference Designator", AsText},
    {8, "Internal Type", "Internal Connector Type", AsName},
    {8, "External Reference Designator", "External Reference Designator", AsText},
    {8, "External Type", "External Connector Type", AsName},
    {8, "Port Type", "Port Type", AsName},
    {9, "Slot Designation", "Designation", AsText},
    {9, "Slot Type", "Type", AsName},
    {9, "Current Usage", "Current Usage", AsName},
    {9, "Slot Length", "Length", AsName},
    {9, "Slot ID", "ID", AsDecimal},
    {9, "Bus Address", "Bus Address", AsText},
    {10, "Device    Type", "Type", AsName},
    {10, "Device    Status", "Status", AsName},
    {10, "Description String", "Description", AsText},
    {21, "Type", "Type", AsName},
    {21, "Interface", "Interface", AsName},
    {21, "Number of Buttons", "Buttons", AsDecimal},
    {22, "Location", "Location", AsText},
    {22, "Manufacturer", "Manufacturer", AsText},
    {22, "Manufacture Date", "Manufacture Date", AsText},
    {22, "Serial Number", "Serial Number", AsText},
    {22, "Device Name", "Name", AsText},
    {22, "Device Chemistry", "Chemistry", AsName},
    {22, "Design Capacity", "Design Capacity", AsMilliwattHours},
    {22, "Design Voltage", "Design Voltage", AsMillivolts},
    {22, "SBDS Version Number", "SBDS Version", AsText},
    {22, "Maximum Error in Battery Data", "Maximum Error", AsErrorPercent},
    {22, "SBDS Serial Number", "SBDS Serial Number", AsHex4},
    {22, "SBDS Device Chemistry", "SBDS Chemistry", AsText},
    {22, "OEM_specific", "OEM-specific Information", AsHex8},
    {26, "Description", "Description", AsText},
    {26, "Location", "Location", AsName},
    {26, "Status", "Status", AsName},
    {26, "MaximumValue", "Maximum Value", AsVolts},
    {26, "MinimumValue", "Minimum Value", AsVolts},
    {26, "Resolution", "Resolution", AsMillivoltResolution},
    {26, "Tolerance", "Tolerance", AsVolts},
    {26, "Accuracy", "Accuracy", AsPercent},
    {26, "OEM_defined", "OEM-specific Information", AsHex8},
    {26, "NominalValue", "Nominal Value", AsVolts},
    {27, "Temperature Probe Handle", "Temperature Probe Handle", AsHandle},
    {27, "Device Type", "Type", AsName},
    {27, "Status", "Status", AsName},
    {27, "Cooling Unit Group", "Cooling Unit Group", AsDecimal},
    {27, "OEM_defined", "OEM-specific Information", AsHex8},
    {27, "Norminal Speed", "Nominal Speed", AsRpm},
    {27, "Description", "Description", AsText},
    {28, "Description", "Description", AsText},
    {28, "Location", "Location", AsName},
    {28, "Status", "Status", AsName},
    {28, "MaximumValue", "Maximum Value", AsDegrees},
    {28, "MinimumValue", "Minimum Value", AsDegrees},
    {28, "Resolution", "Resolution", AsDegreeResolution},
    {28, "Tolerance", "Tolerance", AsDegrees},
    {28, "Accuracy", "Accuracy", AsPercent},
    {28, "OEM_defined", "OEM-specific Information", AsHex8},
    {28, "NominalValue", "Nominal Value", AsDegrees},
    {34, "Description", "Description", AsText},
    {34, "Type", "Type", AsName},
    {34, "Address", "Address", AsHex8},
    {34, "Address Type", "Address Type", AsName},
    {35, "Description", "Description", AsText},
    {35, "Management Device Handle", "Management Device Handle", AsHandle},
    {35, "Component Handle", "Component Handle", AsHandle},
    {35, "Threshold Handle", "Threshold Handle", AsHandle},
    {36, "Lower Threshold Non-critical", "Lower Non-critical Threshold", AsDecimal},
    {36, "Upper Threshold Non-critical", "Upper Non-critical Threshold", AsDecimal},
    {36, "Lower Threshold Critcal", "Lower Critical Threshold", AsDecimal},
    {36, "Upper Threshold Critcal", "Upper Critical Threshold", AsDecimal},
    {36, "Lower Threshold Non-recoverable", "Lower Non-recoverable Threshold", AsDecimal},
    {36, "Upper Threshold Non-recoverable", "Upper Non-recoverable Threshold", AsDecimal},
    {38, "Type", "Interface Type", AsName},
    {38, "IPMI Specification Revision", "Specification Version", AsIpmiVersion},
    {38, "I2C Slave Address", "I2C Slave Address", AsI2cAddress},
    {38, "Base Address", "Base Address", AsIpmiBase},
    {39, "Power Unit Group", "Power Unit Group", AsDecimal},
    {39, "Location", "Location", AsText},
    {39, "Device Name", "Name", AsText},
    {39, "Manufacturer", "Manufacturer", AsText},
    {39, "Serial Number", "Serial Number", AsText},
    {39, "Asset Tag Number", "Asset Tag", AsText},
    {39, "Model Part Number", "Model Part Number", AsText},
    {39, "Revision Level", "Revision", AsText},
    {39, "Max Power Capacity", "Max Power Capacity", AsWatts},
    {39, "Input Voltage Range Switching", "Input Voltage Range Switching", AsName},
    {39, "Status", "Status", AsName},
    {39, "Power Supply Type", "Type", AsName},
    {39, "Input Voltage Probe Handle", "Input Voltage Probe Handle", AsHandle},
    {39, "Cooling Device Handle", "Cooling Device Handle", AsHandle},
    {39, "Input Current Probe Handle", "Input Current Probe Handle", AsHandle},
    {40, "Referenced Handle", "Referenced Handle", AsHandle},
    {40, "Referenced Offset", "Referenced Offset", AsHex2},
    {40, "String", "String", AsText},
    {40, "Value", "Value", AsHex2},
    {41, "Reference Designation", "Reference Designation", AsText},
    {41, "Device Type", "Type", AsName},
    {41, "Device Status", "Status", AsName},
    {41, "Device Type Instance", "Type Instance", AsDecimal},
    {41, "Bus Address", "Bus Address", AsText},
};

// One value in the two vocabularies (ours trimmed of its padding). dmidecode folds the data bus width
// into its slot type.
const struct {
  // Names are looked up per type because the same word can differ between types: "OK" becomes
  // "Present, OK" for a power supply of type 39 but stays "OK" for the probes of types 26 and 28.
  UINT8 Type;
  // Matched as a whole and with case. A name that both sides spell alike needs no entry, since the
  // lookup falls back to our own text.
  const char *Ours;
  const char *Dmidecode;
} kNames[] = {
    {8, "Access Bus", "Access Bus (USB)"},
    {8, "DB-9 pin male", "DB-9 male"},
    {8, "DB25 pin female", "DB-25 female"},
    {8, "Mini-jack (headphones)", "Mini Jack (headphones)"},
    {8, "Audio port", "Audio Port"},
    {9, "PCI", "32-bit PCI"},
    {9, "PCMCIA", "32-bit PC Card (PCMCIA)"},
    {9, "M.2 Socket 3", "x4 M.2 Socket 3"},
    {9, "M.2 Socket 1-SD", "x1 M.2 Socket 1-SD"},
    {9, "B5h PCI Express Gen 3 x8", "x8 PCI Express 3 x8"},
    {9, "B6h PCI Express Gen 3 x16", "x16 PCI Express 3 x16"},
    {9, "In use", "In Use"},
    {9, "Long Length", "Long"},
    {9, "Short Length", "Short"},
    {10, "Device Enabled", "Enabled"},
    {10, "Device Disabled", "Disabled"},
    {22, "Lithium-ion", "Lithium Ion"},
    {34, "National Semiconductor LM78", "LM78"},
    {34, "Winbond W83781D", "W83781D"},
    {38, "KCS:Keyboard Controller Style", "KCS (Keyboard Control Style)"},
    {39, "OK", "Present, OK"},
    {39, "Non-critical", "Present, Non-critical"},
    {41, "Device Enabled", "Enabled"},
    {41, "Device Disabled", "Disabled"},
};

// The argument's type picks the overload and has to suit the format: Value / 1000.0 is a double
// for "%.3f", while Value itself is an unsigned long long for "%llu". A plain int would be
// ambiguous between the two.
std::string Printed(const char *Format, double Value) {
  char Text[64];
  snprintf(Text, sizeof(Text), Format, Value);
  return Text;
}

// The integer twin, for formats with the "ll" length. Every integer expression passed to it is
// built from an unsigned long long, so shifts and masks keep the right type.
std::string Printed(const char *Format, unsigned long long Value) {
  char Text[64];
  snprintf(Text, sizeof(Text), Format, Value);
  return Text;
}

// Our value in dmidecode's form.
std::string InDmidecodeForm(UINT8 Type, FORM Form, const std::string &Ours) {
  // Parsing stops at the first character that is no hexadecimal digit, so "05DCh" and "05DC" both
  // give 1500. It is done for text and names too, where the number is simply not used.
  unsigned long long Value = strtoull(Ours.c_str(), nullptr, 16);
  // Only the measuring forms look at this. AsDecimal would print 32768, which does not matter for
  // the thresholds of type 36, as dmidecode leaves an unknown one out and the test then skips it.
  BOOLEAN Unknown = (BOOLEAN)(Value == 0x8000);
  switch (Form) {
    case AsText:
      // An absent string has a fixed word on each side; other text must be equal as it is.
      return Ours == "NULL" ? "Not Specified" : Ours;
    case AsName:
      for (const auto &Name : kNames) {
        if (Name.Type == Type && Ours == Name.Ours) {
          return Name.Dmidecode;
        }
      }
      // A name without an entry is taken to read the same on both sides, so a missing entry shows
      // up as a mismatch in the test and not here.
      return Ours;
    case AsDecimal:
      return Printed("%llu", Value);
    case AsHandle:
      return Printed("0x%04llX", Value);
    case AsHex2:
      return Printed("0x%02llX", Value);
    case AsHex4:
      return Printed("%04llX", Value);
    case AsHex8:
      return Printed("0x%08llX", Value);
    case AsVolts:
      // 05DCh is 1500 and reads "1.500 V"; three decimals keep the millivolts.
      return Unknown ? "Unknown" : Printed("%.3f V", Value / 1000.0);
    case AsDegrees:
      // 03E8h is 1000 and reads "100.0 deg C".
      return Unknown ? "Unknown" : Printed("%.1f deg C", Value / 10.0);
    case AsMillivoltResolution:
      // 000Ah is 10 and reads "1.0 mV", a finer unit than the voltages of the same structure have.
      return Unknown ? "Unknown" : Printed("%.1f mV", Value / 10.0);
    case AsDegreeResolution:
      // The same 000Ah reads "0.010 deg C" for a temperature probe, since its resolution counts
      // thousandths while its readings count tenths.
      return Unknown ? "Unknown" : Printed("%.3f deg C", Value / 1000.0);
    case AsPercent:
      // 0032h is 50 and reads "0.50%"; the doubled sign in the format prints one.
      return Unknown ? "Unknown" : Printed("%.2f%%", Value / 100.0);
    case AsWatts:
      return Unknown ? "Unknown" : Printed("%llu W", Value);
    case AsRpm:
      return Unknown ? "Unknown Or Non-rotating" : Printed("%llu rpm", Value);
    case AsMilliwattHours:
      return Printed("%llu mWh", Value);
    case AsMillivolts:
      return Printed("%llu mV", Value);
    case AsErrorPercent:
      // A single byte, so its unknown value is FFh and not 8000h; 02h reads "2%".
      return Value == 0xFF ? "Unknown" : Printed("%llu%%", Value);
    case AsIpmiVersion:
      // For 20h the high nibble is 2 and the low one 0, which gives "2.0".
      return Printed("%llu", Value >> 4) + "." + Printed("%llu", Value & 0xF);
    case AsI2cAddress:
      // The lowest bit is not part of the address, so 20h reads "0x10".
      return Printed("0x%02llX", Value >> 1);
    case AsIpmiBase:
      // Bit 0 is a flag and is cleared before printing: 00000CA3 reads "0x0000000000000CA2 (I/O)",
      // and the same number with bit 0 clear would read "(Memory-mapped)".
      return Printed("0x%016llX", Value & ~1ULL) + ((Value & 1) != 0 ? " (I/O)" : " (Memory-mapped)");
  }
  // Every value of FORM returns inside the switch; this return gives the function a result on the
  // path after it, which the language allows for an enum.
  return Ours;
}

// Values the two show differently on purpose: the views show the k-th string of the set rather than
// the string a field names, name only what their tables hold at the table's version, and print some
// fields raw that dmidecode decodes.
struct DIFFERENCE {
  // The name of the table as used in the test, either "sample-3.3" or the Name of a dump.
  const char *Table;
  UINT8 Type;
  // Counted from 0 among the structures of this type in that table.
  UINT8 Number;
  const char *Field;  // our label, "#k" for the k-th entry of a group
  // The trimmed value as our view prints it, before any conversion by InDmidecodeForm: the slot ID
  // is listed as "0000", not "0".
  const char *Ours;
  const char *Dmidecode;
};

// An entry does more than excuse a mismatch: both values must still be exactly those listed, and
// the mismatch must occur. When a view or table changes so that the two agree, the entry has to
// go, or the test reports it as not met.
const DIFFERENCE kDifferences[] = {
    // Connector 22h and port type 20h are named from 3.7 on.
    {"sample-3.3", 8, 3, "Internal Type", "None", "SAS/SATA Plug Receptacle"},
    {"sample-3.3", 8, 3, "Port Type", "None", "SATA"},
    // A PC Card slot's ID holds adapter and socket numbers, which dmidecode splits.
    {"notebook-2.3", 9, 0, "Slot ID", "0000", "Adapter 0, Socket 0"},
    // The second device's description is string 0: the views show the set's second string there.
    {"notebook-2.3", 10, 0, "Description String#2", "Onboard LAN", "Not Specified"},
    {"notebook-2.3", 10, 0, "Description String#3", "", "Onboard LAN"},
    // The asset tag is string 0: the views show the fifth string, then the sixth, then none.
    {"notebook-2.3", 39, 0, "Asset Tag Number", "PS6311-A", "Not Specified"},
    {"notebook-2.3", 39, 0, "Model Part Number", "A1", "PS6311-A"},
    {"notebook-2.3", 39, 0, "Revision Level", "NULL", "A1"},
    // Slot types end at B6h.
    {"server-3.7", 9, 0, "Slot Type", "Other", "x16 PCI Express 4 x16"},
    // At 3.2 the connector names end at 1Eh and the port type names at 1Bh.
    {"notebook-3.2", 8, 0, "External Type", "None", "Mini Jack (headphones)"},
    {"notebook-3.2", 8, 0, "Port Type", "None", "Audio Port"},
    {"notebook-3.2", 8, 2, "Port Type", "None", "Video Port"},
    // An interface past the names.
    {"notebook-3.2", 21, 0, "Interface", "Unknown", "<OUT OF SPEC>"},
    // Date and serial number are strings 0: the views show the later strings in their places.
    {"notebook-3.2", 22, 0, "Device Name", "LiP", "KB-5600"},
    {"notebook-3.2", 22, 0, "SBDS Version Number", "NULL", "1.1"},
    {"notebook-3.2", 22, 0, "SBDS Device Chemistry", "NULL", "LiP"},
};

// Adds "Bus Address" to our structures of a type with a segment, a bus and a device/function list.
VOID AddBusAddresses(std::vector<FIELDS> *Structures, UINT8 Type, UINT8 FunctionKey,
                     const std::function<std::string(std::vector<std::string>)> &Dmi) {
  // The index doubles as the number given to "-view", which holds because OurStructures keeps the
  // order of "-viewall", counted from 0.
  for (UINTN Number = 0; Number < Structures->size(); Number++) {
    FIELDS &Fields = (*Structures)[Number];
    // A structure that shows no segment or no bus gets no address. The comparison then finds no
    // "Bus Address" label and passes over the row.
    if (Fields.count("Segment Group Number") == 0 || Fields.count("Bus Number") == 0) {
      continue;
    }
    // The full view only hints at the device/function byte, so a second run of the tool fetches
    // its bit list and BitsOf turns that back into a number.
    UINT32 Function = BitsOf(Dmi({"-view", std::to_string(Type), std::to_string(Number), std::to_string(FunctionKey)}));
    char Address[32];
    // The upper five bits are the device and the lower three the function. With segment 0, bus 0
    // and a byte of FAh, FAh >> 3 is 1Fh and FAh & 7 is 2, giving "0000:00:1f.2". Digits are lower
    // case because the row compares the result as plain text.
    snprintf(Address, sizeof(Address), "%04llx:%02llx:%02x.%x",
             strtoull(Fields["Segment Group Number"].c_str(), nullptr, 16),
             strtoull(Fields["Bus Number"].c_str(), nullptr, 16), Function >> 3, Function & 7);
    Fields["Bus Address"] = Address;
  }
}

TEST_F(PortManagementViews, ValuesAgreeWithDmidecode) {
  // A machine without dmidecode fails the test instead of skipping it, since nothing below can be
  // checked without it.
  ASSERT_TRUE(DmidecodeAvailable()) << "scripts/install-deps installs dmidecode";
  // The sample's empty table means "do not load anything". It has to stay first: once a dump is
  // loaded, the machine no longer publishes the sample.
  std::vector<VIEW_DUMP> Tables = {{"sample-3.3", gSmbiosSampleVersion, {}}};
  for (const VIEW_DUMP &Dump : ViewDumps()) {
    Tables.push_back(Dump);
  }
  // Counts per row how often both sides showed the field. Rows and differences are told apart by
  // address, which holds because both arrays are static and do not move.
  std::map<const FIELD_ROW *, UINTN> Compared;
  std::set<const DIFFERENCE *> Seen;
  // AddBusAddresses is a free function and can't call the protected Dmi, so it is given this
  // wrapper.
  auto Tool = [this](std::vector<std::string> Words) { return Dmi(std::move(Words)); };
  for (const VIEW_DUMP &Table : Tables) {
    if (!Table.Table.empty()) {
      Load(Table);
    }
    // Decoded once per table and parsed again for each type. It has to follow Load, because the
    // dump is taken from what the machine publishes at this moment.
    std::string Decoded = DmidecodeFromDump(DumpPublished(Table.Name, Table.Version));
    for (UINT8 Type : kTypes) {
      std::vector<FIELDS> Ours = OurStructures(Dmi({"-viewall", std::to_string(Type)}), Type);
      std::vector<FIELDS> Theirs = DmidecodeStructures(Decoded, Type);
      // Structures are paired by position, so the counts must match before Theirs is indexed with
      // our numbers. A type that neither side has gives 0 and 0 and passes.
      ASSERT_EQ(Ours.size(), Theirs.size()) << Table.Name << " type " << (int)Type;
      if (Type == 9 || Type == 41) {
        // The keys are those named by the hints in the full views: 16 for type 9 and 10 for type
        // 41. This must come before the rows are compared, as the "Bus Address" rows look for the
        // field added here.
        AddBusAddresses(&Ours, Type, Type == 9 ? 16 : 10, Tool);
      }
      for (UINTN Number = 0; Number < Ours.size(); Number++) {
        for (const FIELD_ROW &Row : kFieldRows) {
          if (Row.Type != Type) {
            continue;
          }
          // Walks through the repeats of a label: no suffix first, then "#2", "#3" and so on,
          // until our structure has no such label. For the sample's type 10 structure that is two
          // rounds and a third that ends the loop. A label that is missing altogether ends it at
          // once.
          for (UINTN Entry = 1;; Entry++) {
            std::string Suffix = Entry == 1 ? "" : "#" + std::to_string(Entry);
            std::string Label = Row.Ours + Suffix;
            if (Ours[Number].count(Label) == 0) {
              break;
            }
            // dmidecode leaves out what it takes as absent (an FFFFh handle, an 8000h threshold).
            if (Theirs[Number].count(Row.Dmidecode + Suffix) == 0) {
              // Goes on to the next entry instead of leaving the loop, since a later one may still
              // be shown on both sides.
              continue;
            }
            // Counted before the values are compared, so a row that only ever meets differences
            // still counts as exercised.
            Compared[&Row]++;
            const std::string &Value = Ours[Number][Label];
            const std::string &Their = Theirs[Number][Row.Dmidecode + Suffix];
            // Only our side is converted; dmidecode's text stays as printed. A match moves on
            // without looking at kDifferences, so an entry listed for it stays unseen and fails at
            // the end.
            if (InDmidecodeForm(Type, Row.Form, Value) == Their) {
              continue;
            }
            const DIFFERENCE *Listed = nullptr;
            for (const DIFFERENCE &Difference : kDifferences) {
              // All four must agree, and Label carries its "#k", so an entry for "Description
              // String#2" does not cover the first or third device.
              if (Table.Name == Difference.Table && Difference.Type == Type && Difference.Number == Number &&
                  Label == Difference.Field) {
                Listed = &Difference;
              }
            }
            std::string Where = Table.Name + " type " + std::to_string(Type) + " number " +
                                std::to_string(Number) + " " + Label + ": ours \"" + Value + "\", dmidecode \"" +
                                Their + "\"";
            if (Listed == nullptr) {
              // Records the failure and goes on, so one run lists every mismatch in all the
              // tables.
              ADD_FAILURE() << Where;
              continue;
            }
            // A listed difference is held to its exact values on both sides; a third value on
            // either side fails even though the field is listed.
            EXPECT_EQ(Value, Listed->Ours) << Where;
            EXPECT_EQ(Their, Listed->Dmidecode) << Where;
            Seen.insert(Listed);
          }
        }
      }
    }
  }
  for (const FIELD_ROW &Row : kFieldRows) {
    // Looking up a row that was never counted creates it with 0, so it fails here. This catches a
    // mistyped label on either side, which would otherwise just be skipped in the loops above.
    EXPECT_GT(Compared[&Row], 0u) << "never compared: type " << (int)Row.Type << " " << Row.Ours;
  }
  for (const DIFFERENCE &Difference : kDifferences) {
    // Keeps the list from holding entries that no longer apply. Seen is a set, so the count is 1
    // however often the entry was met.
    EXPECT_EQ(Seen.count(&Difference), 1u) << "listed but not met: " << Difference.Table << " type "
                                           << (int)Difference.Type << " " << Difference.Field;
  }
}

}  // namespace
