// Views of the port connector (8), system slot (9), on-board devices (10), pointing device (21),
// portable battery (22), additional information (40) and on-board devices extended (41) structures.
#include "ViewNames.h"

// ---- Type 8 ----

static constexpr VIEW_LINE mPortLines[] = {
    StringLine(u"Internal Reference Designator :", 0x04, 1),
    Named(u"Internal Type                 :", 0x05, 1, &gPortConnectorNames),
    StringLine(u"External Reference Designator :", 0x06, 2),
    Named(u"External Type                 :", 0x07, 1, &gPortConnectorNames),
    Named(u"Port Type                     :", 0x08, 1, &gPortTypeNames),
};

static constexpr VIEW_LENGTH mPortLengths[] = {{20, 0x09}};

const VIEW_TYPE gViewPortConnector = VIEW_TYPE_NO_KEYS(mPortLines, nullptr, 0, mPortLengths);

// ---- Type 9 ----

static constexpr VIEW_LINE mSlotLines[] = {
    StringLine(u"Slot Designation       :", 0x04, 1),
    Named(u"Slot Type              :", 0x05, 1, &gSlotTypeNames),
    Named(u"Slot Data Bus Width    :", 0x06, 1, &gSlotBusWidthNames),
    Named(u"Current Usage          :", 0x07, 1, &gSlotUsageNames),
    // 2.0 names the lengths otherwise than every other version.
    UpTo(Named(u"Slot Length            :", 0x08, 1, &gSlotLength20Names, 20), 20),
    ExceptVersions(Named(u"Slot Length            :", 0x08, 1, &gSlotLengthNames), 20, 20),
    LabelValue(u"Slot ID                :", 0x09, 2, u"%04X\n"),
    // Both hints hold at every version but 2.0, the second also before the byte came with 2.1.
    ExceptVersions(Hint(u"Slot Characteristics1  :Use param /view Type Number 11 show filed info\n", 0x0B, 1,
                        nullptr),
                   20, 20),
    WithFlags(ExceptVersions(Hint(u"Slot Characteristics2  :Use param /view Type Number 12 show filed info\n", 0x0C,
                                  1, nullptr),
                             20, 20),
              VIEW_BEFORE_FIELD),
    // The key of either prints both.
    InKeyGroup(Formatted(0x0D, 2, u"Segment Group Number   :%04X\n", 26), 1),
    InKeyGroup(Formatted(0x0F, 1, u"Bus Number             :%04X\n", 26), 1),
    Hint(u"Device/Function Number :Use param /view 9 Number 16 show filed info\n", 0x10, 1, nullptr, 26),
};

// 2.0 titles the first characteristics without their number.
static constexpr VIEW_LINE mSlotCharacteristics1Bits[] = {
    UpTo(BitList("Slot Characteristics", 0x0B, 1, gSlotCharacteristics1Bits, 20), 20),
    ExceptVersions(BitList("Slot Characteristics1", 0x0B, 1, gSlotCharacteristics1Bits), 20, 20),
};

// No version gate: a structure too short for the byte omits the list.
static constexpr VIEW_LINE mSlotCharacteristics2Bits[] = {
    WithFlags(BitList("Slot Characteristics2", 0x0C, 1, gSlotCharacteristics2Bits), VIEW_BEFORE_FIELD),
};

static constexpr VIEW_LINE mSlotDeviceFunctionBits[] = {
    BitList("Device/Function Number", 0x10, 1, gDeviceFunctionBits, 26),
};

// Keys that print other lines than their rows.
static constexpr VIEW_KEY mSlotKeys[] = {
    VIEW_KEY_LINES(11, mSlotCharacteristics1Bits),
    VIEW_KEY_LINES(12, mSlotCharacteristics2Bits),
    VIEW_KEY_LINES(16, mSlotDeviceFunctionBits),
};

static constexpr VIEW_LENGTH mSlotLengths[] = {{20, 0x0C}, {21, 0x0D}, {26, 0x11}, {32, 0x13}};

const VIEW_TYPE gViewSystemSlot = VIEW_TYPE_OF(mSlotLines, mSlotKeys, nullptr, 0, mSlotLengths);

// ---- Type 10 ----

// One device per two bytes from 04h, as many as the Length holds; device i shows string position i + 1.
static constexpr VIEW_LINE mOnboardDeviceRows[] = {
    NamedBits(u"Device    Status   :", 0, 1, 7, 0x1, &gOnboardDeviceStatusNames),
    NamedBits(u"Device    Type     :", 0, 1, 0, 0x7F, &gOnboardDeviceTypeNames),
    StringLine(u"Description String :", 1, 1, 0, VIEW_NO_ABSENT_TEST),
};
static constexpr VIEW_GROUP mOnboardDevices = {0x04, 2, 0, 0, 0x04, 0, 0, 0, mOnboardDeviceRows, 3, nullptr};

static constexpr VIEW_LINE mOnboardDeviceLines[] = {GroupLine(&mOnboardDevices)};

// The field view's key is a device number; its lines have shorter labels.
static constexpr VIEW_LINE mOnboardDeviceKeyRows[] = {
    NamedBits(u"Device    Status :", 0, 1, 7, 0x1, &gOnboardDeviceStatusNames),
    NamedBits(u"Device    Type :", 0, 1, 0, 0x7F, &gOnboardDeviceTypeNames),
    StringLine(u"Description String :", 1, 1, 0, VIEW_NO_ABSENT_TEST),
};
static constexpr VIEW_INDEX_KEY mOnboardDeviceIndex = {&mOnboardDevices, mOnboardDeviceKeyRows, 3,
                                                       VIEW_INDEX_OUT_MESSAGE};

