// Name tables of the BIOS, system, board and chassis views and of the small system types
// (types 0 to 3, 14, 15, 23, 24, 30).
#include "ViewNames.h"

// ---- Type 0 ----

// Bits 0 and 1 are reserved and have empty names.
const CHAR8 *const gBiosCharacteristicsBits[] = {
    "",
    "",
    "Characteristics Unknown         ",
    "Characteristics Not Supported   ",
    "ISA is supported                ",
    "MCA is supported                ",
    "EISA is supported               ",
    "PCI is supported                ",
    "PCMCIA is supported             ",
    "Plug and Play is supported      ",
    "APM is supported                ",
    "BIOS is Upgradeable (FLASH)     ",
    "BIOS shadowing is allowed       ",
    "VL-VESA is supported            ",
    "ESCD supported is available     ",
    "Boot from CD is supported       ",
    "Selectable Boot is supported    ",
    "BIOS ROM is socketed            ",
    "Boot From PCMCIA is supported   ",
    "EDD specification is supported  ",
    "for NEC 9800 1.2MB 3.5\"         ",
    "for Toshiba 1.2mb 3.5\"          ",
    "5.25\"/360 KB Floppy supported   ",
    "5.25\"/1.2 MB Floppy supported   ",
    "3.5\"/720 KB Floppy supported    ",
    "3.5\"/2.88 MB Floppy supported   ",
    "Print Screen is supported       ",
    "8042 Keyboard are supported     ",
    "Serial Services are supported   ",
    "Printer Services are supported  ",
    "CGA video Services are supported",
    "PC-98                           ",
    nullptr,
};

// Bits 32 to 63 of the characteristics, reserved for the BIOS and the system vendor.
const CHAR8 *const gBiosCharacteristicsVendorBits[] = {
    "BIOS Characteristics for BIOS bit 0   ",
    "BIOS Characteristics for BIOS bit 1   ",
    "BIOS Characteristics for BIOS bit 2   ",
    "BIOS Characteristics for BIOS bit 3   ",
    "BIOS Characteristics for BIOS bit 4   ",
    "BIOS Characteristics for BIOS bit 5   ",
    "BIOS Characteristics for BIOS bit 6   ",
    "BIOS Characteristics for BIOS bit 7   ",
    "BIOS Characteristics for BIOS bit 8   ",
    "BIOS Characteristics for BIOS bit 9   ",
    "BIOS Characteristics for BIOS bit 10  ",
    "BIOS Characteristics for BIOS bit 11  ",
    "BIOS Characteristics for BIOS bit 12  ",
    "BIOS Characteristics for BIOS bit 13  ",
    "BIOS Characteristics for BIOS bit 14  ",
    "BIOS Characteristics for BIOS bit 15  ",
    "BIOS Characteristics for System bit 0 ",
    "BIOS Characteristics for System bit 1 ",
    "BIOS Characteristics for System bit 2 ",
    "BIOS Characteristics for System bit 3 ",
    "BIOS Characteristics for System bit 4 ",
    "BIOS Characteristics for System bit 5 ",
    "BIOS Characteristics for System bit 6 ",
    "BIOS Characteristics for System bit 7 ",
    "BIOS Characteristics for System bit 8 ",
    "BIOS Characteristics for System bit 9 ",
    "BIOS Characteristics for System bit 10",
    "BIOS Characteristics for System bit 11",
    "BIOS Characteristics for System bit 12",
    "BIOS Characteristics for System bit 13",
    "BIOS Characteristics for System bit 14",
    "BIOS Characteristics for System bit 15",
    nullptr,
};

// The position in the array is the bit number, so an entry can't be moved or dropped without
// renaming the bits after it. A byte of 05h, for example, selects "ACPI supported" (bit 0) and
// "AGP is supported" (bit 2). The eight names cover the whole byte, and the nullptr marks the end
// because an array passed as a bare pointer, as the BitList lines do, carries no count.
const CHAR8 *const gBiosCharExtension1Bits[] = {
    "ACPI supported                    ",
    "USB Legacy is supported           ",
    "AGP is supported                  ",
    "I2O boot is supported             ",
    "LS-120 boot is supported          ",
    "ATAPI ZIP Drive boot is supported ",
    "1394 boot is supported            ",
    "Smart Battery supported           ",
    nullptr,
};

