// Views of the BIOS, system, baseboard and chassis types and of the small system types (0 to 3, 11 to 15,
// 23 to 25, 30, 32).
#include <algorithm>
#include <cstring>

#include "ViewFixture.h"
#include "ViewNames.h"

namespace {

// A formatted area of Length bytes of Type, zero but for its header.
std::vector<UINT8> Area(UINT8 Type, UINTN Length) {
  // Only the type byte is written. Byte 1, where SMBIOS keeps the length, stays 0, and tests that
  // want a shorter structure resize the vector instead of writing that byte. Length must be at
  // least 1, because Bytes[0] is stored without a check.
  std::vector<UINT8> Bytes(Length, 0);
  Bytes[0] = Type;
  return Bytes;
}

// One key of a field view and what it prints after the header, at version Major.Minor.
struct KEY_CASE {
  // The version comes before the key here, while Field takes the key first and the version after
  // it. ExpectKeys does the reordering, so keep both in mind when adding a case.
  UINT8 Major, Minor;
  UINT8 Key;
  // The text is compared as a whole, so an empty Body demands the header and nothing more. The
  // pointer is borrowed: a Body taken from c_str() needs its std::string to live until ExpectKeys
  // has returned.
  const char *Body;
};

class SystemViewTest : public ViewTest {
 protected:
  // The defaults give version 3.3, which opens each version gate these tests exercise. A test
  // about gates passes its own version.
  std::string Full(const std::vector<UINT8> &Bytes, UINT8 Major = 3, UINT8 Minor = 3) {
    // Each view starts with its own Boot, so one test can call Full and Field many times in a
    // loop, with a different structure and version each time.
    mSmbios.Boot();
    return FullOf(Bytes, Major, Minor);
  }
  // Key is the offset of a field for most types, written in decimal by the tests: key 24 is the
  // field at 18h. For types 11, 12 and 14 it numbers a string or an item instead.
  std::string Field(const std::vector<UINT8> &Bytes, UINT8 Key, UINT8 Major = 3, UINT8 Minor = 3) {
    mSmbios.Boot();
    return FieldOf(Bytes, Major, Minor, Key);
  }
  // Every case's field view of Bytes against the header of Type and the case's body.
  VOID ExpectKeys(const std::vector<UINT8> &Bytes, const KEY_CASE *Cases, UINTN Count) {
    // The header is built from the type byte of Bytes, so the case tables leave it out. EXPECT_EQ
    // does not stop the loop, and the streamed key and version tell which cases failed.
    for (UINTN Index = 0; Index < Count; Index++) {
      const KEY_CASE &Case = Cases[Index];
      EXPECT_EQ(Field(Bytes, Case.Key, Case.Major, Case.Minor), ViewHeader(Bytes[0], 0) + Case.Body)
          << "key " << (int)Case.Key << " at " << (int)Case.Major << "." << (int)Case.Minor;
    }
  }
};

// Whether Output holds Text, and how often.
BOOLEAN Has(const std::string &Output, const std::string &Text) { return (BOOLEAN)(Output.find(Text) != std::string::npos); }
UINTN Occurrences(const std::string &Output, const std::string &Text) {
  UINTN Count = 0;
  // The search goes on behind the match, so overlapping matches count once: "aa" is found twice in
  // "aaaa". Text must not be empty, since the step would then be 0 and the loop would find the
  // same place again without end.
  for (size_t At = Output.find(Text); At != std::string::npos; At = Output.find(Text, At + Text.size())) {
    Count++;
  }
  return Count;
}

// ---- Type 0 ----

std::vector<UINT8> BiosFormatted() {
  // 1Ah bytes end exactly behind the last field, the WORD at 18h. Tests that resize the result to
  // less therefore cut real fields, not padding.
  std::vector<UINT8> Bytes = Area(0, 0x1A);
  // The bytes at 04h, 05h and 08h are string numbers counted from 1, so they pick the entries of
  // kBiosStrings in order. Reordering that list changes what these three lines print.
  PutField(Bytes, 0x04, 1, 1);
  PutField(Bytes, 0x05, 1, 2);
  PutField(Bytes, 0x06, 2, 0xE800);
  PutField(Bytes, 0x08, 1, 3);
  PutField(Bytes, 0x09, 1, 0xFF);
  // The low DWORD 00099880h sets bits 7, 11, 12, 15, 16 and 19, the six names
  // BiosCharacteristicsLists looks for. The high DWORD 00010000h sets its bit 16, which the vendor
  // list shows as System bit 0.
  PutField(Bytes, 0x0A, 8, 0x00010000'00099880ULL);
  // Bits 0 and 1 are set here, and bits 0 and 2 in the next byte. The expected lists for keys 18
  // and 19 show YES at just these places.
  PutField(Bytes, 0x12, 1, 0x03);
  PutField(Bytes, 0x13, 1, 0x05);
  // The release bytes print as two-digit hex with a dot between them: 5 and 17 give 05.11, and the
  // pair at 16h gives 01.0A. A decimal print would show 05.17.
  PutField(Bytes, 0x14, 1, 5);
  PutField(Bytes, 0x15, 1, 17);
  PutField(Bytes, 0x16, 1, 1);
  PutField(Bytes, 0x17, 1, 0x0A);
  // Bits 15:14 are 00b, so the value counts MB and prints as 64MB.
  PutField(Bytes, 0x18, 2, 0x0040);
  return Bytes;
}

const std::vector<std::string> kBiosStrings = {"Vornix Firmware", "VX1.05.17", "11/02/2023"};

std::vector<UINT8> Bios() { return SmbiosStructure(BiosFormatted(), kBiosStrings); }

TEST_F(SystemViewTest, BiosFullView) {
  // 3.1 is the lowest version in these tests that shows ExtendedBiosSize, so all the lines of the
  // view appear. The bit fields print only a hint naming the key that lists them; their bits are
  // tested through Field.
  EXPECT_EQ(Full(Bios(), 3, 1),
            ViewHeader(0, 0) +
                "Vendor Name                          :Vornix Firmware\n"
                "BIOS Version                         :VX1.05.17\n"
                "BIOS starting Address Segment        :E800\n"
                "BIOS Build Date                      :11/02/2023\n"
                "Size of BIOS ROM(If this is ffh,see the ExtendedBiosSize,thats the real size):00FF\n"
                "BIOS Characteristics                 :Use param -view Type Number 10 show filed info\n"
                "BIOS Characteristics 2               :Use param -view Type Number 14 show filed info\n"
                "BIOS Char Extension                  :Use param -view Type Number 18 show filed info\n"
                "BIOS Char Extension 2                :Use param -view Type Number 19 show filed info\n"
                "System BIOS Release                  :05.11\n"
                "Embedded Controller Firmware Release :01.0A\n"
                "ExtendedBiosSize                     :64MB\n");

  // Two strings: the build date is absent.
  EXPECT_TRUE(Has(Full(SmbiosStructure(BiosFormatted(), {"Vornix Firmware", "VX1.05.17"})),
                  "BIOS Build Date                      :NULL\n"));
}

// Each gate is its own; a structure shorter than its version implies leaves out the fields it lacks.
TEST_F(SystemViewTest, BiosVersionAndLengthGates) {
  // A field shows only if the version opens its gate and its last byte lies inside the Length. At
  // 17h the pair at 14h is whole but the pair at 16h has lost its second byte. At 19h the WORD at
  // 18h is cut in half, so the size line is gone although the version is 3.3.
  struct {
    UINT8 Major, Minor;
    UINT8 Length;
    BOOLEAN Extension1, Extension2, Releases, ExtendedSize;
  } const Cases[] = {
      {2, 0, 0x1A, FALSE, FALSE, FALSE, FALSE}, {2, 1, 0x1A, TRUE, FALSE, FALSE, FALSE},
      {2, 3, 0x1A, TRUE, TRUE, FALSE, FALSE},   {2, 4, 0x1A, TRUE, TRUE, TRUE, FALSE},
      {3, 0, 0x1A, TRUE, TRUE, TRUE, FALSE},    {3, 1, 0x1A, TRUE, TRUE, TRUE, TRUE},
      {3, 3, 0x12, FALSE, FALSE, FALSE, FALSE}, {3, 3, 0x14, TRUE, TRUE, FALSE, FALSE},
      {3, 3, 0x17, TRUE, TRUE, TRUE, FALSE},    {3, 3, 0x19, TRUE, TRUE, TRUE, FALSE},
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = BiosFormatted();
    // The cut is made before SmbiosStructure appends the strings, so the string numbers that
    // remain still find their text.
    Formatted.resize(Case.Length);
    std::string Output = Full(SmbiosStructure(Formatted, kBiosStrings), Case.Major, Case.Minor);
    std::string At = std::to_string(Case.Major) + "." + std::to_string(Case.Minor) + " length " +
                     std::to_string(Case.Length);
    // The two trailing spaces matter: without them the text would also match the line of "BIOS
    // Char Extension 2", and the case at 2.1, which has the first but not the second, could not
    // tell them apart.
    EXPECT_EQ(Has(Output, "BIOS Char Extension  "), Case.Extension1) << At;
    EXPECT_EQ(Has(Output, "BIOS Char Extension 2"), Case.Extension2) << At;
    EXPECT_EQ(Has(Output, "System BIOS Release"), Case.Releases) << At;
    // Both release lines share the version gate of 2.4, but the controller's pair ends at 18h and
    // the system's at 16h. Length 17h is the case where they differ, hence the extra condition
    // instead of a column of its own.
    EXPECT_EQ(Has(Output, "Embedded Controller"), Case.Releases && Case.Length >= 0x18) << At;
    // The spaces after the name keep the search off the ROM size line, whose label also contains
    // "ExtendedBiosSize" and prints in all of these cases.
    EXPECT_EQ(Has(Output, "ExtendedBiosSize   "), Case.ExtendedSize) << At;
    // This line appears even at the shortest Length, 12h, because the QWORD at 0Ah ends exactly
    // there.
    EXPECT_TRUE(Has(Output, "BIOS Characteristics 2               :Use param")) << At;
  }
}

TEST_F(SystemViewTest, BiosFieldKeys) {
  const char *const Release = "System BIOS Release                  :05.11\n";
  // The keys of second bytes (7, 11, 21, 23) are refused, as are 0, 25 and 255. Keys 20, 22 and 24
  // obey the same versions as in the full view, while 18 and 19 print even at 2.0. Key 9 has a
  // shorter label than the full view's line.
  const KEY_CASE Cases[] = {
      {3, 3, 4, "Vendor Name                          :Vornix Firmware\n"},
      {3, 3, 5, "BIOS Version                         :VX1.05.17\n"},
      {3, 3, 6, "BIOS starting Address Segment        :E800\n"},
      {3, 3, 8, "BIOS Build Date                      :11/02/2023\n"},
      {3, 3, 9, "Size of BIOS ROM                     :00FF\n"},
      {2, 3, 20, kOffsetMessage},
      {2, 4, 20, Release},
      {2, 3, 22, kOffsetMessage},
      {3, 3, 22, "Embedded Controller Firmware Release :01.0A\n"},
      {3, 0, 24, kOffsetMessage},
      {3, 1, 24, "ExtendedBiosSize                     :64MB\n"},
      // The extension lists have no gate.
      {2, 0, 18,
       "                       *BIOS Char Extension*\n"
       "ACPI supported                    :YES\nUSB Legacy is supported           :YES\n"
       "AGP is supported                  :NO\nI2O boot is supported             :NO\n"
       "LS-120 boot is supported          :NO\nATAPI ZIP Drive boot is supported :NO\n"
       "1394 boot is supported            :NO\nSmart Battery supported           :NO\n"},
      {2, 0, 19,
       "                       *BIOS Char Extension Byte 2*\n"
       "BIOS Boot Specification Supported    :YES\nFunction Key Initiated NSB Supported :NO\n"
       "Enable Targeted Content Distribution :YES\n"},
      {3, 3, 7, kOffsetMessage}, {3, 3, 11, kOffsetMessage}, {3, 3, 21, kOffsetMessage},
      {3, 3, 23, kOffsetMessage}, {3, 3, 25, kOffsetMessage}, {3, 3, 0, kOffsetMessage},
      {3, 3, 255, kOffsetMessage},
  };
  ExpectKeys(Bios(), Cases, ARRAY_SIZE(Cases));
}

// Key 10 lists bits 0 to 31 of the QWORD, key 14 its high DWORD under the vendor names.
// The extended size counts MB or, with bits 15:14 at 01b, GB; the line shows MB either way.
TEST_F(SystemViewTest, ExtendedBiosSizeUnits) {
  // With 01b in bits 15:14 the low 14 bits are multiplied by 1024: 4002h gives 2 * 1024 = 2048,
  // and 7FFFh gives 16383 * 1024 = 16776192, the largest GB value. 8005h is not masked and prints
  // as 32773.
  struct {
    UINT16 Word;
    const char *Line;
  } const Cases[] = {
      {0x0040, "ExtendedBiosSize                     :64MB\n"},
      {0x4002, "ExtendedBiosSize                     :2048MB\n"},
      {0x7FFF, "ExtendedBiosSize                     :16776192MB\n"},
      {0x8005, "ExtendedBiosSize                     :32773MB\n"},  // a reserved unit: the WORD as it stands
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = BiosFormatted();
    PutField(Formatted, 0x18, 2, Case.Word);
    EXPECT_EQ(Field(SmbiosStructure(Formatted, kBiosStrings), 24), ViewHeader(0, 0) + Case.Line) << Case.Word;
  }
}

TEST_F(SystemViewTest, BiosCharacteristicsLists) {
  std::string Low = Field(Bios(), 10);
  // The first two bits have empty titles, so their lines are just ":NO". They still have to print:
  // dropping them would shift nothing else but would break the line count below.
  EXPECT_TRUE(Has(Low, "                       *BIOS Characteristics*\n:NO\n:NO\nCharacteristics Unknown         :NO\n"));
  for (const char *Set : {"PCI is supported                :YES\n", "BIOS is Upgradeable (FLASH)     :YES\n",
                          "BIOS shadowing is allowed       :YES\n", "Boot from CD is supported       :YES\n",
                          "Selectable Boot is supported    :YES\n", "EDD specification is supported  :YES\n"}) {
    EXPECT_TRUE(Has(Low, Set)) << Set;
  }
  EXPECT_TRUE(Has(Low, "PC-98                           :NO\n"));
  // No vendor title may appear here: key 10 stops after bit 31 and does not run on into the high
  // DWORD.
  EXPECT_FALSE(Has(Low, "for BIOS bit"));
  // The sum is three line ends of the header, one of the title and one for each of the 32 bits.
  // The count catches an extra or missing line that the searches above would miss.
  EXPECT_EQ(std::count(Low.begin(), Low.end(), '\n'), 3 + 1 + 32);

  // Key 14 is offset 0Eh, the upper half of the QWORD at 0Ah. Its list numbers bits from the start
  // of that half, so bit 48 of the QWORD is bit 16 here, the first of the System names.
  std::string High = Field(Bios(), 14);
  EXPECT_TRUE(Has(High, "                       *BIOS Characteristics*\nBIOS Characteristics for BIOS bit 0   :NO\n"));
  EXPECT_TRUE(Has(High, "BIOS Characteristics for System bit 0 :YES\n"));
  EXPECT_TRUE(Has(High, "BIOS Characteristics for System bit 15:NO\n"));
  EXPECT_EQ(std::count(High.begin(), High.end(), '\n'), 3 + 1 + 32);
}

// Fields past a short structure's end print nothing at all, the label neither.
TEST_F(SystemViewTest, BiosFieldsPastTheLength) {
  std::vector<UINT8> Formatted = BiosFormatted();
  Formatted.resize(0x12);
  std::vector<UINT8> Short = SmbiosStructure(Formatted, kBiosStrings);
  // A listed key whose field is missing prints the header alone, which differs from the offset
  // message an unlisted key gets. Key 20 passes its version gate at 3.3, so it is the Length that
  // silences it.
  EXPECT_EQ(Field(Short, 18), ViewHeader(0, 0));
  EXPECT_EQ(Field(Short, 20), ViewHeader(0, 0));
  // The high DWORD covers 0Eh to 11h and so still fits in 12h bytes, the tightest Length at which
  // this list prints.
  EXPECT_TRUE(Has(Field(Short, 14), "BIOS Characteristics for System bit 0 :YES\n"));
}

// ---- Type 1 ----

std::vector<UINT8> SystemFormatted() {
  std::vector<UINT8> Bytes = Area(1, 0x1B);
  // Offsets 04h to 07h get the string numbers 1 to 4, the first four entries of kSystemStrings.
  // The strings at 19h and 1Ah take 5 and 6.
  for (UINT8 Offset = 0x04; Offset <= 0x07; Offset++) {
    Bytes[Offset] = (UINT8)(Offset - 3);
  }
  // No byte repeats, so any swap or shift in the printed line shows up. The view prints the bytes
  // in stored order and does not turn round the first three groups, as the usual text form of an
  // SMBIOS UUID would.
  const UINT8 Uuid[16] = {0x4C, 0x7A, 0x1E, 0x93, 0x52, 0xB0, 0x4D, 0x18,
                          0x9E, 0x61, 0x0C, 0x3F, 0xA4, 0x27, 0xD5, 0x80};
  memcpy(&Bytes[0x08], Uuid, 16);
  Bytes[0x18] = 0x06;
  Bytes[0x19] = 5;
  Bytes[0x1A] = 6;
  return Bytes;
}

const std::vector<std::string> kSystemStrings = {"Vornix", "VX-1", "Rev 2", "SN-77", "SKU-9", "Desk"};
// The line ends with a space before the newline because each byte prints with a space behind it.
const char *const kUuidLine = "UUID              :4C 7A 1E 93 52 B0 4D 18 9E 61 0C 3F A4 27 D5 80 \n";

TEST_F(SystemViewTest, SystemFullViewAndItsShorterVersions) {
  // 2.4 is the lowest version at which the SKU and family lines print. The same bytes at 2.3 lose
  // them, so here the version decides and not the Length.
  EXPECT_EQ(Full(SmbiosStructure(SystemFormatted(), kSystemStrings), 2, 4),
            ViewHeader(1, 0) +
                "Manufacturer Name :Vornix\nProduct Name      :VX-1\nVersion           :Rev 2\n"
                "Serial Number     :SN-77\n" + kUuidLine +
                "Wake-up           :Power Switch\nSKU Number String :SKU-9\nFamily String     :Desk\n");
  EXPECT_FALSE(Has(Full(SmbiosStructure(SystemFormatted(), kSystemStrings), 2, 3), "SKU Number"));

  // A 2.0 structure ends before the UUID; a 2.1 one before the strings of 2.4, even in a 2.4 table.
  std::vector<UINT8> Formatted = SystemFormatted();
  // Eight bytes end right before the UUID, whose first byte is at 08h.
  Formatted.resize(0x08);
  EXPECT_EQ(Full(SmbiosStructure(Formatted, kSystemStrings), 2, 0),
            ViewHeader(1, 0) +
                "Manufacturer Name :Vornix\nProduct Name      :VX-1\nVersion           :Rev 2\n"
                "Serial Number     :SN-77\n");
  Formatted = SystemFormatted();
  // 19h bytes keep the wake-up byte at 18h and drop both string numbers after it. The version is
  // 2.4, so their gate is open and only the Length can hide them.
  Formatted.resize(0x19);
  std::string Output = Full(SmbiosStructure(Formatted, kSystemStrings), 2, 4);
  EXPECT_TRUE(Has(Output, std::string(kUuidLine) + "Wake-up           :Power Switch\n"));
  EXPECT_FALSE(Has(Output, "SKU Number"));
  // Fifteen UUID bytes are no UUID.
  Formatted.resize(0x17);
  EXPECT_FALSE(Has(Full(SmbiosStructure(Formatted, kSystemStrings)), "UUID"));
}

TEST_F(SystemViewTest, SystemWakeUpNames) {
  // 00h and the values from 09h up have no name of their own and fall back to "Unknown", the same
  // text as the real entry 02h.
  struct {
    UINT8 Value;
    const char *Name;
  } const Cases[] = {{0x06, "Power Switch"}, {0x01, "Other"},   {0x02, "Unknown"},  {0x07, "PCI PME#"},
                     {0x08, "AC Power Restored"}, {0x00, "Unknown"}, {0x09, "Unknown"}, {0x0A, "Unknown"},
                     {0xFF, "Unknown"}};
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = SystemFormatted();
    Formatted[0x18] = Case.Value;
    EXPECT_EQ(Field(SmbiosStructure(Formatted, kSystemStrings), 24),
              ViewHeader(1, 0) + "Wake-up           :" + Case.Name + "\n")
        << (int)Case.Value;
  }
}

// The UUID fills offsets 8 to 23 and only its first byte is a key, so 9 and 23 are refused. 27 is
// the structure's length, one past the last field, and 3 lies in the header.
TEST_F(SystemViewTest, SystemFieldKeys) {
  // The strings of 2.4 have no gate in the field view.
  const KEY_CASE Cases[] = {
      {3, 3, 4, "Manufacturer Name :Vornix\n"}, {3, 3, 7, "Serial Number     :SN-77\n"},
      {3, 3, 8, kUuidLine},                     {2, 0, 25, "SKU Number String :SKU-9\n"},
      {2, 3, 26, "Family String     :Desk\n"},  {3, 3, 9, kOffsetMessage},
      {3, 3, 23, kOffsetMessage},               {3, 3, 27, kOffsetMessage},
      {3, 3, 3, kOffsetMessage},
  };
  ExpectKeys(SmbiosStructure(SystemFormatted(), kSystemStrings), Cases, ARRAY_SIZE(Cases));
}

// ---- Type 2 ----

std::vector<UINT8> BaseboardFormatted(UINT8 Handles) {
  // The fixed part is 0Fh bytes and each handle adds two, so the vector ends behind the last
  // handle and with Handles at 0 there is no byte at 0Fh.
  std::vector<UINT8> Bytes = Area(2, 0x0F + 2 * Handles);
  for (UINT8 Offset = 0x04; Offset <= 0x08; Offset++) {
    Bytes[Offset] = (UINT8)(Offset - 3);
  }
  // Bits 0 and 3 are set, which the key 9 list shows as YES for the hosting board and for
  // replaceable.
  Bytes[0x09] = 0x09;
  Bytes[0x0A] = 6;
  PutField(Bytes, 0x0B, 2, 0x003A);
  Bytes[0x0D] = 0x0A;
  Bytes[0x0E] = Handles;
  for (UINT8 Index = 0; Index < Handles; Index++) {
    // The handles count up from 00B0h, so the value printed tells which of them was read.
    PutField(Bytes, 0x0F + 2 * Index, 2, 0x00B0 + Index);
  }
  return Bytes;
}

const std::vector<std::string> kBoardStrings = {"Vornix", "VB-2", "1.0", "MB-1", "AT-1", "Slot A"};

std::vector<UINT8> Baseboard(UINT8 Handles) { return SmbiosStructure(BaseboardFormatted(Handles), kBoardStrings); }

TEST_F(SystemViewTest, BaseboardFullView) {
  const std::string Body =
      "Manufacturer Name        :Vornix\nProduct Name             :VB-2\nVersion                  :1.0\n"
      "Serial Number            :MB-1\nAsset Tag                :AT-1\n"
      "Feature Flags            :Use param /view Type Number 9 show filed info\n"
      "Location in Chassis      :Slot A\nChassis Handle           :003A\n"
      "Board Type               :Motherboard             \n";
  // The first of two contained handles.
  EXPECT_EQ(Full(Baseboard(2)), ViewHeader(2, 0) + Body + "Contained Object Handles :00B0\n");
  // No handle: no line; a handle with a count of 0 still shows.
  EXPECT_EQ(Full(Baseboard(0)), ViewHeader(2, 0) + Body);
  // The structure is built with one handle and only then is the count set to 0, so the handle's
  // bytes stay inside the Length. The line still prints, which shows that it depends on the bytes
  // being there and not on the count.
  std::vector<UINT8> Formatted = BaseboardFormatted(1);
  Formatted[0x0E] = 0;
  EXPECT_EQ(Full(SmbiosStructure(Formatted, kBoardStrings)), ViewHeader(2, 0) + Body + "Contained Object Handles :00B0\n");
  // A structure of the versions before 2.3 ends after the serial number.
  Formatted.resize(0x08);
  EXPECT_EQ(Full(SmbiosStructure(Formatted, kBoardStrings), 2, 2),
            ViewHeader(2, 0) +
                "Manufacturer Name        :Vornix\nProduct Name             :VB-2\nVersion                  :1.0\n"
                "Serial Number            :MB-1\n");
}

TEST_F(SystemViewTest, BaseboardTypeNames) {
  // Names are padded to 24 characters, so the expected text includes trailing spaces. 00h and
  // values above 0Dh print "Other", while 01h has its own entry, "Unknown".
  struct {
    UINT8 Value;
    const char *Name;
  } const Cases[] = {{0x0A, "Motherboard             "}, {0x0E, "Other                   "},
                     {0x00, "Other                   "}, {0xFF, "Other                   "},
                     {0x01, "Unknown                 "}, {0x05, "System Management Module"},
                     {0x0D, "Interconnect Board      "}};
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = BaseboardFormatted(1);
    Formatted[0x0D] = Case.Value;
    EXPECT_EQ(Field(SmbiosStructure(Formatted, kBoardStrings), 13),
              ViewHeader(2, 0) + "Board Type               :" + Case.Name + "\n")
        << (int)Case.Value;
  }
}

