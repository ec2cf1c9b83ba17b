// Views of the memory structures: controller (5), module (6), physical array (16), device (17),
// 32- and 64-bit errors (18, 33), array and device mapped addresses (19, 20) and channel (37).
#include "PrintLib.h"
#include "ViewNames.h"

// ---- Type 5 ----

static constexpr VIEW_LINE mControllerLines[] = {
    Named(u"Error Detecting Method             :", 0x04, 1, &gControllerErrorDetectNames),
    Hint(u"Error Correcting Caps              :", 0x05, 1, u"Use param /view Type Number 5 show filed info\n"),
    Named(u"Supported Interleave               :", 0x06, 1, &gControllerInterleaveNames),
    Named(u"Current Interleave                 :", 0x07, 1, &gControllerInterleaveNames),
    PowerOfTwo(u"Maximum Memory Module Size         :", 0x08, 0, 4, u"%a MB\n"),
    Hint(u"Supported Speeds                   :", 0x09, 2, u"Use param /view Type Number 9 show filed info\n"),
    Hint(u"Supported Memory Types             :", 0x0B, 2, u"Use param /view Type Number 11 show filed info\n"),
    Hint(u"Memory Module Voltage              :", 0x0D, 1, u"Use param /view Type Number 13 show filed info\n"),
    LabelValue(u"Number of Associated Memory Slots  :", 0x0E, 1, u"%02X\n"),
    // The handle list may be empty; its hint shows all the same.
    Hint(u"Memory Module Configuration Handle :Use param /view Type Number 8 show filed info\n", 0x0F, 0, nullptr),
};

// The width must match the field. This one is a single byte; a width of 2 would draw the supported
// interleave at 06h into the bit list.
static constexpr VIEW_LINE mControllerErrorCorrectBits[] = {
    BitList("Error Correcting Capability", 0x05, 1, gControllerErrorCorrectBits),
};
static constexpr VIEW_LINE mControllerSpeedBits[] = {
    BitList("Memory Speeds", 0x09, 2, gControllerSpeedBits),
};
// The names are shared with type 6, where the same kind of WORD sits at 07h, so an edit to
// gMemoryTypeBits shows in both views.
static constexpr VIEW_LINE mControllerTypeBits[] = {
    BitList("Memory Types", 0x0B, 2, gMemoryTypeBits),
};
static constexpr VIEW_LINE mControllerVoltageBits[] = {
    BitList("Module Voltage", 0x0D, 1, gControllerVoltageBits),
};

// The handles of the associated module structures: as many WORDs from 0Fh as 0Eh counts.
static constexpr VIEW_LINE mControllerHandleRows[] = {Formatted(0, 2, u"%04X ")};
// Entries start at 0Fh, are 2 bytes apart and are counted by the byte at 0Eh; the row's offset 0
// is relative to its entry. With a count of 3 the handles are read from 0Fh, 11h and 13h. Each row
// ends in a space, so they share one line and the final string supplies the line break.
static constexpr VIEW_GROUP mControllerHandles = {0x0F, 2, 0x0E, 0, 0, 0, 0, 0, mControllerHandleRows, 1, u"\n"};
// The label carries no line break, so that the handles follow it on the same line.
static constexpr VIEW_LINE mControllerHandleLines[] = {
    Hint(u"Memory Module Configuration Handle :", 0x0F, 0, nullptr),
    GroupLine(&mControllerHandles),
};

// Each key is the decimal form of the field's offset: 11 is 0Bh, 15 is 0Fh. The fields listed here
// are those whose key view differs from their line in the full view, which holds only a hint for
// them.
static constexpr VIEW_KEY mControllerKeys[] = {
    VIEW_KEY_LINES(5, mControllerErrorCorrectBits), VIEW_KEY_LINES(9, mControllerSpeedBits),
    VIEW_KEY_LINES(11, mControllerTypeBits),        VIEW_KEY_LINES(13, mControllerVoltageBits),
    VIEW_KEY_LINES(15, mControllerHandleLines),
};

// 0Fh plus two bytes per associated slot (and one more from 2.1).
static constexpr VIEW_LENGTH mControllerLengths[] = {{20, 0x0F}};

// The length table can hold only the fixed part. A controller with 3 slots takes 0Fh + 3 * 2 = 15h
// bytes, or 16h with the extra byte from 2.1, so a Length above 0Fh is normal here.
const VIEW_TYPE gViewMemoryController =
    VIEW_TYPE_OF(mControllerLines, mControllerKeys, nullptr, 0, mControllerLengths);

