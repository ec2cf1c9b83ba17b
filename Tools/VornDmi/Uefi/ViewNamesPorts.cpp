// Name tables of the port, slot and on-board device views (types 8, 9, 10, 21, 22, 40, 41).
#include "ViewNames.h"

// ---- Type 8 ----

// How far the values count up from 00h depends on the version code; the A0h names and FFh hold at
// every version, and any other value prints "None".
static constexpr VIEW_NAME mPortConnectorEntries[] = {
    {0x00, "None"},
    {0x01, "Centronics"},
    {0x02, "Mini Centronics"},
    {0x03, "Proprietary"},
    {0x04, "DB25 pin male"},
    {0x05, "DB25 pin female"},
    {0x06, "DB-15 pin male"},
    {0x07, "DB-15 pin female"},
    {0x08, "DB-9 pin male"},
    {0x09, "DB-9 pin female"},
    {0x0A, "RJ-11"},
    {0x0B, "RJ-45"},
    {0x0C, "50 Pin MiniSCSI"},
    {0x0D, "Mini-DIN"},
    {0x0E, "Micro-DIN"},
    {0x0F, "PS/2"},
    {0x10, "Infrared"},
    {0x11, "HP-HIL"},
    {0x12, "Access Bus"},
    {0x13, "SSA SCSI"},
    {0x14, "Circular DIN-8 male"},
    {0x15, "Circular DIN-8 female"},
    {0x16, "On Board IDE"},
    {0x17, "On Board Floppy"},
    {0x18, "9 Pin Dual Inline (pin 10 cut)"},
    {0x19, "25 Pin Dual Inline (pin 26 cut)"},
    {0x1A, "50 Pin Dual Inline"},
    {0x1B, "68 Pin Dual Inline"},
    {0x1C, "On Board Sound Input from CD_ROM"},
    {0x1D, "Mini-Centronics Type-14"},
    {0x1E, "Mini-Centronics Type-26"},
    {0x1F, "Mini-jack (headphones)"},
    {0x20, "BNC"},
    {0x21, "1394"},
    {0x22, "SAS/SATA Plug Receptacle"},
    {0xA0, "PC-98"},
    {0xA1, "PC-98Hireso"},
    {0xA2, "PC-H98"},
    {0xA3, "PC-98Note"},
    {0xA4, "PC-98Full"},
    {0xFF, "Other"},
};
// Each row gives the first and last value, then the first and last version code for which they
// hold; a last code of 0 leaves the row open upwards. 21h ("1394") is named up to code 31, prints
// "None" at 32, where the run stops at 1Eh, and is named again from 33. 22h needs code 37 or
// later. The first four rows meet without a gap in the codes, so each version has exactly one run
// from 00h.
static constexpr VIEW_NAME_RANGE mPortConnectorRanges[] = {
    {0x00, 0x21, 0, 31}, {0x00, 0x1E, 32, 32}, {0x00, 0x21, 33, 36}, {0x00, 0x22, 37, 0},
    {0xA0, 0xA4, 0, 0},  {0xFF, 0xFF, 0, 0},
};
// "None" is both the name of 00h and the fallback, so a connector that the version does not yet
// cover reads the same as no connector.
const VIEW_NAME_TABLE gPortConnectorNames =
    VIEW_NAMES_RANGED(mPortConnectorEntries, "None", nullptr, mPortConnectorRanges);