TEST_F(SystemViewTest, BaseboardFieldKeys) {
  // Keys 4 to 7 print with a narrower label column than the full view; from key 8 on the labels
  // match it. Key 14 names the count byte but prints the first handle, which sits at 0Fh, and 15
  // itself is no key.
  const KEY_CASE Cases[] = {
      {3, 3, 4, "Manufacturer Name :Vornix\n"},
      {3, 3, 5, "Product Name      :VB-2\n"},
      {3, 3, 6, "Version           :1.0\n"},
      {3, 3, 7, "Serial Number     :MB-1\n"},
      {3, 3, 8, "Asset Tag                :AT-1\n"},
      {3, 3, 9,
       "                       *Feature Flags*\n"
       "Hosting Board       :YES\nRequires other board:NO\nRemovable           :NO\n"
       "Replaceable         :YES\nHot swappable       :NO\n"},
      {3, 3, 10, "Location in Chassis      :Slot A\n"},
      {3, 3, 11, "Chassis Handle           :003A\n"},
      {3, 3, 14, "Contained Object Handles :00B0\n"},
      {3, 3, 12, kOffsetMessage},
      {3, 3, 15, kOffsetMessage},
      {3, 3, 17, kOffsetMessage},
  };
  ExpectKeys(Baseboard(2), Cases, ARRAY_SIZE(Cases));
  // The count's key of a structure without a handle prints nothing.
  EXPECT_EQ(Field(Baseboard(0), 14), ViewHeader(2, 0));
}

