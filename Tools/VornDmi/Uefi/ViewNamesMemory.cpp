// Name tables of the memory views (types 5, 6, 16 to 20, 33 and 37).
#include "ViewNames.h"

// ---- Type 5 ----

// 00h and 09h and above print the entry of 03h.
static constexpr VIEW_NAME mControllerErrorDetectEntries[] = {
    {0x01, "Other       "},
    {0x02, "Unknown     "},
    {0x03, "None        "},
    {0x04, "8-bit Parity"},
    {0x05, "32-bit ECC  "},
    {0x06, "64-bit ECC  "},
    {0x07, "128-bit ECC "},
    {0x08, "CRC         "},
};
// The fallback repeats the text of 03h by hand, so a change to that label has to be made in both
// places. A printed "None" may therefore come from 03h or from a byte without an entry, such as
// 00h or 09h.
const VIEW_NAME_TABLE gControllerErrorDetectNames = VIEW_NAMES(mControllerErrorDetectEntries, "None        ", nullptr);

// 00h and 08h and above print the entry of 02h.
static constexpr VIEW_NAME mControllerInterleaveEntries[] = {
    {0x01, "Other                 "},
    {0x02, "Unknown               "},
    {0x03, "One Way Interleave    "},
    {0x04, "Two Way Interleave    "},
    {0x05, "Four Way Interleave   "},
    {0x06, "Eight Way Interleave  "},
    {0x07, "Sixteen Way Interleave"},
};
// From 03h to 07h the number of ways is 2 to the power of the value less 3: 06h gives 2^3 = 8,
// "Eight Way". The fallback copies the text of 02h, padding included, and must change along with
// it.
const VIEW_NAME_TABLE gControllerInterleaveNames =
    VIEW_NAMES(mControllerInterleaveEntries, "Unknown               ", nullptr);

// Each name belongs to the bit of its index, and several may be set together: 18h gives single and
// double bit correcting. "None" is a bit of its own (04h), which is not the same as a mask of 0.
const CHAR8 *const gControllerErrorCorrectBits[] = {
    "Other Error Correcting     ",
    "Unknown Error Correcting   ",
    "None Error Correcting      ",
    "Single Bit Error Correcting",
    "Double Bit Error Correcting",
    "Error Scrubbing            ",
    nullptr,
};

// A mask and not a code: 0Ch has bits 2 and 3 set and so stands for both 70ns and 60ns.
const CHAR8 *const gControllerSpeedBits[] = {
    "Other Speed  ", "Unknown Speed", "70ns Speed   ", "60ns Speed   ", "50ns Speed   ", nullptr,
};

// The eleven names reach bit 10, so the mask has to be read as a word; a single byte would lose
// "DIMM" and the two names after it. For example, 0500h has bits 8 and 10 set: "DIMM" and "SDRAM".
const CHAR8 *const gMemoryTypeBits[] = {
    "Other Memory    ",
    "Unknown Memory  ",
    "Standard Memory ",
    "Fast Page Memory",
    "EDO Memory      ",
    "Parity Memory   ",
    "ECC Memory      ",
    "SIMM            ",
    "DIMM            ",
    "Burst EDO       ",
    "SDRAM           ",
    nullptr,
};

// Bits 0 to 2 have names; 06h stands for 3.3V and 2.9V together. The nullptr keeps higher bits
// from being looked up past the array.
const CHAR8 *const gControllerVoltageBits[] = {
    "5V   Supported", "3.3V Supported", "2.9V Supported", nullptr,
};

// ---- Type 6 ----

// Bits 6:0 of a module size: these three are states, every smaller value a power of two.
static constexpr VIEW_NAME mModuleSizeSpecialEntries[] = {
    {0x7D, "Not determinable"},
    {0x7E, "Module is installed"},
    {0x7F, "Module not installed"},
};
// With neither a fallback nor a format, this table has no text for an ordinary size, which has to
// be worked out as a power of two: 05h is 2^5 = 32. Bit 7 must be masked off before the lookup,
// since FFh matches no entry while FFh & 7Fh = 7Fh does.
const VIEW_NAME_TABLE gModuleSizeSpecialNames = VIEW_NAMES(mModuleSizeSpecialEntries, nullptr, nullptr);

