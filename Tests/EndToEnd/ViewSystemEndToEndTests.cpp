// VornDmi's views of the BIOS, system, baseboard, chassis and small system types on the simulated machine:
// the sample machine's -viewall of each type, word for word; tables of the kind real firmware publishes
// loaded as the machine's table and decoded side by side with dmidecode; every key of every such
// structure in the field view.
#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "EndToEndTables.h"
#include "Guids.h"
#include "ServicesLib.h"
#include "SmbiosSampleParts.h"
#include "SmbiosTable.h"
#include "SmbiosView.h"
#include "FakeSmbios.h"
#include "ViewDecodes.h"
#include "VornDmi.h"

namespace {

const UINT8 kTypes[] = {0, 1, 2, 3, 11, 12, 13, 14, 15, 23, 24, 25, 30, 32};

// ---- Tables of the kind real firmware publishes ----

// Appends one structure: its formatted bytes (Length byte and handle as given) and its strings.
VOID Add(std::vector<UINT8> *Table, std::vector<UINT8> Formatted, const std::vector<std::string> &Strings = {}) {
  UINT8 Length = Formatted[1];
  if (Length != Formatted.size()) {
    ADD_FAILURE() << "type " << (int)Formatted[0] << " holds " << Formatted.size() << " bytes, not " << (int)Length;
  }
  std::vector<UINT8> Bytes = SmbiosStructure(Formatted, Strings);
  Bytes[1] = Length;
  Table->insert(Table->end(), Bytes.begin(), Bytes.end());
}

// An old desktop's 2.3 table: structures of the lengths of their time, absent strings, a chassis too
// short for its version, an OEM type among the standard ones, no OEM strings at all.
std::vector<UINT8> DesktopTable() {
  std::vector<UINT8> Table;
  Add(&Table, {0, 0x14, W16(0x0000), 1, 2, W16(0xE000), 3, 0x0F, Q64(0x000000007FCB9E90ULL), 0x01, 0x00},
      {"Corvane Systems BIOS", "6.00 PG", "04/12/2005"});
  // The serial number is absent: string number 0, three strings.
  Add(&Table, {1, 0x19, W16(0x0001), 1, 2, 3, 0, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
               0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x06},
      {"Corvane", "CD-450", "1.0"});
  Add(&Table, {2, 0x08, W16(0x0002), 1, 2, 3, 0}, {"Corvane", "CD-450MB", "Rev 1.1"});
  Add(&Table, {0x81, 0x08, W16(0x0003), 1, 0xAA, 0xBB, 0xCC}, {"OEM data"});
  // A 2.1-length chassis whose version and serial number are absent.
  Add(&Table, {3, 0x0D, W16(0x0004), 1, 0x03, 0, 0, 2, 0x03, 0x03, 0x03, 0x03}, {"Corvane", "ASSET-4411"});
  Add(&Table, {11, 0x05, W16(0x0005), 0});
  Add(&Table, {13, 0x16, W16(0x0006), 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {"enUS"});
  // A 2.0-length event log.
  Add(&Table, {15, 0x14, W16(0x0007), W16(0x0800), W16(0x0000), W16(0x0010), 0x03, 0x01, D32(0x00000001),
               D32(0xFFFE0000)});
  Add(&Table, {23, 0x0D, W16(0x0008), 0x21, W16(0xFFFF), W16(0xFFFF), W16(0xFFFF), W16(0xFFFF)});
  Add(&Table, {24, 0x05, W16(0x0009), 0x0F});
  Add(&Table, {25, 0x09, W16(0x000A), 0x00, 0x00, 0x00, 0x00, 0x00});
  // Ten status bytes, as firmware of that time wrote them.
  Add(&Table, {32, 0x14, W16(0x000B), 0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Add(&Table, {127, 0x04, W16(0x000C)});
  return Table;
}

// A notebook's 2.7 table: a UUID that is not set, an absent SKU string before the family, a board with
// two contained handles, chassis elements, more options than strings, OEM types between the others.
std::vector<UINT8> NotebookTable() {
  std::vector<UINT8> Table;
  Add(&Table, {0, 0x18, W16(0x0000), 1, 2, W16(0xF000), 3, 0x3F, Q64(0x000000013F8B9A80ULL), 0x33, 0x07, 1, 8, 1, 5},
      {"Corvane", "N1.08", "09/30/2013"});
  Add(&Table, {0xDD, 0x0A, W16(0x0001), 1, 2, 3, 4, 5, 6});
  Add(&Table, {1, 0x1B, W16(0x0002), 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x06, 0, 5},
      {"Corvane", "Nimbus 14", "1.0", "NB14-8812", "Nimbus"});
  Add(&Table, {2, 0x13, W16(0x0003), 1, 2, 3, 4, 5, 0x09, 6, W16(0x0004), 0x0A, 2, W16(0x0010), W16(0x0011)},
      {"Corvane", "NB14 Board", "A01", "BSN-0042", "Not Specified", "Base"});
  Add(&Table, {3, 0x1C, W16(0x0004), 1, 0x0A, 2, 3, 4, 0x03, 0x03, 0x03, 0x03, D32(0), 0, 1, 2, 3, 0x0A, 1, 1,
               0x91, 1, 2, 5},
      {"Corvane", "1.0", "CSN-0042", "No Asset Tag", "NB14-CH"});
  Add(&Table, {11, 0x05, W16(0x0005), 3}, {"$CORV1:0001", "$CORV2:0042", "Build 7"});
  Add(&Table, {12, 0x05, W16(0x0006), 2}, {"SW1: boot block recovery"});
  Add(&Table, {14, 0x0B, W16(0x0007), 1, 0x11, W16(0x0050), 0x11, W16(0x0051)}, {"Memory"});
  Add(&Table, {15, 0x1F, W16(0x0008), W16(0x1000), W16(0x0000), W16(0x0010), 0x01, 0x01, D32(0x00000007),
               D32(0x00710070), 0x01, 4, 2, 0x01, 0x01, 0x02, 0x01, 0x08, 0x04, 0x16, 0x00});
  Add(&Table, {30, 0x06, W16(0x0009), 1, 0x03}, {"Corvane Remote"});
  Add(&Table, {32, 0x0B, W16(0x000A), 0, 0, 0, 0, 0, 0, 0x00});
  Add(&Table, {0x88, 0x06, W16(0x000B), 1, 0}, {"Corvane OEM"});
  Add(&Table, {127, 0x04, W16(0x000C)});
  return Table;
}

// A server's 3.2 table: the extended ROM size, two baseboards, a chassis without elements but with its
// SKU, five group items, every small type once.
std::vector<UINT8> ServerTable() {
  std::vector<UINT8> Table;
  Add(&Table, {0, 0x1A, W16(0x0000), 1, 2, W16(0xF000), 3, 0xFF, Q64(0x000000001C099880ULL), 0x03, 0x0D, 2, 16, 0xFF,
               0xFF, W16(0x0040)},
      {"Corvane", "SRV2.16.4", "06/01/2021"});
  Add(&Table, {1, 0x1B, W16(0x0001), 1, 2, 3, 4, 0x4C, 0x7A, 0x1E, 0x93, 0x52, 0xB0, 0x4D, 0x18, 0x9E, 0x61, 0x0C,
               0x3F, 0xA4, 0x27, 0xD5, 0x80, 0x06, 5, 6},
      {"Corvane", "Rackline R2", "02", "R2X2106010007", "R2-2S-256G", "Rackline"});
  Add(&Table, {2, 0x11, W16(0x0002), 1, 2, 3, 4, 5, 0x09, 6, W16(0x0004), 0x0A, 1, W16(0x0003)},
      {"Corvane", "R2 Mainboard", "1.1", "MB21060100", "MB-0100", "Bay 1"});
  Add(&Table, {2, 0x0F, W16(0x0003), 1, 2, 3, 4, 0, 0x0C, 5, W16(0x0004), 0x09, 0},
      {"Corvane", "R2 Riser", "1.0", "RS21060100", "Riser slot"});
  Add(&Table, {3, 0x16, W16(0x0004), 1, 0x97, 2, 3, 4, 0x03, 0x03, 0x03, 0x03, D32(0x00000000), 2, 2, 0, 3, 5},
      {"Corvane", "R2-C", "CH21060100", "Asset-0100", "R2-CH-2U"});
  Add(&Table, {0xC0, 0x08, W16(0x0005), 0x01, 0x02, 0x03, 0x04}, {"Corvane OEM"});
  Add(&Table, {11, 0x05, W16(0x0006), 5}, {"Corvane R2", "Build 2106", "PSU redundant", "BMC 3.12", "CPLD 0x21"});
  Add(&Table, {12, 0x05, W16(0x0007), 1}, {"JP4: close 1-2 to clear the passwords"});
  Add(&Table, {13, 0x16, W16(0x0008), 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
      {"en|US|iso8859-1", "de|DE|iso8859-1"});
  Add(&Table, {14, 0x14, W16(0x0009), 1, 0x04, W16(0x0100), 0x04, W16(0x0101), 0x07, W16(0x0102), 0x07, W16(0x0103),
               0x11, W16(0x0104)},
      {"Socket Complex"});
  Add(&Table, {15, 0x1D, W16(0x000A), W16(0x4000), W16(0x0000), W16(0x0010), 0x03, 0x03, D32(0x000101A0),
               D32(0xFFE00000), 0x01, 3, 2, 0x01, 0x01, 0x02, 0x01, 0x16, 0x00});
  Add(&Table, {23, 0x0D, W16(0x000B), 0x2B, W16(0x0001), W16(0x0003), W16(0x0005), W16(0x000F)});
  Add(&Table, {24, 0x05, W16(0x000C), 0x55});
  Add(&Table, {25, 0x09, W16(0x000D), 0x12, 0x31, 0x23, 0x59, 0x59});
  Add(&Table, {30, 0x06, W16(0x000E), 1, 0x02}, {"Corvane BMC"});
  Add(&Table, {32, 0x0B, W16(0x000F), 0, 0, 0, 0, 0, 0, 0x07});
  Add(&Table, {127, 0x04, W16(0x0010)});
  return Table;
}

struct DUMP {
  const char *Name;
  SMBIOS_TABLE_VERSION Version;
  std::vector<UINT8> (*Table)(VOID);
};

const DUMP kDumps[] = {
    {"sample", {3, 3, 0}, SmbiosSampleTable},
    {"desktop 2.3", {2, 3, 0}, DesktopTable},
    {"notebook 2.7", {2, 7, 0}, NotebookTable},
    {"server 3.2", {3, 2, 0}, ServerTable},
};

// ---- Field by field ----

// How a value of the view compares with dmidecode's decode of the same field. Where the two differ on
// purpose, the check says so and holds the view to its own rule:
// - strings: the view shows the string at a fixed position of the set, dmidecode the string the field
//   numbers; when the two differ (an absent string before others) the view shows its position's string;
//   an absent string is "NULL" for the view, "Not Specified" or "<BAD INDEX>" for dmidecode;
// - the UUID in stored byte order, as two upper-case digits and a space per byte (dmidecode swaps the
//   first three fields from 2.6 on and writes "Not Settable" / "Not Present" for all 00h / FFh);
// - numbers in hexadecimal (release "04.0C" for 4.12, heights, counts, sizes), where dmidecode writes
//   decimal, units and "Unknown" / "Unspecified" for its special values;
// - the ROM size as the raw byte, the extended size as the WORD in MB (bits 13:0 x 1024 when its unit is GB);
// - padded names, other capitals ("Operating system"), Yes/No and True/False for Present/Not Present;
//   the security status under the chassis state names (dmidecode: "None" for 03h); the access method
//   names cut to 34 characters (not compared); the SKU of type 3 as its string number;
// - the power-on time clamped to 01h..limit (dmidecode: the value, "*" when out of range);
// - only the first contained handle of a baseboard; the boot status as bytes.
enum CHECK : UINT8 {
  CheckString,       // Offset: the string-number byte; Position: the position the view shows
  CheckText,         // the same words, padding and capitals aside
  CheckIndexed,      // the string of the set a label numbers (OEM strings, options)
  CheckHex,          // hexadecimal on both sides
  CheckHexDecimal,   // the view's hexadecimal, dmidecode's first decimal number
  CheckDecimal,      // decimal on both sides (dmidecode's first number)
  CheckPresent,      // Yes / True against Present, No / False against Not Present
  CheckRevision,     // "%02x.%02x" against "%u.%u"
  CheckUuid,
  CheckSegment,      // the segment against dmidecode's address
  CheckRomSize,      // Offset 09h: the ROM size byte; 18h: the extended size
  CheckFirstItem,    // the view's one handle against the first listed one
  CheckItems,        // type 14's handles against the listed items
  CheckSku,          // the string number against the string
  CheckPowerOn,      // Offset: the BCD byte; Position: its limit
  CheckBootStatus,
};

struct FIELD_CHECK {
  UINT8 Type;
  const char *Label;
  const char *DmiKey;
  CHECK Check;
  UINT8 Offset;
  UINT8 Position;
};

const FIELD_CHECK kChecks[] = {
    {0, "Vendor Name", "Vendor", CheckString, 0x04, 1},
    {0, "BIOS Version", "Version", CheckString, 0x05, 2},
    {0, "BIOS Build Date", "Release Date", CheckString, 0x08, 3},
    {0, "BIOS starting Address Segment", "Address", CheckSegment, 0x06, 0},
    {0, "Size of BIOS ROM(If this is ffh,see the ExtendedBiosSize,thats the real size)", "ROM Size", CheckRomSize,
     0x09, 0},
    {0, "ExtendedBiosSize", "ROM Size", CheckRomSize, 0x18, 0},
    {0, "System BIOS Release", "BIOS Revision", CheckRevision, 0x14, 0},
    {0, "Embedded Controller Firmware Release", "Firmware Revision", CheckRevision, 0x16, 0},
    {1, "Manufacturer Name", "Manufacturer", CheckString, 0x04, 1},
    {1, "Product Name", "Product Name", CheckString, 0x05, 2},
    {1, "Version", "Version", CheckString, 0x06, 3},
    {1, "Serial Number", "Serial Number", CheckString, 0x07, 4},
    {1, "UUID", "UUID", CheckUuid, 0x08, 0},
    {1, "Wake-up", "Wake-up Type", CheckText, 0x18, 0},
    {1, "SKU Number String", "SKU Number", CheckString, 0x19, 5},
    {1, "Family String", "Family", CheckString, 0x1A, 6},
    {2, "Manufacturer Name", "Manufacturer", CheckString, 0x04, 1},
    {2, "Product Name", "Product Name", CheckString, 0x05, 2},
    {2, "Version", "Version", CheckString, 0x06, 3},
    {2, "Serial Number", "Serial Number", CheckString, 0x07, 4},
    {2, "Asset Tag", "Asset Tag", CheckString, 0x08, 5},
    {2, "Location in Chassis", "Location In Chassis", CheckString, 0x0A, 6},
    {2, "Chassis Handle", "Chassis Handle", CheckHex, 0x0B, 0},
    {2, "Board Type", "Type", CheckText, 0x0D, 0},
    {2, "Contained Object Handles", "Contained Object Handles", CheckFirstItem, 0x0F, 0},
    {3, "Manufacturer Name", "Manufacturer", CheckString, 0x04, 1},
    {3, "Chassis lock", "Lock", CheckPresent, 0x05, 0},
    {3, "Type", "Type", CheckText, 0x05, 0},
    {3, "Version", "Version", CheckString, 0x06, 2},
    {3, "Serial Number", "Serial Number", CheckString, 0x07, 3},
    {3, "Asset Tag", "Asset Tag", CheckString, 0x08, 4},
    {3, "Bootup State", "Boot-up State", CheckText, 0x09, 0},
    {3, "Power Supply State", "Power Supply State", CheckText, 0x0A, 0},
    {3, "Thermal State", "Thermal State", CheckText, 0x0B, 0},
    {3, "OEM_defined", "OEM Information", CheckHex, 0x0D, 0},
    {3, "Height", "Height", CheckHexDecimal, 0x11, 0},
    {3, "Number of Power Cards", "Number Of Power Cords", CheckHexDecimal, 0x12, 0},
    {3, "Contained Elements", "Contained Elements", CheckHexDecimal, 0x13, 0},
    {3, "SKU Number", "SKU Number", CheckSku, 0x15, 0},
    {11, "OEM String 1", "String 1", CheckIndexed, 0, 1},
    {11, "OEM String 3", "String 3", CheckIndexed, 0, 3},
    {11, "OEM String 5", "String 5", CheckIndexed, 0, 5},
    {12, "OEM String 1", "Option 1", CheckIndexed, 0, 1},
    {12, "OEM String 2", "Option 2", CheckIndexed, 0, 2},
    {13, "Current Language", "Currently Installed Language", CheckText, 0x15, 0},
    {14, "Group Name", "Name", CheckString, 0x04, 1},
    {14, "Item    Handle", "Items", CheckItems, 0x06, 0},
    {15, "Log Area Length", "Area Length", CheckHexDecimal, 0x04, 0},
    {15, "Log Header Start Offset", "Header Start Offset", CheckHex, 0x06, 0},
    {15, "Log Data Start Offset", "Data Start Offset", CheckHex, 0x08, 0},
    {15, "Log Change Token", "Change Token", CheckHex, 0x0C, 0},
    {15, "Access Method Address", "Access Address", CheckHex, 0x10, 0},
    {15, "Log Header Format", "Header Format", CheckDecimal, 0x14, 0},
    {15, "Number of Supported Log Type(x)", "Supported Log Type Descriptors", CheckDecimal, 0x15, 0},
    {23, "Status", "Status", CheckText, 0x04, 0},
    {23, "Watchdog Timer Installed", "Watchdog Timer", CheckPresent, 0x04, 0},
    {23, "Boot Option", "Boot Option", CheckText, 0x04, 0},
    {23, "Boot Option on Limit", "Boot Option On Limit", CheckText, 0x04, 0},
    {23, "Reset Count", "Reset Count", CheckHexDecimal, 0x05, 0},
    {23, "Reset Limit", "Reset Limit", CheckHexDecimal, 0x07, 0},
    {23, "Timer Interval", "Timer Interval", CheckHexDecimal, 0x09, 0},
    {23, "Timeout", "Timeout", CheckHexDecimal, 0x0B, 0},
    {24, "Power-on Password Status", "Power-On Password Status", CheckText, 0x04, 0},
    {24, "Keyboard Password Status", "Keyboard Password Status", CheckText, 0x04, 0},
    {24, "Administartor Password Status", "Administrator Password Status", CheckText, 0x04, 0},
    {24, "Front Panel Reset Status", "Front Panel Reset Status", CheckText, 0x04, 0},
    {25, "Next Scheduled Power_on Month", "Next Scheduled Power-on", CheckPowerOn, 0x04, 0x12},
    {25, "Next Scheduled Power_on Day_of_Month", "Next Scheduled Power-on", CheckPowerOn, 0x05, 0x31},
    {25, "Next Scheduled Power_on Hour", "Next Scheduled Power-on", CheckPowerOn, 0x06, 0x23},
    {25, "Next Scheduled Power_on Minute", "Next Scheduled Power-on", CheckPowerOn, 0x07, 0x59},
    {25, "Next Scheduled Power_on Second", "Next Scheduled Power-on", CheckPowerOn, 0x08, 0x59},
    {30, "Manufacturer Name", "Manufacturer Name", CheckString, 0x04, 1},
    {32, "Boot Status", "Status", CheckBootStatus, 0x0A, 0},
};

BOOLEAN SameWords(const std::string &Left, const std::string &Right) {
  return (BOOLEAN)(Left.size() == Right.size() && strncasecmp(Left.c_str(), Right.c_str(), Left.size()) == 0);
}

// The first decimal number in Text; FALSE when it has none.
BOOLEAN FirstNumber(const std::string &Text, UINT64 *Value) {
  size_t Digit = Text.find_first_of("0123456789");
  if (Digit == std::string::npos) {
    return FALSE;
  }
  *Value = strtoull(Text.c_str() + Digit, nullptr, 10);
  return TRUE;
}

UINT64 Hex(const std::string &Text) { return strtoull(Text.c_str(), nullptr, 16); }

// "" when the view's Value agrees with dmidecode's Dmi (or differs only as intended); else what differs.
// *Compared is FALSE when dmidecode shows a special value the view does not interpret.
std::string Compare(const FIELD_CHECK &Check, const RAW &Raw, const SMBIOS_TABLE_VERSION &Version,
                    const std::vector<std::string> &Values, const DMI_RECORD &Dmi, BOOLEAN *Compared) {
  *Compared = TRUE;
  const std::string &Value = Values[0];
  auto Found = Dmi.Values.find(Check.DmiKey);
  std::string Theirs = Found != Dmi.Values.end() ? Found->second : std::string();
  UINT8 Byte = Check.Offset < Raw.Length ? Raw.Bytes[Check.Offset] : 0;
  auto Differs = [&](const std::string &Expected) {
    return Value == Expected ? std::string() : "view " + Value + ", expected " + Expected + " (dmidecode " + Theirs + ")";
  };
  switch (Check.Check) {
    case CheckString:
      if (Byte == Check.Position) {
        if (Theirs == "<BAD INDEX>") {
          return Differs("NULL");
        }
        return Differs(Theirs);
      }
      return Differs(StringAt(Raw, Check.Position));
    case CheckIndexed:
      return Differs(Theirs == "<BAD INDEX>" ? "NULL" : Theirs);
    case CheckText:
      // The view names reserved values after the entry its table gives them.
      if (Theirs == "Reserved" || Theirs == "<OUT OF SPEC>") {
        *Compared = FALSE;
        return "";
      }
      return SameWords(Value, Theirs) ? "" : "view " + Value + ", dmidecode " + Theirs;
    case CheckHex:
      if (Theirs.rfind("0x", 0) != 0) {
        *Compared = FALSE;
        return "";
      }
      return Hex(Value) == Hex(Theirs.substr(2)) ? "" : "view " + Value + ", dmidecode " + Theirs;
    case CheckHexDecimal:
    case CheckDecimal: {
      UINT64 Number;
      if (!FirstNumber(Theirs, &Number)) {
        *Compared = FALSE;
        return "";
      }
      UINT64 Ours = Check.Check == CheckDecimal ? strtoull(Value.c_str(), nullptr, 10) : Hex(Value);
      return Ours == Number ? "" : "view " + Value + ", dmidecode " + Theirs;
    }
    case CheckPresent: {
      BOOLEAN Yes = (BOOLEAN)(Value == "Yes" || Value == "True");
      return (Yes ? "Present" : "Not Present") == Theirs ? "" : "view " + Value + ", dmidecode " + Theirs;
    }
    case CheckRevision: {
      unsigned Major = 0, Minor = 0;
      sscanf(Theirs.c_str(), "%u.%u", &Major, &Minor);
      char Expected[16];
      snprintf(Expected, sizeof(Expected), "%02X.%02X", Major, Minor);
      return Differs(Expected);
    }
    case CheckUuid: {
      const UINT8 *Uuid = Raw.Bytes + 0x08;
      std::string Stored;
      for (UINTN Index = 0; Index < 16; Index++) {
        char Byte2[4];
        snprintf(Byte2, sizeof(Byte2), "%02X ", Uuid[Index]);
        Stored += Byte2;
      }
      // The view's line ends with a space, trimmed by the split.
      std::string Error = Differs(Trim(Stored));
      BOOLEAN Zero = TRUE, Ones = TRUE;
      for (UINTN Index = 0; Index < 16; Index++) {
        Zero = (BOOLEAN)(Zero && Uuid[Index] == 0);
        Ones = (BOOLEAN)(Ones && Uuid[Index] == 0xFF);
      }
      if (Zero || Ones) {
        return Error.empty() && Theirs != (Zero ? "Not Settable" : "Not Present") ? "dmidecode " + Theirs : Error;
      }
      // dmidecode's text, its first three fields in stored order before 2.6 and swapped from 2.6 on.
      BOOLEAN Swapped = (BOOLEAN)(Version.MajorVersion * 10 + Version.MinorVersion >= 26);
      const UINT8 Order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      std::string Text;
      for (UINTN Index = 0; Index < 16; Index++) {
        char Digits[3];
        snprintf(Digits, sizeof(Digits), "%02x", Uuid[Swapped ? Order[Index] : Index]);
        Text += Digits;
        if (Index == 3 || Index == 5 || Index == 7 || Index == 9) {
          Text += "-";
        }
      }
      return Error.empty() && Text != Theirs ? "dmidecode " + Theirs + ", expected " + Text : Error;
    }
    case CheckSegment:
      return Hex(Value) * 16 == Hex(Theirs.substr(2)) ? "" : "view " + Value + ", dmidecode " + Theirs;
    case CheckRomSize: {
      if (Check.Offset == 0x09) {
        if (Byte == 0xFF) {
          *Compared = FALSE;
          return "";
        }
        UINT32 Kilobytes = (Byte + 1U) * 64;
        std::string Expected = Kilobytes % 1024 == 0 ? std::to_string(Kilobytes / 1024) + " MB"
                                                     : std::to_string(Kilobytes) + " kB";
        return Hex(Value) == Byte && Theirs == Expected ? "" : "view " + Value + ", dmidecode " + Theirs;
      }
      UINT16 Extended = (UINT16)(Raw.Bytes[0x18] | (Raw.Bytes[0x19] << 8));
      if (Raw.Bytes[0x09] != 0xFF || (Extended >> 14) != 0) {
        *Compared = FALSE;
        return "";
      }
      return Value == std::to_string(Extended) + "MB" && Theirs == std::to_string(Extended) + " MB"
                 ? ""
                 : "view " + Value + ", dmidecode " + Theirs;
    }
    case CheckFirstItem:
    case CheckItems: {
      auto Items = Dmi.Items.find(Check.DmiKey);
      if (Items == Dmi.Items.end() || Items->second.empty()) {
        // dmidecode lists no handle where the count is 0; the view shows the WORD at 0Fh all the same.
        *Compared = FALSE;
        return "";
      }
      // Type 14 lists every item ("h0007" against "0x0007 (Processor)"), type 2 its first handle.
      const std::vector<std::string> &Theirs2 = Items->second;
      UINTN Count = Check.Check == CheckItems ? Theirs2.size() : 1;
      if (Check.Check == CheckItems && Values.size() != Count) {
        return std::to_string(Values.size()) + " items in the view, " + std::to_string(Count) + " for dmidecode";
      }
      for (UINTN Index = 0; Index < Count; Index++) {
        std::string Ours = Check.Check == CheckItems ? Values[Index].substr(1) : Values[Index];
        if (Hex(Ours) != Hex(Theirs2[Index].substr(2))) {
          return "view " + Values[Index] + ", dmidecode " + Theirs2[Index];
        }
      }
      return "";
    }
    case CheckSku:
      return StringAt(Raw, Hex(Value)) == Theirs ? "" : "view " + Value + ", dmidecode " + Theirs;
    case CheckPowerOn: {
      // "MM-DD hh:mm:ss", "*" for a value out of range; the view's byte is clamped to 01h..limit.
      std::string Spaced = Theirs;
      std::replace(Spaced.begin(), Spaced.end(), '-', ' ');
      std::replace(Spaced.begin(), Spaced.end(), ':', ' ');
      std::istringstream Words(Spaced);
      std::string Part;
      for (UINTN Index = 0; Index <= (UINTN)(Check.Offset - 4); Index++) {
        Words >> Part;
      }
      if (Byte < 1 || Byte > Check.Position) {
        UINT8 Clamped = Byte < 1 ? 1 : Check.Position;
        return Hex(Value) == Clamped ? "" : "view " + Value + " for " + std::to_string(Byte);
      }
      return SameWords(Value, Part) ? "" : "view " + Value + ", dmidecode " + Theirs;
    }
    case CheckBootStatus: {
      const char *const Names[] = {"No errors detected", "No bootable media", "Operating system failed to load",
                                   "Firmware-detected hardware failure", "Operating system-detected hardware failure",
                                   "User-requested boot", "System security violation", "Previously-requested image",
                                   "System watchdog timer expired"};
      UINTN Code = Hex(Value.substr(0, 2));
      return Code < ARRAY_SIZE(Names) && Theirs == Names[Code] ? "" : "view " + Value + ", dmidecode " + Theirs;
    }
  }
  return "unknown check";
}

// ---- The machine ----

class ViewSystemEndToEnd : public ViewEndToEnd {};

// ---- The sample machine, word for word ----

TEST_F(ViewSystemEndToEnd, SampleMachineViewAllOfEachType) {
  const struct {
    UINT8 Type;
    const char *Body;
  } Golden[] = {
      {0,
       "Vendor Name                          :Halvane Firmware\n"
       "BIOS Version                         :HV4.12.0\n"
       "BIOS starting Address Segment        :F000\n"
       "BIOS Build Date                      :03/15/2024\n"
       "Size of BIOS ROM(If this is ffh,see the ExtendedBiosSize,thats the real size):00FF\n"
       "BIOS Characteristics                 :Use param -view Type Number 10 show filed info\n"
       "BIOS Characteristics 2               :Use param -view Type Number 14 show filed info\n"
       "BIOS Char Extension                  :Use param -view Type Number 18 show filed info\n"
       "BIOS Char Extension 2                :Use param -view Type Number 19 show filed info\n"
       "System BIOS Release                  :04.0C\n"
       "Embedded Controller Firmware Release :FF.FF\n"
       "ExtendedBiosSize                     :32MB\n"},
      {1,
       "Manufacturer Name :Halvane\n"
       "Product Name      :Vector X4\n"
       "Version           :Rev A2\n"
       "Serial Number     :HV4X2403150001\n"
       "UUID              :4C 7A 1E 93 52 B0 4D 18 9E 61 0C 3F A4 27 D5 80 \n"
       "Wake-up           :Power Switch\n"
       "SKU Number String :VX4-16C-64G\n"
       "Family String     :Vector\n"},
      {2,
       "Manufacturer Name        :Halvane\n"
       "Product Name             :VX4 Mainboard\n"
       "Version                  :1.02\n"
       "Serial Number            :HVMB2403150017\n"
       "Asset Tag                :MB-0017\n"
       "Feature Flags            :Use param /view Type Number 9 show filed info\n"
       "Location in Chassis      :Main Bay\n"
       "Chassis Handle           :0003\n"
       "Board Type               :Motherboard             \n"},
      {3,
       "Manufacturer Name     :Halvane\n"
       "Chassis lock          :No\n"
       "Type                  :Rack Mount Chassis\n"
       "Version               :VX4-C\n"
       "Serial Number         :HVCH2403150009\n"
       "Asset Tag             :Asset-0009\n"
       "Bootup State          :Safe\n"
       "Power Supply State    :Safe\n"
       "Thermal State         :Safe\n"
       "Security Status       :Safe\n"
       "OEM_defined           :00000000\n"
       "Height                :02\n"
       "Number of Power Cards :02\n"
       "Element Record Length :03\n"
       "Contained Elements    :000 \n"
       "SKU Number            :05\n"},
      {11,
       "OEM String 1: Halvane Vector platform\n"
       "OEM String 2: Build 2024.03.15\n"
       "OEM String 3: Board revision A2\n"},
      {12,
       "OEM String 1: JP1 CLR_CMOS: close 2-3 to clear CMOS\n"
       "OEM String 2: JP2 BIOS_RCVR: close 1-2 to boot recovery\n"},
      {13, "Current Language :en|US|iso8859-1\n"},
      {14,
       "Group Name     :CPU0 Complex\n"
       "Item    Type   :Processor Structure                \n"
       "Item    Handle :     h0007\n"
       "Item    Type   :Cache Structure                    \n"
       "Item    Handle :     h0004\n"
       "Item    Type   :Cache Structure                    \n"
       "Item    Handle :     h0005\n"
       "Item    Type   :Cache Structure                    \n"
       "Item    Handle :     h0006\n"},
      {15,
       "Log Area Length                  :FFFF\n"
       "Log Header Start Offset          :0000\n"
       "Log Data Start Offset            :0010\n"
       "Access Method                    :Memory-mapped physical 32-bit addr\n"
       "Log Status                       :Use param /view Type Number 11 show filed info\n"
       "Log Change Token                 :00000012\n"
       "Access Method Address            :00030000\n"
       "Log Header Format                :1\n"
       "Number of Supported Log Type(x)  :3\n"
       "Length of each Log Type(y)       :2\n"},
      {23,
       "Watchdog Timer Installed :True \n"
       "Boot Option on Limit     :System utilities\n"
       "Boot Option              :Operating system\n"
       "Status                   :Enabled \n"
       "Reset Count              :0000h\n"
       "Reset Limit              :0005h\n"
       "Timer Interval           :000Ah\n"
       "Timeout                  :0005h\n"},
      {24,
       "Power-on Password Status      : Disabled\n"
       "Keyboard Password Status      : Not Implemented\n"
       "Administartor Password Status : Enabled\n"
       "Front Panel Reset Status      : Not Implemented\n"},
      {25,
       "Next Scheduled Power_on Month        : 03\n"
       "Next Scheduled Power_on Day_of_Month : 15\n"
       "Next Scheduled Power_on Hour         : 06\n"
       "Next Scheduled Power_on Minute       : 30\n"
       "Next Scheduled Power_on Second       : 01\n"},
      {30,
       "Manufacturer Name : Halvane Remote Console\n"
       "Connections       : Use param /view Type Number 5 show filed info\n"},
      {32, "Boot Status :00 \n"},
  };
  for (const auto &Case : Golden) {
    EXPECT_EQ(Dmi({"-viewall", std::to_string(Case.Type)}).Output, Header(Case.Type, 0) + Case.Body) << (int)Case.Type;
  }
}

// ---- Loaded tables against dmidecode ----

TEST_F(ViewSystemEndToEnd, LoadedTablesAgreeWithDmidecode) {
  ASSERT_TRUE(DmidecodeAvailable()) << "scripts/install-deps installs dmidecode";
  std::vector<UINTN> Compared(ARRAY_SIZE(kChecks), 0);
  for (const DUMP &Dump : kDumps) {
    SCOPED_TRACE(Dump.Name);
    std::vector<UINT8> Published = Load(Dump.Table(), Dump.Version);
    std::map<UINT16, DMI_RECORD> Records = DmiRecords(DmidecodeOf(Dump.Table(), Dump.Version));
    std::vector<RAW> All = Structures(Published);
    for (UINT8 Type : kTypes) {
      std::vector<RAW> OfType;
      for (const RAW &Raw : All) {
        if (Raw.Type == Type) {
          OfType.push_back(Raw);
        }
      }
      std::string Output = Dmi({"-viewall", std::to_string(Type)}).Output;
      if (OfType.empty()) {
        EXPECT_EQ(Output, "Type" + std::to_string(Type) + " not exist or is empty\n");
        continue;
      }
      std::vector<VIEW_LINES> Blocks = ViewBlocks(Output);
      ASSERT_EQ(Blocks.size(), OfType.size()) << "type " << (int)Type << "\n" << Output;
      for (UINTN Number = 0; Number < OfType.size(); Number++) {
        const RAW &Raw = OfType[Number];
        ASSERT_EQ(Records.count(Raw.Handle), 1u) << "handle " << Raw.Handle;
        const DMI_RECORD &Decoded = Records[Raw.Handle];
        for (UINTN Index = 0; Index < ARRAY_SIZE(kChecks); Index++) {
          const FIELD_CHECK &Check = kChecks[Index];
          std::vector<std::string> Values;
          for (const auto &Line : Blocks[Number]) {
            if (Line.first == Check.Label) {
              Values.push_back(Line.second);
            }
          }
          // Only fields both decodes show.
          if (Check.Type != Type || Decoded.Values.count(Check.DmiKey) == 0 || Values.empty()) {
            continue;
          }
          BOOLEAN Done;
          EXPECT_EQ(Compare(Check, Raw, Dump.Version, Values, Decoded, &Done), "")
              << "type " << (int)Type << " number " << Number << " " << Check.Label;
          Compared[Index] += Done ? 1 : 0;
        }
      }
    }
  }
  // Every check met a field both decodes show on some table.
  for (UINTN Index = 0; Index < ARRAY_SIZE(kChecks); Index++) {
    EXPECT_GT(Compared[Index], 0u) << "type " << (int)kChecks[Index].Type << " " << kChecks[Index].Label;
  }
}

// ---- Every key ----

// The full view and every key's field view of each structure of each type on the sample machine and
// on each loaded table (the sanitizer build runs this too).
TEST_F(ViewSystemEndToEnd, EveryKeyOfEveryStructure) {
  for (const DUMP &Dump : kDumps) {
    SCOPED_TRACE(Dump.Name);
    ShowEveryTypeAndKey(Load(Dump.Table(), Dump.Version));
  }
}

}  // namespace
