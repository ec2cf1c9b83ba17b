// Views of the voltage probe (26), cooling device (27), temperature probe (28), management device (34),
// management device component (35), management device threshold data (36), IPMI device (38) and system
// power supply (39) structures.
#include "ViewNames.h"

// ---- Type 26 ----

static constexpr VIEW_LINE mVoltageProbeLines[] = {
    StringLine(u"Description   :", 0x04, 1),
    NamedBits(u"Location      :", 0x05, 1, 0, 0x1F, &gVoltageProbeLocationNames),
    NamedBits(u"Status        :", 0x05, 1, 5, 0x7, &gProbeStatusNames),
    Formatted(0x06, 2, u"MaximumValue  :%04Xh\n"),
    Formatted(0x08, 2, u"MinimumValue  :%04Xh\n"),
    Formatted(0x0A, 2, u"Resolution    :%04Xh\n"),
    Formatted(0x0C, 2, u"Tolerance     :%04Xh\n"),
    Formatted(0x0E, 2, u"Accuracy      :%04Xh\n"),
    Formatted(0x10, 4, u"OEM_defined   :%08lXh\n"),
    Formatted(0x14, 2, u"NominalValue  :%04Xh\n"),
};

// The nominal value is there only when the Length says so (16h); a structure of 14h omits it.
static constexpr VIEW_LENGTH mProbeLengths[] = {{22, 0x16}};

// Types 26 and 28 both point at mProbeLengths, so changing it changes both views. Location and
// status share byte 05h: a value of 67h gives location 67h & 1Fh = 7 and status (67h >> 5) & 7 =
// 3.
const VIEW_TYPE gViewVoltageProbe = VIEW_TYPE_NO_KEYS(mVoltageProbeLines, nullptr, 0, mProbeLengths);

// ---- Type 27 ----

static constexpr VIEW_LINE mCoolingDeviceLines[] = {
    Formatted(0x04, 2, u"Temperature Probe Handle :%04Xh\n"),
    NamedBits(u"Device Type              :", 0x06, 1, 0, 0x1F, &gCoolingDeviceTypeNames),
    NamedBits(u"Status                   :", 0x06, 1, 5, 0x7, &gProbeStatusNames),
    Formatted(0x07, 1, u"Cooling Unit Group       :%02Xh\n"),
    Formatted(0x08, 4, u"OEM_defined              :%08lXh\n"),
    Formatted(0x0C, 2, u"Norminal Speed           :%04Xh\n"),
    StringLine(u"Description   :", 0x0E, 1, 27),
};

// The nominal speed is there only when the Length says so.
static constexpr VIEW_LENGTH mCoolingDeviceLengths[] = {{22, 0x0E}, {27, 0x0F}};

// 0Eh is where the nominal speed WORD at 0Ch ends, and code 27 adds the one-byte string number at
// 0Eh, giving 0Fh. The description line carries the same 27, so the line's version and the length
// pair have to move together.
const VIEW_TYPE gViewCoolingDevice = VIEW_TYPE_NO_KEYS(mCoolingDeviceLines, nullptr, 0, mCoolingDeviceLengths);

// ---- Type 28 ----

static constexpr VIEW_LINE mTemperatureProbeLines[] = {
    StringLine(u"Description  :", 0x04, 1),
    NamedBits(u"Location     :", 0x05, 1, 0, 0x1F, &gTemperatureProbeLocationNames),
    NamedBits(u"Status       :", 0x05, 1, 5, 0x7, &gProbeStatusNames),
    Formatted(0x06, 2, u"MaximumValue :%04Xh\n"),
    Formatted(0x08, 2, u"MinimumValue :%04Xh\n"),
    Formatted(0x0A, 2, u"Resolution   :%04Xh\n"),
    Formatted(0x0C, 2, u"Tolerance    :%04Xh\n"),
    Formatted(0x0E, 2, u"Accuracy     :%04Xh\n"),
    Formatted(0x10, 4, u"OEM_defined  :%08lXh\n"),
    Formatted(0x14, 2, u"NominalValue :%04Xh\n"),
};

