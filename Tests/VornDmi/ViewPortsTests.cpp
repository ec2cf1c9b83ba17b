// Port connector (8), system slot (9), on-board devices (10), pointing device (21), portable battery (22),
// additional information (40) and on-board devices extended (41) views.
#include "ViewFixture.h"

namespace {

// The title and the dash line without the Number line (the type 10 field view).
std::string TitleOnly(UINT8 Type) {
  // Builds the header for key 0 and cuts it at the last "Number: ", so the text before that line
  // stays exactly as ViewHeader writes it. Were the marker not found, rfind would return npos and
  // substr would hand back the whole header.
  std::string Header = ViewHeader(Type, 0);
  return Header.substr(0, Header.rfind("Number: "));
}

// Adds nothing to ViewTest. gtest takes the suite name from the class, so these tests can be
// filtered as PortViewTest.* while running on the shared fixture.
class PortViewTest : public ViewTest {};

// Both dispatchers reach these views; type 40's field view is its full view.
TEST(ViewTables, PortTypesRegistered) {
  for (UINT8 Type : {8, 9, 10, 21, 22, 40, 41}) {
    const VIEW_REGISTRY_ROW *Row = FindViewRow(Type);
    // ASSERT rather than EXPECT, because the next two lines dereference Row. It leaves the test at
    // the first unregistered type, so later types in the list go unchecked. The cast to int keeps
    // UINT8 from printing as a character.
    ASSERT_NE(Row, nullptr) << (int)Type;
    EXPECT_NE(Row->View, nullptr) << (int)Type;
    EXPECT_EQ(Row->Field, Type == 40 ? ViewFieldAsFull : ViewFieldByKey) << (int)Type;
  }
}

// ---- Type 8 ----

const std::vector<UINT8> kPort = {8, 0x09, 0, 0, 1, 0x00, 2, 0x12, 0x10};
// String numbers count from one: byte 04h of kPort holds 1 and gives "J3A1", byte 06h holds 2 and
// gives "USB1".
const std::vector<std::string> kPortStrings = {"J3A1", "USB1"};

// The type bytes are 00h (None) and 12h (Access Bus) for the connectors and 10h (USB) for the
// port, so the view has to keep three separate lookups apart.
TEST_F(PortViewTest, PortConnectorFullView) {
  EXPECT_EQ(FullOf(SmbiosStructure(kPort, kPortStrings), 3, 3),
            ViewHeader(8, 0) +
                "Internal Reference Designator :J3A1\n"
                "Internal Type                 :None\n"
                "External Reference Designator :USB1\n"
                "External Type                 :Access Bus\n"
                "Port Type                     :USB\n");
  // The second designator absent.
  mSmbios.Boot();
  // Byte 06h still asks for string 2 while the set now holds one, so the number points past the
  // end and the line reads NULL. Tests in this file call Boot() before they themselves view a
  // different structure or version; repeated views of the same bytes may go without it.
  EXPECT_EQ(FieldOf(SmbiosStructure(kPort, {"J3A1"}), 3, 3, 6),
            ViewHeader(8, 0) + "External Reference Designator :NULL\n");
}

// How far the names count up from 00h depends on the version; the A0h names and FFh hold at every one.
TEST_F(PortViewTest, PortNamesByVersion) {
  // Code is the version written as two decimal digits, so 37 is 3.7 and 20 is 2.0. Version 32 has
  // a shorter list than its neighbours: 1Fh is a mini-jack at 31 and at 33 but None at 32, where
  // 1Eh is still named. A plain "this version or later" test would therefore not reproduce the
  // table. 22h is None at 36 and named at 37 and 40.
  struct {
    UINT8 Value;
    UINT8 Code;
    const char *Name;
  } const Connectors[] = {
      {0x22, 37, "SAS/SATA Plug Receptacle"}, {0x22, 40, "SAS/SATA Plug Receptacle"}, {0x22, 33, "None"},
      {0x22, 36, "None"}, {0x21, 33, "1394"}, {0x21, 20, "1394"}, {0x1F, 33, "Mini-jack (headphones)"},
      {0x1F, 31, "Mini-jack (headphones)"}, {0x1F, 32, "None"}, {0x1E, 32, "Mini-Centronics Type-26"},
      {0x23, 40, "None"}, {0x9F, 33, "None"}, {0xA0, 32, "PC-98"}, {0xA2, 20, "PC-H98"}, {0xA2, 32, "PC-H98"},
      {0xA2, 37, "PC-H98"}, {0xA4, 33, "PC-98Full"}, {0xA5, 33, "None"}, {0xFE, 33, "None"}, {0xFF, 20, "Other"},
      {0xFF, 32, "Other"}, {0xFF, 37, "Other"},
  };
  // The port names end at a different value for each list: 1Bh is named and 1Ch is None at 32, 1Fh
  // is named and 20h is None at 33, 21h is named and 22h is None at 37. A0h and A1h are looked up
  // apart from that count, and A2h falls outside.
  struct {
    UINT8 Value;
    UINT8 Code;
    const char *Name;
  } const Ports[] = {
      {0x20, 37, "SATA"}, {0x21, 37, "SAS"}, {0x20, 33, "None"}, {0x1F, 33, "Network Port"}, {0x1F, 36, "Network Port"},
      {0x1C, 32, "None"}, {0x1B, 32, "PC-H98"}, {0x1D, 20, "Audio port"}, {0x22, 37, "None"},
      {0xA0, 32, "8251 Compatible"}, {0xA1, 37, "8251 FIFO Compatible"}, {0xA2, 33, "None"}, {0xFF, 32, "Other"},
  };
  std::vector<FIELD_VALUE_CASE> Cases;
  for (const auto &Connector : Connectors) {
    // The members of a case are the version, the offset to overwrite, the width in bytes, the
    // value, the key to ask for and the expected line. Every connector row yields two cases, since
    // bytes 05h and 07h share one set of names and differ just in the label.
    Cases.push_back({Connector.Code, 0x05, 1, Connector.Value, 5,
                     std::string("Internal Type                 :") + Connector.Name + "\n"});
    Cases.push_back({Connector.Code, 0x07, 1, Connector.Value, 7,
                     std::string("External Type                 :") + Connector.Name + "\n"});
  }
  for (const auto &Port : Ports) {
    Cases.push_back({Port.Code, 0x08, 1, Port.Value, 8, std::string("Port Type                     :") + Port.Name + "\n"});
  }
  // The helper gets the unmodified kPort, and each case names the one field to change, so a
  // failing case does not depend on values set by another.
  ExpectFieldValues(kPort, kPortStrings, Cases);
}

// Each case writes 1 to offset 4, which already holds 1, so the bytes stay as they are and just
// the key varies. Key 3 lies in the structure header, 9 is the first offset past the 09h bytes,
// and 255 is the largest key a byte can hold.
TEST_F(PortViewTest, PortKeys) {
  ExpectFieldValues(kPort, kPortStrings,
               {{33, 4, 1, 1, 4, "Internal Reference Designator :J3A1\n"},
                {33, 4, 1, 1, 3, kOffsetMessage},
                {33, 4, 1, 1, 9, kOffsetMessage},
                {33, 4, 1, 1, 255, kOffsetMessage}});
}

// ---- Type 9 ----

const std::vector<UINT8> kSlot = {9,    0x11, 0, 0, 1,    0xA5, 0x0D, 0x04, 0x04,
                                  0x01, 0x00, 0x0C, 0x03, 0x34, 0x12, 0x05, 0x1A};
// Byte 04h of kSlot holds 1, the position of this name.
const std::vector<std::string> kSlotStrings = {"PCIE1"};

// Words are little-endian: 34h 12h prints as 1234. The bus number is one byte, 05h, yet is shown
// with four digits. The bit fields at 0Bh, 0Ch and 10h appear here as hints that give their
// offsets in decimal, 11, 12 and 16; their bits are listed in the field views for those keys.
// Padding spaces before the line ends are part of the expected text.
const char *const kSlotBody33 =
    "Slot Designation       :PCIE1\n"
    "Slot Type              :PCI Express    \n"
    "Slot Data Bus Width    :16x or x16\n"
    "Current Usage          :In use   \n"
    "Slot Length            :Long Length \n"
    "Slot ID                :0001\n"
    "Slot Characteristics1  :Use param /view Type Number 11 show filed info\n"
    "Slot Characteristics2  :Use param /view Type Number 12 show filed info\n"
    "Segment Group Number   :1234\n"
    "Bus Number             :0005\n"
    "Device/Function Number :Use param /view 9 Number 16 show filed info\n";

// Two limits decide which lines appear, the table version and the structure's own length, and both
// must allow a line. The test lowers one while the other stays high.
TEST_F(PortViewTest, SlotFullViewByVersion) {
  EXPECT_EQ(FullOf(SmbiosStructure(kSlot, kSlotStrings), 3, 3), ViewHeader(9, 0) + kSlotBody33);

  // 2.0: no characteristics hints, the 2.0 length names, nothing of 2.6.
  mSmbios.Boot();
  // The length byte 04h is "Long Length " at 3.3 but "Full Length" here, so the version picks the
  // name list as well as the lines. All bytes are still present, which makes the version the sole
  // reason for the missing lines.
  EXPECT_EQ(FullOf(SmbiosStructure(kSlot, kSlotStrings), 2, 0),
            ViewHeader(9, 0) +
                "Slot Designation       :PCIE1\n"
                "Slot Type              :PCI Express    \n"
                "Slot Data Bus Width    :16x or x16\n"
                "Current Usage          :In use   \n"
                "Slot Length            :Full Length\n"
                "Slot ID                :0001\n");

  // 2.5 has the hints but not the 2.6 lines; a 2.1-length structure on a 3.3 table omits them too.
  std::string Hints = std::string(kSlotBody33).substr(0, std::string(kSlotBody33).find("Segment"));
  mSmbios.Boot();
  // Hints is the 3.3 text cut before "Segment", so the check also fixes that the remaining lines
  // are identical in both versions.
  EXPECT_EQ(FullOf(SmbiosStructure(kSlot, kSlotStrings), 2, 5), ViewHeader(9, 0) + Hints);
  mSmbios.Boot();
  // Keeps offsets 00h to 0Ch, so the second characteristics byte is the last one present. Byte 1
  // of the copy still says 11h, so the test depends on SmbiosStructure setting the Length from the
  // vector size.
  std::vector<UINT8> Short(kSlot.begin(), kSlot.begin() + 0x0D);
  EXPECT_EQ(FullOf(SmbiosStructure(Short, kSlotStrings), 3, 3), ViewHeader(9, 0) + Hints);
}

TEST_F(PortViewTest, SlotNames) {
  const std::string Type = "Slot Type              :";
  // The short type list belongs to 2.0 itself, not to old versions in general: 0Fh is AGP at 19
  // but Other at 20, where 0Eh is the last low name. 15h is M.2 at 21 and 33 and Other at 20. 00h
  // prints Unknown, while values in the gap before A0h or past its range print Other. The two
  // length lists are padded differently, to 11 columns at 2.0 and 12 at 3.3, which is why
  // "Unknown" has one space fewer at 20.
  std::vector<FIELD_VALUE_CASE> Cases = {
      {33, 0x05, 1, 0xA5, 0x05, Type + "PCI Express    \n"},
      {33, 0x05, 1, 0x00, 0x05, Type + "Unknown\n"},
      {20, 0x05, 1, 0x00, 0x05, Type + "Unknown\n"},
      {33, 0x05, 1, 0x01, 0x05, Type + "Other\n"},
      {33, 0x05, 1, 0x21, 0x05, Type + "Other\n"},
      {33, 0x05, 1, 0x9F, 0x05, Type + "Other\n"},
      {33, 0x05, 1, 0xB7, 0x05, Type + "Other\n"},
      {33, 0x05, 1, 0xC0, 0x05, Type + "Other\n"},
      {33, 0x05, 1, 0x15, 0x05, Type + "M.2 Socket 1-SD\n"},
      {21, 0x05, 1, 0x15, 0x05, Type + "M.2 Socket 1-SD\n"},
      {19, 0x05, 1, 0x0F, 0x05, Type + "AGP            \n"},
      {20, 0x05, 1, 0x15, 0x05, Type + "Other\n"},
      {20, 0x05, 1, 0x0E, 0x05, Type + "PCI-66MHz Capable\n"},
      {20, 0x05, 1, 0x0F, 0x05, Type + "Other\n"},
      {20, 0x05, 1, 0xB6, 0x05, Type + "B6h PCI Express Gen 3 x16\n"},
      {33, 0x05, 1, 0x20, 0x05, Type + "PCI Express Gen 3 SFF-8639\n"},
      {33, 0x06, 1, 0x0E, 0x06, "Slot Data Bus Width    :32x or x32\n"},
      {33, 0x06, 1, 0x0F, 0x06, "Slot Data Bus Width    :Unknown   \n"},
      {33, 0x07, 1, 0x03, 0x07, "Current Usage          :Available\n"},
      {33, 0x07, 1, 0x05, 0x07, "Current Usage          :Unknown  \n"},
      {33, 0x08, 1, 0x03, 0x08, "Slot Length            :Short Length\n"},
      {20, 0x08, 1, 0x03, 0x08, "Slot Length            :Half Length\n"},
      {20, 0x08, 1, 0x07, 0x08, "Slot Length            :Unknown    \n"},
      {33, 0x08, 1, 0x07, 0x08, "Slot Length            :Unknown     \n"},
  };
  ExpectFieldValues(kSlot, kSlotStrings, Cases);
}

TEST_F(PortViewTest, SlotKeys) {
  // Byte 0Bh is 0Ch, binary 1100, read from the lowest bit up: bits 0 and 1 give NO, bits 2 and 3
  // give YES. The spelling must match the program's output letter for letter.
  const char *const Characteristics =
      "Characteristics Unknown       :NO\nProvides 5.0 Vlots            :NO\n"
      "Provides 3.3 Vlots            :YES\nSlot opening is shared another:YES\n";
  const std::string First = std::string("                       *Slot Characteristics1*\n") + Characteristics;
  const std::string First20 = std::string("                       *Slot Characteristics*\n") + Characteristics;
  // Byte 0Ch is 03h, so bits 0 and 1 are YES and bit 2 is NO.
  const std::string Second = "                       *Slot Characteristics2*\n"
                             "PCI Power Management Enable   :YES\nSlot Support hot_plug devices :YES\n"
                             "PCI slot supports SMBus signal:NO\n";
  // 1Ah: device 3, function 2.
  const std::string Function = "                       *Device/Function Number*\n"
                               "Function number bit 0:NO\nFunction number bit 1:YES\nFunction number bit 2:NO\n"
                               "Device number bit 0  :YES\nDevice number bit 1  :YES\nDevice number bit 2  :NO\n"
                               "Device number bit 3  :NO\nDevice number bit 4  :NO\n";
  // Keys 13 and 15 both print this pair, so asking for either the segment or the bus shows the two
  // together.
  const char *const Segment = "Segment Group Number   :1234\nBus Number             :0005\n";
  // An empty body means the key is known but its version gate is closed, and just the header is
  // printed; kOffsetMessage marks a key that is no field start. Keys 10 and 14 are the second
  // bytes of words, and 17 is the first offset past the 11h bytes. Keys 11 and 12 print at 2.0
  // although the full view leaves out their hints there, whereas 13, 15 and 16 need 2.6.
  ExpectFieldValues(kSlot, kSlotStrings,
               {{33, 4, 1, 1, 4, "Slot Designation       :PCIE1\n"},
                {33, 4, 1, 1, 9, "Slot ID                :0001\n"},
                {33, 4, 1, 1, 11, First},
                {21, 4, 1, 1, 11, First},
                {20, 4, 1, 1, 11, First20},
                {33, 4, 1, 1, 12, Second},
                {20, 4, 1, 1, 12, Second},
                {33, 4, 1, 1, 13, Segment},
                {26, 4, 1, 1, 15, Segment},
                {25, 4, 1, 1, 13, ""},
                {25, 4, 1, 1, 15, ""},
                {33, 4, 1, 1, 16, Function},
                {25, 4, 1, 1, 16, ""},
                {33, 4, 1, 1, 10, kOffsetMessage},
                {33, 4, 1, 1, 14, kOffsetMessage},
                {33, 4, 1, 1, 17, kOffsetMessage},
                {33, 4, 1, 1, 0, kOffsetMessage}});

  // A 2.0-length structure on a 3.3 table: the keys of the missing bytes print nothing.
  mSmbios.Boot();
  // Twelve bytes, offsets 00h to 0Bh, so key 12 asks for the first missing byte and key 11 for the
  // last one present.
  std::vector<UINT8> Short(kSlot.begin(), kSlot.begin() + 0x0C);
  std::vector<UINT8> Bytes = SmbiosStructure(Short, kSlotStrings);
  // The header alone is expected, not kOffsetMessage: the key is valid, but the structure is too
  // short to hold its byte.
  EXPECT_EQ(FieldOf(Bytes, 3, 3, 12), ViewHeader(9, 0));
  EXPECT_EQ(FieldOf(Bytes, 3, 3, 16), ViewHeader(9, 0));
  EXPECT_EQ(FieldOf(Bytes, 3, 3, 11), ViewHeader(9, 0) + First);
}

// ---- Type 10 ----

TEST_F(PortViewTest, OnboardDevicesByLength) {
  // Each device takes two bytes after the four-byte header, a status and type byte and a string
  // number, so Length 08h gives (8 - 4) / 2 = 2 devices. In 83h the top bit means enabled and the
  // low seven bits, 3, mean Video; 05h has the top bit clear and type 5, Ethernet.
  std::vector<UINT8> Two = SmbiosStructure({10, 0x08, 0, 0, 0x83, 1, 0x05, 2}, {"Onboard VGA", "Onboard LAN"});
  EXPECT_EQ(FullOf(Two, 3, 3),
            ViewHeader(10, 0) +
                "Device    Status   :Device Enabled\nDevice    Type     :Video\nDescription String :Onboard VGA\n"
                "Device    Status   :Device Disabled\nDevice    Type     :Ethernet\nDescription String :Onboard LAN\n");

  // The key is a device number; the header has no Number line.
  struct {
    // Counts devices from zero, so with two devices 0 and 1 are valid and 2 is the first to fail.
    // The field view pads its labels differently from the full view, hence the separate texts.
    UINT8 Key;
    std::string Shown;
  } const Keys[] = {
      {0, "Device    Status :Device Enabled\nDevice    Type :Video\nDescription String :Onboard VGA\n"},
      {1, "Device    Status :Device Disabled\nDevice    Type :Ethernet\nDescription String :Onboard LAN\n"},
      {2, kOffsetMessage},
      {255, kOffsetMessage},
  };
  for (const auto &Key : Keys) {
    mSmbios.Boot();
    EXPECT_EQ(FieldOf(Two, 3, 3, Key.Key), TitleOnly(10) + Key.Shown) << (int)Key.Key;
  }

  // An odd Length holds one device; a device type past the table prints "Unknown"; a missing
  // description prints an empty value.
  mSmbios.Boot();
  // Length 07h leaves three bytes, one whole device and a stray 03h that must not start a second.
  // FFh is enabled with type 7Fh. The string number 1 has no string behind it, and here that gives
  // an empty value where the port connector view prints NULL.
  EXPECT_EQ(FullOf(SmbiosStructure({10, 0x07, 0, 0, 0xFF, 1, 0x03}, {}), 3, 3),
            ViewHeader(10, 0) + "Device    Status   :Device Enabled\nDevice    Type     :Unknown\n"
                                "Description String :\n");
  // No device at all.
  mSmbios.Boot();
  // Length 04h is the bare header, giving a count of zero. Device 0 is then already out of range,
  // so the field view must answer with the message instead of reading past the structure.
  std::vector<UINT8> None = SmbiosStructure({10, 0x04, 0, 0}, {});
  EXPECT_EQ(FullOf(None, 3, 3), ViewHeader(10, 0));
  EXPECT_EQ(FieldOf(None, 3, 3, 0), TitleOnly(10) + kOffsetMessage);
}

// ---- Type 21 ----

TEST_F(PortViewTest, PointingDevice) {
  // Offset 04h is the type, 05h the interface and 06h the button count. The structure has no
  // strings.
  const std::vector<UINT8> Pointing = {21, 0x07, 0, 0, 0x07, 0xA2, 0x02};
  EXPECT_EQ(FullOf(SmbiosStructure(Pointing, {}), 3, 3),
            ViewHeader(21, 0) + "Type              :Touch Pad\nInterface         :USB\nNumber of Buttons :02\n");
  // Interface names come in two ranges: 08h is the last low name and 09h is Unknown, while A0h and
  // A2h are named and A3h is Unknown. The button count is printed in hexadecimal, so 1Fh shows as
  // 1F. Key 7 is the first past the seven bytes.
  ExpectFieldValues(Pointing, {},
               {{33, 0x05, 1, 0x09, 5, "Interface         :Unknown\n"},
                {33, 0x05, 1, 0x08, 5, "Interface         :ADB(Apple Destkop Bus)\n"},
                {33, 0x05, 1, 0xA0, 5, "Interface         :Bus mouse DB-9\n"},
                {33, 0x05, 1, 0xA3, 5, "Interface         :Unknown\n"},
                {33, 0x04, 1, 0x09, 4, "Type              :Optical Sensor\n"},
                {33, 0x04, 1, 0x0A, 4, "Type              :Unknown\n"},
                {33, 0x06, 1, 0x1F, 6, "Number of Buttons :1F\n"},
                {33, 0x06, 1, 0x1F, 7, kOffsetMessage}});
}

// ---- Type 22 ----

const std::vector<UINT8> kBattery = {22,   0x1A, 0,    0,    1,    2,    3,    4,    5, 0x06, 0x40, 0x1F, 0x2C,
                                     0x2A, 6,    0x02, 0x42, 0x00, 0x21, 0x58, 7,    0x0A, 0x78, 0x56, 0x34, 0x12};
// Bytes 04h to 08h of kBattery use positions 1 to 5, byte 0Eh uses 6 and byte 14h uses 7, so all
// seven entries are referenced.
const std::vector<std::string> kBatteryStrings = {"Rear Bay", "Halvane", "",  "BBU0042", "VX4 Cache Backup",
                                                  "1.1",      "LION"};

TEST_F(PortViewTest, PortableBattery) {
  // The third string is empty: it ends the string set, so it and every later position are absent.
  const char *const Body =
      "Location                      :Rear Bay\n"
      "Manufacturer                  :Halvane\n"
      "Manufacture Date              :NULL\n"
      "Serial Number                 :NULL\n"
      "Device Name                   :NULL\n"
      "Device Chemistry              :Lithium-ion         \n"
      "Design Capacity               :1F40h\n"
      "Design Voltage                :2A2Ch\n"
      "SBDS Version Number           :NULL\n"
      "Maximum Error in Battery Data :02h\n"
      "SBDS Serial Number            :0042h\n"
      "SBDS Manufacture Date         :5821h\n"
      "SBDS Device Chemistry         :NULL\n"
      "Device Capacity Multiplier    :0Ah\n"
      "OEM_specific                  :12345678h\n";
  EXPECT_EQ(FullOf(SmbiosStructure(kBattery, kBatteryStrings), 3, 3), ViewHeader(22, 0) + Body);

  std::vector<std::string> Strings = kBatteryStrings;
  // Filling the empty third entry makes positions 3 to 7 reachable again, so the cases below can
  // expect real text for the date, the version and the chemistry.
  Strings[2] = "03/01/2024";
  // Key 21 prints at 2.0 because the byte is present, so the length and not the version limits
  // this view. Keys 11, 13 and 17 are the second bytes of words, and 26 is the first offset past
  // the 1Ah bytes. Chemistry names are padded to 20 columns.
  ExpectFieldValues(kBattery, Strings,
               {{33, 0x09, 1, 0x09, 9, "Device Chemistry              :Unknown             \n"},
                {33, 0x09, 1, 0x05, 9, "Device Chemistry              :Nickel metal hydride\n"},
                {33, 0x04, 1, 1, 6, "Manufacture Date              :03/01/2024\n"},
                {33, 0x04, 1, 1, 14, "SBDS Version Number           :1.1\n"},
                {33, 0x04, 1, 1, 20, "SBDS Device Chemistry         :LION\n"},
                {33, 0x04, 1, 1, 22, "OEM_specific                  :12345678h\n"},
                {20, 0x04, 1, 1, 21, "Device Capacity Multiplier    :0Ah\n"},
                {33, 0x04, 1, 1, 11, kOffsetMessage},
                {33, 0x04, 1, 1, 13, kOffsetMessage},
                {33, 0x04, 1, 1, 17, kOffsetMessage},
                {33, 0x04, 1, 1, 26, kOffsetMessage}});

  // A 2.1-length structure shows up to the maximum error; the later keys print nothing.
  mSmbios.Boot();
  // Sixteen bytes, offsets 00h to 0Fh, which makes the maximum error the last byte present and key
  // 16 the first missing one.
  std::vector<UINT8> Short(kBattery.begin(), kBattery.begin() + 0x10);
  std::string Output = FullOf(SmbiosStructure(Short, Strings), 2, 1);
  const std::string Last = "SBDS Version Number           :1.1\nMaximum Error in Battery Data :02h\n";
  // Comparing the end of the output shows that nothing is printed after the maximum error, without
  // repeating the lines above it.
  EXPECT_EQ(Output.substr(Output.size() - Last.size()), Last);
  EXPECT_EQ(FieldOf(SmbiosStructure(Short, Strings), 2, 1, 16), ViewHeader(22, 0));
}

// ---- Type 40 ----

TEST_F(PortViewTest, AdditionalInformationEntries) {
  // Two entries; the first says it is five bytes long, and is read as six all the same.
  std::vector<UINT8> Two = {40,   0x11, 0, 0,    2, 0x05, 0x08, 0x00, 0x05, 1, 0x10,
                            0x06, 0x04, 0x03, 0x0A, 0, 0x21};
  // Entries begin after the count, at 05h, and advance by six: the second is read at 0Bh.
  // Advancing by the five the first entry states would land on 0Ah and take the value 10h for a
  // length. The stated length is still printed as stored.
  std::vector<UINT8> Bytes = SmbiosStructure(Two, {"Riser A", "Riser B"});
  const std::string Body = "Number of Additional Information entries :02\n"
                           "Entry Length      :05\nReferenced Handle :0008\nReferenced Offset :05\n"
                           "String            :Riser A\nValue             :10\n"
                           "Entry Length      :06\nReferenced Handle :0304\nReferenced Offset :0A\n"
                           "String            :Riser B\nValue             :21\n";
  EXPECT_EQ(FullOf(Bytes, 3, 3), ViewHeader(40, 0) + Body);
  // The field view prints the full view whatever the offset.
  for (UINT8 Key : {0, 4, 11, 255}) {
    mSmbios.Boot();
    EXPECT_EQ(FieldOf(Bytes, 3, 3, Key), ViewHeader(40, 0) + Body) << (int)Key;
  }

  // A count larger than the Length holds: the entries stop at the Length, a cut entry shows the
  // fields inside it; a missing string prints an empty value.
  mSmbios.Boot();
  // Keeps offsets 00h to 0Eh: one whole entry, then the length, handle and referenced offset of
  // the second. Its string byte at 0Fh is cut off, so no String or Value line may follow.
  std::vector<UINT8> Cut(Two.begin(), Two.begin() + 0x0F);
  // A count of 255 would read far beyond the structure if the loop trusted it alone; the printed
  // count still shows the stored FF.
  Cut[4] = 0xFF;
  EXPECT_EQ(FullOf(SmbiosStructure(Cut, {"Riser A"}), 3, 3),
            ViewHeader(40, 0) + "Number of Additional Information entries :FF\n"
                                "Entry Length      :05\nReferenced Handle :0008\nReferenced Offset :05\n"
                                "String            :Riser A\nValue             :10\n"
                                "Entry Length      :06\nReferenced Handle :0304\nReferenced Offset :0A\n");
  mSmbios.Boot();
  // Length 05h ends right after the count, and zero entries leave just the count line.
  EXPECT_EQ(FullOf(SmbiosStructure({40, 0x05, 0, 0, 0}, {}), 3, 3),
            ViewHeader(40, 0) + "Number of Additional Information entries :00\n");
}

// ---- Type 41 ----

TEST_F(PortViewTest, OnboardDevicesExtended) {
  // In 85h the top bit is the enabled flag and the low seven bits, 5, are the Ethernet type, so
  // one byte feeds two lines. Key 5 prints both: 0Ah is disabled with type 0Ah, and 8Bh is enabled
  // with type 0Bh, which has no name. Key 8 is the second byte of the segment word and 11 is the
  // first past the 0Bh bytes.
  const std::vector<UINT8> Device = {41, 0x0B, 0, 0, 1, 0x85, 0x01, 0x00, 0x00, 0x03, 0xF9};
  const std::vector<std::string> Strings = {"Onboard LAN"};
  EXPECT_EQ(FullOf(SmbiosStructure(Device, Strings), 3, 3),
            ViewHeader(41, 0) +
                "Reference Designation  :Onboard LAN\n"
                "Device Status          :Device Enabled \n"
                "Device Type            :Ethernet       \n"
                "Device Type Instance   :01h\n"
                "Segment Group Number   :0000h\n"
                "Bus Number             :03h\n"
                "Device/Function Number :Use param /view Type Number 10 show filed info\n");
  // F9h: device 31, function 1.
  ExpectFieldValues(Device, Strings,
               {{33, 0x05, 1, 0x0A, 5, "Device Status          :Device Disabled\nDevice Type            :SAS Controller\n"},
                {33, 0x05, 1, 0x8B, 5, "Device Status          :Device Enabled \nDevice Type            :Unknown        \n"},
                {33, 0x07, 1, 0x12, 7, "Segment Group Number   :0012h\n"},
                {33, 0x04, 1, 1, 10,
                 "                       *Device/Function Number*\n"
                 "Function number bit 0:YES\nFunction number bit 1:NO\nFunction number bit 2:NO\n"
                 "Device number bit 0  :YES\nDevice number bit 1  :YES\nDevice number bit 2  :YES\n"
                 "Device number bit 3  :YES\nDevice number bit 4  :YES\n"},
                {33, 0x04, 1, 1, 8, kOffsetMessage},
                {33, 0x04, 1, 1, 11, kOffsetMessage}});
}

}  // namespace