// Names stand at bits 0 to 2 and the nullptr takes index 3, so bits 3 to 7 have no text here. A
// name for a higher bit needs an entry for each bit below it, as the empty strings in
// gBiosCharacteristicsBits hold the places of bits 0 and 1.
const CHAR8 *const gBiosCharExtension2Bits[] = {
    "BIOS Boot Specification Supported    ",
    "Function Key Initiated NSB Supported ",
    "Enable Targeted Content Distribution ",
    nullptr,
};

// ---- Type 1 ----

// 00h and 09h or more print "Unknown".
static constexpr VIEW_NAME mWakeUpEntries[] = {
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "APM Timer"},
    {0x04, "Modem Ring"},
    {0x05, "LAN Remote"},
    {0x06, "Power Switch"},
    {0x07, "PCI PME#"},
    {0x08, "AC Power Restored"},
};
// The second argument is the text for a value without an entry. It equals the entry of 02h, so the
// output does not tell a reported "Unknown" from an undefined value: 02h and 0Ah print alike,
// while 06h prints "Power Switch".
const VIEW_NAME_TABLE gWakeUpNames = VIEW_NAMES(mWakeUpEntries, "Unknown", nullptr);

// ---- Type 2 ----

// 00h and 0Eh or more print the entry of 02h.
static constexpr VIEW_NAME mBoardTypeEntries[] = {
    {0x01, "Unknown                 "},
    {0x02, "Other                   "},
    {0x03, "Server Blade            "},
    {0x04, "Connectivity Switch     "},
    {0x05, "System Management Module"},
    {0x06, "Processor Module        "},
    {0x07, "I/O Module              "},
    {0x08, "Memory Module           "},
    {0x09, "Daughter Board          "},
    {0x0A, "Motherboard             "},
    {0x0B, "Processor/Memory Module "},
    {0x0C, "Processor/IO Module     "},
    {0x0D, "Interconnect Board      "},
};
// The fallback repeats the 02h text with its padding to 24 characters, the width of "System
// Management Module". Change both strings together, or 02h and a value such as 0Eh stop printing
// alike.
const VIEW_NAME_TABLE gBoardTypeNames = VIEW_NAMES(mBoardTypeEntries, "Other                   ", nullptr);

// Indexed by bit number from bit 0. A feature byte of 09h has bits 0 and 3 set and so selects
// "Hosting Board" and "Replaceable". Bits 5 to 7 have no names, and the padding keeps the texts at
// 20 characters.
const CHAR8 *const gBoardFeatureBits[] = {
    "Hosting Board       ",
    "Requires other board",
    "Removable           ",
    "Replaceable         ",
    "Hot swappable       ",
    nullptr,
};

// ---- Type 3 ----

static constexpr VIEW_NAME mChassisLockEntries[] = {
    {0x00, "No"},
    {0x01, "Yes"},
};
// SMBIOS keeps the lock in bit 7 of the chassis type byte, so the lookup needs that bit shifted
// down to 0 or 1. From a byte of 83h the value is 1, "Yes"; the unshifted 80h would match no entry
// and give "No".
const VIEW_NAME_TABLE gChassisLockNames = VIEW_NAMES(mChassisLockEntries, "No", nullptr);