static constexpr VIEW_LENGTH mOnboardDeviceLengths[] = {{20, 0x06}};

const VIEW_TYPE gViewOnboardDevices =
    VIEW_TYPE_NO_KEYS(mOnboardDeviceLines, &mOnboardDeviceIndex, VIEW_FIELD_NO_NUMBER, mOnboardDeviceLengths);

// ---- Type 21 ----

static constexpr VIEW_LINE mPointingLines[] = {
    Named(u"Type              :", 0x04, 1, &gPointingDeviceTypeNames),
    Named(u"Interface         :", 0x05, 1, &gPointingInterfaceNames),
    Formatted(0x06, 1, u"Number of Buttons :%02X\n"),
};

static constexpr VIEW_LENGTH mPointingLengths[] = {{21, 0x07}};

const VIEW_TYPE gViewPointingDevice = VIEW_TYPE_NO_KEYS(mPointingLines, nullptr, 0, mPointingLengths);

// ---- Type 22 ----

// No line is gated: the fields that came with 2.2 show at every version, and a 2.1 structure, too
// short for them, omits them.
static constexpr VIEW_LINE mBatteryLines[] = {
    StringLine(u"Location                      :", 0x04, 1),
    StringLine(u"Manufacturer                  :", 0x05, 2),
    StringLine(u"Manufacture Date              :", 0x06, 3),
    StringLine(u"Serial Number                 :", 0x07, 4),
    StringLine(u"Device Name                   :", 0x08, 5),
    Named(u"Device Chemistry              :", 0x09, 1, &gBatteryChemistryNames),
    Formatted(0x0A, 2, u"Design Capacity               :%04Xh\n"),
    Formatted(0x0C, 2, u"Design Voltage                :%04Xh\n"),
    StringLine(u"SBDS Version Number           :", 0x0E, 6),
    Formatted(0x0F, 1, u"Maximum Error in Battery Data :%02Xh\n"),
    WithFlags(Formatted(0x10, 2, u"SBDS Serial Number            :%04Xh\n"), VIEW_BEFORE_FIELD),
    WithFlags(Formatted(0x12, 2, u"SBDS Manufacture Date         :%04Xh\n"), VIEW_BEFORE_FIELD),
    WithFlags(StringLine(u"SBDS Device Chemistry         :", 0x14, 7), VIEW_BEFORE_FIELD),
    WithFlags(Formatted(0x15, 1, u"Device Capacity Multiplier    :%02Xh\n"), VIEW_BEFORE_FIELD),
    WithFlags(Formatted(0x16, 4, u"OEM_specific                  :%08lXh\n"), VIEW_BEFORE_FIELD),
};

static constexpr VIEW_LENGTH mBatteryLengths[] = {{21, 0x10}, {22, 0x1A}};

const VIEW_TYPE gViewPortableBattery = VIEW_TYPE_NO_KEYS(mBatteryLines, nullptr, 0, mBatteryLengths);

// ---- Type 40 ----

// Entries of six bytes from 05h, whatever their own Entry Length says; entry i shows string position i + 1.
static constexpr VIEW_LINE mAdditionalInformationRows[] = {
    Formatted(0, 1, u"Entry Length      :%02X\n"),
    Formatted(1, 2, u"Referenced Handle :%04X\n"),
    Formatted(3, 1, u"Referenced Offset :%02X\n"),
    StringLine(u"String            :", 4, 1, 0, VIEW_NO_ABSENT_TEST),
    Formatted(5, 1, u"Value             :%02X\n"),
};
static constexpr VIEW_GROUP mAdditionalInformation = {0x05, 6, 0x04, 0, 0, 0, 0, 0,
                                                      mAdditionalInformationRows, 5, nullptr};

static constexpr VIEW_LINE mAdditionalInformationLines[] = {
    Formatted(0x04, 1, u"Number of Additional Information entries :%02X\n"),
    GroupLine(&mAdditionalInformation),
};

static constexpr VIEW_LENGTH mAdditionalInformationLengths[] = {{26, 0x05}};

const VIEW_TYPE gViewAdditionalInformation =
    VIEW_TYPE_NO_KEYS(mAdditionalInformationLines, nullptr, 0, mAdditionalInformationLengths);

// ---- Type 41 ----

static constexpr VIEW_LINE mOnboardDeviceExtendedLines[] = {
    StringLine(u"Reference Designation  :", 0x04, 1),
    NamedBits(u"Device Status          :", 0x05, 1, 7, 0x1, &gOnboardDeviceExtendedStatusNames),
    NamedBits(u"Device Type            :", 0x05, 1, 0, 0x7F, &gOnboardDeviceExtendedTypeNames),
    Formatted(0x06, 1, u"Device Type Instance   :%02Xh\n"),
    Formatted(0x07, 2, u"Segment Group Number   :%04Xh\n"),
    Formatted(0x09, 1, u"Bus Number             :%02Xh\n"),
    Hint(u"Device/Function Number :Use param /view Type Number 10 show filed info\n", 0x0A, 1, nullptr),
};

static constexpr VIEW_LINE mOnboardDeviceExtendedFunctionBits[] = {
    BitList("Device/Function Number", 0x0A, 1, gDeviceFunctionBits),
};

static constexpr VIEW_KEY mOnboardDeviceExtendedKeys[] = {
    VIEW_KEY_LINES(10, mOnboardDeviceExtendedFunctionBits),
};

static constexpr VIEW_LENGTH mOnboardDeviceExtendedLengths[] = {{26, 0x0B}};

const VIEW_TYPE gViewOnboardDevicesExtended =
    VIEW_TYPE_OF(mOnboardDeviceExtendedLines, mOnboardDeviceExtendedKeys, nullptr, 0, mOnboardDeviceExtendedLengths);