// Every field sits at the same offset as in type 26; only the labels and the location names
// differ. That is why mProbeLengths fits here too. A field added to just one of the two probes
// would need a length table of its own.
const VIEW_TYPE gViewTemperatureProbe = VIEW_TYPE_NO_KEYS(mTemperatureProbeLines, nullptr, 0, mProbeLengths);

// ---- Type 34 ----

static constexpr VIEW_LINE mManagementDeviceLines[] = {
    StringLine(u"Description  :", 0x04, 1),
    Named(u"Type         :", 0x05, 1, &gManagementDeviceTypeNames),
    Formatted(0x06, 4, u"Address      :%08lx\n"),
    Named(u"Address Type :", 0x0A, 1, &gManagementAddressTypeNames),
};

// The last field, the address type, is one byte at 0Ah, so the fields end at 0Bh.
static constexpr VIEW_LENGTH mManagementDeviceLengths[] = {{22, 0x0B}};

// The address prints as the stored DWORD; how to read it depends on the address type on the line
// below, and nothing here converts it.
const VIEW_TYPE gViewManagementDevice =
    VIEW_TYPE_NO_KEYS(mManagementDeviceLines, nullptr, 0, mManagementDeviceLengths);

// ---- Type 35 ----

static constexpr VIEW_LINE mManagementComponentLines[] = {
    StringLine(u"Description              :", 0x04, 1),
    Formatted(0x05, 2, u"Management Device Handle :%04x\n"),
    Formatted(0x07, 2, u"Component Handle         :%04x\n"),
    Formatted(0x09, 2, u"Threshold Handle         :%04x\n"),
};

// The field view names the description with a short label.
static constexpr VIEW_LINE mManagementComponentDescription[] = {
    StringLine(u"Description  :", 0x04, 1),
};

// The key number is the field's offset, 04h. Only the description has an entry, because only its
// label differs from the full view.
static constexpr VIEW_KEY mManagementComponentKeys[] = {
    VIEW_KEY_LINES(4, mManagementComponentDescription),
};

// Three WORD handles follow the description at 05h, 07h and 09h, ending at 0Bh. Type 34 reaches
// the same number through other fields, so the two tables must stay separate.
static constexpr VIEW_LENGTH mManagementComponentLengths[] = {{22, 0x0B}};

const VIEW_TYPE gViewManagementComponent =
    VIEW_TYPE_OF(mManagementComponentLines, mManagementComponentKeys, nullptr, 0, mManagementComponentLengths);

// ---- Type 36 ----

static constexpr VIEW_LINE mManagementThresholdLines[] = {
    Formatted(0x04, 2, u"Lower Threshold Non-critical    :%04x\n"),
    Formatted(0x06, 2, u"Upper Threshold Non-critical    :%04x\n"),
    Formatted(0x08, 2, u"Lower Threshold Critcal         :%04x\n"),
    Formatted(0x0A, 2, u"Upper Threshold Critcal         :%04x\n"),
    Formatted(0x0C, 2, u"Lower Threshold Non-recoverable :%04x\n"),
    Formatted(0x0E, 2, u"Upper Threshold Non-recoverable :%04x\n"),
};

// Six WORDs from 04h: 04h + 6 * 2 = 10h.
static constexpr VIEW_LENGTH mManagementThresholdLengths[] = {{22, 0x10}};

// Thresholds print as raw hexadecimal, with no sign or unit applied: a stored -1 shows as four F
// digits.
const VIEW_TYPE gViewManagementThreshold =
    VIEW_TYPE_NO_KEYS(mManagementThresholdLines, nullptr, 0, mManagementThresholdLengths);

// ---- Type 38 ----

static constexpr VIEW_LINE mIpmiDeviceLines[] = {
    Named(u"Type                        : ", 0x04, 1, &gIpmiInterfaceTypeNames),
    Formatted(0x05, 1, u"IPMI Specification Revision : %02x\n"),
    Formatted(0x06, 1, u"I2C Slave Address           : %02x\n"),
    Formatted(0x07, 1, u"NV Storage Device Address   : %02x\n"),
    Formatted(0x08, 8, u"Base Address                : %08llx\n"),
};