// ---- Type 3 ----

// A chassis of Length bytes with two elements of three bytes when it has room for them.
std::vector<UINT8> ChassisFormatted(UINT8 Length) {
  // The full 1Ch bytes are filled first and cut at the end, so the writes below stay in range
  // whatever Length is. A Length above 1Ch would add zero bytes behind the SKU number.
  std::vector<UINT8> Bytes = Area(3, 0x1C);
  Bytes[0x04] = 1;
  // Bit 7 is the lock and the low seven bits are the type: 91h is a locked chassis of type 11h.
  Bytes[0x05] = 0x91;
  Bytes[0x06] = 2;
  Bytes[0x07] = 3;
  Bytes[0x08] = 4;
  Bytes[0x09] = 0x03;
  Bytes[0x0A] = 0x04;
  Bytes[0x0B] = 0x05;
  Bytes[0x0C] = 0x03;
  PutField(Bytes, 0x0D, 4, 0x1234ABCD);
  Bytes[0x11] = 0x04;
  Bytes[0x12] = 0x02;
  Bytes[0x13] = 2;
  Bytes[0x14] = 3;
  const UINT8 Elements[] = {0x91, 0x01, 0x02, 0x1B, 0x00, 0x04};
  memcpy(&Bytes[0x15], Elements, sizeof(Elements));
  // This byte has no fixed place. It follows the elements, at 15h plus count times record length:
  // 15h + 2 * 3 = 1Bh. Changing either factor moves where the view looks for it.
  Bytes[0x1B] = 5;
  Bytes.resize(Length);
  return Bytes;
}

