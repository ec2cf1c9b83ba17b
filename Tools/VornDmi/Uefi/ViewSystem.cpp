// Views of the BIOS (type 0), system (1), baseboard (2) and chassis (3) structures, the OEM strings and
// configuration options (11, 12), the BIOS language (13), group associations (14), the system event
// log (15), system reset (23), hardware security (24), system power controls (25), out-of-band remote
// access (30) and system boot (32).
#include "PrintLib.h"
#include "ViewNames.h"

// A line older versions show although their structures end before its field: the shorter structures
// omit it.
static constexpr VIEW_LINE Early(VIEW_LINE Line) { return WithFlags(Line, VIEW_BEFORE_FIELD); }

// ---- Type 0 ----

// Bits 13:0 count MB, or GB when bits 15:14 are 01b; the line shows MB either way, so a size given in GB
// does not print as a number 16 384 too large. Reserved units print the WORD as it stands.
static VOID PrintExtendedBiosSize(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINT64 Value;
  ViewLineValue(Record, Line, &Value);
  if ((Value >> 14) == 1) {
    Value = (Value & 0x3FFF) * 1024;
  }
  Print(Line->Format, (UINT32)Value);
}

static constexpr VIEW_LINE mBiosLines[] = {
    StringLine(u"Vendor Name                          :", 0x04, 1),
    StringLine(u"BIOS Version                         :", 0x05, 2),
    LabelValue(u"BIOS starting Address Segment        :", 0x06, 2, u"%04x\n"),
    StringLine(u"BIOS Build Date                      :", 0x08, 3),
    LabelValue(u"Size of BIOS ROM(If this is ffh,see the ExtendedBiosSize,thats the real size):", 0x09, 1, u"%04x\n"),
    Hint(u"BIOS Characteristics                 :", 0x0A, 8, u"Use param -view Type Number 10 show filed info\n"),
    Hint(u"BIOS Characteristics 2               :", 0x0E, 4, u"Use param -view Type Number 14 show filed info\n"),
    Hint(u"BIOS Char Extension                  :", 0x12, 1, u"Use param -view Type Number 18 show filed info\n", 21),
    Hint(u"BIOS Char Extension 2                :", 0x13, 1, u"Use param -view Type Number 19 show filed info\n", 23),
    // The field view answers a failed version gate with the offset message.
    WithFlags(LabelTwoValues(u"System BIOS Release                  :", 0x14, 0x15, 1, u"%02x.%02x\n", 24),
              VIEW_GATE_MESSAGE),
    WithFlags(LabelTwoValues(u"Embedded Controller Firmware Release :", 0x16, 0x17, 1, u"%02x.%02x\n", 24),
              VIEW_GATE_MESSAGE),
    WithFlags(RoutineLine(PrintExtendedBiosSize, nullptr, 0x18, 2, 31, nullptr,
                          u"ExtendedBiosSize                     :%dMB\n"),
              VIEW_GATE_MESSAGE),
};

static constexpr VIEW_LINE mBiosRomSizeLines[] = {
    LabelValue(u"Size of BIOS ROM                     :", 0x09, 1, u"%04x\n"),
};

// The QWORD at 0Ah: its low half under the names of bits 0 to 31 (the high half has no names there),
// and its high half alone under the names of bits 32 to 63.
static constexpr VIEW_LINE mBiosCharacteristicsBits[] = {
    BitList("BIOS Characteristics", 0x0A, 8, gBiosCharacteristicsBits),
};
static constexpr VIEW_LINE mBiosVendorBits[] = {
    BitList("BIOS Characteristics", 0x0E, 4, gBiosCharacteristicsVendorBits),
};

// The extension bit lists have no version gate.
static constexpr VIEW_LINE mBiosExtension1Bits[] = {
    Early(BitList("BIOS Char Extension", 0x12, 1, gBiosCharExtension1Bits)),
};
static constexpr VIEW_LINE mBiosExtension2Bits[] = {
    Early(BitList("BIOS Char Extension Byte 2", 0x13, 1, gBiosCharExtension2Bits)),
};