// ---- Type 6 ----

// High nibble H, low nibble L: no connection when H is Fh or L is 0; else RAS H, and L when it is
// another bank.
static VOID PrintBankConnections(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINT64 Value;
  ViewLineValue(Record, Line, &Value);
  // A byte of 12h gives High 1 and Low 2. The value arrives as a UINT64, so both nibbles are
  // masked before they are narrowed.
  UINT8 High = (UINT8)((Value >> 4) & 0xF);
  UINT8 Low = (UINT8)(Value & 0xF);
  // As a routine line it prints its own label, ahead of the branch, so that both outcomes start
  // with it. Each path must then end its own line.
  ViewPrintLabel(Line);
  // Both tests come before any digit is formed, so neither Fh in the high nibble nor 0 in the low
  // one is turned into a character: F3h, FFh and 10h all stop here.
  if (High == 0xF || Low == 0) {
    Print(u"No Connections\n");
    return;
  }
  // %a takes a null-terminated ASCII string even though the format itself is wide, so the digit is
  // built as a one-character string. The second element stays 0 when the first is reused below.
  CHAR8 Bank[2] = {(CHAR8)('0' + High), 0};
  Print(u"RAS#%a\n", Bank);
  // Fh in the low nibble names no second bank, and an equal nibble would repeat the first. 1Fh and
  // 33h therefore print one bank, while 12h prints RAS#1 and then &2 on a line of its own.
  if (Low != 0xF && Low != High) {
    Bank[0] = (CHAR8)('0' + Low);
    Print(u"&%a\n", Bank);
  }
}

// The mask keeps bits 6:0 because bit 7 of the same byte is the bank connection. For 85h the
// exponent is 5, a size of 2^5 = 32 MB, and the bank bit is 1. Without the mask the exponent would
// be 133. Values that are no power of two take their text from gModuleSizeSpecialNames.
static constexpr VIEW_LINE mModuleInstalledSize =
    PowerOfTwo(u"Installed Size      :", 0x09, 0x7F, 4, u"%aMB\n", &gModuleSizeSpecialNames);
// Same coding as the installed size, one byte further on. Bit 7 is masked off here as well, but no
// line shows it: the bank line reads 09h only.
static constexpr VIEW_LINE mModuleEnabledSize =
    PowerOfTwo(u"Enabled Size        :", 0x0A, 0x7F, 4, u"%aMB\n", &gModuleSizeSpecialNames);
static constexpr VIEW_LINE mModuleBank = NamedBits(u"Bank Connection     :", 0x09, 1, 7, 0x1, &gModuleBankNames);

// Lines follow the offsets except for the bank connection, which comes after both sizes although
// its bit belongs to 09h. The current speed prints in hexadecimal, so 60 ns shows as 3Cns.
static constexpr VIEW_LINE mModuleLines[] = {
    StringLine(u"Socket Designation  :", 0x04, 1),
    RoutineLine(PrintBankConnections, u"Bank Connections    :", 0x05, 1),
    LabelValue(u"Current Speed       :", 0x06, 1, u"%02Xns\n"),
    Hint(u"Current Memory Type :Use param /view Type Number 7 show filed info\n", 0x07, 2, nullptr),
    mModuleInstalledSize,
    mModuleEnabledSize,
    mModuleBank,
    // Its key is 10 (the keys from 8 on name the field one byte further); 11 is no key.
    WithFlags(Hint(u"Error Status        :Use param /view Type Number 10 show filed info\n", 0x0B, 1, nullptr),
              VIEW_NO_KEY),
};

static constexpr VIEW_LINE mModuleSocketLines[] = {StringLine(u"Socket Designation       :", 0x04, 1)};
static constexpr VIEW_LINE mModuleTypeBits[] = {BitList("Memory Types", 0x07, 2, gMemoryTypeBits)};
// The bank bit lives in the installed size byte, so this key shows the two together.
static constexpr VIEW_LINE mModuleInstalledLines[] = {mModuleInstalledSize, mModuleBank};
static constexpr VIEW_LINE mModuleEnabledLines[] = {mModuleEnabledSize};
// Version code 20 names two bits, every other code three.
static constexpr VIEW_LINE mModuleErrorStatusBits[] = {
    UpTo(BitList("Error Status", 0x0B, 1, gModuleErrorStatusBits20, 20), 20),
    ExceptVersions(BitList("Error Status", 0x0B, 1, gModuleErrorStatusBits), 20, 20),
};