const std::vector<std::string> kChassisStrings = {"Vornix", "VC-3", "CH-1", "AT-3", "SKU-3"};

std::vector<UINT8> Chassis(UINT8 Length) { return SmbiosStructure(ChassisFormatted(Length), kChassisStrings); }

// The lock and the type come from the one byte at 05h but take two lines. The text must keep
// "Bootup" as the start of the first state line, because ChassisLengthGates cuts the string there.
const char *const kChassisHead =
    "Manufacturer Name     :Vornix\nChassis lock          :Yes\nType                  :Main Server Chassis\n"
    "Version               :VC-3\nSerial Number         :CH-1\nAsset Tag             :AT-3\n"
    "Bootup State          :Safe\nPower Supply State    :Warning\nThermal State         :Critical\n"
    "Security Status       :Safe\n";

// The lines after the states follow the Length byte alone.
TEST_F(SystemViewTest, ChassisLengthGates) {
  // The record length at 14h is printed before the elements although the count at 13h precedes it.
  // So at 14h the count shows without a record length line, and the elements print no bytes. At
  // 18h one of the two elements is left.
  struct {
    UINT8 Length;
    const char *Tail;
  } const Cases[] = {
      {0x0D, ""},
      {0x11, "OEM_defined           :1234ABCD\n"},
      {0x12, "OEM_defined           :1234ABCD\nHeight                :04\n"},
      {0x14,
       "OEM_defined           :1234ABCD\nHeight                :04\nNumber of Power Cards :02\n"
       "Contained Elements    :002 \n"},
      {0x15,
       "OEM_defined           :1234ABCD\nHeight                :04\nNumber of Power Cards :02\n"
       "Element Record Length :03\nContained Elements    :002 \n"},
      // The elements cut by the Length, and no SKU byte.
      {0x18,
       "OEM_defined           :1234ABCD\nHeight                :04\nNumber of Power Cards :02\n"
       "Element Record Length :03\nContained Elements    :002 91 01 02 \n"},
      {0x1C,
       "OEM_defined           :1234ABCD\nHeight                :04\nNumber of Power Cards :02\n"
       "Element Record Length :03\nContained Elements    :002 91 01 02 1B 00 04 \nSKU Number            :05\n"},
  };
  for (const auto &Case : Cases) {
    // All cases run at version 2.0, so nothing but the Length can open or close the lines in Tail.
    EXPECT_EQ(Full(Chassis(Case.Length), 2, 0), ViewHeader(3, 0) + kChassisHead + Case.Tail) << (int)Case.Length;
  }
  // The states need 2.0; a structure of 2.0's length has none.
  EXPECT_FALSE(Has(Full(Chassis(0x1C), 1, 9), "Bootup State"));
  // Nine bytes end behind the asset tag at 08h. The two pointers form a range, so the expected
  // text is the part of kChassisHead before "Bootup".
  EXPECT_EQ(Full(Chassis(0x09), 2, 0), ViewHeader(3, 0) + std::string(kChassisHead, strstr(kChassisHead, "Bootup")));
}