static constexpr VIEW_KEY mBiosKeys[] = {
    VIEW_KEY_LINES(9, mBiosRomSizeLines),    VIEW_KEY_LINES(10, mBiosCharacteristicsBits),
    VIEW_KEY_LINES(14, mBiosVendorBits),     VIEW_KEY_LINES(18, mBiosExtension1Bits),
    VIEW_KEY_LINES(19, mBiosExtension2Bits),
};

static constexpr VIEW_LENGTH mBiosLengths[] = {
    {20, 0x12}, {21, 0x13}, {23, 0x14}, {24, 0x18}, {31, 0x1A},
};

const VIEW_TYPE gViewBios = VIEW_TYPE_OF(mBiosLines, mBiosKeys, nullptr, 0, mBiosLengths);

// ---- Type 1 ----

// The sixteen UUID bytes in stored order.
static constexpr VIEW_LINE mUuidRows[] = {Formatted(0, 1, u"%02x ")};
static constexpr VIEW_GROUP mUuid = {0x08, 1, 0, 0, 0x08, 16, 16, 0, mUuidRows, 1, u"\n"};

static constexpr VIEW_LINE mSystemLines[] = {
    StringLine(u"Manufacturer Name :", 0x04, 1),
    StringLine(u"Product Name      :", 0x05, 2),
    StringLine(u"Version           :", 0x06, 3),
    StringLine(u"Serial Number     :", 0x07, 4),
    // A structure too short for all sixteen bytes has no UUID line.
    WithMinLength(Hint(u"UUID              :", 0x08, 0, nullptr), 0x18),
    WithMinLength(GroupLine(&mUuid), 0x18),
    Early(Named(u"Wake-up           :", 0x18, 1, &gWakeUpNames)),
    StringLine(u"SKU Number String :", 0x19, 5, 24),
    StringLine(u"Family String     :", 0x1A, 6, 24),
};

// The field view shows the two 2.4 strings at any version.
static constexpr VIEW_LINE mSystemSkuLines[] = {
    Early(StringLine(u"SKU Number String :", 0x19, 5)),
};
static constexpr VIEW_LINE mSystemFamilyLines[] = {
    Early(StringLine(u"Family String     :", 0x1A, 6)),
};

static constexpr VIEW_KEY mSystemKeys[] = {
    VIEW_KEY_LINES(25, mSystemSkuLines),
    VIEW_KEY_LINES(26, mSystemFamilyLines),
};

static constexpr VIEW_LENGTH mSystemLengths[] = {
    {20, 0x08}, {21, 0x19}, {24, 0x1B},
};

const VIEW_TYPE gViewSystem = VIEW_TYPE_OF(mSystemLines, mSystemKeys, nullptr, 0, mSystemLengths);

// ---- Type 2 ----

// Structures before 2.3 end after the serial number; the later fields are shown when present.
static constexpr VIEW_LINE mBaseboardLines[] = {
    StringLine(u"Manufacturer Name        :", 0x04, 1),
    StringLine(u"Product Name             :", 0x05, 2),
    StringLine(u"Version                  :", 0x06, 3),
    StringLine(u"Serial Number            :", 0x07, 4),
    Early(StringLine(u"Asset Tag                :", 0x08, 5)),
    Early(Hint(u"Feature Flags            :", 0x09, 1, u"Use param /view Type Number 9 show filed info\n")),
    Early(StringLine(u"Location in Chassis      :", 0x0A, 6)),
    Early(LabelValue(u"Chassis Handle           :", 0x0B, 2, u"%04x\n")),
    Early(Named(u"Board Type               :", 0x0D, 1, &gBoardTypeNames)),
    // The first contained handle, whatever the count at 0Eh says; the key of the count prints it, and the
    // line stands only when the handle is there.
    InKeyGroup(WithMinLength(Hint(u"Contained Object Handles :", 0x0E, 0, nullptr), 0x11), 1),
    InKeyGroup(Early(WithFlags(Formatted(0x0F, 2, u"%04x\n"), VIEW_NO_KEY)), 1),
};