// For keys 4 and 7 the number is also the offset. From 8 on they part, so the offset is given
// separately: key 8 reads 09h, key 9 reads 0Ah and key 10 reads 0Bh. Using the plain form for
// these would tie the key to the byte before its field.
static constexpr VIEW_KEY mModuleKeys[] = {
    VIEW_KEY_LINES(4, mModuleSocketLines),
    VIEW_KEY_LINES(7, mModuleTypeBits),
    VIEW_KEY_FIELD_LINES(8, 0x09, mModuleInstalledLines),
    VIEW_KEY_FIELD_LINES(9, 0x0A, mModuleEnabledLines),
    VIEW_KEY_FIELD_LINES(10, 0x0B, mModuleErrorStatusBits),
};

// The error status is one byte at 0Bh, the last field, hence 0Ch.
static constexpr VIEW_LENGTH mModuleLengths[] = {{20, 0x0C}};

const VIEW_TYPE gViewMemoryModule = VIEW_TYPE_OF(mModuleLines, mModuleKeys, nullptr, 0, mModuleLengths);

// ---- Type 16 ----

static constexpr VIEW_LINE mArrayLines[] = {
    Named(u"Location                        :", 0x04, 1, &gArrayLocationNames),
    Named(u"Use                             :", 0x05, 1, &gArrayUseNames),
    Named(u"Memory Error Correction         :", 0x06, 1, &gArrayErrorCorrectionNames),
    Formatted(0x07, 4, u"Maximum Capacity                :%08XKB\n"),
    Formatted(0x0B, 2, u"Memory Error Information Handle :%04X\n"),
    Formatted(0x0D, 2, u"Number of Memory Devices        :%04X\n"),
    // No version gate: a structure older than the field leaves it out.
    WithFlags(Formatted(0x0F, 8, u"Extended Maximum Capacity       :%016llX\n"), VIEW_BEFORE_FIELD),
};

// The fields of code 21 end with the device count WORD at 0Dh, giving 0Fh. Code 27 appends the
// 8-byte extended capacity, giving 17h.
static constexpr VIEW_LENGTH mArrayLengths[] = {{21, 0x0F}, {27, 0x17}};

// The two capacities use different units: the DWORD counts KB, so 1 GB shows as 00100000KB, while
// SMBIOS gives the extended one in bytes. A DWORD of 80000000h means the extended field holds the
// real size; the view prints both and leaves that choice to the reader.
const VIEW_TYPE gViewMemoryArray = VIEW_TYPE_NO_KEYS(mArrayLines, nullptr, 0, mArrayLengths);

// ---- Type 17 ----

// Sizes and speeds show as stored, in hexadecimal: neither the size granularity bit nor the extended
// size and speed escapes are decoded.
static constexpr VIEW_LINE mDeviceLines[] = {
    Formatted(0x04, 2, u"Memory Array Handle             :%04XFh\n"),
    Formatted(0x06, 2, u"Memory Error Information Handle :%04X\n"),
    Formatted(0x08, 2, u"Total Width                     :%04X bits\n"),
    Formatted(0x0A, 2, u"Data Width                      :%04X bits\n"),
    InKeyGroup(Formatted(0x0C, 2, u"Size                            :%04X MB\n"), 1),
    InKeyGroup(Named(u"Form Factor                     :", 0x0E, 1, &gDeviceFormFactorNames), 1),
    InKeyGroup(Formatted(0x0F, 1, u"Device Set                      :%02X\n"), 1),
    StringLine(u"Device Locator                  :", 0x10, 1),
    StringLine(u"Bank Locator                    :", 0x11, 2),
    Named(u"Memory Type                     :", 0x12, 1, &gDeviceTypeNames),
    Hint(u"Type Detail                     :Use param /view Type Number 19 show filed info\n", 0x13, 2, nullptr),
    InKeyGroup(Formatted(0x15, 2, u"Speed                           :%04X MHz\n", 23), 2),
    InKeyGroup(StringLine(u"Manufacturer                    :", 0x17, 3, 23), 2),
    InKeyGroup(StringLine(u"Serial Number                   :", 0x18, 4, 23), 2),
    InKeyGroup(StringLine(u"Assert Tag                      :", 0x19, 5, 23), 2),
    InKeyGroup(StringLine(u"Part Number                     :", 0x1A, 6, 23), 2),
    Formatted(0x1B, 1, u"Attributes                      :%02X\n", 26),
    InKeyGroup(Formatted(0x1C, 4, u"Extended Size                   :%02X\n", 27), 3),
    InKeyGroup(Formatted(0x20, 2, u"Configured Memory Clock Speed   :%02X\n", 27), 3),
    InKeyGroup(Formatted(0x22, 2, u"Minimum Voltage                 :%04X\n", 28), 4),
    InKeyGroup(Formatted(0x24, 2, u"Maximum Voltage                 :%04X\n", 28), 4),
    InKeyGroup(Formatted(0x26, 2, u"Configured Voltage              :%04X\n", 28), 4),
    Formatted(0x28, 1, u"Memory Technology               :%02X\n", 32),
    Formatted(0x29, 2, u"Memory Operating Mode Capability:%04X\n", 32),
    Formatted(0x2B, 1, u"Firmware Version                :%02X\n", 32),
    Formatted(0x2C, 2, u"Module Manufacturer ID          :%04X\n", 32),
    Formatted(0x2E, 2, u"Module Product ID               :%04X\n", 32),
    Formatted(0x30, 2, u"Memory Subsystem Controller Manufacturer ID :%04X\n", 32),
    Formatted(0x32, 2, u"Memory Subsystem Controller Product ID :%016llX\n", 32),
    Formatted(0x34, 8, u"Non-volatile Size               :%04llX\n", 32),
    Formatted(0x3C, 8, u"Volatile Size                   :%016llX\n", 32),
    Formatted(0x44, 8, u"Cache Size                      :%016llX\n", 32),
    Formatted(0x4C, 8, u"Logical Size                    :%016llX\n", 32),
    Formatted(0x54, 4, u"Extended Speed                  :%04X\n", 33),
    Formatted(0x58, 4, u"Extended Configured Memory Speed:%04X\n", 33),
};

