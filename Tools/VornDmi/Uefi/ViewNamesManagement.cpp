// Name tables of the management device, probe, cooling device and power supply views (types 26, 27,
// 28, 34, 35, 36, 38, 39).
#include "ViewNames.h"

// ---- Types 26, 27, 28 ----

// A status or location of 0 prints the entry of 01h; a value past a table prints its "Unknown".
static constexpr VIEW_NAME mProbeStatusEntries[] = {
    {0x00, "Other          "}, {0x01, "Other          "}, {0x02, "Unknown        "}, {0x03, "OK             "},
    {0x04, "Non-critical   "}, {0x05, "Critical       "}, {0x06, "Non-recoverable"},
};
// The second argument is the fallback text and the third a format string, here unused. The
// fallback carries the same trailing spaces as the entries, so a status of 07h fills the same 15
// columns as a named one.
const VIEW_NAME_TABLE gProbeStatusNames = VIEW_NAMES(mProbeStatusEntries, "Unknown        ", nullptr);

// The values are not contiguous: they jump from 09h to 10h, so an entry's position is not its
// value. 10h is the eleventh entry, not the seventeenth, and a new entry needs its code spelled
// out.
static constexpr VIEW_NAME mCoolingDeviceTypeEntries[] = {
    {0x00, "Other                   "},
    {0x01, "Other                   "},
    {0x02, "Unknown                 "},
    {0x03, "Fan                     "},
    {0x04, "Centrifugal Blower      "},
    {0x05, "Chip Fan                "},
    {0x06, "Cabinet Fan             "},
    {0x07, "Power Supply Fan        "},
    {0x08, "Heat Pipe               "},
    {0x09, "Integrated Refrigeration"},
    {0x10, "Active Cooling          "},
    {0x11, "Passive Cooling         "},
};
// The fallback also covers the hole inside the table: 0Ah to 0Fh have no entry and print "Unknown"
// just as 12h does.
const VIEW_NAME_TABLE gCoolingDeviceTypeNames = VIEW_NAMES(mCoolingDeviceTypeEntries, "Unknown                 ", nullptr);

// Locations of the temperature probe; the voltage probe shares the first ones.
static constexpr VIEW_NAME mProbeLocationEntries[] = {
    {0x00, "Other                   "},
    {0x01, "Other                   "},
    {0x02, "Unknown                 "},
    {0x03, "Processor               "},
    {0x04, "Disk                    "},
    {0x05, "Peripheral Bay          "},
    {0x06, "System Management Module"},
    {0x07, "Motherboard             "},
    {0x08, "Memory Module           "},
    {0x09, "Processor Module        "},
    {0x0A, "Power Unit              "},
    {0x0B, "Add-in Card             "},
    {0x0C, "Front Panel Board       "},
    {0x0D, "Back Panel Board        "},
    {0x0E, "Power System Board      "},
    {0x0F, "Drive Back Plane        "},
};
// Without ranges the whole entry array applies, so 0Ch prints "Front Panel Board" here and the
// first value to fall back is 10h.
const VIEW_NAME_TABLE gTemperatureProbeLocationNames =
    VIEW_NAMES(mProbeLocationEntries, "Unknown                 ", nullptr);

// The voltage probe names the locations up to 0Bh only.
static constexpr VIEW_NAME_RANGE mVoltageProbeLocationRanges[] = {{0x00, 0x0B, 0, 0}};
// The range hides 0Ch to 0Fh although the shared array names them: 0Bh prints "Add-in Card", 0Ch
// prints "Unknown". Rewording an entry up to 0Bh changes both probe views; an entry added above
// 0Bh reaches the temperature probe alone.
const VIEW_NAME_TABLE gVoltageProbeLocationNames =
    VIEW_NAMES_RANGED(mProbeLocationEntries, "Unknown                 ", nullptr, mVoltageProbeLocationRanges);

// ---- Type 34 ----