// The field view names the first four strings with short labels.
static constexpr VIEW_LINE mBaseboardManufacturerLines[] = {StringLine(u"Manufacturer Name :", 0x04, 1)};
static constexpr VIEW_LINE mBaseboardProductLines[] = {StringLine(u"Product Name      :", 0x05, 2)};
static constexpr VIEW_LINE mBaseboardVersionLines[] = {StringLine(u"Version           :", 0x06, 3)};
static constexpr VIEW_LINE mBaseboardSerialLines[] = {StringLine(u"Serial Number     :", 0x07, 4)};
static constexpr VIEW_LINE mBaseboardFeatureBits[] = {
    Early(BitList("Feature Flags", 0x09, 1, gBoardFeatureBits)),
};

static constexpr VIEW_KEY mBaseboardKeys[] = {
    VIEW_KEY_LINES(4, mBaseboardManufacturerLines), VIEW_KEY_LINES(5, mBaseboardProductLines),
    VIEW_KEY_LINES(6, mBaseboardVersionLines),      VIEW_KEY_LINES(7, mBaseboardSerialLines),
    VIEW_KEY_LINES(9, mBaseboardFeatureBits),
};

static constexpr VIEW_LENGTH mBaseboardLengths[] = {
    {20, 0x08}, {23, 0x0F},
};

const VIEW_TYPE gViewBaseboard = VIEW_TYPE_OF(mBaseboardLines, mBaseboardKeys, nullptr, 0, mBaseboardLengths);

// ---- Type 3 ----

// n contained elements of m bytes each (13h, 14h), all on the count's line.
static constexpr VIEW_LINE mChassisElementRows[] = {Formatted(0, 1, u"%02x ")};
static constexpr VIEW_GROUP mChassisElements = {0x15, 1, 0x13, 0x14, 0, 0, 0, 0, mChassisElementRows, 1, u"\n"};

// The four states are 2.1 fields shown from 2.0; the 2.3 fields from 0Dh on are gated on the Length alone.
static constexpr VIEW_LINE mChassisLines[] = {
    StringLine(u"Manufacturer Name     :", 0x04, 1),
    NamedBits(u"Chassis lock          :", 0x05, 1, 7, 0x1, &gChassisLockNames),
    NamedBits(u"Type                  :", 0x05, 1, 0, 0x7F, &gChassisTypeNames),
    StringLine(u"Version               :", 0x06, 2),
    StringLine(u"Serial Number         :", 0x07, 3),
    StringLine(u"Asset Tag             :", 0x08, 4),
    Early(Named(u"Bootup State          :", 0x09, 1, &gChassisStateNames, 20)),
    Early(Named(u"Power Supply State    :", 0x0A, 1, &gChassisStateNames, 20)),
    Early(Named(u"Thermal State         :", 0x0B, 1, &gChassisStateNames, 20)),
    Early(Named(u"Security Status       :", 0x0C, 1, &gChassisStateNames, 20)),
    Early(WithMinLength(LabelValue(u"OEM_defined           :", 0x0D, 4, u"%08lx\n"), 0x11)),
    Early(WithMinLength(LabelValue(u"Height                :", 0x11, 1, u"%02x\n"), 0x12)),
    Early(WithMinLength(LabelValue(u"Number of Power Cards :", 0x12, 1, u"%02x\n"), 0x13)),
    Early(WithMinLength(LabelValue(u"Element Record Length :", 0x14, 1, u"%02x\n"), 0x14)),
    // The count, the n x m element bytes and the SKU string number after them print under key 13h.
    InKeyGroup(Early(WithMinLength(LabelValue(u"Contained Elements    :", 0x13, 1, u"%03x "), 0x14)), 1),
    InKeyGroup(WithFlags(WithMinLength(GroupLine(&mChassisElements), 0x14), VIEW_NO_KEY), 1),
    InKeyGroup(WithFlags(WithMinLength(LabelValue(u"SKU Number            :", 0, 1, u"%02x\n"), 0x15),
                         VIEW_NO_KEY | VIEW_PAST_GROUP),
               1),
};