// Keys 4, 6 and 8: the array handle without the Fh, then the next two lines.
static constexpr VIEW_LINE mDeviceHandleLines[] = {
    Formatted(0x04, 2, u"Memory Array Handle             :%04X\n"),
    Formatted(0x06, 2, u"Memory Error Information Handle :%04X\n"),
    Formatted(0x08, 2, u"Total Width                     :%04X bits\n"),
};

// Key 19 is offset 13h, the WORD for which the full view prints only a hint.
static constexpr VIEW_LINE mDeviceTypeDetailBits[] = {BitList("Type Detail", 0x13, 2, gDeviceTypeDetailBits)};

// The 3.2 and 3.3 keys print their group with an h after the number.
static constexpr VIEW_LINE mDevice32Lines[] = {
    Formatted(0x28, 1, u"Memory Technology               :%02Xh\n", 32),
    Formatted(0x29, 2, u"Memory Operating Mode Capability:%04Xh\n", 32),
    Formatted(0x2B, 1, u"Firmware Version                :%02X\n", 32),
    Formatted(0x2C, 2, u"Module Manufacturer ID          :%04Xh\n", 32),
    Formatted(0x2E, 2, u"Module Product ID               :%04Xh\n", 32),
    Formatted(0x30, 2, u"Memory Subsystem Controller Manufacturer ID :%04Xh\n", 32),
    Formatted(0x32, 2, u"Memory Subsystem Controller Product ID :%016llXh\n", 32),
    Formatted(0x34, 8, u"Non-volatile Size               :%04llXh\n", 32),
    Formatted(0x3C, 8, u"Volatile Size                   :%016llXh\n", 32),
    Formatted(0x44, 8, u"Cache Size                      :%016llXh\n", 32),
    Formatted(0x4C, 8, u"Logical Size                    :%016llXh\n", 32),
};

// These are the two DWORDs that code 33 adds at 54h and 58h. Keys 84 and 88 both print the pair.
static constexpr VIEW_LINE mDevice33Lines[] = {
    Formatted(0x54, 4, u"Extended Speed                  :%04Xh\n", 33),
    Formatted(0x58, 4, u"Extended Configured Memory Speed :%04Xh\n", 33),
};