TEST_F(SystemViewTest, ChassisNames) {
  // The low seven bits choose the type name: 9Dh gives lock Yes and type 1Dh, 0Eh gives lock No.
  // Types 00h, 1Eh and 7Fh have no name and print the out-of-spec text. State values past the
  // known ones print "None".
  struct {
    UINT8 Offset, Value;
    const char *Lines;
  } const Cases[] = {
      {0x05, 0x91, "Chassis lock          :Yes\nType                  :Main Server Chassis\n"},
      {0x05, 0x1E, "Chassis lock          :No\nType                  :<OUT OF SPEC>\n"},
      {0x05, 0xFF, "Chassis lock          :Yes\nType                  :<OUT OF SPEC>\n"},
      {0x05, 0x00, "Chassis lock          :No\nType                  :<OUT OF SPEC>\n"},
      {0x05, 0x0E, "Chassis lock          :No\nType                  :Sub Noteboot\n"},
      {0x05, 0x9D, "Chassis lock          :Yes\nType                  :Blade Enclosure\n"},
      {0x09, 0x06, "Bootup State          :Non-recoverable\n"},
      {0x0A, 0x07, "Power Supply State    :None\n"},
      {0x0B, 0xFF, "Thermal State         :None\n"},
      {0x0C, 0x03, "Security Status       :Safe\n"},
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = ChassisFormatted(0x1C);
    Formatted[Case.Offset] = Case.Value;
    // Offset serves twice, as the byte to change and as the key to ask for, so a case works only
    // where a field's key equals its offset.
    EXPECT_EQ(Field(SmbiosStructure(Formatted, kChassisStrings), Case.Offset), ViewHeader(3, 0) + Case.Lines)
        << std::hex << (int)Case.Offset << " " << (int)Case.Value;
  }
}

TEST_F(SystemViewTest, ChassisFieldKeys) {
  // Key 19 prints two lines, the elements and the SKU number behind them, since the latter moves
  // with the elements. Its present offset, 27, is therefore refused as a key, and so is 21, the
  // first element byte.
  const char *const Elements = "Contained Elements    :002 91 01 02 1B 00 04 \nSKU Number            :05\n";
  // No key is gated, not even by the version the full view asks for the states.
  const KEY_CASE Cases[] = {
      {3, 3, 4, "Manufacturer Name :Vornix\n"},
      {3, 3, 6, "Version           :VC-3\n"},
      {3, 3, 7, "Serial Number     :CH-1\n"},
      {3, 3, 8, "Asset Tag                :AT-3\n"},
      {1, 9, 9, "Bootup State          :Safe\n"},
      {1, 9, 12, "Security Status       :Safe\n"},
      {3, 3, 13, "OEM_defined           :1234ABCD\n"},
      {3, 3, 17, "Height                :04\n"},
      {3, 3, 18, "Number of Power Cards :02\n"},
      {3, 3, 19, Elements},
      {3, 3, 20, "Element Record Length :03\n"},
      {3, 3, 21, kOffsetMessage},
      {3, 3, 27, kOffsetMessage},
      {3, 3, 14, kOffsetMessage},
      {3, 3, 3, kOffsetMessage},
  };
  ExpectKeys(Chassis(0x1C), Cases, ARRAY_SIZE(Cases));
}

// Element counts whose bytes run past the structure stop at its end; a count that puts the SKU byte
// beyond any structure leaves it out.
TEST_F(SystemViewTest, ChassisElementsPastTheEnd) {
  std::vector<UINT8> Formatted = ChassisFormatted(0x1C);
  // FFh * FFh asks for 65025 bytes, but printing stops at the structure's end after seven. The
  // last of them, 05, is the former SKU byte, now read as element data, and no SKU line follows.
  Formatted[0x13] = 0xFF;
  Formatted[0x14] = 0xFF;
  EXPECT_EQ(Field(SmbiosStructure(Formatted, kChassisStrings), 19),
            ViewHeader(3, 0) + "Contained Elements    :0FF 91 01 02 1B 00 04 05 \n");
  // One element of zero bytes leaves the group empty, so the SKU number is read at 15h itself and
  // shows 91h, the old first element byte.
  Formatted[0x13] = 1;
  Formatted[0x14] = 0;
  EXPECT_EQ(Field(SmbiosStructure(Formatted, kChassisStrings), 19),
            ViewHeader(3, 0) + "Contained Elements    :001 \nSKU Number            :91\n");
}

// ---- Types 11 and 12 ----