// A value past a table prints its "Unknown".
static constexpr VIEW_NAME mManagementDeviceTypeEntries[] = {
    {0x00, "Unknown                    "},
    {0x01, "Other                      "},
    {0x02, "Unknown                    "},
    {0x03, "National Semiconductor LM75"},
    {0x04, "National Semiconductor LM78"},
    {0x05, "National Semiconductor LM79"},
    {0x06, "National Semiconductor LM80"},
    {0x07, "National Semiconductor LM81"},
    {0x08, "Analog Devices ADM9240     "},
    {0x09, "Dallas SemiconductorDS1780 "},
    {0x0A, "Maxim 1617                 "},
    {0x0B, "Geneyss GL518SM            "},
    {0x0C, "Winbond W83781D            "},
    {0x0D, "Holtek HT82H791            "},
};
// 0Eh is the first value to fall back. The fallback is padded to the 27 characters of the longest
// chip names, so keep its width when a longer name is added.
const VIEW_NAME_TABLE gManagementDeviceTypeNames =
    VIEW_NAMES(mManagementDeviceTypeEntries, "Unknown                    ", nullptr);

// 00h and 02h carry the same text, so the printed name does not tell an unset byte from one that
// says unknown.
static constexpr VIEW_NAME mManagementAddressTypeEntries[] = {
    {0x00, "Unknown "}, {0x01, "Other   "}, {0x02, "Unknown "}, {0x03, "I/O Port"}, {0x04, "Memory  "}, {0x05, "SM Bus  "},
};
// 06h and above take the fallback, padded to the eight characters of "I/O Port".
const VIEW_NAME_TABLE gManagementAddressTypeNames = VIEW_NAMES(mManagementAddressTypeEntries, "Unknown ", nullptr);

// ---- Type 38 ----

// An interface type past 03h prints "Unknown".
static constexpr VIEW_NAME mIpmiInterfaceTypeEntries[] = {
    {0x00, "Unknown"},
    {0x01, "KCS:Keyboard Controller Style"},
    {0x02, "SMIC:Server Management Interface Chip"},
    {0x03, "BT:Block Transfer"},
};
// These names are not padded, unlike those of the other tables here, so the printed length changes
// with the value and nothing can rely on a fixed column after it.
const VIEW_NAME_TABLE gIpmiInterfaceTypeNames = VIEW_NAMES(mIpmiInterfaceTypeEntries, "Unknown", nullptr);

// ---- Type 39 ----

// Each group of 0 prints the entry of 02h; a value past a table prints its "Unknown".
static constexpr VIEW_NAME mPowerSupplySwitchingEntries[] = {
    {0x00, "Unknown       "}, {0x01, "Other         "}, {0x02, "Unknown       "}, {0x03, "Manual        "},
    {0x04, "Auto-switch   "}, {0x05, "Wide range    "}, {0x06, "Not applicable"},
};
// A group value of 07h or more has no entry and takes the fallback.
const VIEW_NAME_TABLE gPowerSupplySwitchingNames = VIEW_NAMES(mPowerSupplySwitchingEntries, "Unknown       ", nullptr);

static constexpr VIEW_NAME mPowerSupplyStatusEntries[] = {
    {0x00, "Unknown                                    "},
    {0x01, "Other                                      "},
    {0x02, "Unknown                                    "},
    {0x03, "OK                                         "},
    {0x04, "Non-critical                               "},
    {0x05, "Critical,power supply failed,taken off-line"},
};
// The fallback is padded to the 43 characters of the 05h text, the longest one; 06h and above use
// it.
const VIEW_NAME_TABLE gPowerSupplyStatusNames =
    VIEW_NAMES(mPowerSupplyStatusEntries, "Unknown                                    ", nullptr);

// Bits 13:10 name the kind of supply, not a status.
static constexpr VIEW_NAME mPowerSupplyTypeEntries[] = {
    {0x00, "Unknown  "}, {0x01, "Other    "}, {0x02, "Unknown  "}, {0x03, "Linear   "}, {0x04, "Switching"},
    {0x05, "Battery  "}, {0x06, "UPS      "}, {0x07, "Converter"}, {0x08, "Regulator"},
};
// A four-bit field can hold 00h to 0Fh but the entries end at 08h, so 09h to 0Fh print "Unknown".
// The field has to be shifted down first: 1000h in the word is 4, "Switching".
const VIEW_NAME_TABLE gPowerSupplyTypeNames = VIEW_NAMES(mPowerSupplyTypeEntries, "Unknown  ", nullptr);

// A name's index is its bit number, so the order is fixed: 03h selects the first two names. The
// array carries no count, and the closing nullptr marks its end.
const CHAR8 *const gPowerSupplyBits[] = {
    "Power supply hot Replaceable        ",
    "Power supply present                ",
    "Power supply unplugged from the wall",
    nullptr,
};