// Keys are decimal offsets: 40 is 28h, 52 is 34h, 88 is 58h. Each of the eleven fields of
// mDevice32Lines has its own entry pointing at the same list, so asking for one prints them all. A
// field added to that list needs an entry here as well. Groups 1 to 4 are not listed, as they are
// tagged on the lines with InKeyGroup.
static constexpr VIEW_KEY mDeviceKeys[] = {
    VIEW_KEY_LINES(4, mDeviceHandleLines),  VIEW_KEY_LINES(6, mDeviceHandleLines),
    VIEW_KEY_LINES(8, mDeviceHandleLines),  VIEW_KEY_LINES(19, mDeviceTypeDetailBits),
    VIEW_KEY_LINES(40, mDevice32Lines),     VIEW_KEY_LINES(41, mDevice32Lines),
    VIEW_KEY_LINES(43, mDevice32Lines),     VIEW_KEY_LINES(44, mDevice32Lines),
    VIEW_KEY_LINES(46, mDevice32Lines),     VIEW_KEY_LINES(48, mDevice32Lines),
    VIEW_KEY_LINES(50, mDevice32Lines),     VIEW_KEY_LINES(52, mDevice32Lines),
    VIEW_KEY_LINES(60, mDevice32Lines),     VIEW_KEY_LINES(68, mDevice32Lines),
    VIEW_KEY_LINES(76, mDevice32Lines),     VIEW_KEY_LINES(84, mDevice33Lines),
    VIEW_KEY_LINES(88, mDevice33Lines),
};

// Each length is the end of the last field its version code brought in: 26 adds the attributes
// byte at 1Bh (1Ch), 27 ends with the clock speed WORD at 20h (22h), 32 with the QWORD at 4Ch
// (54h). The codes match the version given on the lines, so a new field needs both its line's
// version and a pair here.
static constexpr VIEW_LENGTH mDeviceLengths[] = {
    {21, 0x15}, {23, 0x1B}, {26, 0x1C}, {27, 0x22}, {28, 0x28}, {32, 0x54}, {33, 0x5C},
};

const VIEW_TYPE gViewMemoryDevice = VIEW_TYPE_OF(mDeviceLines, mDeviceKeys, nullptr, 0, mDeviceLengths);

// ---- Types 18 and 33 ----

static constexpr VIEW_LINE mErrorTypeLine = Named(u"Error Type                 :", 0x04, 1, &gMemoryErrorTypeNames);
// The first three fields have the same offset and coding in types 18 and 33, so both tables copy
// these lines; an edit shows in both views.
static constexpr VIEW_LINE mErrorGranularityLine =
    Named(u"Error Granularity          :", 0x05, 1, &gMemoryErrorGranularityNames);
static constexpr VIEW_LINE mErrorOperationLine =
    Named(u"Error Operation            :", 0x06, 1, &gMemoryErrorOperationNames);

// All addresses here are DWORDs, which puts the error resolution at 13h. In type 33 that offset
// holds the device error address.
static constexpr VIEW_LINE mError32Lines[] = {
    mErrorTypeLine,
    mErrorGranularityLine,
    mErrorOperationLine,
    Formatted(0x07, 4, u"Vendor Syndrome            :%08lx\n"),
    Formatted(0x0B, 4, u"Memory Array Error Address :%08lx\n"),
    Formatted(0x0F, 4, u"Device Error Address       :%08lx\n"),
    Formatted(0x13, 4, u"Error Resolution           :%08lx\n"),
};

// Resolution at 13h plus 4 bytes gives 17h.
static constexpr VIEW_LENGTH mError32Lengths[] = {{21, 0x17}};

const VIEW_TYPE gViewMemoryError32 = VIEW_TYPE_NO_KEYS(mError32Lines, nullptr, 0, mError32Lengths);

// The offsets match type 18 up to 0Bh. From there each address takes 8 bytes instead of 4, which
// moves the device address from 0Fh to 13h and the resolution from 13h to 1Bh. The 8 in the
// address formats is only a minimum width, so an address above 4 GB prints in full.
static constexpr VIEW_LINE mError64Lines[] = {
    mErrorTypeLine,
    mErrorGranularityLine,
    mErrorOperationLine,
    Formatted(0x07, 4, u"Vendor Syndrome            :%08lXh\n"),
    Formatted(0x0B, 8, u"Memory Array Error Address :%08llXh\n"),
    Formatted(0x13, 8, u"Device Error Address       :%08llXh\n"),
    Formatted(0x1B, 4, u"Error Resolution           :%08lXh\n"),
};

// Two addresses that are 4 bytes wider each add 8 to the 17h of type 18.
static constexpr VIEW_LENGTH mError64Lengths[] = {{23, 0x1F}};

const VIEW_TYPE gViewMemoryError64 = VIEW_TYPE_NO_KEYS(mError64Lines, nullptr, 0, mError64Lengths);

// ---- Types 19 and 20 ----