static constexpr VIEW_LINE mChassisManufacturerLines[] = {StringLine(u"Manufacturer Name :", 0x04, 1)};
static constexpr VIEW_LINE mChassisVersionLines[] = {StringLine(u"Version           :", 0x06, 2)};
static constexpr VIEW_LINE mChassisSerialLines[] = {StringLine(u"Serial Number     :", 0x07, 3)};
static constexpr VIEW_LINE mChassisAssetTagLines[] = {StringLine(u"Asset Tag                :", 0x08, 4)};
// The field view shows the states at any version.
static constexpr VIEW_LINE mChassisStateLines[] = {
    Early(Named(u"Bootup State          :", 0x09, 1, &gChassisStateNames)),
    Early(Named(u"Power Supply State    :", 0x0A, 1, &gChassisStateNames)),
    Early(Named(u"Thermal State         :", 0x0B, 1, &gChassisStateNames)),
    Early(Named(u"Security Status       :", 0x0C, 1, &gChassisStateNames)),
};

static constexpr VIEW_KEY mChassisKeys[] = {
    VIEW_KEY_LINES(4, mChassisManufacturerLines),
    VIEW_KEY_LINES(6, mChassisVersionLines),
    VIEW_KEY_LINES(7, mChassisSerialLines),
    VIEW_KEY_LINES(8, mChassisAssetTagLines),
    {9, &mChassisStateLines[0], 1},
    {10, &mChassisStateLines[1], 1},
    {11, &mChassisStateLines[2], 1},
    {12, &mChassisStateLines[3], 1},
};

static constexpr VIEW_LENGTH mChassisLengths[] = {
    {20, 0x09}, {21, 0x0D}, {23, 0x15}, {27, 0x16},
};

const VIEW_TYPE gViewChassis = VIEW_TYPE_OF(mChassisLines, mChassisKeys, nullptr, 0, mChassisLengths);

// ---- Types 11 and 12 ----

// String i of the set for i from 1 to the count at 04h; the field view's key is the string number.
static constexpr VIEW_LINE mOemStringRows[] = {EntryString(u"OEM String %d: ", 1, VIEW_NUMBERED_LABEL)};
static constexpr VIEW_GROUP mOemStringGroup = {0x05, 0, 0x04, 0, 0, 0, 0, 1, mOemStringRows, 1, nullptr};
static constexpr VIEW_LINE mOemStringLines[] = {GroupLine(&mOemStringGroup)};
static constexpr VIEW_INDEX_KEY mOemStringIndex = {&mOemStringGroup, nullptr, 0, VIEW_INDEX_OUT_MESSAGE};

static constexpr VIEW_LENGTH mOemStringLengths[] = {{20, 0x05}};

const VIEW_TYPE gViewOemStrings =
    VIEW_TYPE_NO_KEYS(mOemStringLines, &mOemStringIndex, VIEW_TITLE_FROM_RECORD, mOemStringLengths);

// ---- Type 13 ----

// The current language is the string the byte at 15h numbers (0 counts as 1).
static constexpr VIEW_LINE mLanguageLines[] = {
    WithFlags(StringLine(u"Current Language :", 0x15, 1), VIEW_POSITION_IN_FIELD | VIEW_NO_ABSENT_TEST),
};

static constexpr VIEW_LENGTH mLanguageLengths[] = {{20, 0x16}};

const VIEW_TYPE gViewLanguage = VIEW_TYPE_NO_KEYS(mLanguageLines, nullptr, 0, mLanguageLengths);

// ---- Type 14 ----