TEST_F(SystemViewTest, OemStringsAndConfigurationOptions) {
  // The count claims three strings but only two exist. The lines follow the count, so the third
  // prints NULL instead of being left out.
  std::vector<UINT8> Oem = SmbiosStructure({11, 5, 0, 0, 3}, {"one", "two"});
  EXPECT_EQ(Full(Oem), ViewHeader(11, 0) + "OEM String 1: one\nOEM String 2: two\nOEM String 3: NULL\n");
  std::vector<UINT8> Options = SmbiosStructure({12, 5, 0, 0, 2}, {"JP1", "JP2"});
  // Type 12 prints under the same "OEM String" label as type 11.
  EXPECT_EQ(Full(Options), ViewHeader(12, 0) + "OEM String 1: JP1\nOEM String 2: JP2\n");
  EXPECT_EQ(Full(SmbiosStructure({11, 5, 0, 0, 0}, {"unused"})), ViewHeader(11, 0));
  // A structure without its count byte has no strings to show.
  EXPECT_EQ(Full(SmbiosStructure({12, 4, 0, 0}, {"x"})), ViewHeader(12, 0));

  // Keys are string numbers from 1 up to the count, not offsets. Key 3 is within the count and
  // prints NULL, while 0 and 4 are outside it and get the message.
  const KEY_CASE Cases[] = {
      {3, 3, 0, kOffsetMessage}, {3, 3, 1, "OEM String 1: one\n"}, {3, 3, 2, "OEM String 2: two\n"},
      {3, 3, 3, "OEM String 3: NULL\n"}, {3, 3, 4, kOffsetMessage}, {3, 3, 255, kOffsetMessage},
  };
  ExpectKeys(Oem, Cases, ARRAY_SIZE(Cases));
  EXPECT_EQ(Field(Options, 2), ViewHeader(12, 0) + "OEM String 2: JP2\n");
  EXPECT_EQ(Field(Options, 3), ViewHeader(12, 0) + kOffsetMessage);
}

// ---- Type 13 ----

TEST_F(SystemViewTest, LanguageIsTheStringTheCurrentByteNumbers) {
  // A current byte of 0 falls back to the first string, the same result as 1. Numbers past the
  // last string print an empty value, not NULL as in the OEM strings.
  struct {
    UINT8 Current;
    const char *Shown;
  } const Cases[] = {{0, "en|US|iso8859-1"}, {1, "en|US|iso8859-1"}, {2, "fr|FR|iso8859-1"}, {3, ""}, {255, ""}};
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = Area(13, 0x16);
    Formatted[0x04] = 2;
    Formatted[0x15] = Case.Current;
    std::vector<UINT8> Bytes = SmbiosStructure(Formatted, {"en|US|iso8859-1", "fr|FR|iso8859-1"});
    EXPECT_EQ(Full(Bytes), ViewHeader(13, 0) + "Current Language :" + Case.Shown + "\n") << (int)Case.Current;
    // Field 15h is not shown by key: the answer is a fixed sentence, without even the header, so
    // ExpectKeys cannot be used for this type.
    EXPECT_EQ(Field(Bytes, 21), "Type 13 shows the current language,not support offset\n");
  }
  // Without the byte at 15h there is no current language.
  EXPECT_EQ(Full(SmbiosStructure(Area(13, 0x15), {"en|US|iso8859-1"})), ViewHeader(13, 0));
}

// ---- Type 14 ----

std::vector<UINT8> Group(UINT8 Items) {
  // Each item takes three bytes, a type and then a WORD handle, behind the five fixed bytes.
  std::vector<UINT8> Formatted = Area(14, 5 + 3 * Items);
  Formatted[0x04] = 1;
  for (UINT8 Index = 0; Index < Items; Index++) {
    // Types start at 0Eh so that only the first two items have names of their own. From the third
    // on the type is 10h or more and tests the fallback.
    Formatted[5 + 3 * Index] = (UINT8)(0x0E + Index);
    PutField(Formatted, 6 + 3 * Index, 2, 0x0A00 + Index);
  }
  return SmbiosStructure(Formatted, {"Fans"});
}

// Type must come padded to the table's width, since the text is compared with its trailing spaces.
std::string GroupItem(const char *Type, const char *Handle) {
  return std::string("Item    Type   :") + Type + "\nItem    Handle :     h" + Handle + "\n";
}

TEST_F(SystemViewTest, GroupAssociations) {
  const std::string First = GroupItem("Group Associations Structure       ", "0A00");
  // Length 0Bh holds two items.
  EXPECT_EQ(Full(Group(2)), ViewHeader(14, 0) + "Group Name     :Fans\n" + First +
                                GroupItem("System Event Log Structure         ", "0A01"));
  // A third item cut short is no item; item types from 10h on print the entry of 00h.
  std::vector<UINT8> Formatted = Area(14, 0x0D);
  Formatted[0x04] = 1;
  EXPECT_EQ(Occurrences(Full(SmbiosStructure(Formatted, {"Fans"})), "Item    Handle"), 2u);
  EXPECT_TRUE(Has(Full(Group(3)), GroupItem("BIOS Structure                     ", "0A02")));

  // These strings must stay named locals: the cases below keep only their c_str() pointers.
  const std::string Third = GroupItem("BIOS Structure                     ", "0A03");
  const std::string Fifth = GroupItem("BIOS Structure                     ", "0A05");
  // Keys count items from 0, except that 4 stands for the group name. The item at index 4
  // therefore cannot be reached by key, while 3 and 5 give handles 0A03 and 0A05. Past the last
  // item only the header prints.
  const KEY_CASE Cases[] = {
      {3, 3, 0, First.c_str()}, {3, 3, 3, Third.c_str()}, {3, 3, 4, "Group Name :Fans\n"},
      {3, 3, 5, Fifth.c_str()}, {3, 3, 6, ""},            {3, 3, 255, ""},
  };
  ExpectKeys(Group(6), Cases, ARRAY_SIZE(Cases));
  // Key 4 names the group also when there are fewer items; past the items a key prints nothing.
  EXPECT_EQ(Field(Group(2), 4), ViewHeader(14, 0) + "Group Name :Fans\n");
  EXPECT_EQ(Field(Group(2), 2), ViewHeader(14, 0));
}

// ---- Type 15 ----

std::vector<UINT8> EventLogFormatted() {
  // 1Dh is the 17h fixed bytes plus three descriptors of two bytes each. The count at 15h and the
  // size at 16h below must agree with that.
  std::vector<UINT8> Bytes = Area(15, 0x1D);
  PutField(Bytes, 0x04, 2, 0x1000);
  PutField(Bytes, 0x06, 2, 0x0000);
  PutField(Bytes, 0x08, 2, 0x0010);
  Bytes[0x0A] = 0x03;
  Bytes[0x0B] = 0x01;
  PutField(Bytes, 0x0C, 4, 0x1234ABCD);
  PutField(Bytes, 0x10, 4, 0xFFE30000);
  Bytes[0x14] = 1;
  Bytes[0x15] = 3;
  Bytes[0x16] = 2;
  const UINT8 Descriptors[] = {0x81, 0x01, 0x08, 0x03, 0x16, 0x00};
  memcpy(&Bytes[0x17], Descriptors, sizeof(Descriptors));
  return Bytes;
}

std::vector<UINT8> EventLog() { return SmbiosStructure(EventLogFormatted(), {}); }

TEST_F(SystemViewTest, EventLogFullView) {
  const std::string Head =
      "Log Area Length                  :1000\n"
      "Log Header Start Offset          :0000\n"
      "Log Data Start Offset            :0010\n"
      "Access Method                    :Memory-mapped physical 32-bit addr\n"
      "Log Status                       :Use param /view Type Number 11 show filed info\n"
      "Log Change Token                 :1234ABCD\n"
      "Access Method Address            :FFE30000\n";
  // Version 2.0 still shows the three lines from the header format on, so they depend on the
  // Length alone.
  EXPECT_EQ(Full(EventLog(), 2, 0),
            ViewHeader(15, 0) + Head +
                "Log Header Format                :1\nNumber of Supported Log Type(x)  :3\n"
                "Length of each Log Type(y)       :2\n");
  // A 2.0 structure ends before the header format.
  std::vector<UINT8> Formatted = EventLogFormatted();
  Formatted.resize(0x14);
  EXPECT_EQ(Full(SmbiosStructure(Formatted, {})), ViewHeader(15, 0) + Head);
}

