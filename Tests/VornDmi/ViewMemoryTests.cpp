// Memory views: controller and module (5, 6), array and device (16, 17), errors (18, 33), mapped
// addresses (19, 20) and channel (37).
#include "ViewFixture.h"

namespace {

// Checks, character by character, the text that the views of memory structures print. Builder
// functions lay out one raw structure per type; a test then changes a field, cuts the length or
// picks a version or key, passes the bytes through SmbiosStructure and compares what FullOf or
// FieldOf returns with ViewHeader plus the expected lines. Most checks are tables of cases run in
// a loop. The views of one test share mSmbios, so a test calls Boot before each view after its
// first, directly or through ViewWith and FieldAt. A valid key with nothing to show leaves the
// header alone, while a key that names no field gives kOffsetMessage.
struct FIELD {
  // Counted from the start of the structure, so the type byte is offset 0 and the first field
  // after the four header bytes is offset 4.
  UINT8 Offset;
  // In bytes; the tables here use 1, 2, 4 and 8.
  UINT8 Width;
  // 64 bits wide so that the 8-byte capacities and addresses fit without being cut.
  UINT64 Value;
};

// A formatted area of Length bytes with the fields set (the Length byte is set from the size).
std::vector<UINT8> Formatted(UINT8 Type, UINT8 Length, std::initializer_list<FIELD> Fields) {
  // Bytes that no FIELD names stay 0, the handle in bytes 2 and 3 included. Length must be at
  // least 1 because the type goes into byte 0.
  std::vector<UINT8> Bytes(Length, 0);
  Bytes[0] = Type;
  // Fields are written in list order, and each must lie within Length.
  for (const FIELD &Field : Fields) {
    PutField(Bytes, Field.Offset, Field.Width, Field.Value);
  }
  return Bytes;
}

// One field changed, then the field view at Key (or the full view for Key -1).
struct VALUE_CASE {
  UINT8 Offset;
  // In bytes, and it must match the real field: a width that is too small would leave part of the
  // builder's default value in place.
  UINT8 Width;
  UINT64 Value;
  // Signed and wider than a key byte, so that -1 stays distinct from the 256 real keys; 255 is
  // itself a key that tests use.
  INT32 Key;
  // The text expected after the ViewHeader line, trailing padding included. ModuleBanksAndSizes
  // shortens it for key 5 and adds the label itself.
  const char *Shown;
};

// The counterpart of VALUE_CASE: the structure stays as built, while the table version and the key
// vary. It suits checks of which keys are accepted and from which version on.
struct KEY_CASE {
  UINT8 Major, Minor;
  UINT8 Key;
  // A plain pointer that owns nothing. Where a table takes it from c_str(), the std::string behind
  // it must be declared before the table and outlive the loop.
  const char *Shown;
};

// Builds the expected text of a bit field: an indented title between asterisks, then the given
// lines in bit order, lowest bit first, each ended with a newline. Callers pass the lines without
// "\n".
const std::string BitList(const char *Title, std::initializer_list<const char *> Lines) {
  std::string Text = std::string("                       *") + Title + "*\n";
  for (const char *Line : Lines) {
    Text += std::string(Line) + "\n";
  }
  return Text;
}

// Adds two helpers to the view fixture, both of which boot first, so a loop can call them case
// after case. ViewWith varies the bytes of the structure, FieldAt varies the version and key.
class MemoryViewTest : public ViewTest {
 protected:
  // The view of Bytes with one field changed, in a table of Major.Minor.
  std::string ViewWith(std::vector<UINT8> Bytes, const std::vector<std::string> &Strings, UINT8 Major, UINT8 Minor,
                       const VALUE_CASE &Case) {
    // Many cases of one test go through the same mSmbios, so each one starts from a new boot
    // instead of building on the table of the case before.
    mSmbios.Boot();
    // Bytes is a by-value copy, so the change does not reach the next case. It has to happen
    // before SmbiosStructure, which builds the finished structure from these bytes.
    PutField(Bytes, Case.Offset, Case.Width, Case.Value);
    std::vector<UINT8> Structure = SmbiosStructure(Bytes, Strings);
    // The sign test comes before the cast: as a UINT8, -1 would turn into key 255.
    return Case.Key < 0 ? FullOf(Structure, Major, Minor) : FieldOf(Structure, Major, Minor, (UINT8)Case.Key);
  }
  // Takes a finished structure and leaves it unchanged; version and key come from the case.
  std::string FieldAt(const std::vector<UINT8> &Structure, const KEY_CASE &Case) {
    mSmbios.Boot();
    return FieldOf(Structure, Case.Major, Case.Minor, Case.Key);
  }
};

// ---- Type 5 ----

// The bit list of memory types 0500h (types 5 and 6).
const char *const kMemoryTypesDimmSdram =
    "                       *Memory Types*\n"
    "Other Memory    :NO\nUnknown Memory  :NO\nStandard Memory :NO\nFast Page Memory:NO\n"
    "EDO Memory      :NO\nParity Memory   :NO\nECC Memory      :NO\nSIMM            :NO\n"
    "DIMM            :YES\nBurst EDO       :NO\nSDRAM           :YES\n";

// A controller with two slots. The count at 0Eh is followed by that many 2-byte handles from 0Fh
// and then one last byte, so the length is 15 + 2 * 2 + 1 = 20, or 14h. Changing the number of
// handles moves the last byte and the length.
std::vector<UINT8> Controller() {
  return Formatted(5, 0x14, {{0x04, 1, 0x06}, {0x05, 1, 0x08}, {0x06, 1, 0x03}, {0x07, 1, 0x04}, {0x08, 1, 0x0A},
                             {0x09, 2, 0x0004}, {0x0B, 2, 0x0500}, {0x0D, 1, 0x02}, {0x0E, 1, 2}, {0x0F, 2, 0x0101},
                             {0x11, 2, 0x0102}, {0x13, 1, 0x08}});
}

// In the full view bit fields do not show their bits but a line that points to a field view; the
// lists themselves are checked under keys 5, 9, 11 and 13 in the next test.
TEST_F(MemoryViewTest, ControllerFullView) {
  // The maximum size is stored as a power of two: 0Ah gives 2^10 = 1024 MB.
  EXPECT_EQ(FullOf(SmbiosStructure(Controller(), {}), 2, 3),
            ViewHeader(5, 0) +
                "Error Detecting Method             :64-bit ECC  \n"
                "Error Correcting Caps              :Use param /view Type Number 5 show filed info\n"
                "Supported Interleave               :One Way Interleave    \n"
                "Current Interleave                 :Two Way Interleave    \n"
                "Maximum Memory Module Size         :1024 MB\n"
                "Supported Speeds                   :Use param /view Type Number 9 show filed info\n"
                "Supported Memory Types             :Use param /view Type Number 11 show filed info\n"
                "Memory Module Voltage              :Use param /view Type Number 13 show filed info\n"
                "Number of Associated Memory Slots  :02\n"
                "Memory Module Configuration Handle :Use param /view Type Number 8 show filed info\n");
}

// Each case changes one field and reads it back by key, where the key is the offset of the field.
// Offsets inside a field (10, 12, 16), in the header (3) or at the last byte (19) give
// kOffsetMessage.
TEST_F(MemoryViewTest, ControllerValuesAndKeys) {
  // Codes without a name differ by field: error detecting 09h falls back to None, interleave 08h
  // to Unknown. Bit lists go by bit number: 29h is bits 0, 3 and 5, so Other, Single Bit and
  // Scrubbing say YES; FF14h has bits 2 and 4 in its low byte, so 70ns and 50ns. Sizes are powers
  // padded to four digits: 00h is 0001, 28h is 2^40. With a count of 9, the 20 - 15 = 5 bytes from
  // 0Fh on still hold just two whole handles.
  const VALUE_CASE Cases[] = {
      {0x04, 1, 0x08, 4, "Error Detecting Method             :CRC         \n"},
      {0x04, 1, 0x00, 4, "Error Detecting Method             :None        \n"},
      {0x04, 1, 0x09, 4, "Error Detecting Method             :None        \n"},
      {0x04, 1, 0x01, 4, "Error Detecting Method             :Other       \n"},
      {0x06, 1, 0x07, 6, "Supported Interleave               :Sixteen Way Interleave\n"},
      {0x06, 1, 0x00, 6, "Supported Interleave               :Unknown               \n"},
      {0x07, 1, 0x08, 7, "Current Interleave                 :Unknown               \n"},
      {0x08, 1, 0x0A, 8, "Maximum Memory Module Size         :1024 MB\n"},
      {0x08, 1, 0x00, 8, "Maximum Memory Module Size         :0001 MB\n"},
      // Beyond 32 bits the power stays exact.
      {0x08, 1, 0x28, 8, "Maximum Memory Module Size         :1099511627776 MB\n"},
      {0x0E, 1, 0x02, 14, "Number of Associated Memory Slots  :02\n"},
      {0x05, 1, 0x29, 5,
       "                       *Error Correcting Capability*\n"
       "Other Error Correcting     :YES\nUnknown Error Correcting   :NO\nNone Error Correcting      :NO\n"
       "Single Bit Error Correcting:YES\nDouble Bit Error Correcting:NO\nError Scrubbing            :YES\n"},
      {0x09, 2, 0xFF14, 9,
       "                       *Memory Speeds*\n"
       "Other Speed  :NO\nUnknown Speed:NO\n70ns Speed   :YES\n60ns Speed   :NO\n50ns Speed   :YES\n"},
      // Types 5 and 6 share the names; bits past the last name are not listed.
      {0x0B, 2, 0xF500, 11, kMemoryTypesDimmSdram},
      {0x0D, 1, 0x05, 13,
       "                       *Module Voltage*\n5V   Supported:YES\n3.3V Supported:NO\n2.9V Supported:YES\n"},
      // The associated module handles: as many as 0Eh counts, as far as the Length holds them.
      {0x0E, 1, 2, 15, "Memory Module Configuration Handle :0101 0102 \n"},
      {0x0E, 1, 0, 15, "Memory Module Configuration Handle :\n"},
      {0x0E, 1, 9, 15, "Memory Module Configuration Handle :0101 0102 \n"},
      {0x0E, 1, 2, 10, kOffsetMessage},
      {0x0E, 1, 2, 12, kOffsetMessage},
      {0x0E, 1, 2, 16, kOffsetMessage},
      {0x0E, 1, 2, 19, kOffsetMessage},
      {0x0E, 1, 2, 3, kOffsetMessage},
  };
  for (const VALUE_CASE &Case : Cases) {
    // std::hex comes after the key in the message, so the key reads in decimal as in the table and
    // the value in hex.
    EXPECT_EQ(ViewWith(Controller(), {}, 2, 3, Case), ViewHeader(5, 0) + Case.Shown)
        << "key " << Case.Key << " value " << std::hex << Case.Value;
  }
}

// ---- Type 6 ----

std::vector<UINT8> Module() {
  // Installed size 8Bh combines two facts: bit 7 says double bank and the low seven bits, 0Bh,
  // give 2^11 = 2048 MB. The enabled size 0Bh gives the same size without the bank bit. Memory
  // types 0500h sets bits 8 and 10, DIMM and SDRAM in the shared list.
  return Formatted(6, 0x0C, {{0x04, 1, 1}, {0x05, 1, 0x01}, {0x06, 1, 0x3C}, {0x07, 2, 0x0500}, {0x09, 1, 0x8B},
                             {0x0A, 1, 0x0B}, {0x0B, 1, 0x05}});
}
// One string, which is string number 1, the value the builder stores at 04h.
const std::vector<std::string> kModuleStrings = {"DIMM0"};

// The Bank Connection line has no field of its own: it comes from bit 7 of the installed size,
// although the full view prints it after the enabled size. The speed 3Ch appears in hex.
TEST_F(MemoryViewTest, ModuleFullView) {
  EXPECT_EQ(FullOf(SmbiosStructure(Module(), kModuleStrings), 2, 3),
            ViewHeader(6, 0) +
                "Socket Designation  :DIMM0\n"
                "Bank Connections    :RAS#0\n"
                "&1\n"
                "Current Speed       :3Cns\n"
                "Current Memory Type :Use param /view Type Number 7 show filed info\n"
                "Installed Size      :2048MB\n"
                "Enabled Size        :2048MB\n"
                "Bank Connection     :Double Bank\n"
                "Error Status        :Use param /view Type Number 10 show filed info\n");
}

// Covers the two packed fields of the type: the bank byte with one bank number in each half, and
// the size bytes with a power of two or a special code in the low seven bits.
TEST_F(MemoryViewTest, ModuleBanksAndSizes) {
  // Kept apart from the table because the seven bank cases share this label; the size cases spell
  // out their whole lines.
  const char *const Banks = "Bank Connections    :";
  // A bank number prints as the character '0' plus its value, so numbers above 9 leave the digits:
  // 3Ah shows 3 and ':' (30h + 0Ah), E5h shows '>' and 5. For sizes, 8Eh is 2^14 = 16384 MB on two
  // banks, and 7Dh to 7Fh give words instead of a number. FFh is 7Fh plus the bank bit, so it
  // reads as not installed yet still as Double Bank.
  const VALUE_CASE Cases[] = {
      {0x05, 1, 0x01, 5, "RAS#0\n&1\n"},
      {0x05, 1, 0xF1, 5, "No Connections\n"},
      {0x05, 1, 0x10, 5, "No Connections\n"},
      {0x05, 1, 0x22, 5, "RAS#2\n"},
      {0x05, 1, 0x0F, 5, "RAS#0\n"},
      {0x05, 1, 0x3A, 5, "RAS#3\n&:\n"},
      {0x05, 1, 0xE5, 5, "RAS#>\n&5\n"},
      {0x09, 1, 0x0B, 8, "Installed Size      :2048MB\nBank Connection     :Single Bank\n"},
      {0x09, 1, 0x8E, 8, "Installed Size      :16384MB\nBank Connection     :Double Bank\n"},
      {0x09, 1, 0x00, 8, "Installed Size      :0001MB\nBank Connection     :Single Bank\n"},
      {0x09, 1, 0x7D, 8, "Installed Size      :Not determinable\nBank Connection     :Single Bank\n"},
      {0x09, 1, 0x7E, 8, "Installed Size      :Module is installed\nBank Connection     :Single Bank\n"},
      {0x09, 1, 0x7F, 8, "Installed Size      :Module not installed\nBank Connection     :Single Bank\n"},
      {0x09, 1, 0xFF, 8, "Installed Size      :Module not installed\nBank Connection     :Double Bank\n"},
      {0x0A, 1, 0x7F, 9, "Enabled Size        :Module not installed\n"},
      {0x0A, 1, 0x0C, 9, "Enabled Size        :4096MB\n"},
  };
  for (const VALUE_CASE &Case : Cases) {
    // The label goes in front for key 5 alone; for the other keys Shown already begins with its
    // own label.
    std::string Shown = Case.Key == 5 ? std::string(Banks) + Case.Shown : Case.Shown;
    EXPECT_EQ(ViewWith(Module(), kModuleStrings, 2, 3, Case), ViewHeader(6, 0) + Shown) << std::hex << Case.Value;
  }
}

// The keys from 8 on name the field one byte further.
TEST_F(MemoryViewTest, ModuleKeys) {
  // Error status 05h has bits 0 and 2 set, hence YES, NO, YES. This three-line form is expected
  // for versions 1.9, 2.1 and 3.3.
  const std::string ErrorStatus3 =
      BitList("Error Status", {"Uncorectable errors:YES", "Corectable errors  :NO", "From the event log :YES"});
  // Version 2.0 lists two bits and pads the second label differently, so this text cannot be cut
  // out of the three-line one.
  const std::string ErrorStatus2 = BitList("Error Status", {"Uncorectable errors:YES", "Corectable errors:NO"});
  // Key 8 shows the byte at 09h, key 9 the one at 0Ah and key 10 the one at 0Bh, so key 11 is
  // refused although the structure has a byte there. Key 4 pads its label wider than the full view
  // does.
  const KEY_CASE Cases[] = {
      {2, 3, 4, "Socket Designation       :DIMM0\n"},
      {2, 3, 6, "Current Speed       :3Cns\n"},
      {2, 3, 7, kMemoryTypesDimmSdram},
      {2, 3, 8, "Installed Size      :2048MB\nBank Connection     :Double Bank\n"},
      {2, 3, 9, "Enabled Size        :2048MB\n"},
      {2, 0, 10, ErrorStatus2.c_str()},
      {2, 1, 10, ErrorStatus3.c_str()},
      {1, 9, 10, ErrorStatus3.c_str()},
      {3, 3, 10, ErrorStatus3.c_str()},
      {2, 3, 11, kOffsetMessage},
      {2, 3, 12, kOffsetMessage},
      {2, 3, 0, kOffsetMessage},
  };
  for (const KEY_CASE &Case : Cases) {
    // Version and key are cast to int because a UINT8 would be streamed as a character, often an
    // unprintable one.
    EXPECT_EQ(FieldAt(SmbiosStructure(Module(), kModuleStrings), Case), ViewHeader(6, 0) + Case.Shown)
        << "key " << (int)Case.Key << " on " << (int)Case.Major << "." << (int)Case.Minor;
  }
}

// ---- Type 16 ----

std::vector<UINT8> Array() {
  // The first 0Fh bytes hold the older fields; the 8-byte extended capacity fills 0Fh to 16h and
  // brings the length to 17h. The tests rely on that boundary when they cut the structure.
  return Formatted(16, 0x17, {{0x04, 1, 0x03}, {0x05, 1, 0x03}, {0x06, 1, 0x06}, {0x07, 4, 0x80000000},
                              {0x0B, 2, 0xFFFE}, {0x0D, 2, 0x0004}, {0x0F, 8, 0x0000020000000000ULL}});
}

// Runs three groups: the full view, the effect of length against version on the extended capacity,
// and single fields by key.
TEST_F(MemoryViewTest, ArrayViews) {
  // Leaves out the extended capacity so that the same text serves both the full and the shortened
  // structure. The 4-byte capacity prints as stored, in hex, even when the extended one is
  // present.
  const std::string Body = "Location                        :System board or motherboard\n"
                           "Use                             :System memory\n"
                           "Memory Error Correction         :Multi-bit ECC\n"
                           "Maximum Capacity                :80000000KB\n"
                           "Memory Error Information Handle :FFFE\n"
                           "Number of Memory Devices        :0004\n";
  const std::string Extended = "Extended Maximum Capacity       :0000020000000000\n";
  EXPECT_EQ(FullOf(SmbiosStructure(Array(), {}), 2, 7), ViewHeader(16, 0) + Body + Extended);
  // No version gate on the extended capacity: a structure of the older length leaves it out, even in a
  // newer table, and its key prints nothing.
  std::vector<UINT8> Short = Array();
  // Cuts exactly where the extended capacity begins. It has to come before SmbiosStructure, so
  // that the Length byte agrees with the bytes present.
  Short.resize(0x0F);
  mSmbios.Boot();
  EXPECT_EQ(FullOf(SmbiosStructure(Short, {}), 3, 3), ViewHeader(16, 0) + Body);
  mSmbios.Boot();
  // Key 15 is a valid key of this type, so the missing field gives the header alone and not
  // kOffsetMessage.
  EXPECT_EQ(FieldOf(SmbiosStructure(Short, {}), 3, 3, 15), ViewHeader(16, 0));
  mSmbios.Boot();
  // The reverse case: a 2.1 table with the long structure still shows the line, because the Length
  // alone decides.
  EXPECT_EQ(FullOf(SmbiosStructure(Array(), {}), 2, 1), ViewHeader(16, 0) + Body + Extended);

  // The location codes have a gap: 0Ah is named, 0Bh and 9Fh are Unknown, A2h and A3h are named
  // again and A4h is Unknown. Code 0 prints an empty name, not Unknown. Numbers are in hex, so
  // 0010 stands for 16 devices. The shift needs the ULL operand, since bit 41 does not fit in an
  // int. Key 23 equals the length and is refused like the offsets inside fields.
  const VALUE_CASE Cases[] = {
      {0x04, 1, 0xA2, 4, "Location                        :PC-98/E add-on card\n"},
      {0x04, 1, 0xA3, 4, "Location                        :PC-98/Local bus add-on card\n"},
      {0x04, 1, 0x0A, 4, "Location                        :NuBus\n"},
      {0x04, 1, 0x0B, 4, "Location                        :Unknown\n"},
      {0x04, 1, 0xA4, 4, "Location                        :Unknown\n"},
      {0x04, 1, 0x9F, 4, "Location                        :Unknown\n"},
      {0x04, 1, 0x00, 4, "Location                        :\n"},
      {0x05, 1, 0x07, 5, "Use                             :Cache memory\n"},
      {0x05, 1, 0x08, 5, "Use                             :Unknown\n"},
      {0x06, 1, 0x07, 6, "Memory Error Correction         :CRC\n"},
      {0x06, 1, 0xFF, 6, "Memory Error Correction         :Unknown\n"},
      {0x07, 4, 0x04000000, 7, "Maximum Capacity                :04000000KB\n"},
      {0x0B, 2, 0x0106, 11, "Memory Error Information Handle :0106\n"},
      {0x0D, 2, 0x0010, 13, "Number of Memory Devices        :0010\n"},
      {0x0F, 8, 0x1ULL << 41, 15, "Extended Maximum Capacity       :0000020000000000\n"},
      {0x0D, 2, 0x0010, 8, kOffsetMessage},
      {0x0D, 2, 0x0010, 14, kOffsetMessage},
      {0x0D, 2, 0x0010, 16, kOffsetMessage},
      {0x0D, 2, 0x0010, 23, kOffsetMessage},
  };
  for (const VALUE_CASE &Case : Cases) {
    EXPECT_EQ(ViewWith(Array(), {}, 3, 3, Case), ViewHeader(16, 0) + Case.Shown) << "key " << Case.Key;
  }
}

// ---- Type 17 ----

std::vector<UINT8> Device(UINT8 Length = 0x5C) {
  // Fills the longest layout first, so that the writes fit whatever Length the caller wants; the
  // cut comes afterwards.
  std::vector<UINT8> Bytes = Formatted(
      17, 0x5C,
      {{0x04, 2, 0x000B},   {0x06, 2, 0xFFFE},   {0x08, 2, 72},       {0x0A, 2, 64},       {0x0C, 2, 0x7FFF},
       {0x0E, 1, 0x09},     {0x0F, 1, 0x00},     {0x10, 1, 1},        {0x11, 1, 2},        {0x12, 1, 0x1A},
       {0x13, 2, 0x2080},   {0x15, 2, 0xFFFF},   {0x17, 1, 3},        {0x18, 1, 4},        {0x19, 1, 5},
       {0x1A, 1, 6},        {0x1B, 1, 0x02},     {0x1C, 4, 0x00010000}, {0x20, 2, 3200},   {0x22, 2, 1200},
       {0x24, 2, 1350},     {0x26, 2, 1260},     {0x28, 1, 0x07},     {0x29, 2, 0x0018},   {0x2B, 1, 7},
       {0x2C, 2, 0x2C80},   {0x2E, 2, 0x0123},   {0x30, 2, 0x1A89},   {0x32, 2, 0x0456},
       {0x34, 8, 0x0000001000000000ULL},         {0x3C, 8, 0x0000000400000000ULL},
       {0x44, 8, 0x0000000000400000ULL},         {0x4C, 8, 0x0000001400000000ULL},
       {0x54, 4, 0x00001F40}, {0x58, 4, 0x00001C20}});
  // A cut may fall inside a field, which some tests want: with 21h, one byte of the 2-byte speed
  // at 20h remains. A Length above 5Ch would add zero bytes.
  Bytes.resize(Length);
  return Bytes;
}
// In the order of the string numbers 1 to 7 that the builder stores. The views print the first six
// as text; for the seventh, the firmware version, they print the number 07 itself.
const std::vector<std::string> kDeviceStrings = {"DIMM A1", "Channel A", "Kemmerly",  "K3A1",
                                                 "A1-Asset", "KM4R128G", "1.04"};

// The full view and the keys 21, 23 and 26 print these five lines together. The speed FFFFh shows
// as stored, in hex.
const char *const kDeviceSpeedAndStrings =
    "Speed                           :FFFF MHz\n"
    "Manufacturer                    :Kemmerly\n"
    "Serial Number                   :K3A1\n"
    "Assert Tag                      :A1-Asset\n"
    "Part Number                     :KM4R128G\n";

// Numbers print in hex: a total width of 72 appears as 0048, a minimum voltage of 1200 as 04B0 and
// a configured speed of 3200 as C80. Padding differs from line to line, for example between the
// non-volatile and the volatile size, so each line has to be matched by itself.
TEST_F(MemoryViewTest, DeviceFullView) {
  EXPECT_EQ(FullOf(SmbiosStructure(Device(), kDeviceStrings), 3, 3),
            ViewHeader(17, 0) +
                "Memory Array Handle             :000BFh\n"
                "Memory Error Information Handle :FFFE\n"
                "Total Width                     :0048 bits\n"
                "Data Width                      :0040 bits\n"
                "Size                            :7FFF MB\n"
                "Form Factor                     :DIMM            \n"
                "Device Set                      :00\n"
                "Device Locator                  :DIMM A1\n"
                "Bank Locator                    :Channel A\n"
                "Memory Type                     :DDR4\n"
                "Type Detail                     :Use param /view Type Number 19 show filed info\n" +
                kDeviceSpeedAndStrings +
                "Attributes                      :02\n"
                "Extended Size                   :10000\n"
                "Configured Memory Clock Speed   :C80\n"
                "Minimum Voltage                 :04B0\n"
                "Maximum Voltage                 :0546\n"
                "Configured Voltage              :04EC\n"
                "Memory Technology               :07\n"
                "Memory Operating Mode Capability:0018\n"
                "Firmware Version                :07\n"
                "Module Manufacturer ID          :2C80\n"
                "Module Product ID               :0123\n"
                "Memory Subsystem Controller Manufacturer ID :1A89\n"
                "Memory Subsystem Controller Product ID :0000000000000456\n"
                "Non-volatile Size               :1000000000\n"
                "Volatile Size                   :0000000400000000\n"
                "Cache Size                      :0000000000400000\n"
                "Logical Size                    :0000001400000000\n"
                "Extended Speed                  :1F40\n"
                "Extended Configured Memory Speed:1C20\n");
}

// Each version shows its own lines; a structure shorter than its table's version leaves out the
// lines past its Length.
TEST_F(MemoryViewTest, DeviceVersionsAndLengths) {
  // Two limits apply and the stricter one decides the last line. With 5Ch the version is the
  // limit; the 3.3 rows with shorter lengths test the Length. A field shows when it fits
  // completely: the speed at 20h needs a length of 22h, so 21h ends with Extended Size, and that
  // 4-byte field needs 20h, so 1Fh ends with Attributes.
  struct {
    UINT8 Major, Minor, Length;
    const char *Last;  // the last line shown
  } const Cases[] = {
      {2, 1, 0x5C, "Type Detail"},
      {2, 2, 0x5C, "Type Detail"},
      {2, 3, 0x5C, "Part Number"},
      {2, 5, 0x5C, "Part Number"},
      {2, 6, 0x5C, "Attributes"},
      {2, 7, 0x5C, "Configured Memory Clock Speed"},
      {2, 8, 0x5C, "Configured Voltage"},
      {3, 1, 0x5C, "Configured Voltage"},
      {3, 2, 0x5C, "Logical Size"},
      {3, 3, 0x5C, "Extended Configured Memory Speed"},
      {3, 3, 0x15, "Type Detail"},
      {3, 3, 0x1B, "Part Number"},
      {3, 3, 0x22, "Configured Memory Clock Speed"},
      {3, 3, 0x28, "Configured Voltage"},
      {3, 3, 0x54, "Logical Size"},
      {3, 3, 0x21, "Extended Size"},  // cut inside the configured speed
      {3, 3, 0x1F, "Attributes"},     // cut inside the extended size
  };
  for (const auto &Case : Cases) {
    mSmbios.Boot();
    std::string Output = FullOf(SmbiosStructure(Device(Case.Length), kDeviceStrings), Case.Major, Case.Minor);
    // Searching from size - 2 skips the newline that ends the output and finds the one before the
    // last line, so Last + 1 is where that line starts. The output must have at least two
    // characters, or the unsigned subtraction wraps.
    size_t Last = Output.rfind('\n', Output.size() - 2);
    // Compares the label at the start of the line and ignores the value, which DeviceFullView
    // covers.
    EXPECT_EQ(Output.compare(Last + 1, strlen(Case.Last), Case.Last), 0)
        << (int)Case.Major << "." << (int)Case.Minor << " length " << std::hex << (int)Case.Length << ": "
        << Output.substr(Last + 1);
  }
}

// Covers code names at the edge of their lists, then strings that are numbered 0 or absent.
TEST_F(MemoryViewTest, DeviceNamesAndStrings) {
  // Size, form factor and device set print as one group under keys 12, 14 and 15, so a changed
  // form factor is expected between its two neighbours. Form factor 0Fh is the last named here and
  // 10h is Unknown; memory type 15h is Reserved, while 1Fh and 22h are Unknown.
  const VALUE_CASE Cases[] = {
      {0x0E, 1, 0x0F, 12, "Size                            :7FFF MB\nForm Factor                     :FB-DIMM         \n"
                          "Device Set                      :00\n"},
      {0x0E, 1, 0x10, 14, "Size                            :7FFF MB\nForm Factor                     :Unknown         \n"
                          "Device Set                      :00\n"},
      {0x12, 1, 0x1E, 18, "Memory Type                     :LPDDR4\n"},
      {0x12, 1, 0x15, 18, "Memory Type                     :Reserved\n"},
      {0x12, 1, 0x1F, 18, "Memory Type                     :Unknown\n"},
      {0x12, 1, 0x22, 18, "Memory Type                     :Unknown\n"},
      // The size shows as stored: neither the granularity bit nor the escape is decoded.
      {0x0C, 2, 0x8200, 15, "Size                            :8200 MB\nForm Factor                     :DIMM            \n"
                            "Device Set                      :00\n"},
      // The strings are taken by position: a string number of 0 does not hide the string at its place.
      {0x17, 1, 0, 23, kDeviceSpeedAndStrings},
  };
  for (const VALUE_CASE &Case : Cases) {
    EXPECT_EQ(ViewWith(Device(), kDeviceStrings, 3, 3, Case), ViewHeader(17, 0) + Case.Shown) << "key " << Case.Key;
  }
  // Fewer strings than positions: the absent ones show NULL, never the next structure's text.
  mSmbios.Boot();
  // The second structure carries strings of its own, so a lookup running past the single string of
  // the first would show X, Y or Z where NULL is expected. Both are cut to 1Bh, which ends right
  // after the part number.
  mSmbios.Publish({SmbiosStructure(Device(0x1B), {"DIMM 0"}), SmbiosStructure(Device(0x1B), {"X", "Y", "Z"})}, 2, 3);
  // Calls the view directly on the first record, since the table here holds two structures.
  std::string Output = Capture([&] { ShowStructure(17, 0, mSmbios.Record(0)); });
  // Looks for the string lines within the output rather than comparing it whole, as the numeric
  // lines do not matter here.
  EXPECT_NE(Output.find("Device Locator                  :DIMM 0\nBank Locator                    :NULL\n"),
            std::string::npos);
  EXPECT_NE(Output.find("Manufacturer                    :NULL\nSerial Number                   :NULL\n"
                        "Assert Tag                      :NULL\nPart Number                     :NULL\n"),
            std::string::npos);
}

// Fields are grouped: the key of one member prints the whole group, so several keys share one
// expected text. A group newer than the table's version leaves the header alone.
TEST_F(MemoryViewTest, DeviceKeys) {
  const char *const Handles = "Memory Array Handle             :000B\nMemory Error Information Handle :FFFE\n"
                              "Total Width                     :0048 bits\n";
  // Expected for keys 12, 14 and 15.
  const char *const SizeGroup = "Size                            :7FFF MB\nForm Factor                     :DIMM            \n"
                                "Device Set                      :00\n";
  // Expected for keys 28 and 32 from version 2.7 on; with 2.6, key 32 gives nothing.
  const char *const Extended = "Extended Size                   :10000\nConfigured Memory Clock Speed   :C80\n";
  const char *const Voltages = "Minimum Voltage                 :04B0\nMaximum Voltage                 :0546\n"
                               "Configured Voltage              :04EC\n";
  // Here most numbers end in h, unlike in the full view, so the two texts cannot share a constant.
  // The firmware version has no h in either.
  const char *const Group32 =
      "Memory Technology               :07h\n"
      "Memory Operating Mode Capability:0018h\n"
      "Firmware Version                :07\n"
      "Module Manufacturer ID          :2C80h\n"
      "Module Product ID               :0123h\n"
      "Memory Subsystem Controller Manufacturer ID :1A89h\n"
      "Memory Subsystem Controller Product ID :0000000000000456h\n"
      "Non-volatile Size               :1000000000h\n"
      "Volatile Size                   :0000000400000000h\n"
      "Cache Size                      :0000000000400000h\n"
      "Logical Size                    :0000001400000000h\n";
  const char *const Group33 = "Extended Speed                  :1F40h\nExtended Configured Memory Speed :1C20h\n";
  // The names begin at bit 0, whose name is empty and leaves a bare ":NO". The stored 2080h has
  // bits 7 and 13: bit 7 is Synchronous, and bit 13 lies past the thirteen names and is not
  // listed.
  const std::string TypeDetail =
      BitList("Type Detail", {":NO", "Other        :NO", "Unknown      :NO", "Fast-paged   :NO", "Static column:NO",
                              "Pseudo-static:NO", "RAMBUS       :NO", "Synchronous  :YES", "CMOS         :NO",
                              "EDO          :NO", "Window DRAM  :NO", "Cache DRAM   :NO", "Non-volatile :NO"});
  // Pairs on both sides of a version show where a group starts: key 21 prints with 2.3 but not
  // with 2.2, key 27 with 2.6 but not with 2.5, key 40 with 3.2 but not with 3.1, key 84 with 3.3
  // but not with 3.2. The empty text marks a known key on an older table; keys such as 42 or 85,
  // which fall inside a field, and 92, which equals the length, give kOffsetMessage.
  const KEY_CASE Cases[] = {
      {3, 3, 4, Handles}, {3, 3, 6, Handles}, {3, 3, 8, Handles}, {2, 1, 8, Handles},
      {3, 3, 10, "Data Width                      :0040 bits\n"},
      {3, 3, 12, SizeGroup}, {3, 3, 14, SizeGroup}, {3, 3, 15, SizeGroup},
      {3, 3, 16, "Device Locator                  :DIMM A1\n"},
      {3, 3, 17, "Bank Locator                    :Channel A\n"},
      {3, 3, 18, "Memory Type                     :DDR4\n"},
      {3, 3, 19, TypeDetail.c_str()},
      {2, 3, 21, kDeviceSpeedAndStrings}, {3, 3, 23, kDeviceSpeedAndStrings}, {2, 3, 26, kDeviceSpeedAndStrings},
      {2, 2, 21, ""}, {2, 2, 23, ""},
      {2, 6, 27, "Attributes                      :02\n"}, {2, 5, 27, ""},
      {2, 7, 28, Extended}, {3, 3, 32, Extended}, {2, 6, 32, ""},
      {2, 8, 34, Voltages}, {3, 3, 36, Voltages}, {3, 1, 38, Voltages}, {2, 7, 38, ""},
      {3, 2, 40, Group32}, {3, 3, 41, Group32}, {3, 3, 43, Group32}, {3, 3, 44, Group32}, {3, 3, 46, Group32},
      {3, 3, 48, Group32}, {3, 3, 50, Group32}, {3, 3, 52, Group32}, {3, 3, 60, Group32}, {3, 3, 68, Group32},
      {3, 3, 76, Group32}, {3, 1, 40, ""}, {3, 1, 76, ""},
      {3, 3, 84, Group33}, {3, 3, 88, Group33}, {3, 2, 84, ""},
      {3, 3, 5, kOffsetMessage}, {3, 3, 13, kOffsetMessage}, {3, 3, 20, kOffsetMessage},
      {3, 3, 22, kOffsetMessage}, {3, 3, 42, kOffsetMessage}, {3, 3, 85, kOffsetMessage},
      {3, 3, 92, kOffsetMessage}, {3, 3, 255, kOffsetMessage}, {3, 3, 0, kOffsetMessage},
  };
  for (const KEY_CASE &Case : Cases) {
    EXPECT_EQ(FieldAt(SmbiosStructure(Device(), kDeviceStrings), Case), ViewHeader(17, 0) + Case.Shown)
        << "key " << (int)Case.Key << " on " << (int)Case.Major << "." << (int)Case.Minor;
  }
  // Key 23 on a 2.3 table with a 2.3-length structure: the same five lines as the full view.
  mSmbios.Boot();
  EXPECT_EQ(FieldOf(SmbiosStructure(Device(0x1B), kDeviceStrings), 2, 3, 23),
            ViewHeader(17, 0) + kDeviceSpeedAndStrings);
}

// ---- Types 18 and 33 ----

std::vector<UINT8> Error32() {
  // The 32-bit form: both addresses take 4 bytes, which puts the resolution at 13h and the length
  // at 17h.
  return Formatted(18, 0x17, {{0x04, 1, 0x0C}, {0x05, 1, 0x03}, {0x06, 1, 0x03}, {0x07, 4, 0x00A5B6C7},
                              {0x0B, 4, 0x80000000}, {0x0F, 4, 0x0012AB00}, {0x13, 4, 0x00000040}});
}

// The 64-bit form matches Error32 up to the syndrome. Each address is 4 bytes longer, so the
// device address moves from 0Fh to 13h, the resolution from 13h to 1Bh and the length from 17h to
// 1Fh.
std::vector<UINT8> Error64() {
  return Formatted(33, 0x1F, {{0x04, 1, 0x0E}, {0x05, 1, 0x04}, {0x06, 1, 0x05}, {0x07, 4, 0x00A5B6C7},
                              {0x0B, 8, 0x8000000000000000ULL}, {0x13, 8, 0x000000012345ABCDULL},
                              {0x1B, 4, 0x80000000}});
}

// Tests both error types together because they share labels and code names but differ in field
// offsets and in the h that type 33 puts after its numbers.
TEST_F(MemoryViewTest, ErrorViews) {
  EXPECT_EQ(FullOf(SmbiosStructure(Error32(), {}), 2, 3),
            ViewHeader(18, 0) +
                "Error Type                 :Corrected single-bit error\n"
                "Error Granularity          :Device level\n"
                "Error Operation            :Read\n"
                "Vendor Syndrome            :00A5B6C7\n"
                "Memory Array Error Address :80000000\n"
                "Device Error Address       :0012AB00\n"
                "Error Resolution           :00000040\n");
  mSmbios.Boot();
  // Type 33 numbers have at least eight digits and grow as needed: 12345ABCDh takes nine, and
  // 1234h is padded to 00001234h in the cases below.
  EXPECT_EQ(FullOf(SmbiosStructure(Error64(), {}), 3, 3),
            ViewHeader(33, 0) +
                "Error Type                 :Uncorrectable error\n"
                "Error Granularity          :Memory partition level\n"
                "Error Operation            :Partial write\n"
                "Vendor Syndrome            :00A5B6C7h\n"
                "Memory Array Error Address :8000000000000000h\n"
                "Device Error Address       :12345ABCDh\n"
                "Error Resolution           :80000000h\n");

  struct {
    // Takes a builder without parameters. Device would not fit here, since its default argument
    // does not change its function type.
    std::vector<UINT8> (*Make)();
    VALUE_CASE Case;
  } const Cases[] = {
      {Error32, {0x04, 1, 0x0F, 4, "Error Type                 :Unknown\n"}},
      {Error32, {0x04, 1, 0x03, 4, "Error Type                 :OK\n"}},
      {Error32, {0x05, 1, 0x05, 5, "Error Granularity          :Unknown\n"}},
      {Error32, {0x06, 1, 0x06, 6, "Error Operation            :Unknown\n"}},
      {Error32, {0x07, 4, 0, 7, "Vendor Syndrome            :00000000\n"}},
      {Error32, {0x0B, 4, 0x1234, 11, "Memory Array Error Address :00001234\n"}},
      {Error32, {0x0F, 4, 0x1234, 15, "Device Error Address       :00001234\n"}},
      {Error32, {0x13, 4, 0x1234, 19, "Error Resolution           :00001234\n"}},
      {Error32, {0x13, 4, 0x1234, 8, kOffsetMessage}},
      {Error32, {0x13, 4, 0x1234, 23, kOffsetMessage}},
      {Error64, {0x04, 1, 0xFF, 4, "Error Type                 :Unknown\n"}},
      {Error64, {0x05, 1, 0x02, 5, "Error Granularity          :Unknown\n"}},
      {Error64, {0x06, 1, 0x04, 6, "Error Operation            :Write\n"}},
      {Error64, {0x07, 4, 0x1234, 7, "Vendor Syndrome            :00001234h\n"}},
      {Error64, {0x0B, 8, 0x1234, 11, "Memory Array Error Address :00001234h\n"}},
      {Error64, {0x13, 8, 0x1234, 19, "Device Error Address       :00001234h\n"}},
      {Error64, {0x1B, 4, 0x1234, 27, "Error Resolution           :00001234h\n"}},
      {Error64, {0x1B, 4, 0x1234, 15, kOffsetMessage}},
      {Error64, {0x1B, 4, 0x1234, 23, kOffsetMessage}},
      {Error64, {0x1B, 4, 0x1234, 31, kOffsetMessage}},
  };
  for (const auto &Entry : Cases) {
    // Kept in a variable because byte 0, the type, is also needed for the expected header and the
    // failure message.
    std::vector<UINT8> Bytes = Entry.Make();
    EXPECT_EQ(ViewWith(Bytes, {}, 3, 3, Entry.Case), ViewHeader(Bytes[0], 0) + Entry.Case.Shown)
        << "type " << (int)Bytes[0] << " key " << Entry.Case.Key;
  }
}

// ---- Types 19 and 20 ----

std::vector<UINT8> ArrayMapped() {
  // The 4-byte addresses are FFFFFFFFh and the extended ones hold a real range, so the test shows
  // that the view prints both pairs and does not replace one with the other. The extended pair
  // starts at 0Fh, where the short form is cut.
  return Formatted(19, 0x1F, {{0x04, 4, 0xFFFFFFFF}, {0x08, 4, 0xFFFFFFFF}, {0x0C, 2, 0x000B}, {0x0E, 1, 2},
                              {0x0F, 8, 0x0000000100000000ULL}, {0x17, 8, 0x000000207FFFFFFFULL}});
}

// Has three one-byte fields more than a handle and width would need, so its extended pair starts
// at 13h. Both extended addresses are 0 and are still expected as 00000000h: being within the
// Length is what makes them appear, not their value.
std::vector<UINT8> DeviceMapped() {
  return Formatted(20, 0x23, {{0x04, 4, 0x00000000}, {0x08, 4, 0x01FFFFFF}, {0x0C, 2, 0x000C}, {0x0E, 2, 0x000E},
                              {0x10, 1, 1}, {0x11, 1, 2}, {0x12, 1, 1}, {0x13, 8, 0}, {0x1B, 8, 0}});
}

// Checks the long forms, the forms cut before the extended addresses, and then one key after
// another.
TEST_F(MemoryViewTest, MappedAddressViews) {
  const std::string Array19 = "Starting Address          :FFFFFFFFh KB\n"
                              "Ending Address            :FFFFFFFFh KB\n"
                              "Memory Array_Handle       :000Bh\n"
                              "Partition Width           :02h\n";
  EXPECT_EQ(FullOf(SmbiosStructure(ArrayMapped(), {}), 2, 7),
            ViewHeader(19, 0) + Array19 +
                "Extended Starting Address :100000000h\n"
                "Extended Ending Address   :207FFFFFFFh\n");
  const std::string Device20 = "Starting Address                   :00000000h KB\n"
                               "Ending Address                     :01FFFFFFh KB\n"
                               "Memory Device Handle               :000Ch\n"
                               "Memory Array Mapped Address Handle :000Eh\n"
                               "Partition Row Position             :01h\n"
                               "Interleave Position                :02h\n"
                               "Interleaved Data Depth             :01h\n";
  mSmbios.Boot();
  EXPECT_EQ(FullOf(SmbiosStructure(DeviceMapped(), {}), 3, 3),
            ViewHeader(20, 0) + Device20 +
                "Extended Starting Address          :00000000h\n"
                "Extended Ending Address            :00000000h\n");
  // Structures of the 2.1 length have no extended addresses, whatever the table's version.
  std::vector<UINT8> Short19 = ArrayMapped();
  // Removes both extended addresses and nothing else; for type 20 the same cut lies at 13h.
  Short19.resize(0x0F);
  std::vector<UINT8> Short20 = DeviceMapped();
  Short20.resize(0x13);
  mSmbios.Boot();
  EXPECT_EQ(FullOf(SmbiosStructure(Short19, {}), 3, 3), ViewHeader(19, 0) + Array19);
  mSmbios.Boot();
  EXPECT_EQ(FullOf(SmbiosStructure(Short20, {}), 3, 3), ViewHeader(20, 0) + Device20);
  mSmbios.Boot();
  // Key 23 names the extended ending address, so with the field cut off the header stands alone.
  EXPECT_EQ(FieldOf(SmbiosStructure(Short19, {}), 3, 3, 23), ViewHeader(19, 0));

  // One table for both types, as their keys overlap with different meanings: 19 lies inside an
  // extended address of type 19 but starts one in type 20. Keys 31 and 35 equal the lengths 1Fh
  // and 23h and are refused.
  struct {
    std::vector<UINT8> (*Make)();
    UINT8 Key;
    const char *Shown;
  } const Cases[] = {
      {ArrayMapped, 4, "Starting Address          :FFFFFFFFh KB\n"},
      {ArrayMapped, 8, "Ending Address            :FFFFFFFFh KB\n"},
      {ArrayMapped, 12, "Memory Array_Handle       :000Bh\n"},
      {ArrayMapped, 14, "Partition Width           :02h\n"},
      {ArrayMapped, 15, "Extended Starting Address :100000000h\n"},
      {ArrayMapped, 23, "Extended Ending Address   :207FFFFFFFh\n"},
      {ArrayMapped, 19, kOffsetMessage},
      {ArrayMapped, 16, kOffsetMessage},
      {ArrayMapped, 31, kOffsetMessage},
      {DeviceMapped, 4, "Starting Address                   :00000000h KB\n"},
      {DeviceMapped, 8, "Ending Address                     :01FFFFFFh KB\n"},
      {DeviceMapped, 12, "Memory Device Handle               :000Ch\n"},
      {DeviceMapped, 14, "Memory Array Mapped Address Handle :000Eh\n"},
      {DeviceMapped, 16, "Partition Row Position             :01h\n"},
      {DeviceMapped, 17, "Interleave Position                :02h\n"},
      {DeviceMapped, 18, "Interleaved Data Depth             :01h\n"},
      {DeviceMapped, 19, "Extended Starting Address          :00000000h\n"},
      {DeviceMapped, 27, "Extended Ending Address            :00000000h\n"},
      {DeviceMapped, 13, kOffsetMessage},
      {DeviceMapped, 20, kOffsetMessage},
      {DeviceMapped, 35, kOffsetMessage},
  };
  for (const auto &Case : Cases) {
    // Needed in every round, since this loop calls FieldOf directly and not through a helper that
    // boots.
    mSmbios.Boot();
    std::vector<UINT8> Bytes = Case.Make();
    EXPECT_EQ(FieldOf(SmbiosStructure(Bytes, {}), 3, 3, Case.Key), ViewHeader(Bytes[0], 0) + Case.Shown)
        << "type " << (int)Bytes[0] << " key " << (int)Case.Key;
  }
}

// ---- Type 37 ----

TEST_F(MemoryViewTest, ChannelDevices) {
  // The part that does not depend on the devices; it is all that remains when the count is 0.
  const std::string Head = "Channel Type                : Other   \nMaximum Channel Load        : 04\n";
  const std::string Two = "Memory Device0    Load   : 01\nMemory Device0    Handle : 000C\n"
                          "Memory Device1    Load   : 02\nMemory Device1    Handle : 000D\n";
  struct {
    // The size the bytes are cut to. Seven bytes come before the devices and each device takes
    // three, so 0Dh = 7 + 2 * 3 holds two. With 0Bh the second device keeps its load byte but
    // loses its handle.
    UINT8 Length;
    // The stored device count, set independently of Length so that the two can disagree.
    UINT8 Count;
    UINT8 Type;
    // A std::string and not a pointer, because the rows join Head and Two with further text.
    std::string Shown;
  } const Cases[] = {
      {0x0D, 2, 0x01, Head + Two},
      {0x07, 0, 0x01, Head},
      // A count beyond the Length shows the devices the structure holds, a device cut short its load only.
      {0x0D, 5, 0x01, Head + Two},
      {0x0B, 2, 0x01, Head + "Memory Device0    Load   : 01\nMemory Device0    Handle : 000C\n"
                             "Memory Device1    Load   : 02\n"},
      {0x0D, 2, 0x04, "Channel Type                : SyncLink\nMaximum Channel Load        : 04\n" + Two},
      {0x0D, 2, 0x05, "Channel Type                : Unknown \nMaximum Channel Load        : 04\n" + Two},
  };
  for (const auto &Case : Cases) {
    // Each device is a load byte and a 2-byte handle, low byte first: 01, 0C 00 reads as load 01
    // and handle 000C. Byte 1 stays 0 here, as SmbiosStructure fills in the length.
    std::vector<UINT8> Bytes = {37, 0, 0, 0, Case.Type, 0x04, Case.Count, 0x01, 0x0C, 0x00, 0x02, 0x0D, 0x00};
    // Cuts before the structure is built, so that the Length byte reports the shortened size while
    // the count keeps its value.
    Bytes.resize(Case.Length);
    std::vector<UINT8> Structure = SmbiosStructure(Bytes, {});
    mSmbios.Boot();
    EXPECT_EQ(FullOf(Structure, 2, 3), ViewHeader(37, 0) + Case.Shown) << (int)Case.Length << " " << (int)Case.Count;
    // The field view prints the full view, whatever the key.
    for (UINT8 Key : {0, 6, 8, 11, 255}) {
      mSmbios.Boot();
      // Even 255, which type 17 refuses, prints the full text here and not kOffsetMessage.
      EXPECT_EQ(FieldOf(Structure, 2, 3, Key), ViewHeader(37, 0) + Case.Shown) << (int)Key;
    }
  }
}

}  // namespace