// 1Eh and above print the entry of 00h.
static constexpr VIEW_NAME mChassisTypeEntries[] = {
    {0x00, "<OUT OF SPEC>"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Desktop"},
    {0x04, "Low Profile Desktop"},
    {0x05, "Pizza Box"},
    {0x06, "Mini Tower"},
    {0x07, "Tower"},
    {0x08, "Portable"},
    {0x09, "LapTop"},
    {0x0A, "Notebook"},
    {0x0B, "Hand Held"},
    {0x0C, "Docking Station"},
    {0x0D, "All in One"},
    {0x0E, "Sub Noteboot"},
    {0x0F, "Space-saving"},
    {0x10, "Lunch Box"},
    {0x11, "Main Server Chassis"},
    {0x12, "Expansion Chassis"},
    {0x13, "Sub Chassis"},
    {0x14, "Bus Expansion Chassis"},
    {0x15, "Peripheral Chassis"},
    {0x16, "RAID Chassis"},
    {0x17, "Rack Mount Chassis"},
    {0x18, "Sealed-case PC"},
    {0x19, "Multi-system Chassis"},
    {0x1A, "CompactPCI"},
    {0x1B, "AdvancedTCA"},
    {0x1C, "Blade"},
    {0x1D, "Blade Enclosure"},
};
// The keys are the type without the lock, bits 6:0 of the byte. A byte of 83h must be masked to
// 03h to give "Desktop"; unmasked it would miss the entries and print the fallback.
const VIEW_NAME_TABLE gChassisTypeNames = VIEW_NAMES(mChassisTypeEntries, "<OUT OF SPEC>", nullptr);

// 07h and above print the entry of 00h.
static constexpr VIEW_NAME mChassisStateEntries[] = {
    {0x00, "None"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Safe"},
    {0x04, "Warning"},
    {0x05, "Critical"},
    {0x06, "Non-recoverable"},
};
// SMBIOS codes the boot-up, power supply and thermal states of a chassis alike, so one table fits
// the three bytes. An undefined value such as 07h gives "None", not the "Unknown" that firmware
// reports with 02h.
const VIEW_NAME_TABLE gChassisStateNames = VIEW_NAMES(mChassisStateEntries, "None", nullptr);

// ---- Type 14 ----

// 10h and above print the entry of 00h.
static constexpr VIEW_NAME mGroupItemTypeEntries[] = {
    {0x00, "BIOS Structure                     "},
    {0x01, "System Structure                   "},
    {0x02, "Base Board Structure               "},
    {0x03, "System Enclosure or Chassis        "},
    {0x04, "Processor Structure                "},
    {0x05, "Memory Controller Structure        "},
    {0x06, "Memory Module Structure            "},
    {0x07, "Cache Structure                    "},
    {0x08, "Port Connector Structure           "},
    {0x09, "System Slot Structure              "},
    {0x0A, "On Board Devices Structure         "},
    {0x0B, "OEM Strings Structure              "},
    {0x0C, "System Configuration Options Struct"},
    {0x0D, "BIOS Language Structure            "},
    {0x0E, "Group Associations Structure       "},
    {0x0F, "System Event Log Structure         "},
};
// The keys are SMBIOS structure type numbers: an item of type 07h is a cache structure. Because
// the fallback copies the 00h text, padding included, that text alone does not prove that the item
// has type 0.
const VIEW_NAME_TABLE gGroupItemTypeNames = VIEW_NAMES(mGroupItemTypeEntries, "BIOS Structure                     ", nullptr);

// ---- Type 15 ----

// Values above 04h are reserved or OEM-specific: they print their value.
static constexpr VIEW_NAME mAccessMethodEntries[] = {
    {0x00, "8-bit index port & 8-bit data pr  "},
    {0x01, "Two 8-bit index pr & 8-bit data pr"},
    {0x02, "16-bit index pr & 8-bit data pr   "},
    {0x03, "Memory-mapped physical 32-bit addr"},
    {0x04, "General-Purpose NonVolatile Data  "},
};
// With nullptr as the fallback name, the third argument formats the value instead: 80h becomes
// "Unknown [80]". Such text can't be a constant, so check a longer format against
// VIEW_NAME_SCRATCH, the size of the buffer that PrintFamily2 hands to ViewLookupName.
const VIEW_NAME_TABLE gAccessMethodNames = VIEW_NAMES(mAccessMethodEntries, nullptr, "Unknown [%02X]");

// Bit 0 is the first name and bit 1 the second, and they are independent: 01h is a valid log with
// room left, 03h a valid one that is full. The higher bits have no names.
const CHAR8 *const gLogStatusBits[] = {
    "Log area Valid",
    "Log area full",
    nullptr,
};

// Named after the log record types of their bit's number; the byte they are shown for has eight bits.
const CHAR8 *const gEventLogTypeBits[] = {
    "Reserved.                       ",
    "Single-Bit ECC memory error     ",
    "Multi-Bit ECC memory error      ",
    "Parity mermory error            ",
    "Bus time-out                    ",
    "I/O Channel Check               ",
    "Software NMI                    ",
    "POST Memory Resize              ",
    "POST Error                      ",
    "PCI Parity Error                ",
    "PCI System Error                ",
    "CPU Failure                     ",
    "EISA FailSafe Timer time-Out    ",
    "Correctable Mmemory log disabled",
    "Logging disabled for aspecific Event Type-too many errors of the same type received in a short amount of time.",
    "Reserved                        ",
    "System Limit Exceeded (e.g. voltage or temperature threshold exceeded).",
    "Asynchronous hardware timer expired and issued a system reset.         ",
    "System configuration information",
    "Hard-disk information           ",
    "System reconfigured             ",
    "Uncorrectable CPU-complex error ",
    "LogArea Reset/Cleared           ",
    "System boot. if implemented, this log entry is guaranteed to be the first one written on any System boot.",
    "Unused, available for assignment by this specification.                ",
    "Available for system-and OEM-specific assignments.                     ",
    "End-of-log. When an application searches through the event-log records, the end of the log is identified when alog record with this type is found.",
    nullptr,
};

// ---- Type 23 ----

static constexpr VIEW_NAME mWatchdogEntries[] = {
    {0x00, "False"},
    {0x01, "True "},
};
// In the SMBIOS system reset structure the watchdog flag is bit 5 of the capabilities byte. It
// must arrive here as 0 or 1, since an unshifted 20h would match no entry and print "False".
const VIEW_NAME_TABLE gWatchdogNames = VIEW_NAMES(mWatchdogEntries, "False", nullptr);

// Two bits: 00b is reserved and prints as 01b.
static constexpr VIEW_NAME mResetBootOptionEntries[] = {
    {0x00, "Operating system"},
    {0x01, "Operating system"},
    {0x02, "System utilities"},
    {0x03, "Do not reboot   "},
};
// The capabilities byte holds two fields with this coding, the boot option in bits 2:1 and the
// boot option on limit in bits 4:3. A byte of 3Dh gives 2, "System utilities", for the first and
// 3, "Do not reboot", for the second. The four entries cover two bits, so the fallback serves only
// a wider value.
const VIEW_NAME_TABLE gResetBootOptionNames = VIEW_NAMES(mResetBootOptionEntries, "Operating system", nullptr);

// Both texts are padded to eight characters, so what follows them stays in the same column
// whichever is printed.
static constexpr VIEW_NAME mResetStatusEntries[] = {
    {0x00, "Disabled"},
    {0x01, "Enabled "},
};
// The status is bit 0 of the same capabilities byte and has to be masked out first. 3Dh masked
// gives 1, "Enabled", but the whole byte would miss both entries and print "Disabled".
const VIEW_NAME_TABLE gResetStatusNames = VIEW_NAMES(mResetStatusEntries, "Disabled", nullptr);

// ---- Type 24 ----

static constexpr VIEW_NAME mPasswordStatusEntries[] = {
    {0x00, "Disabled"},
    {0x01, "Enabled"},
    {0x02, "Not Implemented"},
    {0x03, "Unknown"},
};
// The SMBIOS hardware security byte packs four two-bit states: power-on password in bits 7:6,
// keyboard password in 5:4, administrator password in 3:2 and front panel reset in 1:0. Looked up
// one by one, 1Bh gives "Disabled", "Enabled", "Not Implemented" and "Unknown" in that order. Two
// bits always find an entry, so the fallback is reached only by a value that was not masked.
const VIEW_NAME_TABLE gPasswordStatusNames = VIEW_NAMES(mPasswordStatusEntries, "Unknown", nullptr);

// ---- Type 30 ----

const CHAR8 *const gRemoteAccessConnectionBits[] = {
    "Inbound Connection Enabled ",
    "Outbound Connection Enabled",
    nullptr,
};