// Bit 7 of the installed size.
static constexpr VIEW_NAME mModuleBankEntries[] = {
    {0x00, "Single Bank"},
    {0x01, "Double Bank"},
};
// Expects the bit shifted down to 0 or 1. A value that is merely masked, 80h, has no entry and
// would take the fallback "Single Bank", the opposite of what the bit says.
const VIEW_NAME_TABLE gModuleBankNames = VIEW_NAMES(mModuleBankEntries, "Single Bank", nullptr);

// Two names, for bits 0 and 1; the list ends before bit 2, which gModuleErrorStatusBits names as
// well.
const CHAR8 *const gModuleErrorStatusBits20[] = {
    "Uncorectable errors", "Corectable errors", nullptr,
};

// Adds bit 2 to the two names of gModuleErrorStatusBits20 and pads the labels to one width. 04h
// selects "From the event log" alone.
const CHAR8 *const gModuleErrorStatusBits[] = {
    "Uncorectable errors", "Corectable errors  ", "From the event log ", nullptr,
};

// ---- Type 16 ----

// 0Bh to 9Fh and A4h and above print "Unknown".
static constexpr VIEW_NAME mArrayLocationEntries[] = {
    {0x00, ""},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "System board or motherboard"},
    {0x04, "ISA add-on card"},
    {0x05, "EISA add-on card"},
    {0x06, "PCI add-on card"},
    {0x07, "MCA add-on card"},
    {0x08, "PCMCIA add-on card"},
    {0x09, "Proprietary add-on card"},
    {0x0A, "NuBus"},
    {0xA0, "PC-98/C20 add-on card"},
    {0xA1, "PC-98/C24 add-on card"},
    {0xA2, "PC-98/E add-on card"},
    {0xA3, "PC-98/Local bus add-on card"},
};
// The lookup goes by value across two separate runs: A0h is the twelfth entry, and the hole
// between 0Ah and A0h takes the fallback.
const VIEW_NAME_TABLE gArrayLocationNames = VIEW_NAMES(mArrayLocationEntries, "Unknown", nullptr);

// 08h and above print the entry of 00h, "Unknown".
static constexpr VIEW_NAME mArrayUseEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "System memory"},
    {0x04, "Video memory"},
    {0x05, "Flash memory"},
    {0x06, "Non-volatile RAM"},
    {0x07, "Cache memory"},
};
// 00h, 02h and any value from 08h up read alike, so the raw byte is needed to tell them apart.
const VIEW_NAME_TABLE gArrayUseNames = VIEW_NAMES(mArrayUseEntries, "Unknown", nullptr);

// 08h and above print the entry of 00h, "Unknown".
static constexpr VIEW_NAME mArrayErrorCorrectionEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "None"},
    {0x04, "Parity"},
    {0x05, "Single-bit ECC"},
    {0x06, "Multi-bit ECC"},
    {0x07, "CRC"},
};
// "None" comes from 03h alone here, whereas gControllerErrorDetectNames also gives it for bytes
// without an entry. The codes differ too: 05h is "Single-bit ECC" here but "32-bit ECC" there, so
// the two tables cannot stand in for each other.
const VIEW_NAME_TABLE gArrayErrorCorrectionNames = VIEW_NAMES(mArrayErrorCorrectionEntries, "Unknown", nullptr);

// ---- Type 17 ----

// 10h and above print the entry of 00h.
static constexpr VIEW_NAME mDeviceFormFactorEntries[] = {
    {0x00, "Unknown         "},
    {0x01, "Other           "},
    {0x02, "Unknown         "},
    {0x03, "SIMM            "},
    {0x04, "SIP             "},
    {0x05, "Chip            "},
    {0x06, "DIP             "},
    {0x07, "ZIP             "},
    {0x08, "Proprietary Card"},
    {0x09, "DIMM            "},
    {0x0A, "TSOP            "},
    {0x0B, "Row of chips    "},
    {0x0C, "RIMM            "},
    {0x0D, "SODIMM          "},
    {0x0E, "SRIMM           "},
    {0x0F, "FB-DIMM         "},
};
// The fallback is padded to the 16 characters of "Proprietary Card", so an unnamed form factor
// keeps the column width.
const VIEW_NAME_TABLE gDeviceFormFactorNames = VIEW_NAMES(mDeviceFormFactorEntries, "Unknown         ", nullptr);

