// The SMBIOS table of the built-in sample machine: a two-DIMM, one-socket server of an invented
// maker, with every structure at its SMBIOS 3.3 length.
#include <cstring>

#include "SmbiosSampleParts.h"
#include "SmbiosTable.h"


namespace {

// BIOS information.
constexpr UINT8 mBios[] = {
    0, 0x1A, W16(0x0000),
    1, 2,                     // vendor, version
    W16(0xF000),              // starting segment
    3,                        // release date
    0xFF,                     // ROM size: see the extended size
    Q64(0x0000000000099880ULL),  // PCI, flash upgradeable, shadowing, CD boot, selectable boot, EDD
    0x03, 0x0D,               // ACPI, USB legacy; boot specification, content distribution, UEFI
    4, 12,                    // system firmware release 4.12
    0xFF, 0xFF,               // no embedded controller firmware
    W16(0x0020),              // extended ROM size: 32 MiB
};
constexpr CHAR8 mBiosStrings[] = "Halvane Firmware\0HV4.12.0\0" "03/15/2024\0";

// System information.
constexpr UINT8 mSystem[] = {
    1, 0x1B, W16(0x0001),
    1, 2, 3, 4,               // manufacturer, product, version, serial number
    0x4C, 0x7A, 0x1E, 0x93, 0x52, 0xB0, 0x4D, 0x18, 0x9E, 0x61, 0x0C, 0x3F, 0xA4, 0x27, 0xD5, 0x80,
    0x06,                     // woken by the power switch
    5, 6,                     // SKU, family
};
constexpr CHAR8 mSystemStrings[] =
    "Halvane\0Vector X4\0Rev A2\0HV4X2403150001\0VX4-16C-64G\0Vector\0";

// Baseboard.
constexpr UINT8 mBaseboard[] = {
    2, 0x0F, W16(0x0002),
    1, 2, 3, 4, 5,            // manufacturer, product, version, serial number, asset tag
    0x09,                     // hosting board, replaceable
    6,                        // location in chassis
    W16(0x0003),              // chassis
    0x0A,                     // motherboard
    0,                        // no contained objects
};
constexpr CHAR8 mBaseboardStrings[] =
    "Halvane\0VX4 Mainboard\0" "1.02\0HVMB2403150017\0MB-0017\0Main Bay\0";

// Chassis.
constexpr UINT8 mChassis[] = {
    3, 0x16, W16(0x0003),
    1,                        // manufacturer
    0x17,                     // rack mount chassis
    2, 3, 4,                  // version, serial number, asset tag
    0x03, 0x03, 0x03,         // boot-up, power supply and thermal state: safe
    0x03,                     // no security
    D32(0x00000000),          // OEM-defined
    2,                        // 2U
    2,                        // power cords
    0, 3,                     // no contained elements, element record length
    5,                        // SKU
};
constexpr CHAR8 mChassisStrings[] = "Halvane\0VX4-C\0HVCH2403150009\0Asset-0009\0VX4-CH-2U\0";

// Caches, linked from the processor.
constexpr UINT8 mCacheL1[] = {
    7, 0x1B, W16(0x0004),
    1,                        // socket designation
    W16(0x0180),              // enabled, write-back, internal, level 1
    W16(0x0400),              // 1024 KiB
    W16(0x0400),
    W16(0x0020), W16(0x0020), // synchronous SRAM
    0,                        // speed unknown
    0x04,                     // parity
    0x05,                     // unified
    0x07,                     // 8-way
    D32(0x00000400), D32(0x00000400),
};
constexpr CHAR8 mCacheL1Strings[] = "L1 Cache\0";

constexpr UINT8 mCacheL2[] = {
    7, 0x1B, W16(0x0005),
    1,
    W16(0x0181),              // enabled, write-back, internal, level 2
    W16(0x8100),              // 256 x 64 KiB = 16 MiB
    W16(0x8100),
    W16(0x0020), W16(0x0020),
    0,
    0x05,                     // single-bit ECC
    0x05,
    0x08,                     // 16-way
    D32(0x00004000), D32(0x00004000),
};
constexpr CHAR8 mCacheL2Strings[] = "L2 Cache\0";

constexpr UINT8 mCacheL3[] = {
    7, 0x1B, W16(0x0006),
    1,
    W16(0x0182),              // enabled, write-back, internal, level 3
    W16(0x8200),              // 512 x 64 KiB = 32 MiB
    W16(0x8200),
    W16(0x0020), W16(0x0020),
    0,
    0x06,                     // multi-bit ECC
    0x05,
    0x09,                     // 12-way
    D32(0x00008000), D32(0x00008000),
};
constexpr CHAR8 mCacheL3Strings[] = "L3 Cache\0";

// Processor.
constexpr UINT8 mProcessor[] = {
    4, 0x30, W16(0x0007),
    1,                        // socket designation
    0x03,                     // central processor
    0x01,                     // family: other (see family 2)
    2,                        // manufacturer
    Q64(0x0000000A00C30F21ULL),  // processor ID
    3,                        // version
    0x8C,                     // 1.2 V
    W16(100),                 // external clock, MHz
    W16(4200),                // maximum speed
    W16(3200),                // current speed
    0x41,                     // populated, enabled
    0x01,                     // upgrade: other
    W16(0x0004), W16(0x0005), W16(0x0006),  // L1, L2, L3
    4, 5, 6,                  // serial number, asset tag, part number
    16, 16, 32,               // cores, enabled cores, threads
    W16(0x00FC),              // 64-bit, multi-core, threads, NX, virtualisation, power control
    W16(0x0001),              // family 2
    W16(16), W16(16), W16(32),
};
constexpr CHAR8 mProcessorStrings[] =
    "CPU0\0Ostrel Silicon\0Ostrel Q9 16-Core Processor\0OS9Q2315A0042\0CPU0-Asset\0Q9-16C-3200\0";

// System slot.
constexpr UINT8 mSlot[] = {
    9, 0x13, W16(0x0008),
    1,                        // designation
    0xB6,                     // PCI Express Gen 3 x16
    0x0D,                     // 16x data bus
    0x04,                     // current usage: in use
    0x04,                     // long
    W16(0x0001),              // slot ID
    0x04,                     // 3.3 V
    0x01,                     // PME
    W16(0x0000), 0x01, 0x00,  // segment 0, bus 1, device 0 function 0
    16,                       // data bus width
    0,                        // no peer devices
};
constexpr CHAR8 mSlotStrings[] = "PCIE1\0";

// OEM strings.
constexpr UINT8 mOemStrings[] = {
    11, 0x05, W16(0x0009),
    3,
};
constexpr CHAR8 mOemStringsStrings[] = "Halvane Vector platform\0Build 2024.03.15\0Board revision A2\0";

// Firmware language.
constexpr UINT8 mLanguage[] = {
    13, 0x16, W16(0x000A),
    2,                        // installable languages
    0x00,                     // long format
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1,                        // current language
};
constexpr CHAR8 mLanguageStrings[] = "en|US|iso8859-1\0fr|FR|iso8859-1\0";

// Memory: one array, two DIMMs, one mapped range.
constexpr UINT8 mMemoryArray[] = {
    16, 0x17, W16(0x000B),
    0x03,                     // system board
    0x03,                     // system memory
    0x06,                     // multi-bit ECC
    D32(0x04000000),          // 64 GiB in KiB
    W16(0xFFFE),              // no error information
    W16(2),                   // devices
    Q64(0x0ULL),
};

constexpr UINT8 mDimmA[] = {
    17, 0x5C, W16(0x000C),
    W16(0x000B), W16(0xFFFE), // array, no error information
    W16(72), W16(64),         // total and data width
    W16(0x4000),              // 16384 MiB
    0x09, 0x00,               // DIMM, no set
    1, 2,                     // device and bank locator
    0x1A,                     // DDR4
    W16(0x2080),              // synchronous, registered
    W16(3200),
    3, 4, 5, 6,               // manufacturer, serial number, asset tag, part number
    0x02,                     // rank 2
    D32(0),
    W16(3200),                // configured speed
    W16(1200), W16(1200), W16(1200),  // minimum, maximum, configured voltage
    0x03,                     // DRAM
    W16(0x0008),              // volatile memory
    7,                        // firmware version
    W16(0x0000), W16(0x0000), W16(0x0000), W16(0x0000),
    Q64(0x0ULL), Q64(0x0000000400000000ULL), Q64(0x0ULL), Q64(0x0ULL),
    D32(0), D32(0),
};
constexpr CHAR8 mDimmAStrings[] =
    "DIMM A1\0Channel A\0Kemmerly Memory\0K3A10042\0DIMM-A1-Asset\0KM4R16G3200\0" "0001\0";

constexpr UINT8 mDimmB[] = {
    17, 0x5C, W16(0x000D),
    W16(0x000B), W16(0xFFFE),
    W16(72), W16(64),
    W16(0x4000),
    0x09, 0x00,
    1, 2,
    0x1A,
    W16(0x2080),
    W16(3200),
    3, 4, 5, 6,
    0x02,
    D32(0),
    W16(3200),
    W16(1200), W16(1200), W16(1200),
    0x03,
    W16(0x0008),
    7,
    W16(0x0000), W16(0x0000), W16(0x0000), W16(0x0000),
    Q64(0x0ULL), Q64(0x0000000400000000ULL), Q64(0x0ULL), Q64(0x0ULL),
    D32(0), D32(0),
};
constexpr CHAR8 mDimmBStrings[] =
    "DIMM B1\0Channel B\0Kemmerly Memory\0K3A10077\0DIMM-B1-Asset\0KM4R16G3200\0" "0001\0";

constexpr UINT8 mMappedRange[] = {
    19, 0x1F, W16(0x000E),
    D32(0x00000000), D32(0x01FFFFFF),  // 32 GiB, in KiB
    W16(0x000B),
    2,                        // partition width
    Q64(0x0ULL), Q64(0x0ULL),
};

// System boot information.
constexpr UINT8 mBootInfo[] = {
    32, 0x0B, W16(0x000F),
    0, 0, 0, 0, 0, 0,
    0x00,                     // no errors detected
};

// The firmware's tool information record; the producer fills in the mailbox and the port at boot.
constexpr UINT8 mToolInfo[] = {
    0xE0, 0x14, W16(0x0010),
    0, 0, 0, 0,
    0x00,                     // tool mode 0
    1, 1, 1,                  // interface versions: flash, DMI, configuration tool
    D32(0x000000B2),          // SMI command port
    D32(0x00000000),          // mailbox address
};

constexpr UINT8 mEndOfTable[] = {
    127, 0x04, W16(0x0011),
};

constexpr CHAR8 mNoStrings[] = "\0";

constexpr SAMPLE_STRUCTURE mSample[] = {
    SAMPLE(mBios, mBiosStrings),
    SAMPLE(mSystem, mSystemStrings),
    SAMPLE(mBaseboard, mBaseboardStrings),
    SAMPLE(mChassis, mChassisStrings),
    SAMPLE(mCacheL1, mCacheL1Strings),
    SAMPLE(mCacheL2, mCacheL2Strings),
    SAMPLE(mCacheL3, mCacheL3Strings),
    SAMPLE(mProcessor, mProcessorStrings),
    SAMPLE(mSlot, mSlotStrings),
    SAMPLE(mOemStrings, mOemStringsStrings),
    SAMPLE(mLanguage, mLanguageStrings),
    SAMPLE(mMemoryArray, mNoStrings),
    SAMPLE(mDimmA, mDimmAStrings),
    SAMPLE(mDimmB, mDimmBStrings),
    SAMPLE(mMappedRange, mNoStrings),
    SAMPLE(mBootInfo, mNoStrings),
};
static_assert(SampleLengthsMatch(mSample, ARRAY_SIZE(mSample)), "sample structure length bytes");

// The tool record and the end of the table close the table, after every part.
constexpr SAMPLE_STRUCTURE mSampleEnd[] = {
    SAMPLE(mToolInfo, mNoStrings),
    SAMPLE(mEndOfTable, mNoStrings),
};

}  // namespace

const SMBIOS_TABLE_VERSION gSmbiosSampleVersion = {3, 3, 0};

static VOID AppendPart(std::vector<UINT8> *Table, const SAMPLE_STRUCTURE *Structures, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    const SAMPLE_STRUCTURE &Structure = Structures[Index];
    Table->insert(Table->end(), Structure.Formatted, Structure.Formatted + Structure.FormattedSize);
    Table->insert(Table->end(), Structure.Strings, Structure.Strings + Structure.StringsSize);
  }
}

std::vector<UINT8> SmbiosSampleTable(VOID) {
  std::vector<UINT8> Table;
  AppendPart(&Table, mSample, ARRAY_SIZE(mSample));
  for (const SAMPLE_PART *Part : {&gSampleMemoryPart, &gSampleSystemPart, &gSamplePortPart, &gSampleManagementPart}) {
    AppendPart(&Table, Part->Structures, Part->Count);
  }
  AppendPart(&Table, mSampleEnd, ARRAY_SIZE(mSampleEnd));
  return Table;
}