// The extended addresses have no version gate: a structure older than them leaves them out.
static constexpr VIEW_LINE mArrayMappedLines[] = {
    Formatted(0x04, 4, u"Starting Address          :%08lXh KB\n"),
    Formatted(0x08, 4, u"Ending Address            :%08lXh KB\n"),
    Formatted(0x0C, 2, u"Memory Array_Handle       :%04Xh\n"),
    Formatted(0x0E, 1, u"Partition Width           :%02Xh\n"),
    WithFlags(Formatted(0x0F, 8, u"Extended Starting Address :%08llXh\n"), VIEW_BEFORE_FIELD),
    WithFlags(Formatted(0x17, 8, u"Extended Ending Address   :%08llXh\n"), VIEW_BEFORE_FIELD),
};

// Code 27 appends two QWORDs to the 0Fh bytes of code 21: 0Fh + 16 = 1Fh.
static constexpr VIEW_LENGTH mArrayMappedLengths[] = {{21, 0x0F}, {27, 0x1F}};

// The DWORD addresses count KB and the ending one is inclusive: 0 to 3FFFFFh covers 400000h KB, or
// 4 GB. SMBIOS gives the extended pair in bytes, and a starting address of FFFFFFFFh means that
// pair applies. Both pairs print as stored.
const VIEW_TYPE gViewArrayMappedAddress = VIEW_TYPE_NO_KEYS(mArrayMappedLines, nullptr, 0, mArrayMappedLengths);

// The layout parts from type 19 at 0Eh, where a second handle precedes three position bytes. The
// extended addresses therefore start at 13h instead of 0Fh, and the two tables cannot share those
// lines.
static constexpr VIEW_LINE mDeviceMappedLines[] = {
    Formatted(0x04, 4, u"Starting Address                   :%08lXh KB\n"),
    Formatted(0x08, 4, u"Ending Address                     :%08lXh KB\n"),
    Formatted(0x0C, 2, u"Memory Device Handle               :%04Xh\n"),
    Formatted(0x0E, 2, u"Memory Array Mapped Address Handle :%04Xh\n"),
    Formatted(0x10, 1, u"Partition Row Position             :%02Xh\n"),
    Formatted(0x11, 1, u"Interleave Position                :%02Xh\n"),
    Formatted(0x12, 1, u"Interleaved Data Depth             :%02Xh\n"),
    WithFlags(Formatted(0x13, 8, u"Extended Starting Address          :%08llXh\n"), VIEW_BEFORE_FIELD),
    WithFlags(Formatted(0x1B, 8, u"Extended Ending Address            :%08llXh\n"), VIEW_BEFORE_FIELD),
};

// The depth byte at 12h ends the fields of code 21 at 13h; two QWORDs bring code 27 to 23h.
static constexpr VIEW_LENGTH mDeviceMappedLengths[] = {{21, 0x13}, {27, 0x23}};

const VIEW_TYPE gViewDeviceMappedAddress = VIEW_TYPE_NO_KEYS(mDeviceMappedLines, nullptr, 0, mDeviceMappedLengths);

// ---- Type 37 ----

// Three bytes per device from 07h, as many as 06h counts: its load, then its handle.
static constexpr VIEW_LINE mChannelDeviceRows[] = {
    WithFlags(LabelValue(u"Memory Device%d    Load   : ", 0, 1, u"%02x\n"), VIEW_NUMBERED_LABEL),
    WithFlags(LabelValue(u"Memory Device%d    Handle : ", 1, 2, u"%04x\n"), VIEW_NUMBERED_LABEL),
};
// Row offsets are relative to the entry: load at 0, handle at 1. With a count of 2 the entries
// start at 07h and 0Ah, and their handles are read from 08h and 0Bh. The rows end their own lines,
// so no closing string is needed.
static constexpr VIEW_GROUP mChannelDevices = {0x07, 3, 0x06, 0, 0, 0, 0, 0, mChannelDeviceRows, 2, nullptr};

static constexpr VIEW_LINE mChannelLines[] = {
    Named(u"Channel Type                : ", 0x04, 1, &gChannelTypeNames),
    LabelValue(u"Maximum Channel Load        : ", 0x05, 1, u"%02x\n"),
    GroupLine(&mChannelDevices),
};

// Only the part before the device list is fixed. Two devices make the structure 07h + 2 * 3 = 0Dh
// bytes long.
static constexpr VIEW_LENGTH mChannelLengths[] = {{23, 0x07}};

const VIEW_TYPE gViewMemoryChannel = VIEW_TYPE_NO_KEYS(mChannelLines, nullptr, 0, mChannelLengths);