// Values above 04h are reserved (05h to 7Fh) or the vendor's (80h up): they print their value.
TEST_F(SystemViewTest, EventLogAccessMethods) {
  // 04h is the last value with a name. The fallback shows the raw byte as two hex digits and is
  // not padded to the width of the names.
  struct {
    UINT8 Value;
    const char *Name;
  } const Cases[] = {{0x00, "8-bit index port & 8-bit data pr  "}, {0x01, "Two 8-bit index pr & 8-bit data pr"},
                     {0x02, "16-bit index pr & 8-bit data pr   "}, {0x04, "General-Purpose NonVolatile Data  "},
                     {0x05, "Unknown [05]"},                       {0x80, "Unknown [80]"},
                     {0xFF, "Unknown [FF]"}};
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = EventLogFormatted();
    Formatted[0x0A] = Case.Value;
    EXPECT_EQ(Field(SmbiosStructure(Formatted, {}), 10),
              ViewHeader(15, 0) + "Access Method                    :" + Case.Name + "\n")
        << (int)Case.Value;
  }
}

TEST_F(SystemViewTest, EventLogFieldKeys) {
  // Key 20 answers at 2.0, so it has no version gate. Keys 5 and 13 point inside a field, and 24
  // is the second byte of the descriptors, of which only the first is a key.
  const KEY_CASE Cases[] = {
      {3, 3, 4, "Log Area Length                  :1000\n"},
      {3, 3, 8, "Log Data Start Offset            :0010\n"},
      {3, 3, 11, "                       *System event-log*\nLog area Valid:YES\nLog area full:NO\n"},
      {3, 3, 12, "Log Change Token                 :1234ABCD\n"},
      {3, 3, 16, "Access Method Address            :FFE30000\n"},
      {2, 0, 20, "Log Header Format                :1\n"},
      {3, 3, 21, "Number of Supported Log Type(x)  :3\n"},
      {3, 3, 22, "Length of each Log Type(y)       :2\n"},
      {3, 3, 5, kOffsetMessage},
      {3, 3, 13, kOffsetMessage},
      {3, 3, 24, kOffsetMessage},
  };
  ExpectKeys(EventLog(), Cases, ARRAY_SIZE(Cases));

  // The first descriptor byte (81h) under the 27 log type names: bits 0 and 7 set, the rest clear.
  std::string Types = Field(EventLog(), 23);
  EXPECT_TRUE(Has(Types, "                       *List of event-log*\nReserved.                       :YES\n"));
  // Bit 7 is the last bit of the byte that is read. The next descriptor byte, 01h, would turn POST
  // Error to YES if the list went on into it, so the NO shows that one byte is used and the
  // remaining names print as clear.
  EXPECT_TRUE(Has(Types, "POST Memory Resize              :YES\nPOST Error                      :NO\n"));
  EXPECT_TRUE(Has(Types, "alog record with this type is found.:NO\n"));
  EXPECT_EQ(std::count(Types.begin(), Types.end(), '\n'), 3 + 1 + 27);
  // Exactly two lines say YES, for bits 0 and 7, which covers the names not searched for one by
  // one.
  EXPECT_EQ(Occurrences(Types, ":YES\n"), 2u);
  // A log without descriptors has no byte at 17h.
  std::vector<UINT8> Formatted = EventLogFormatted();
  // Cutting at 17h leaves the counts at 15h and 16h in place and removes the descriptors they
  // describe. Key 23 then prints the header alone.
  Formatted.resize(0x17);
  EXPECT_EQ(Field(SmbiosStructure(Formatted, {}), 23), ViewHeader(15, 0));
}

// ---- Type 23 ----

TEST_F(SystemViewTest, SystemReset) {
  std::vector<UINT8> Formatted = Area(23, 0x0D);
  // 33h splits into bit 5 = 1 (watchdog), bits 4:3 = 10b (option on limit), bits 2:1 = 01b
  // (option) and bit 0 = 1 (status). The lines print from the high bits to the low ones.
  Formatted[0x04] = 0x33;
  PutField(Formatted, 0x05, 2, 0x0002);
  PutField(Formatted, 0x07, 2, 0x0005);
  PutField(Formatted, 0x09, 2, 0x000A);
  PutField(Formatted, 0x0B, 2, 0xFFFF);
  std::vector<UINT8> Bytes = SmbiosStructure(Formatted, {});
  EXPECT_EQ(Full(Bytes), ViewHeader(23, 0) +
                             "Watchdog Timer Installed :True \nBoot Option on Limit     :System utilities\n"
                             "Boot Option              :Operating system\nStatus                   :Enabled \n"
                             "Reset Count              :0002h\nReset Limit              :0005h\n"
                             "Timer Interval           :000Ah\nTimeout                  :FFFFh\n");
  // An option of 00b prints the same name as 01b. 1Eh sets both options to 11b with the watchdog
  // and the status off. E5h also sets bits 7:6, which no line shows.
  struct {
    UINT8 Capabilities;
    const char *Lines;
  } const Capabilities[] = {
      {0x00, "Watchdog Timer Installed :False\nBoot Option on Limit     :Operating system\n"
             "Boot Option              :Operating system\nStatus                   :Disabled\n"},
      {0x1E, "Watchdog Timer Installed :False\nBoot Option on Limit     :Do not reboot   \n"
             "Boot Option              :Do not reboot   \nStatus                   :Disabled\n"},
      {0xE5, "Watchdog Timer Installed :True \nBoot Option on Limit     :Operating system\n"
             "Boot Option              :System utilities\nStatus                   :Enabled \n"},
  };
  for (const auto &Case : Capabilities) {
    // Bytes was built before this loop and holds its own copy, so the key cases after it still see
    // the original structure.
    Formatted[0x04] = Case.Capabilities;
    EXPECT_EQ(Field(SmbiosStructure(Formatted, {}), 4), ViewHeader(23, 0) + Case.Lines) << (int)Case.Capabilities;
  }
  const KEY_CASE Cases[] = {
      {3, 3, 5, "Reset Count              :0002h\n"},    {3, 3, 7, "Reset Limit              :0005h\n"},
      {3, 3, 9, "Timer Interval           :000Ah\n"},    {3, 3, 11, "Timeout                  :FFFFh\n"},
      {3, 3, 6, kOffsetMessage},                         {3, 3, 13, kOffsetMessage},
  };
  ExpectKeys(Bytes, Cases, ARRAY_SIZE(Cases));
}

// ---- Type 24 ----

TEST_F(SystemViewTest, HardwareSecurityFieldViewIsTheFullView) {
  // E4h is 11 10 01 00 in binary, one pair of bits for each line from the top down, so a single
  // byte covers all four status names.
  std::vector<UINT8> Bytes = SmbiosStructure({24, 5, 0, 0, 0xE4}, {});
  const std::string Expected = ViewHeader(24, 0) +
                               "Power-on Password Status      : Unknown\n"
                               "Keyboard Password Status      : Not Implemented\n"
                               "Administartor Password Status : Enabled\n"
                               "Front Panel Reset Status      : Disabled\n";
  EXPECT_EQ(Full(Bytes), Expected);
  // The key is ignored for this type: even 0 and 200, which name no field, give the full view and
  // no offset message.
  for (UINT8 Key : {0, 4, 5, 200}) {
    EXPECT_EQ(Field(Bytes, Key), Expected) << (int)Key;
  }
}