// An entry is not enough to get a name printed: the value must also lie in a row of
// mPortTypeRanges that holds for the version. A new 22h would still print "None" until a row is
// widened to take it in.
static constexpr VIEW_NAME mPortTypeEntries[] = {
    {0x00, "None"},
    {0x01, "Parallel Port XT/AT Compatible"},
    {0x02, "Parallel Port PS/2"},
    {0x03, "Parallel Port ECP"},
    {0x04, "Parallel Port EPP"},
    {0x05, "Parallel Port ECP/EPP"},
    {0x06, "Serial Port XT/AT Compatible"},
    {0x07, "Serial Port 16450 Compatible"},
    {0x08, "Serial Port 16550 Compatible"},
    {0x09, "Serial Port 16550A Compatible"},
    {0x0A, "SCSI Port"},
    {0x0B, "MIDI Port"},
    {0x0C, "Joy Stick Port"},
    {0x0D, "Keyboard Port"},
    {0x0E, "Mouse Port"},
    {0x0F, "SSA SCSI"},
    {0x10, "USB"},
    {0x11, "FireWire (IEEE P1394)"},
    {0x12, "PCMCIA Type I"},
    {0x13, "PCMCIA Type II"},
    {0x14, "PCMCIA Type III"},
    {0x15, "Cardbus"},
    {0x16, "Access Bus Port"},
    {0x17, "SCSI II"},
    {0x18, "SCSI Wide"},
    {0x19, "PC-98"},
    {0x1A, "PC-98-Hireso"},
    {0x1B, "PC-H98"},
    {0x1C, "Video Port"},
    {0x1D, "Audio port"},
    {0x1E, "Modem Port"},
    {0x1F, "Network Port"},
    {0x20, "SATA"},
    {0x21, "SAS"},
    {0xA0, "8251 Compatible"},
    {0xA1, "8251 FIFO Compatible"},
    {0xFF, "Other"},
};
// Same row layout as mPortConnectorRanges, with its own limits. 1Ch ("Video Port") is named up to
// code 31, not at 32, where the run ends at 1Bh, and again from 33. 20h and 21h, SATA and SAS,
// appear from code 37. The A0h and FFh rows have no version limits.
static constexpr VIEW_NAME_RANGE mPortTypeRanges[] = {
    {0x00, 0x1F, 0, 31}, {0x00, 0x1B, 32, 32}, {0x00, 0x1F, 33, 36}, {0x00, 0x21, 37, 0},
    {0xA0, 0xA1, 0, 0},  {0xFF, 0xFF, 0, 0},
};
// Values that no row covers, such as 22h to 9Fh and A2h to FEh, print "None" at every version.
const VIEW_NAME_TABLE gPortTypeNames = VIEW_NAMES_RANGED(mPortTypeEntries, "None", nullptr, mPortTypeRanges);

// ---- Type 9 ----

