// Views of the processor (type 4) and cache (type 7) structures.
#include "PrintLib.h"
#include "ViewNames.h"

// ---- Type 4 ----

// Bit 7 set: tenths of a volt in bits 6:0; otherwise the legacy voltage bits, left to the field view.
static VOID PrintVoltage(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINT64 Value;
  ViewLineValue(Record, Line, &Value);
  ViewPrintLabel(Line);
  if (Value <= 0x80) {
    Print(u"Press [ENTER] for detail\n");
    return;
  }
  UINT32 Tenths = (UINT32)(Value - 0x80);
  if (Tenths >= 1 && Tenths <= 50) {
    Print(u"%d.%d V\n", Tenths / 10, Tenths % 10);
  } else {
    Print(u"Unknown\n");
  }
}

// 100h to 1FEh name the second table's entries, 1FFh and above its first; a value below 100h means
// what the same value of the family byte means, so it takes the first table.
static VOID PrintFamily2(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINT64 Value;
  CHAR8 Scratch[VIEW_NAME_SCRATCH];
  ViewLineValue(Record, Line, &Value);
  const CHAR8 *Name;
  if (Value >= 0x1FF) {
    Name = ViewLookupName(&gProcessorFamily2Names, 0x100, Scratch);
  } else if (Value >= 0x100) {
    Name = ViewLookupName(&gProcessorFamily2Names, Value, Scratch);
  } else {
    Name = ViewLookupName(&gProcessorFamilyNames, Value, Scratch);
  }
  ViewPrintLabel(Line);
  Print(u"%a\n", Name);
}

static constexpr VIEW_LINE mProcessorLines[] = {
    StringLine(u"Socket Designation       :", 0x04, 1),
    Named(u"Processor Type           :", 0x05, 1, &gProcessorTypeNames),
    Named(u"Processor Family         :", 0x06, 1, &gProcessorFamilyNames),
    StringLine(u"Processor Manufacturer   :", 0x07, 2),
    LabelTwoValues(u"Processor ID             :", 0x08, 0x0C, 4, u"%08lx %08lx\n"),
    StringLine(u"Processor Version        :", 0x10, 3),
    RoutineLine(PrintVoltage, u"Voltage                  :", 0x11, 1),
    LabelValue(u"External Clock           :", 0x12, 2, u"%-5uMHz\n"),
    LabelValue(u"Max Speed                :", 0x14, 2, u"%-5uMHz\n"),
    LabelValue(u"Current Speed            :", 0x16, 2, u"%-5uMHz\n"),
    NamedBits(u"CPU Socket               :", 0x18, 1, 6, 0x1, &gSocketedNames),
    NamedBits(u"Status                   :", 0x18, 1, 0, 0x7, &gProcessorStatusNames),
    Named(u"Processor Upgrade        :", 0x19, 1, &gProcessorUpgradeNames),
    // The cache handles came with 2.1 but show from 2.0; a 2.0-length structure omits them. In the field
    // view the key of any of them prints all three, and so for the three strings and the three counts.
    InKeyGroup(WithFlags(LabelValue(u"L1 Cache Handle          :", 0x1A, 2, u"%04X\n", 20), VIEW_BEFORE_FIELD), 1),
    InKeyGroup(WithFlags(LabelValue(u"L2 Cache Handle          :", 0x1C, 2, u"%04X\n", 20), VIEW_BEFORE_FIELD), 1),
    InKeyGroup(WithFlags(LabelValue(u"L3 Cache Handle          :", 0x1E, 2, u"%04X\n", 20), VIEW_BEFORE_FIELD), 1),
    InKeyGroup(StringLine(u"Serial Number            :", 0x20, 4, 23), 2),
    InKeyGroup(StringLine(u"Assert Tag               :", 0x21, 5, 23), 2),
    InKeyGroup(StringLine(u"Part Number              :", 0x22, 6, 23), 2),
    InKeyGroup(LabelValue(u"Core Count               :", 0x23, 1, u"%02X\n", 25), 3),
    InKeyGroup(LabelValue(u"Core Enabled             :", 0x24, 1, u"%02X\n", 25), 3),
    InKeyGroup(LabelValue(u"Thread Count             :", 0x25, 1, u"%02X\n", 25), 3),
    Hint(u"Processor Characteristics:", 0x26, 2, u"Use param /view Type Number 38 show filed info\n", 25),
    RoutineLine(PrintFamily2, u"Processor Family 2       :", 0x28, 2, 26, &gProcessorFamily2Names),
    LabelValue(u"Core Count2              :", 0x2A, 2, u"%02X\n", 30),
    LabelValue(u"Core Enabled2            :", 0x2C, 2, u"%02X\n", 30),
    LabelValue(u"Thread Count2            :", 0x2E, 2, u"%02X\n", 30),
};

// The field view has no gate on the characteristics; structures too short for them omit the list.
static constexpr VIEW_LINE mProcessorCharacteristicsBits[] = {
    WithFlags(BitList("Processor_Characteristics", 0x26, 2, gProcessorCharacteristicsBits), VIEW_BEFORE_FIELD),
};

// The field view names the 3.0 counts with short labels.
static constexpr VIEW_LINE mProcessorCount2Lines[] = {
    LabelValue(u"Core Count2 :", 0x2A, 2, u"%02X\n", 30),
    LabelValue(u"Core Enabled2 :", 0x2C, 2, u"%02X\n", 30),
    LabelValue(u"Thread Count2 :", 0x2E, 2, u"%02X\n", 30),
};