// ---- Type 25 ----

TEST_F(SystemViewTest, PowerControlsClampTheirBytes) {
  const char *const Labels[] = {"Next Scheduled Power_on Month        : ", "Next Scheduled Power_on Day_of_Month : ",
                                "Next Scheduled Power_on Hour         : ", "Next Scheduled Power_on Minute       : ",
                                "Next Scheduled Power_on Second       : "};
  // The lower bound is 01 for all five bytes, so hour 00 and second 00 print as 01. The upper
  // bounds are 12h, 31h, 23h, 59h and 59h. 1Fh is no BCD number but lies below 59h, so it prints
  // unchanged.
  struct {
    UINT8 Bytes[5];
    const char *Shown[5];
  } const Cases[] = {
      {{0x13, 0x31, 0x00, 0x59, 0x00}, {"12", "31", "01", "59", "01"}},
      {{0x03, 0x15, 0x06, 0x30, 0x45}, {"03", "15", "06", "30", "45"}},
      {{0xFF, 0x32, 0x24, 0x60, 0xFF}, {"12", "31", "23", "59", "59"}},
      // BCD or not, the bytes compare as plain numbers.
      {{0x00, 0x00, 0x01, 0x01, 0x1F}, {"01", "01", "01", "01", "1F"}},
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = Area(25, 9);
    memcpy(&Formatted[4], Case.Bytes, 5);
    std::vector<UINT8> Bytes = SmbiosStructure(Formatted, {});
    std::string Expected = ViewHeader(25, 0);
    for (UINTN Index = 0; Index < 5; Index++) {
      // The five fields are one byte each from 04h on, so key 4 + Index and label Index belong
      // together. The expected full view is just these lines in order.
      Expected += std::string(Labels[Index]) + Case.Shown[Index] + "\n";
      // Each key prints its own line alone.
      EXPECT_EQ(Field(Bytes, (UINT8)(4 + Index)), ViewHeader(25, 0) + Labels[Index] + Case.Shown[Index] + "\n");
    }
    EXPECT_EQ(Full(Bytes), Expected);
  }
  // 9 is the first offset behind the structure and 3 lies in the header. Both are refused, which
  // bounds the valid keys to 4 through 8.
  EXPECT_EQ(Field(SmbiosStructure(Area(25, 9), {}), 9), ViewHeader(25, 0) + kOffsetMessage);
  EXPECT_EQ(Field(SmbiosStructure(Area(25, 9), {}), 3), ViewHeader(25, 0) + kOffsetMessage);
}

// ---- Type 30 ----

TEST_F(SystemViewTest, RemoteAccess) {
  std::vector<UINT8> Bytes = SmbiosStructure({30, 6, 0, 0, 1, 0x01}, {"Vornix BMC"});
  EXPECT_EQ(Full(Bytes), ViewHeader(30, 0) +
                             "Manufacturer Name : Vornix BMC\n"
                             "Connections       : Use param /view Type Number 5 show filed info\n");
  // Key 5 lists the bits of the byte 01h, so only the inbound line says YES.
  const KEY_CASE Cases[] = {
      {3, 3, 4, "Manufacturer Name : Vornix BMC\n"},
      {3, 3, 5, "                       *Connections*\nInbound Connection Enabled :YES\n"
                "Outbound Connection Enabled:NO\n"},
      {3, 3, 6, kOffsetMessage},
  };
  ExpectKeys(Bytes, Cases, ARRAY_SIZE(Cases));
}

// ---- Type 32 ----

TEST_F(SystemViewTest, BootStatusBytesFollowTheLength) {
  // The number of bytes is Length - 0Ah, held between 1 and 20: 0Ch gives 2, 1Eh gives 20, and 30h
  // would give 38 but is lowered to 20.
  struct {
    UINT8 Length;
    const char *Shown;
  } const Cases[] = {
      {0x0B, "00 "},
      {0x0C, "00 01 "},
      {0x14, "00 01 02 03 04 05 06 07 08 09 "},
      {0x1E, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 "},
      {0x30, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 "},
      // Raised to one byte, which lies past the Length.
      {0x0A, ""},
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = Area(32, Case.Length);
    // Each byte holds its own distance from 0Ah, so the printed row shows both where reading began
    // and where it stopped. At Length 0Ah the loop writes nothing.
    for (UINTN Offset = 0x0A; Offset < Case.Length; Offset++) {
      Formatted[Offset] = (UINT8)(Offset - 0x0A);
    }
    std::vector<UINT8> Bytes = SmbiosStructure(Formatted, {});
    std::string Expected = ViewHeader(32, 0) + "Boot Status :" + Case.Shown + "\n";
    EXPECT_EQ(Full(Bytes), Expected) << (int)Case.Length;
    EXPECT_EQ(Field(Bytes, 10), Expected) << (int)Case.Length;
    // Key 0 names no field but gives the same output as the field's own key and the full view.
    EXPECT_EQ(Field(Bytes, 0), Expected) << (int)Case.Length;
  }
}

// ---- Name tables ----

// Names of one table share their width where the table pads them (bit lists from their first named bit).
TEST(SystemViewNames, PaddedNamesShareOneWidth) {
  for (const VIEW_NAME_TABLE *Table : {&gBoardTypeNames, &gGroupItemTypeNames, &gAccessMethodNames,
                                       &gResetBootOptionNames, &gWatchdogNames, &gResetStatusNames}) {
    // The first entry sets the width for its table, so a table listed here needs at least one
    // entry. The field views print these names with their padding, which is why the widths matter.
    size_t Width = strlen(Table->Entries[0].Name);
    for (UINTN Index = 0; Index < Table->Count; Index++) {
      EXPECT_EQ(strlen(Table->Entries[Index].Name), Width) << Table->Entries[Index].Name;
    }
  }
  struct {
    const CHAR8 *const *Bits;
    // First skips titles that are empty on purpose: the characteristics list begins with two of
    // them, for bits 0 and 1, and comparing widths from there would fail.
    UINTN First, Count;
  } const Lists[] = {
      {gBiosCharacteristicsBits, 2, 32}, {gBiosCharacteristicsVendorBits, 0, 32}, {gBiosCharExtension1Bits, 0, 8},
      {gBiosCharExtension2Bits, 0, 3},   {gBoardFeatureBits, 0, 5},              {gRemoteAccessConnectionBits, 0, 2},
  };
  for (const auto &List : Lists) {
    UINTN Count = 0;
    // The bit lists carry no count and end with a null pointer. Counting up to it first also
    // bounds the width loop, so a list of the wrong size fails the count check without being read
    // past its end.
    while (List.Bits[Count] != nullptr) {
      Count++;
    }
    EXPECT_EQ(Count, List.Count) << List.Bits[List.First];
    for (UINTN Index = List.First + 1; Index < Count; Index++) {
      EXPECT_EQ(strlen(List.Bits[Index]), strlen(List.Bits[List.First])) << List.Bits[Index];
    }
  }
  // This list is checked for its count alone. Its names are not held to one width, and the 27
  // matches the number of lines EventLogFieldKeys expects for key 23.
  UINTN EventTypes = 0;
  while (gEventLogTypeBits[EventTypes] != nullptr) {
    EventTypes++;
  }
  EXPECT_EQ(EventTypes, 27u);
}

}  // namespace