// 00h prints the entry of 02h; 2.0 names the values up to 0Eh only; any value without a name
// prints "Other".
static constexpr VIEW_NAME mSlotTypeEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "ISA"},
    {0x04, "MCA"},
    {0x05, "EISA"},
    {0x06, "PCI"},
    {0x07, "PCMCIA"},
    {0x08, "VL-VESA"},
    {0x09, "Proprietary"},
    {0x0A, "Processor Card Slot"},
    {0x0B, "Proprietary Memory Card Slot"},
    {0x0C, "I/O Riser Card Slot"},
    {0x0D, "NuBus"},
    {0x0E, "PCI-66MHz Capable"},
    {0x0F, "AGP            "},
    {0x10, "AGP 2X         "},
    {0x11, "AGP 4X         "},
    {0x12, "PCI-X          "},
    {0x13, "AGP 8X         "},
    {0x14, "M.2 Socket 1-DP"},
    {0x15, "M.2 Socket 1-SD"},
    {0x16, "M.2 Socket 2"},
    {0x17, "M.2 Socket 3"},
    {0x18, "MXM Type I"},
    {0x19, "MXM Type II"},
    {0x1A, "MXM Type III (standard connector)"},
    {0x1B, "MXM Type III (HE connector)"},
    {0x1C, "MXM Type IV"},
    {0x1D, "MXM 3.0 Type A"},
    {0x1E, "MXM 3.0 Type B"},
    {0x1F, "PCI Express Gen 2 SFF-8639"},
    {0x20, "PCI Express Gen 3 SFF-8639"},
    {0xA0, "PC-98/C20      "},
    {0xA1, "PC-98/C24      "},
    {0xA2, "PC-98/E        "},
    {0xA3, "PC-98/Local Bus"},
    {0xA4, "PC-98/Card     "},
    {0xA5, "PCI Express    "},
    {0xA6, "PCI Express x1 "},
    {0xA7, "PCI Express x2 "},
    {0xA8, "PCI Express x4 "},
    {0xA9, "PCI Express x8 "},
    {0xAA, "PCI Express x16"},
    {0xAB, "PCI Express Gen 2"},
    {0xAC, "ACh PCI Express Gen 2 x1"},
    {0xAD, "ADh PCI Express Gen 2 x2"},
    {0xAE, "AEh PCI Express Gen 2 x4"},
    {0xAF, "AFh PCI Express Gen 2 x8"},
    {0xB0, "B0h PCI Express Gen 2 x16"},
    {0xB1, "B1h PCI Express Gen 3"},
    {0xB2, "B2h PCI Express Gen 3 x1"},
    {0xB3, "B3h PCI Express Gen 3 x2"},
    {0xB4, "B4h PCI Express Gen 3 x4"},
    {0xB5, "B5h PCI Express Gen 3 x8"},
    {0xB6, "B6h PCI Express Gen 3 x16"},
};
// The two middle rows cover the same values, 0Fh to 20h, because one row can hold just one
// unbroken span of versions and code 20 has to be left out. So 0Fh is "AGP" at 19 and at 21 but
// "Other" at 20. The rows 00h to 0Eh and A0h to B6h have no version limits, so B6h is named at 20
// as well.
static constexpr VIEW_NAME_RANGE mSlotTypeRanges[] = {
    {0x00, 0x0E, 0, 0}, {0x0F, 0x20, 0, 19}, {0x0F, 0x20, 21, 0}, {0xA0, 0xB6, 0, 0},
};
// The fallback has the text of 01h and not of 02h: 21h to 9Fh and B7h and above print "Other",
// while "Unknown" comes from 00h and 02h alone.
const VIEW_NAME_TABLE gSlotTypeNames = VIEW_NAMES_RANGED(mSlotTypeEntries, "Other", nullptr, mSlotTypeRanges);

// The tables below end without a fallback of their own: a value past them prints their "Unknown".
static constexpr VIEW_NAME mSlotBusWidthEntries[] = {
    {0x00, "Unknown   "},
    {0x01, "Other     "},
    {0x02, "Unknown   "},
    {0x03, "8 bit     "},
    {0x04, "16 bit    "},
    {0x05, "32 bit    "},
    {0x06, "64 bit    "},
    {0x07, "128 bit   "},
    {0x08, "1x or x1  "},
    {0x09, "2x or x2  "},
    {0x0A, "4x or x4  "},
    {0x0B, "8x or x8  "},
    {0x0C, "12x or x12"},
    {0x0D, "16x or x16"},
    {0x0E, "32x or x32"},
};
// Two kinds of width share the table. From 03h to 07h the width in bits is 2 to the power of the
// value, so 05h is 2^5 = 32; from 08h on the names count lanes. The lane counts do not simply
// double, as 0Ch is 12 and 0Dh is 16, so they have to be looked up and not computed.
const VIEW_NAME_TABLE gSlotBusWidthNames = VIEW_NAMES(mSlotBusWidthEntries, "Unknown   ", nullptr);

static constexpr VIEW_NAME mSlotUsageEntries[] = {
    {0x00, "Unknown  "}, {0x01, "Other    "}, {0x02, "Unknown  "}, {0x03, "Available"}, {0x04, "In use   "},
};
// A usage of 05h or more has no entry and prints the fallback.
const VIEW_NAME_TABLE gSlotUsageNames = VIEW_NAMES(mSlotUsageEntries, "Unknown  ", nullptr);

