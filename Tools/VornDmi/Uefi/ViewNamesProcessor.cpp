// Name tables of the processor (type 4) and cache (type 7) views.
#include "ViewNames.h"

// ---- Type 4 ----

// 07h and above print the entry of 00h.
static constexpr VIEW_NAME mProcessorTypeEntries[] = {
    {0x00, "None"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Central Processor"},
    {0x04, "Math Processor"},
    {0x05, "DSP Processor"},
    {0x06, "Video Processor"},
};
// An unnamed type and 00h both print "None", while "Unknown" is kept for 02h.
const VIEW_NAME_TABLE gProcessorTypeNames = VIEW_NAMES(mProcessorTypeEntries, "None", nullptr);

// Every byte has a name: the named families below, the rest "Reserved [xx]".
static constexpr VIEW_NAME mProcessorFamilyEntries[] = {
    {0x00, "None"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "8086"},
    {0x04, "80286"},
    {0x05, "Intel386"},
    {0x06, "Intel486"},
    {0x07, "8087"},
    {0x08, "80287"},
    {0x09, "80387"},
    {0x0A, "80487"},
    {0x0B, "Pentium Family"},
    {0x0C, "Pentium Pro"},
    {0x0D, "Pentium II"},
    {0x0E, "Pentium with MMX TM Technology"},
    {0x0F, "Celeron"},
    {0x10, "Pentium II Xeon"},
    {0x11, "Pentium III"},
    {0x12, "M1 Family"},
    {0x13, "M2 Family"},
    {0x18, "AMD Duron"},
    {0x19, "K5 Family"},
    {0x1A, "K6 Family"},
    {0x1B, "K6-2"},
    {0x1C, "K6-3"},
    {0x1D, "AMD Athlon"},
    {0x1E, "AMD2900 Family"},
    {0x1F, "K6-2+"},
    {0x20, "Power PC Family"},
    {0x21, "Power PC 601"},
    {0x22, "Power PC 603"},
    {0x23, "Power PC 603 Plus"},
    {0x24, "Power PC 604"},
    {0x25, "Power PC 620"},
    {0x26, "Power PC X704"},
    {0x27, "Power PC 750"},
    {0x30, "Alpha Family Plus 3"},
    {0x31, "Alpha 21064"},
    {0x32, "Alpha 21066"},
    {0x33, "Alpha 21164"},
    {0x34, "Alpha 21164PC"},
    {0x35, "Alpha 21164a"},
    {0x36, "Alpha 21264"},
    {0x37, "Alpha 21364"},
    {0x40, "MIPS Family"},
    {0x41, "MIPS R4000"},
    {0x42, "MIPS R4200"},
    {0x43, "MIPS R4400"},
    {0x44, "MIPS R4600"},
    {0x45, "MIPS R10000"},
    {0x50, "SPARC Family"},
    {0x51, "SuperSPARC"},
    {0x52, "microSPARC II"},
    {0x53, "microSPARC IIep"},
    {0x54, "UltraSPARC"},
    {0x55, "UltraSPARC II"},
    {0x56, "UltraSPARC IIi"},
    {0x57, "UltraSPARC III"},
    {0x58, "UltraSPARC IIIi"},
    {0x60, "68040 Family"},
    {0x61, "68xxx"},
    {0x62, "68000"},
    {0x63, "68010"},
    {0x64, "68020"},
    {0x65, "68030"},
    {0x70, "Hobbit Family"},
    {0x78, "Crusoe TM5000 Family"},
    {0x79, "Crusoe TM3000 Family"},
    {0x7A, "Efficeon TM8000 Family"},
    {0x7B, "Reserved 7B"},
    {0x7C, "Reserved 7C"},
    {0x7D, "Reserved 7D"},
    {0x7E, "Reserved 7E"},
    {0x7F, "Reserved 7F"},
    {0x80, "Weitek"},
    {0x82, "Itanium"},
    {0x83, "AMD Athlon (TM) 64"},
    {0x84, "AMD Opteron (TM)"},
    {0x85, "AMD Sempron"},
    {0x86, "AMD Turion (TM) 64"},
    {0x87, "Dual-Core AMD Opteron(TM)"},
    {0x88, "AMD Athlon(TM) 64 X2 Dual-Core"},
    {0x89, "AMD Turion(TM) 64 X2 Mobile"},
    {0x8A, "Quad-Core AMD Opteron (TM) "},
    {0x8C, "AMD phenom (TM) FX Quad-Core"},
    {0x8D, "AMD phenom (TM) X4 Quad-Core"},
    {0x8E, "AMD phenom (TM) X2 Dual-Core"},
    {0x8F, "AMD Athlon (TM) X2 Dual-Core"},
    {0x90, "PA-RISC Family"},
    {0x91, "PA-RISC 8500"},
    {0x92, "PA-RISC 8000"},
    {0x93, "PA-RISC 7300LC"},
    {0x94, "PA-RISC 7200"},
    {0x95, "PA-RISC 7100LC"},
    {0x96, "PA-RISC 7100"},
    {0xA0, "V30 Family"},
    {0xB0, "Pentium III Xeon"},
    {0xB1, "Pentium III With SpeedStep"},
    {0xB2, "Pentium 4"},
    {0xB3, "Intel Xeon"},
    {0xB4, "AS400 Family"},
    {0xB5, "Intel Xeon MP"},
    {0xB6, "AMD AthlonXP"},
    {0xB7, "AMD AthlonMP"},
    {0xB8, "Intel Itanium 2"},
    {0xB9, "Intel Pentium M processor"},
    {0xBA, "Intel Celeron D processor"},
    {0xBB, "Intel Pentium D processor"},
    {0xBC, "Intel Pentium Extreme Edition"},
    {0xBD, "Intel(R) Core(TM) brand processor"},
    {0xBF, "Intel(R) Core(TM) 2 processor"},
    {0xC0, "Intel(R) Core(TM)2 Solo processor"},
    {0xC1, "Intel(R) Core(TM)2 Extreme processor"},
    {0xC2, "Intel(R) Core(TM)2 Quad processor"},
    {0xC3, "Intel(R) Core(TM)2 Extreme mobile processor"},
    {0xC4, "Intel(R) Core(TM)2 Duo mobile processor"},
    {0xC5, "Intel(R) Core(TM)2 Solo mobile processor"},
    {0xC6, "Intel(R) Core(TM) i7 processor"},
    {0xC7, "Dual-Core Intel(R) Celeron(R) processor"},
    {0xC8, "IBM390 Family"},
    {0xC9, "G4"},
    {0xCA, "G5"},
    {0xCB, "ESA/390 G6"},
    {0xCC, "z/Architectur base"},
    {0xD2, "VIA C7(TM)-M Processor"},
    {0xD3, "VIA C7(TM)-D Processor"},
    {0xD4, "VIA C7(TM) Processor"},
    {0xD5, "VIA Eden(TM) Processor"},
    {0xE6, "Embedded AMD Opteron (TM) "},
    {0xE7, "AMD phenom (TM) Triple-Core"},
    {0xFA, "i860"},
    {0xFB, "i960"},
    {0xFE, "Obtain from the Processor Family 2 field"},
};
// With no fallback text, a value without an entry is put into the format as two hex digits: 14h
// gives "Reserved [14]" and BEh "Reserved [BE]". 7Bh to 7Fh do have entries and print without
// brackets. The format takes exactly one number, so a changed text must keep one matching
// conversion.
const VIEW_NAME_TABLE gProcessorFamilyNames = VIEW_NAMES(mProcessorFamilyEntries, nullptr, "Reserved [%02X]");

// The second table covers 100h to 1FFh the same way.
static constexpr VIEW_NAME mProcessorFamily2Entries[] = {
    {0x104, "SH-3"},
    {0x105, "SH-4"},
    {0x118, "ARM"},
    {0x119, "StrongARM"},
    {0x12C, "6x86"},
    {0x12D, "MediaGX"},
    {0x12E, "MII"},
    {0x140, "WinChip"},
    {0x15E, "DSP"},
    {0x1F4, "Video Processor"},
};
// The keys are full values above FFh, so the lookup needs the whole number: 104h finds "SH-3", but
// its low byte 04h would not. Three hex digits fit the range, and 106h prints "Reserved [106]".
// The value field of an entry must stay wider than a byte, as these braces would not compile with
// a narrower one.
const VIEW_NAME_TABLE gProcessorFamily2Names = VIEW_NAMES(mProcessorFamily2Entries, nullptr, "Reserved [%03X]");

// Bits 2:0 of 18h: every value has an entry.
static constexpr VIEW_NAME mProcessorStatusEntries[] = {
    {0x00, "Unknown"},
    {0x01, "CPU Enabled"},
    {0x02, "CPU Disabled by User"},
    {0x03, "CPU Disabled by System BIOS"},
    {0x04, "CPU is Idle"},
    {0x05, "Reserved"},
    {0x06, "Reserved"},
    {0x07, "Other"},
};
// The upper bits of the byte have to be masked off first: 41h & 07h = 1, "CPU Enabled", whereas
// 41h itself would print the fallback. Once masked, the value cannot miss the table, and the
// fallback is not reached.
const VIEW_NAME_TABLE gProcessorStatusNames = VIEW_NAMES(mProcessorStatusEntries, "Unknown", nullptr);

// 00h and 19h and above print "None".
static constexpr VIEW_NAME mProcessorUpgradeEntries[] = {
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Daughter Board"},
    {0x04, "ZIF Socket"},
    {0x05, "Replaceable Piggy Back"},
    {0x06, "None"},
    {0x07, "LIF Socket"},
    {0x08, "Slot 1"},
    {0x09, "Slot 2"},
    {0x0A, "370-pin socket"},
    {0x0B, "Slot A"},
    {0x0C, "Slot M"},
    {0x0D, "Socket 423"},
    {0x0E, "Socket A(Socket 462)"},
    {0x0F, "Socket 478"},
    {0x10, "Socket 754"},
    {0x11, "Socket 940"},
    {0x12, "Socket 939"},
    {0x13, "Socket mPGA604"},
    {0x14, "Socket LGA771"},
    {0x15, "Socket LGA775"},
    {0x16, "Socket S1"},
    {0x17, "Socket AM2"},
    {0x18, "Socket F(1207)"},
};
// The fallback has the same text as the entry of 06h, so "None" in the output can mean 06h, a zero
// byte or a socket code above 18h. A new socket needs an entry with its code, or it keeps reading
// as "None".
const VIEW_NAME_TABLE gProcessorUpgradeNames = VIEW_NAMES(mProcessorUpgradeEntries, "None", nullptr);

// One bit: processor socket (type 4) and cache socket (type 7).
static constexpr VIEW_NAME mSocketedEntries[] = {
    {0x00, "Not Socketed"},
    {0x01, "Socketed"},
};
// Both views share this table, so a changed word shows in each of them. The bit must arrive as 0
// or 1; any other value, such as a bit left in place, prints "Not Socketed".
const VIEW_NAME_TABLE gSocketedNames = VIEW_NAMES(mSocketedEntries, "Not Socketed", nullptr);

// Index equals bit number, and the reserved bit 0 keeps a name so that the rest stay in position.
// ECh has bits 2, 3, 5, 6 and 7 set: the list then gives 64-bit, multi-core, execute protection,
// virtualization and power control, but not "Hardware Thread", which is bit 4. Bits from 8 up have
// no name.
const CHAR8 *const gProcessorCharacteristicsBits[] = {
    "Reserved                 ",
    "Unknown                  ",
    "64-bit Capable           ",
    "Multi-Core               ",
    "Hardware Thread          ",
    "Execute Protection       ",
    "Enhanced Virtualization  ",
    "Power/Performance Control",
    nullptr,
};

// ---- Type 7 ----

// Bits 9:8 of 05h.
static constexpr VIEW_NAME mCacheOperationalModeEntries[] = {
    {0x00, "Write Through             "},
    {0x01, "Write Back                "},
    {0x02, "Varies with Memory Address"},
    {0x03, "Unknown                   "},
};
// Two bits give 0 to 3 and each has an entry, so the fallback serves just a value that was not
// shifted down and masked. A word of 0180h gives (0180h >> 8) & 3 = 1, "Write Back".
const VIEW_NAME_TABLE gCacheOperationalModeNames =
    VIEW_NAMES(mCacheOperationalModeEntries, "Unknown                   ", nullptr);

// Bit 7 of 05h.
static constexpr VIEW_NAME mCacheEnabledEntries[] = {
    {0x00, "Disabled"},
    {0x01, "Enabled "},
};
// The bit is expected as 0 or 1: 0180h has bit 7 set and (0180h >> 7) & 1 = 1 gives "Enabled".
// Without the mask the shift gives 3, which has no entry and would print "Disabled".
const VIEW_NAME_TABLE gCacheEnabledNames = VIEW_NAMES(mCacheEnabledEntries, "Disabled", nullptr);

// Bits 6:5 of 05h.
static constexpr VIEW_NAME mCacheLocationEntries[] = {
    {0x00, "Internal"},
    {0x01, "External"},
    {0x02, ""},
    {0x03, "Unknown"},
};
// All four values of the two bits have an entry. 0180h gives (0180h >> 5) & 3 = 0, "Internal", and
// 0060h gives 3, "Unknown".
const VIEW_NAME_TABLE gCacheLocationNames = VIEW_NAMES(mCacheLocationEntries, "Unknown", nullptr);

// 07h and above print the entry of 00h.
static constexpr VIEW_NAME mCacheErrorCorrectionEntries[] = {
    {0x00, "None          "},
    {0x01, "Other         "},
    {0x02, "Unknown       "},
    {0x03, "None          "},
    {0x04, "Parity        "},
    {0x05, "Single-bit ECC"},
    {0x06, "Multi-bit ECC "},
};
// Close to gArrayErrorCorrectionNames but not the same: 00h is "None" here and "Unknown" there,
// and 07h, "CRC" there, has no entry here and prints "None".
const VIEW_NAME_TABLE gCacheErrorCorrectionNames = VIEW_NAMES(mCacheErrorCorrectionEntries, "None          ", nullptr);

// 06h and above print the entry of 00h.
static constexpr VIEW_NAME mCacheSystemTypeEntries[] = {
    {0x00, "Other      "},
    {0x01, "Other      "},
    {0x02, "Unknown    "},
    {0x03, "Instruction"},
    {0x04, "Data       "},
    {0x05, "Unified    "},
};
// Unlike in most tables, a value without an entry reads "Other" and not "Unknown", which is
// printed for 02h alone.
const VIEW_NAME_TABLE gCacheSystemTypeNames = VIEW_NAMES(mCacheSystemTypeEntries, "Other      ", nullptr);

// 0Fh and above print the entry of 00h.
static constexpr VIEW_NAME mCacheAssociativityEntries[] = {
    {0x00, "Other            "},
    {0x01, "Other            "},
    {0x02, "Unknown          "},
    {0x03, "Direct Mapped    "},
    {0x04, "2-Way            "},
    {0x05, "4-Way            "},
    {0x06, "Fully Associative"},
    {0x07, "8-Way            "},
    {0x08, "16-Way           "},
    {0x09, "12-Way           "},
    {0x0A, "24-Way           "},
    {0x0B, "32-Way           "},
    {0x0C, "48-Way           "},
    {0x0D, "64-Way           "},
    {0x0E, "20-Way           "},
};
// The codes do not follow the number of ways: 08h is 16-way, 09h is 12-way, and 0Eh is 20-way
// although 0Dh is 64-way. The number has to come from the lookup and cannot be computed or
// compared through the code.
const VIEW_NAME_TABLE gCacheAssociativityNames = VIEW_NAMES(mCacheAssociativityEntries, "Other            ", nullptr);

// Bits 0 to 6 by index, and several can be set at once: 28h has bits 3 and 5 set, "Burst Type" and
// "Synchronous Type". A mask of 0 selects no name at all, which differs from "Unknown Type", bit
// 1. A new name goes just before the nullptr, or the later bits shift.
const CHAR8 *const gCacheSramTypeBits[] = {
    "Other Type         ",
    "Unknown Type       ",
    "Non-Burst Type     ",
    "Burst Type         ",
    "Pipeline Burst Type",
    "Synchronous Type   ",
    "Asynchronous Type  ",
    nullptr,
};
