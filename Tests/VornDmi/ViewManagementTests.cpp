// Voltage probe (26), cooling device (27), temperature probe (28), management device (34), component (35),
// threshold data (36), IPMI device (38) and system power supply (39) views.
#include "ViewFixture.h"

namespace {

// Adds nothing to ViewTest; it gives these tests a suite name of their own while they keep its
// Boot before and its reset after each test.
class ManagementViewTest : public ViewTest {};

// A plain TEST is enough, since looking up a row needs neither a published table nor the console
// capture.
TEST(ViewTables, ManagementTypesRegistered) {
  for (UINT8 Type : {26, 27, 28, 34, 35, 36, 38, 39}) {
    const VIEW_REGISTRY_ROW *Row = FindViewRow(Type);
    // ASSERT rather than EXPECT, because the next checks dereference Row. The first type without a
    // row therefore ends the test.
    ASSERT_NE(Row, nullptr) << (int)Type;
    EXPECT_NE(Row->View, nullptr) << (int)Type;
    EXPECT_EQ(Row->Field, ViewFieldByKey) << (int)Type;
  }
}

// ---- Types 26 and 28 ----

const std::vector<UINT8> kVoltageProbe = {26,   0x16, 0,    0,    1,    0x63, 0x78, 0x05, 0x20, 0x03, 0x01,
                                          0x00, 0x0A, 0x00, 0x32, 0x00, 0x04, 0x03, 0x02, 0x01, 0xB0, 0x04};

TEST_F(ManagementViewTest, VoltageProbe) {
  const std::vector<std::string> Strings = {"CPU Core Voltage"};
  // Byte 05h packs two values: 63h is 011 00011 in binary, so the upper three bits give status 3
  // (OK) and the lower five give location 3 (Processor). Words are little-endian, so 78h 05h
  // prints as 0578h. The blanks after the names are part of the output.
  EXPECT_EQ(FullOf(SmbiosStructure(kVoltageProbe, Strings), 3, 3),
            ViewHeader(26, 0) +
                "Description   :CPU Core Voltage\n"
                "Location      :Processor               \n"
                "Status        :OK             \n"
                "MaximumValue  :0578h\n"
                "MinimumValue  :0320h\n"
                "Resolution    :0001h\n"
                "Tolerance     :000Ah\n"
                "Accuracy      :0032h\n"
                "OEM_defined   :01020304h\n"
                "NominalValue  :04B0h\n");
  const std::string Location = "Location      :";
  const std::string Status = "\nStatus        :";
  // In the packed byte, 2Bh is status 1 with location 11, the last location this view names. CCh
  // is status 6 with location 12, which is already Unknown, and FFh runs past both lists. Rows
  // that write 1 to offset 04h leave the fixture unchanged and only try a key. Keys 7 and 17 fall
  // inside a field and 22 (16h) is the first byte past the structure, so all three give the offset
  // message.
  ExpectFieldValues(kVoltageProbe, Strings,
               {// A status or location of 0 is taken as 1.
                {33, 0x05, 1, 0x00, 5, Location + "Other                   " + Status + "Other          \n"},
                {33, 0x05, 1, 0x2B, 5, Location + "Add-in Card             " + Status + "Other          \n"},
                {33, 0x05, 1, 0xCC, 5, Location + "Unknown                 " + Status + "Non-recoverable\n"},
                {33, 0x05, 1, 0xFF, 5, Location + "Unknown                 " + Status + "Unknown        \n"},
                {33, 0x05, 1, 0x4A, 5, Location + "Power Unit              " + Status + "Unknown        \n"},
                {33, 0x04, 1, 1, 4, "Description   :CPU Core Voltage\n"},
                {33, 0x06, 2, 0x8000, 6, "MaximumValue  :8000h\n"},
                {33, 0x10, 4, 0xFFFFFFFF, 16, "OEM_defined   :FFFFFFFFh\n"},
                {33, 0x14, 2, 0x8000, 20, "NominalValue  :8000h\n"},
                {33, 0x04, 1, 1, 7, kOffsetMessage},
                {33, 0x04, 1, 1, 17, kOffsetMessage},
                {33, 0x04, 1, 1, 22, kOffsetMessage}});

  // Without a nominal value (Length 14h) the line and its key are gone.
  mSmbios.Boot();
  // NominalValue is the word at 14h, so dropping the last two bytes removes exactly that field.
  std::vector<UINT8> Short(kVoltageProbe.begin(), kVoltageProbe.begin() + 0x14);
  EXPECT_EQ(FullOf(SmbiosStructure(Short, Strings), 3, 3).find("NominalValue"), std::string::npos);
  // Key 20 (14h) is still a known field start, so the view prints its header alone instead of the
  // offset message.
  EXPECT_EQ(FieldOf(SmbiosStructure(Short, Strings), 3, 3, 20), ViewHeader(26, 0));
}

TEST_F(ManagementViewTest, TemperatureProbe) {
  std::vector<UINT8> Probe = kVoltageProbe;
  // Both probe types share one layout, so changing the type byte is enough. The labels differ,
  // being one column narrower in the type 28 view.
  Probe[0] = 28;
  const std::vector<std::string> Strings = {"CPU Temperature"};
  EXPECT_EQ(FullOf(SmbiosStructure(Probe, Strings), 3, 3),
            ViewHeader(28, 0) +
                "Description  :CPU Temperature\n"
                "Location     :Processor               \n"
                "Status       :OK             \n"
                "MaximumValue :0578h\n"
                "MinimumValue :0320h\n"
                "Resolution   :0001h\n"
                "Tolerance    :000Ah\n"
                "Accuracy     :0032h\n"
                "OEM_defined  :01020304h\n"
                "NominalValue :04B0h\n");
  const std::string Location = "Location     :";
  const std::string Status = "\nStatus       :";
  // Location lists differ between the probes: 12 is Front Panel Board here but Unknown for a
  // voltage probe. ACh is 101 01100, status 5 with location 12. 0Fh is location 15 with status 0,
  // which shows as Other. 70h is status 3 with location 16, one past the last name.
  ExpectFieldValues(Probe, Strings,
               {{33, 0x05, 1, 0x0F, 5, Location + "Drive Back Plane        " + Status + "Other          \n"},
                {33, 0x05, 1, 0xAC, 5, Location + "Front Panel Board       " + Status + "Critical       \n"},
                {33, 0x05, 1, 0x70, 5, Location + "Unknown                 " + Status + "OK             \n"},
                {33, 0x05, 1, 0x00, 5, Location + "Other                   " + Status + "Other          \n"},
                {33, 0x0E, 2, 0x0102, 14, "Accuracy     :0102h\n"},
                {33, 0x04, 1, 1, 15, kOffsetMessage}});
}

// ---- Type 27 ----

const std::vector<UINT8> kCoolingDevice = {27, 0x0F, 0, 0, 0x01, 0x04, 0x63, 0x01,
                                           0x00, 0x00, 0x00, 0x00, 0x70, 0x17, 1};

TEST_F(ManagementViewTest, CoolingDevice) {
  const std::vector<std::string> Strings = {"CPU Fan"};
  // The description is left out of Body because it is the one line that depends on the version;
  // both full views below share the rest.
  const std::string Body = "Temperature Probe Handle :0401h\n"
                           "Device Type              :Fan                     \n"
                           "Status                   :OK             \n"
                           "Cooling Unit Group       :01h\n"
                           "OEM_defined              :00000000h\n"
                           "Norminal Speed           :1770h\n";
  EXPECT_EQ(FullOf(SmbiosStructure(kCoolingDevice, Strings), 3, 3),
            ViewHeader(27, 0) + Body + "Description   :CPU Fan\n");
  // 2.6 has no description line.
  mSmbios.Boot();
  // The bytes are the same as for 3.3, description included, so the version alone removes the
  // line, not the length.
  EXPECT_EQ(FullOf(SmbiosStructure(kCoolingDevice, Strings), 2, 6), ViewHeader(27, 0) + Body);

  const std::string Type = "Device Type              :";
  const std::string Status = "\nStatus                   :";
  // Device types have a gap: 9 is named, 10 and 15 are Unknown, 16 and 17 are named again, and 18
  // (12h) is Unknown. E9h is 111 01001, status 7 with type 9. The two rows for key 14 fix the
  // version limit of the description: code 27 (2.7) prints it, while code 26 (2.6) prints the
  // header with nothing after it.
  ExpectFieldValues(kCoolingDevice, Strings,
               {{33, 0x06, 1, 0x70, 6, Type + "Active Cooling          " + Status + "OK             \n"},
                {33, 0x06, 1, 0x03, 6, Type + "Fan                     " + Status + "Other          \n"},
                {33, 0x06, 1, 0x31, 6, Type + "Passive Cooling         " + Status + "Other          \n"},
                {33, 0x06, 1, 0xE9, 6, Type + "Integrated Refrigeration" + Status + "Unknown        \n"},
                {33, 0x06, 1, 0x0A, 6, Type + "Unknown                 " + Status + "Other          \n"},
                {33, 0x06, 1, 0x0F, 6, Type + "Unknown                 " + Status + "Other          \n"},
                {33, 0x06, 1, 0x12, 6, Type + "Unknown                 " + Status + "Other          \n"},
                {33, 0x06, 1, 0x00, 6, Type + "Other                   " + Status + "Other          \n"},
                {33, 0x04, 2, 0xFFFF, 4, "Temperature Probe Handle :FFFFh\n"},
                {33, 0x07, 1, 0x02, 7, "Cooling Unit Group       :02h\n"},
                {33, 0x0C, 2, 0x8000, 12, "Norminal Speed           :8000h\n"},
                {27, 0x04, 1, 1, 14, "Description   :CPU Fan\n"},
                {26, 0x04, 1, 1, 14, ""},
                {33, 0x04, 1, 1, 5, kOffsetMessage},
                {33, 0x04, 1, 1, 13, kOffsetMessage},
                {33, 0x04, 1, 1, 15, kOffsetMessage}});
}

// ---- Types 34, 35, 36 ----

TEST_F(ManagementViewTest, ManagementDevice) {
  const std::vector<UINT8> Device = {34, 0x0B, 0, 0, 1, 0x04, 0x90, 0x02, 0x00, 0x00, 0x03};
  const std::vector<std::string> Strings = {"LM78-1"};
  // The address is a little-endian doubleword, so 90h 02h 00h 00h prints as 00000290, without the
  // h suffix that the probe views add.
  EXPECT_EQ(FullOf(SmbiosStructure(Device, Strings), 3, 3),
            ViewHeader(34, 0) +
                "Description  :LM78-1\n"
                "Type         :National Semiconductor LM78\n"
                "Address      :00000290\n"
                "Address Type :I/O Port\n");
  // Each list is tried at its last name and one past it: device type 0Dh then 0Eh, address type
  // 05h then 06h. Names are padded to one width, and the blanks must match. Key 7 lies inside the
  // address, which starts at 06h, and key 11 is the first byte past the structure.
  ExpectFieldValues(Device, Strings,
               {{33, 0x05, 1, 0x0D, 5, "Type         :Holtek HT82H791            \n"},
                {33, 0x05, 1, 0x0E, 5, "Type         :Unknown                    \n"},
                {33, 0x05, 1, 0x09, 5, "Type         :Dallas SemiconductorDS1780 \n"},
                {33, 0x06, 4, 0xFEDCBA98, 6, "Address      :FEDCBA98\n"},
                {33, 0x0A, 1, 0x05, 10, "Address Type :SM Bus  \n"},
                {33, 0x0A, 1, 0x06, 10, "Address Type :Unknown \n"},
                {33, 0x04, 1, 1, 4, "Description  :LM78-1\n"},
                {33, 0x04, 1, 1, 7, kOffsetMessage},
                {33, 0x04, 1, 1, 11, kOffsetMessage}});
}

TEST_F(ManagementViewTest, ManagementComponentAndThresholds) {
  const std::vector<UINT8> Component = {35, 0x0B, 0, 0, 1, 0x06, 0x04, 0x01, 0x04, 0x07, 0x04};
  const std::vector<std::string> Strings = {"CPU Temp Sensor"};
  // The three handles are unaligned words at 05h, 07h and 09h, so the bytes 06h 04h print as 0406.
  EXPECT_EQ(FullOf(SmbiosStructure(Component, Strings), 3, 3),
            ViewHeader(35, 0) +
                "Description              :CPU Temp Sensor\n"
                "Management Device Handle :0406\n"
                "Component Handle         :0401\n"
                "Threshold Handle         :0407\n");
  // The field view names the description with a short label.
  ExpectFieldValues(Component, Strings,
               {{33, 0x04, 1, 1, 4, "Description  :CPU Temp Sensor\n"},
                {33, 0x05, 2, 0xABCD, 5, "Management Device Handle :ABCD\n"},
                {33, 0x04, 1, 1, 9, "Threshold Handle         :0407\n"},
                {33, 0x04, 1, 1, 6, kOffsetMessage},
                {33, 0x04, 1, 1, 11, kOffsetMessage}});
  // ExpectFieldValues leaves its last table published, so Boot starts afresh. The description
  // still asks for string 1, but the set is empty, hence NULL.
  mSmbios.Boot();
  EXPECT_EQ(FieldOf(SmbiosStructure(Component, {}), 3, 3, 4), ViewHeader(35, 0) + "Description  :NULL\n");

  const std::vector<UINT8> Thresholds = {36,   0x10, 0,    0,    0x2C, 0x01, 0x52, 0x03, 0x0A, 0x00,
                                         0x84, 0x03, 0x00, 0x00, 0xE8, 0x03};
  mSmbios.Boot();
  // Six words from 04h to 0Eh alternate lower and upper for each severity. Their values all
  // differ, so two swapped lines would fail the comparison. The spelling "Critcal" is what the
  // view prints and must stay in the expected text.
  EXPECT_EQ(FullOf(SmbiosStructure(Thresholds, {}), 3, 3),
            ViewHeader(36, 0) +
                "Lower Threshold Non-critical    :012C\n"
                "Upper Threshold Non-critical    :0352\n"
                "Lower Threshold Critcal         :000A\n"
                "Upper Threshold Critcal         :0384\n"
                "Lower Threshold Non-recoverable :0000\n"
                "Upper Threshold Non-recoverable :03E8\n");
  // 8000h has its top bit set and must print as plain hex, not as a negative number. Key 14 is the
  // last threshold and 16 (10h) is just past the structure.
  ExpectFieldValues(Thresholds, {},
               {{33, 0x0A, 2, 0x8000, 10, "Upper Threshold Critcal         :8000\n"},
                {33, 0x0E, 2, 0x03E8, 14, "Upper Threshold Non-recoverable :03E8\n"},
                {33, 0x04, 1, 1, 5, kOffsetMessage},
                {33, 0x04, 1, 1, 16, kOffsetMessage}});
}

// ---- Type 38 ----

TEST_F(ManagementViewTest, IpmiDevice) {
  const std::vector<UINT8> Ipmi = {38, 0x12, 0, 0, 0x01, 0x20, 0x20, 0xFF, 0xA3, 0x0C, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
  // The base address is eight bytes, yet CA3h prints with eight digits, so padding stops there and
  // longer values simply grow. Its lowest bit is printed as stored. The revision byte is shown as
  // raw hex, 20h as 20.
  EXPECT_EQ(FullOf(SmbiosStructure(Ipmi, {}), 3, 3),
            ViewHeader(38, 0) +
                "Type                        : KCS:Keyboard Controller Style\n"
                "IPMI Specification Revision : 20\n"
                "I2C Slave Address           : 20\n"
                "NV Storage Device Address   : FF\n"
                "Base Address                : 00000CA3\n");
  // FED40000123h needs eleven digits, which shows that the upper four bytes of the address are
  // read as well. Interface type 3 is the last name and 4 is Unknown. Key 16 (10h) lies inside the
  // 12h bytes but is still refused, because this view has no line for it.
  ExpectFieldValues(Ipmi, {},
               {{33, 0x04, 1, 0x03, 4, "Type                        : BT:Block Transfer\n"},
                {33, 0x04, 1, 0x04, 4, "Type                        : Unknown\n"},
                {33, 0x08, 8, 0xFED40000123ULL, 8, "Base Address                : FED40000123\n"},
                {33, 0x05, 1, 0x15, 5, "IPMI Specification Revision : 15\n"},
                {33, 0x04, 1, 1, 9, kOffsetMessage},
                {33, 0x04, 1, 1, 16, kOffsetMessage}});
}

// ---- Type 39 ----

const std::vector<UINT8> kPowerSupply = {39,   0x16, 0,    0,    0x01, 1,    2,    3,    4,    5,    6,
                                         7,    0x40, 0x06, 0xA3, 0x11, 0x03, 0x04, 0x04, 0x04, 0x05, 0x04};
// Bytes 05h to 0Bh hold the string numbers 1 to 7, so the order here is the order of the lines
// from Location to Revision Level. Each text is different, so a mixed-up number shows.
const std::vector<std::string> kPowerSupplyStrings = {"PSU1",       "HV-PSU-1600",   "Halvane", "P1K6A0042",
                                                      "PSU1-Asset", "HV-PSU-1600-R", "1.1"};

TEST_F(ManagementViewTest, PowerSupply) {
  // The characteristics word is 11A3h. Bits 3 to 6 give 4 (Auto-switch), bits 7 to 9 give 3 (OK)
  // and bits 10 to 13 give 4 (Switching). The full view decodes these groups but replaces the
  // three lowest bits with a hint to use key 14. Capacity is hex too: 0640 is 1600.
  EXPECT_EQ(FullOf(SmbiosStructure(kPowerSupply, kPowerSupplyStrings), 3, 3),
            ViewHeader(39, 0) +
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
                "Cooling Device Handle         : 0404\n"
                "Input Current Probe Handle    : 0405\n");

  // Key 14: the three bits, then the three groups; a group of 0 prints "Unknown".
  auto Characteristics = [](const char *Bits, const char *Switching, const char *Status, const char *Type) {
    std::string Shown = "                       *Power Supply*\n";
    const char *const Names[] = {"Power supply hot Replaceable        ", "Power supply present                ",
                                 "Power supply unplugged from the wall"};
    // Bits is read from bit 0 upwards, so "110" means bits 0 and 1 set and bit 2 clear, the
    // reverse of how the number is written.
    for (int Bit = 0; Bit < 3; Bit++) {
      Shown += std::string(Names[Bit]) + ":" + (Bits[Bit] == '1' ? "YES" : "NO") + "\n";
    }
    return Shown + "Input Voltage Range Switching : " + Switching + "\nStatus                        : " + Status +
           "\nPower Supply Type             : " + Type + "\n";
  };
  // Padded to the width of the longest status text, as the view pads its names.
  const char *const Unknown = "Unknown                                    ";
  // 22B4h reaches the last name of each list: only bit 2 of the low three is set, switching is 6,
  // status 5 and supply type 8. 0438h and 1F00h go one past a list, with switching 7 and status 6,
  // while their supply types 1 and 7 still have names. 0108h has status 2, whose own name is
  // Unknown, so it prints the same as an absent value.
  ExpectFieldValues(kPowerSupply, kPowerSupplyStrings,
               {{33, 0x0E, 2, 0x0000, 14, Characteristics("000", "Unknown       ", Unknown, "Unknown  ")},
                {33, 0x0E, 2, 0x0108, 14, Characteristics("000", "Other         ", Unknown, "Unknown  ")},
                {33, 0x0E, 2, 0x11A3, 14,
                 Characteristics("110", "Auto-switch   ", "OK                                         ", "Switching")},
                {33, 0x0E, 2, 0x22B4, 14,
                 Characteristics("001", "Not applicable", "Critical,power supply failed,taken off-line", "Regulator")},
                // Past every table: switching 0Fh, status 07h, supply type 0Fh.
                {33, 0x0E, 2, 0xFFFF, 14, Characteristics("111", "Unknown       ", Unknown, "Unknown  ")},
                {33, 0x0E, 2, 0x0438, 14, Characteristics("000", "Unknown       ", Unknown, "Other    ")},
                {33, 0x0E, 2, 0x1F00, 14, Characteristics("000", "Unknown       ", Unknown, "Converter")},
                {33, 0x0E, 2, 0x1800, 14, Characteristics("000", "Unknown       ", Unknown, "UPS      ")},
                {33, 0x04, 1, 0x02, 4, "Power Unit Group              : 02\n"},
                {33, 0x04, 1, 1, 5, "Location                      : PSU1\n"},
                {33, 0x04, 1, 1, 11, "Revision Level                : 1.1\n"},
                {33, 0x0C, 2, 0x8000, 12, "Max Power Capacity            : 8000\n"},
                {33, 0x04, 1, 1, 16, "Input Voltage Probe Handle    : 0403\n"},
                {33, 0x04, 1, 1, 20, "Input Current Probe Handle    : 0405\n"},
                {33, 0x04, 1, 1, 13, kOffsetMessage},
                {33, 0x04, 1, 1, 15, kOffsetMessage},
                {33, 0x04, 1, 1, 22, kOffsetMessage}});

  // Strings shown by their place in the set: fewer strings leave the later lines NULL.
  mSmbios.Boot();
  // String numbers 3 to 7 now have no text. Manufacturer (3) and Revision Level (7) check the
  // first and the last of them.
  std::string Output = FullOf(SmbiosStructure(kPowerSupply, {"PSU1", "HV-PSU-1600"}), 3, 3);
  EXPECT_NE(Output.find("Manufacturer                  : NULL\n"), std::string::npos);
  EXPECT_NE(Output.find("Revision Level                : NULL\n"), std::string::npos);
}

}  // namespace