static constexpr VIEW_NAME mSlotLength20Entries[] = {
    {0x00, "Unknown    "}, {0x01, "Other      "}, {0x02, "Unknown    "}, {0x03, "Half Length"}, {0x04, "Full Length"},
};
// Gives 03h and 04h as half and full length, where gSlotLengthNames has short and long for the
// same codes. The caller has to choose the table, as the value itself does not show which wording
// applies.
const VIEW_NAME_TABLE gSlotLength20Names = VIEW_NAMES(mSlotLength20Entries, "Unknown    ", nullptr);

static constexpr VIEW_NAME mSlotLengthEntries[] = {
    {0x00, "Unknown     "}, {0x01, "Other       "}, {0x02, "Unknown     "},
    {0x03, "Short Length"}, {0x04, "Long Length "},
};
// One column wider than gSlotLength20Names, because "Short Length" has 12 characters; each
// fallback is padded for its own table, so they cannot be swapped.
const VIEW_NAME_TABLE gSlotLengthNames = VIEW_NAMES(mSlotLengthEntries, "Unknown     ", nullptr);

// Names for bits 0 to 3, by index: 06h selects the 5.0 and the 3.3 volt line. Bits 4 to 7 have no
// name in this list.
const CHAR8 *const gSlotCharacteristics1Bits[] = {
    "Characteristics Unknown       ",
    "Provides 5.0 Vlots            ",
    "Provides 3.3 Vlots            ",
    "Slot opening is shared another",
    nullptr,
};

// A separate list for a second byte, so the index starts again at bit 0: 05h selects power
// management and the SMBus signal.
const CHAR8 *const gSlotCharacteristics2Bits[] = {
    "PCI Power Management Enable   ",
    "Slot Support hot_plug devices ",
    "PCI slot supports SMBus signal",
    nullptr,
};

// The byte packs two numbers, the function in bits 2:0 and the device in bits 7:3, and the list
// names their single bits. FAh is device 31 (FAh >> 3) and function 2 (FAh & 07h), so it selects
// function bit 1 and device bits 0 to 4. Reordering the names would mix up the two numbers.
const CHAR8 *const gDeviceFunctionBits[] = {
    "Function number bit 0",
    "Function number bit 1",
    "Function number bit 2",
    "Device number bit 0  ",
    "Device number bit 1  ",
    "Device number bit 2  ",
    "Device number bit 3  ",
    "Device number bit 4  ",
    nullptr,
};

// ---- Type 10 ----

// Bit 7 of the device byte.
static constexpr VIEW_NAME mOnboardDeviceStatusEntries[] = {{0, "Device Disabled"}, {1, "Device Enabled"}};
// Looks up the bit after it is shifted down to 0 or 1. An unshifted 80h has no entry and would
// print "Device Disabled" for an enabled device. A device byte of 85h splits into status 1 and
// type 05h, "Ethernet".
const VIEW_NAME_TABLE gOnboardDeviceStatusNames = VIEW_NAMES(mOnboardDeviceStatusEntries, "Device Disabled", nullptr);

// Bits 6:0 of the device byte; a type past 0Ah prints "Unknown".
static constexpr VIEW_NAME mOnboardDeviceTypeEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Video"},
    {0x04, "SCSI"},
    {0x05, "Ethernet"},
    {0x06, "Token Ring"},
    {0x07, "Sound"},
    {0x08, "PATA Controller"},
    {0x09, "SATA Controller"},
    {0x0A, "SAS Controller"},
};
// Bit 7 has to be cleared first: 85h as it stands is past the table and prints "Unknown", while
// 85h & 7Fh = 05h prints "Ethernet".
const VIEW_NAME_TABLE gOnboardDeviceTypeNames = VIEW_NAMES(mOnboardDeviceTypeEntries, "Unknown", nullptr);

// ---- Type 21 ----