// (Length - 5) / 3 items of a type byte and a handle; the field view's key is the item number, but key 4
// is the group name.
static constexpr VIEW_LINE mGroupItemRows[] = {
    Named(u"Item    Type   :", 0, 1, &gGroupItemTypeNames),
    LabelValue(u"Item    Handle :     h", 1, 2, u"%04X\n"),
};
static constexpr VIEW_GROUP mGroupItems = {0x05, 3, 0, 0, 0x05, 0, 0, 0, mGroupItemRows, 2, nullptr};
static constexpr VIEW_LINE mGroupLines[] = {
    StringLine(u"Group Name     :", 0x04, 1),
    GroupLine(&mGroupItems),
};
static constexpr VIEW_LINE mGroupNameLines[] = {StringLine(u"Group Name :", 0x04, 1)};
static constexpr VIEW_KEY mGroupKeys[] = {VIEW_KEY_LINES(4, mGroupNameLines)};
static constexpr VIEW_INDEX_KEY mGroupIndex = {&mGroupItems, nullptr, 0, 0};

static constexpr VIEW_LENGTH mGroupLengths[] = {{20, 0x08}};

const VIEW_TYPE gViewGroupAssociations = VIEW_TYPE_OF(mGroupLines, mGroupKeys, &mGroupIndex, 0, mGroupLengths);

// ---- Type 15 ----

static constexpr VIEW_LINE mEventLogLines[] = {
    Formatted(0x04, 2, u"Log Area Length                  :%04X\n"),
    Formatted(0x06, 2, u"Log Header Start Offset          :%04X\n"),
    Formatted(0x08, 2, u"Log Data Start Offset            :%04X\n"),
    Named(u"Access Method                    :", 0x0A, 1, &gAccessMethodNames),
    Hint(u"Log Status                       :Use param /view Type Number 11 show filed info\n", 0x0B, 1, nullptr),
    Formatted(0x0C, 4, u"Log Change Token                 :%08LX\n"),
    Formatted(0x10, 4, u"Access Method Address            :%08LX\n"),
    // 2.1 fields, shown at any version.
    Early(Formatted(0x14, 1, u"Log Header Format                :%d\n")),
    Early(Formatted(0x15, 1, u"Number of Supported Log Type(x)  :%d\n")),
    Early(Formatted(0x16, 1, u"Length of each Log Type(y)       :%d\n")),
};

static constexpr VIEW_LINE mEventLogStatusBits[] = {
    BitList("System event-log", 0x0B, 1, gLogStatusBits),
};
// The first byte of the log type descriptors, under the names of the log record types.
static constexpr VIEW_LINE mEventLogTypeBits[] = {
    Early(BitList("List of event-log", 0x17, 1, gEventLogTypeBits)),
};

static constexpr VIEW_KEY mEventLogKeys[] = {
    VIEW_KEY_LINES(11, mEventLogStatusBits),
    VIEW_KEY_LINES(23, mEventLogTypeBits),
};

static constexpr VIEW_LENGTH mEventLogLengths[] = {
    {20, 0x14}, {21, 0x17},
};

const VIEW_TYPE gViewEventLog = VIEW_TYPE_OF(mEventLogLines, mEventLogKeys, nullptr, 0, mEventLogLengths);

// ---- Type 23 ----

static constexpr VIEW_LINE mResetLines[] = {
    NamedBits(u"Watchdog Timer Installed :", 0x04, 1, 5, 0x1, &gWatchdogNames),
    NamedBits(u"Boot Option on Limit     :", 0x04, 1, 3, 0x3, &gResetBootOptionNames),
    NamedBits(u"Boot Option              :", 0x04, 1, 1, 0x3, &gResetBootOptionNames),
    NamedBits(u"Status                   :", 0x04, 1, 0, 0x1, &gResetStatusNames),
    Formatted(0x05, 2, u"Reset Count              :%04Xh\n"),
    Formatted(0x07, 2, u"Reset Limit              :%04Xh\n"),
    Formatted(0x09, 2, u"Timer Interval           :%04Xh\n"),
    Formatted(0x0B, 2, u"Timeout                  :%04Xh\n"),
};