// The base address is a QWORD at 08h, so the last field shown ends at 10h.
static constexpr VIEW_LENGTH mIpmiDeviceLengths[] = {{23, 0x10}};

// The base address prints unaltered, including its lowest bit, which SMBIOS uses to mark I/O
// space: port CA2h is stored as CA3h and shows that way. The 8 in its format is a minimum width,
// so larger addresses print more digits.
const VIEW_TYPE gViewIpmiDevice = VIEW_TYPE_NO_KEYS(mIpmiDeviceLines, nullptr, 0, mIpmiDeviceLengths);

// ---- Type 39 ----

// The three groups of the characteristics WORD at 0Eh; a group of 0 prints "Unknown".
static constexpr VIEW_LINE mPowerSupplySwitching =
    NamedBits(u"Input Voltage Range Switching : ", 0x0E, 2, 3, 0xF, &gPowerSupplySwitchingNames);
// Bits 9:7, directly above the four switching bits 6:3. The mask applies after the shift: for
// 1192h, 1192h >> 7 = 23h and 23h & 7 = 3.
static constexpr VIEW_LINE mPowerSupplyStatus =
    NamedBits(u"Status                        : ", 0x0E, 2, 7, 0x7, &gPowerSupplyStatusNames);
// Bits 13:10, directly above the status. The same 1192h gives type 4 here and 2 for the switching
// group.
static constexpr VIEW_LINE mPowerSupplyType =
    NamedBits(u"Power Supply Type             : ", 0x0E, 2, 10, 0xF, &gPowerSupplyTypeNames);

// The three shared groups are copied in by value, which works in a constant table because they are
// constexpr and defined above it. They cover bits 3 to 13 of the WORD at 0Eh; the bit list itself
// appears only under key 14, which the hint names.
static constexpr VIEW_LINE mPowerSupplyLines[] = {
    Formatted(0x04, 1, u"Power Unit Group              : %02x\n"),
    StringLine(u"Location                      : ", 0x05, 1),
    StringLine(u"Device Name                   : ", 0x06, 2),
    StringLine(u"Manufacturer                  : ", 0x07, 3),
    StringLine(u"Serial Number                 : ", 0x08, 4),
    StringLine(u"Asset Tag Number              : ", 0x09, 5),
    StringLine(u"Model Part Number             : ", 0x0A, 6),
    StringLine(u"Revision Level                : ", 0x0B, 7),
    Formatted(0x0C, 2, u"Max Power Capacity            : %04x\n"),
    Hint(u"Power Characteristics         : Use param /view Type Number 14 show filed info\n", 0x0E, 2, nullptr),
    mPowerSupplySwitching,
    mPowerSupplyStatus,
    mPowerSupplyType,
    Formatted(0x10, 2, u"Input Voltage Probe Handle    : %04x\n"),
    Formatted(0x12, 2, u"Cooling Device Handle         : %04x\n"),
    Formatted(0x14, 2, u"Input Current Probe Handle    : %04x\n"),
};

// Key 14: the bits in place of the hint, then the three groups.
static constexpr VIEW_LINE mPowerSupplyCharacteristics[] = {
    BitList("Power Supply", 0x0E, 2, gPowerSupplyBits),
    mPowerSupplySwitching,
    mPowerSupplyStatus,
    mPowerSupplyType,
};

// 14 is decimal for offset 0Eh. The hint text in the main view spells out this number, so the two
// must change together.
static constexpr VIEW_KEY mPowerSupplyKeys[] = {
    VIEW_KEY_LINES(14, mPowerSupplyCharacteristics),
};

// The last handle is a WORD at 14h, hence 16h.
static constexpr VIEW_LENGTH mPowerSupplyLengths[] = {{23, 0x16}};

// The handles at 10h, 12h and 14h print as stored, so FFFFh, the SMBIOS value for no such probe or
// device, looks like any other handle.
const VIEW_TYPE gViewPowerSupply = VIEW_TYPE_OF(mPowerSupplyLines, mPowerSupplyKeys, nullptr, 0, mPowerSupplyLengths);