// A type past 09h prints "Unknown".
static constexpr VIEW_NAME mPointingDeviceTypeEntries[] = {
    {0x00, "Unknown"},      {0x01, "Other"},       {0x02, "Unknown"},     {0x03, "Mouse"},
    {0x04, "Track Ball"},   {0x05, "Track Point"}, {0x06, "Glide Point"}, {0x07, "Touch Pad"},
    {0x08, "Touch Screen"}, {0x09, "Optical Sensor"},
};
// 0Ah is the first type without an entry.
const VIEW_NAME_TABLE gPointingDeviceTypeNames = VIEW_NAMES(mPointingDeviceTypeEntries, "Unknown", nullptr);

// Two runs, 00h to 08h and A0h to A2h. The codes are written out because position and value part
// at A0h, the tenth entry.
static constexpr VIEW_NAME mPointingInterfaceEntries[] = {
    {0x00, "Unknown"},
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "Serial"},
    {0x04, "PS/2"},
    {0x05, "Infrared"},
    {0x06, "HP-HIL"},
    {0x07, "Bus mouse"},
    {0x08, "ADB(Apple Destkop Bus)"},
    {0xA0, "Bus mouse DB-9"},
    {0xA1, "Bus mouse micro-DIN"},
    {0xA2, "USB"},
};
// 09h to 9Fh, between the runs, and A3h and above take the fallback.
const VIEW_NAME_TABLE gPointingInterfaceNames = VIEW_NAMES(mPointingInterfaceEntries, "Unknown", nullptr);

// ---- Type 22 ----

// A chemistry past 08h prints "Unknown".
static constexpr VIEW_NAME mBatteryChemistryEntries[] = {
    {0x00, "Unknown             "},
    {0x01, "Other               "},
    {0x02, "Unknown             "},
    {0x03, "Lead Acid           "},
    {0x04, "Nickel Cadmium      "},
    {0x05, "Nickel metal hydride"},
    {0x06, "Lithium-ion         "},
    {0x07, "Zinc air            "},
    {0x08, "Lithium Polymer     "},
};
// The fallback is padded to the 20 characters of "Nickel metal hydride".
const VIEW_NAME_TABLE gBatteryChemistryNames = VIEW_NAMES(mBatteryChemistryEntries, "Unknown             ", nullptr);

// ---- Type 41 ----

// Bit 7 of the device type byte.
static constexpr VIEW_NAME mOnboardDeviceExtendedStatusEntries[] = {{0, "Device Disabled"}, {1, "Device Enabled "}};
// Same values and words as gOnboardDeviceStatusNames, but "Device Enabled " has a trailing space
// so that both states take 15 columns. The bit must be shifted down to 0 or 1 here too, or 80h
// falls back to "Device Disabled".
const VIEW_NAME_TABLE gOnboardDeviceExtendedStatusNames =
    VIEW_NAMES(mOnboardDeviceExtendedStatusEntries, "Device Disabled", nullptr);

// Bits 6:0; a type past 0Ah prints "Unknown".
static constexpr VIEW_NAME mOnboardDeviceExtendedTypeEntries[] = {
    {0x00, "Unknown        "},
    {0x01, "Other          "},
    {0x02, "Unknown        "},
    {0x03, "Video          "},
    {0x04, "SCSI Controller"},
    {0x05, "Ethernet       "},
    {0x06, "Token Ring     "},
    {0x07, "Sound          "},
    {0x08, "PATA Controller"},
    {0x09, "SATA Controller"},
    {0x0A, "SAS Controller"},
};
// Not interchangeable with gOnboardDeviceTypeNames: the codes agree, but the labels carry padding
// and 04h reads "SCSI Controller" instead of "SCSI". The value is the type byte without bit 7, so
// 83h is looked up as 03h, "Video".
const VIEW_NAME_TABLE gOnboardDeviceExtendedTypeNames =
    VIEW_NAMES(mOnboardDeviceExtendedTypeEntries, "Unknown        ", nullptr);