static constexpr VIEW_LENGTH mResetLengths[] = {{22, 0x0D}};

const VIEW_TYPE gViewSystemReset = VIEW_TYPE_NO_KEYS(mResetLines, nullptr, 0, mResetLengths);

// ---- Type 24 ----

static constexpr VIEW_LINE mSecurityLines[] = {
    NamedBits(u"Power-on Password Status      : ", 0x04, 1, 6, 0x3, &gPasswordStatusNames),
    NamedBits(u"Keyboard Password Status      : ", 0x04, 1, 4, 0x3, &gPasswordStatusNames),
    NamedBits(u"Administartor Password Status : ", 0x04, 1, 2, 0x3, &gPasswordStatusNames),
    NamedBits(u"Front Panel Reset Status      : ", 0x04, 1, 0, 0x3, &gPasswordStatusNames),
};

static constexpr VIEW_LENGTH mSecurityLengths[] = {{22, 0x05}};

const VIEW_TYPE gViewHardwareSecurity = VIEW_TYPE_NO_KEYS(mSecurityLines, nullptr, 0, mSecurityLengths);

// ---- Type 25 ----

// BCD bytes, clamped as plain numbers.
static constexpr VIEW_LINE mPowerControlLines[] = {
    Clamped(LabelValue(u"Next Scheduled Power_on Month        : ", 0x04, 1, u"%02X\n"), 0x01, 0x12),
    Clamped(LabelValue(u"Next Scheduled Power_on Day_of_Month : ", 0x05, 1, u"%02X\n"), 0x01, 0x31),
    Clamped(LabelValue(u"Next Scheduled Power_on Hour         : ", 0x06, 1, u"%02X\n"), 0x01, 0x23),
    Clamped(LabelValue(u"Next Scheduled Power_on Minute       : ", 0x07, 1, u"%02X\n"), 0x01, 0x59),
    Clamped(LabelValue(u"Next Scheduled Power_on Second       : ", 0x08, 1, u"%02X\n"), 0x01, 0x59),
};

static constexpr VIEW_LENGTH mPowerControlLengths[] = {{22, 0x09}};

const VIEW_TYPE gViewPowerControls = VIEW_TYPE_NO_KEYS(mPowerControlLines, nullptr, 0, mPowerControlLengths);

// ---- Type 30 ----

static constexpr VIEW_LINE mRemoteAccessLines[] = {
    StringLine(u"Manufacturer Name : ", 0x04, 1),
    Hint(u"Connections       : ", 0x05, 1, u"Use param /view Type Number 5 show filed info\n"),
};

static constexpr VIEW_LINE mRemoteAccessConnectionBits[] = {
    BitList("Connections", 0x05, 1, gRemoteAccessConnectionBits),
};

static constexpr VIEW_KEY mRemoteAccessKeys[] = {VIEW_KEY_LINES(5, mRemoteAccessConnectionBits)};

static constexpr VIEW_LENGTH mRemoteAccessLengths[] = {{22, 0x06}};

const VIEW_TYPE gViewRemoteAccess =
    VIEW_TYPE_OF(mRemoteAccessLines, mRemoteAccessKeys, nullptr, 0, mRemoteAccessLengths);

// ---- Type 32 ----

// Length - 10 status bytes from 0Ah, at least one and at most twenty.
static constexpr VIEW_LINE mBootStatusRows[] = {Formatted(0, 1, u"%02X ")};
static constexpr VIEW_GROUP mBootStatus = {0x0A, 1, 0, 0, 0x0A, 1, 20, 0, mBootStatusRows, 1, u"\n"};
static constexpr VIEW_LINE mBootLines[] = {
    Hint(u"Boot Status :", 0x0A, 0, nullptr),
    GroupLine(&mBootStatus),
};

static constexpr VIEW_LENGTH mBootLengths[] = {{23, 0x0B}};

const VIEW_TYPE gViewSystemBoot = VIEW_TYPE_NO_KEYS(mBootLines, nullptr, 0, mBootLengths);