// Keys that print other lines than their rows.
static constexpr VIEW_KEY mProcessorKeys[] = {
    VIEW_KEY_LINES(38, mProcessorCharacteristicsBits),
    VIEW_KEY_LINES(42, mProcessorCount2Lines),
    VIEW_KEY_LINES(44, mProcessorCount2Lines),
    VIEW_KEY_LINES(46, mProcessorCount2Lines),
};

static constexpr VIEW_LENGTH mProcessorLengths[] = {
    {20, 0x1A}, {21, 0x20}, {23, 0x23}, {25, 0x28}, {26, 0x2A}, {30, 0x30},
};

const VIEW_TYPE gViewProcessor = VIEW_TYPE_OF(mProcessorLines, mProcessorKeys, nullptr, 0, mProcessorLengths);

// ---- Type 7 ----

static VOID PrintCacheLevel(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINT64 Value;
  ViewLineValue(Record, Line, &Value);
  ViewPrintLabel(Line);
  Print(u"%02d\n", (UINT32)(Value & 0x7) + 1);
}

// Bits 14:0 count 64 KB units when bit 15 is set, else 1 KB units.
static VOID PrintCacheSize(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINT64 Value;
  ViewLineValue(Record, Line, &Value);
  UINT32 Units = (UINT32)(Value & 0x7FFF);
  ViewPrintLabel(Line);
  Print(u"%d KB\n", (Value & 0x8000) != 0 ? Units * 64 : Units);
}

static VOID PrintCacheGranularity(const VIEW_RECORD *Record, const VIEW_LINE *Line) {
  UINT64 Value;
  ViewLineValue(Record, Line, &Value);
  ViewPrintLabel(Line);
  Print(u"%02dKB\n", (Value & 0x8000) != 0 ? 64U : 1U);
}

static constexpr VIEW_LINE mCacheLines[] = {
    StringLine(u"Socket Designation                   :", 0x04, 1),
    NamedBits(u"Operational Mode                     :", 0x05, 2, 8, 0x3, &gCacheOperationalModeNames),
    NamedBits(u"Cache Memory                         :", 0x05, 2, 7, 0x1, &gCacheEnabledNames),
    NamedBits(u"Location, relative to the CPU module :", 0x05, 2, 5, 0x3, &gCacheLocationNames),
    NamedBits(u"Cache Socketed                       :", 0x05, 2, 3, 0x1, &gSocketedNames),
    RoutineLine(PrintCacheLevel, u"Cache Level                          :", 0x05, 2),
    RoutineLine(PrintCacheSize, u"Maximum Size                         :", 0x07, 2),
    RoutineLine(PrintCacheSize, u"Installed Size                       :", 0x09, 2),
    Hint(u"Supported SRAM Type                  :Use param /view Type Number 11 show filed info\n", 0x0B, 2,
         nullptr),
    Hint(u"Current SRAM                         :Use param /view Type Number 13 show filed info\n", 0x0D, 2,
         nullptr),
    // The key of any of these four prints all four.
    InKeyGroup(LabelValue(u"Cache Speed                          :", 0x0F, 1, u"%02x ns\n", 21), 1),
    InKeyGroup(Named(u"Error Correction                     :", 0x10, 1, &gCacheErrorCorrectionNames, 21), 1),
    InKeyGroup(Named(u"System Cache                         :", 0x11, 1, &gCacheSystemTypeNames, 21), 1),
    InKeyGroup(Named(u"Associativity                        :", 0x12, 1, &gCacheAssociativityNames, 21), 1),
    LabelValue(u"Maximum Cache Size 2                 :", 0x13, 4, u"%04x KB\n", 31),
    LabelValue(u"Install Cache Size 2                 :", 0x17, 4, u"%04x KB\n", 31),
};

static constexpr VIEW_LINE mCacheMaximumSizeLines[] = {
    RoutineLine(PrintCacheGranularity, u"Maximum Granularity                  :", 0x07, 2),
    LabelValueBits(u"Maximum Size                         :", 0x07, 2, 0, 0x7FFF, u"%04X KB\n"),
};

static constexpr VIEW_LINE mCacheInstalledSizeLines[] = {
    RoutineLine(PrintCacheGranularity, u"Installed Granularity                :", 0x09, 2),
    LabelValueBits(u"Installed Size                       :", 0x09, 2, 0, 0x7FFF, u"%04X KB\n"),
};

static constexpr VIEW_LINE mCacheSupportedSramBits[] = {
    BitList("Supported SRAM Type", 0x0B, 2, gCacheSramTypeBits),
};

static constexpr VIEW_LINE mCacheCurrentSramBits[] = {
    BitList("Current SRAM Type", 0x0D, 2, gCacheSramTypeBits),
};

static constexpr VIEW_LINE mCacheSize2Lines[] = {
    LabelValue(u"Maximum Cache Size 2 : ", 0x13, 4, u"%04x KB\n", 31),
    LabelValue(u"Install Cache Size 2 : ", 0x17, 4, u"%04x KB\n", 31),
};

// Keys that print other lines than their rows.
static constexpr VIEW_KEY mCacheKeys[] = {
    VIEW_KEY_LINES(7, mCacheMaximumSizeLines),
    VIEW_KEY_LINES(9, mCacheInstalledSizeLines),
    VIEW_KEY_LINES(11, mCacheSupportedSramBits),
    VIEW_KEY_LINES(13, mCacheCurrentSramBits),
    VIEW_KEY_LINES(19, mCacheSize2Lines),
    VIEW_KEY_LINES(23, mCacheSize2Lines),
};

static constexpr VIEW_LENGTH mCacheLengths[] = {
    {20, 0x0F}, {21, 0x13}, {31, 0x1B},
};

const VIEW_TYPE gViewCache = VIEW_TYPE_OF(mCacheLines, mCacheKeys, nullptr, 0, mCacheLengths);