// 1Fh and above (the later memory types too) print the entry of 00h.
static constexpr VIEW_NAME mDeviceTypeEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "DRAM"},
    {0x04, "EDRAM"},
    {0x05, "VRAM"},
    {0x06, "SRAM"},
    {0x07, "RAM"},
    {0x08, "ROM"},
    {0x09, "FLASH"},
    {0x0A, "EEPROM"},
    {0x0B, "FEPROM"},
    {0x0C, "EPROM"},
    {0x0D, "CDRAM"},
    {0x0E, "3DRAM"},
    {0x0F, "SDRAM"},
    {0x10, "SGRAM"},
    {0x11, "RDRAM"},
    {0x12, "DDR"},
    {0x13, "DDR2"},
    {0x14, "DDR2 FB-DIMM"},
    {0x15, "Reserved"},
    {0x16, "Reserved"},
    {0x17, "Reserved"},
    {0x18, "DDR3"},
    {0x19, "FBD2"},
    {0x1A, "DDR4"},
    {0x1B, "LPDDR"},
    {0x1C, "LPDDR2"},
    {0x1D, "LPDDR3"},
    {0x1E, "LPDDR4"},
};
// 15h to 17h have entries of their own and print "Reserved", not the fallback. Naming a later type
// takes one more entry with its code; the fallback then starts above it without further change.
const VIEW_NAME_TABLE gDeviceTypeNames = VIEW_NAMES(mDeviceTypeEntries, "Unknown", nullptr);

// Bit 0 is reserved and has an empty name.
const CHAR8 *const gDeviceTypeDetailBits[] = {
    "",
    "Other        ",
    "Unknown      ",
    "Fast-paged   ",
    "Static column",
    "Pseudo-static",
    "RAMBUS       ",
    "Synchronous  ",
    "CMOS         ",
    "EDO          ",
    "Window DRAM  ",
    "Cache DRAM   ",
    "Non-volatile ",
    nullptr,
};

// ---- Types 18 and 33 ----

// 0Fh and above print the entry of 00h, "Unknown"; so for the two tables after it.
static constexpr VIEW_NAME mMemoryErrorTypeEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "OK"},
    {0x04, "Bad read"},
    {0x05, "Parity error"},
    {0x06, "Single-bit error"},
    {0x07, "Double-bit error"},
    {0x08, "Multi-bit error"},
    {0x09, "Nibble error"},
    {0x0A, "Checksum error"},
    {0x0B, "CRC error"},
    {0x0C, "Corrected single-bit error"},
    {0x0D, "Corrected error"},
    {0x0E, "Uncorrectable error"},
};
// 06h and 0Ch both concern single-bit errors, but 0Ch says that the error was corrected; keep the
// two texts distinct.
const VIEW_NAME_TABLE gMemoryErrorTypeNames = VIEW_NAMES(mMemoryErrorTypeEntries, "Unknown", nullptr);

// The entries end at 04h, so here the fallback already starts at 05h.
static constexpr VIEW_NAME mMemoryErrorGranularityEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Device level"},
    {0x04, "Memory partition level"},
};
const VIEW_NAME_TABLE gMemoryErrorGranularityNames = VIEW_NAMES(mMemoryErrorGranularityEntries, "Unknown", nullptr);

static constexpr VIEW_NAME mMemoryErrorOperationEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Read"},
    {0x04, "Write"},
    {0x05, "Partial write"},
};
// The first value to fall back is 06h, one past "Partial write".
const VIEW_NAME_TABLE gMemoryErrorOperationNames = VIEW_NAMES(mMemoryErrorOperationEntries, "Unknown", nullptr);

// ---- Type 37 ----

// 05h and above print the entry of 00h.
static constexpr VIEW_NAME mChannelTypeEntries[] = {
    {0x00, "Unknown "},
    {0x01, "Other   "},
    {0x02, "Unknown "},
    {0x03, "Rambus  "},
    {0x04, "SyncLink"},
};
// The fallback has the eight characters of "SyncLink", like the entries.
const VIEW_NAME_TABLE gChannelTypeNames = VIEW_NAMES(mChannelTypeEntries, "Unknown ", nullptr);
