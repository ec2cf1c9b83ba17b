// Sample machine: the memory structures of its SMBIOS table (handles in SmbiosSampleParts.h). The
// array (000Bh), its two DIMMs (000Ch, 000Dh) and the mapped range (000Eh) stand in SmbiosSample.cpp;
// the structures here refer to them.
#include "SmbiosSampleParts.h"

namespace {

// The legacy controller and module structures firmware still publishes beside types 16 and 17.
constexpr UINT8 mController[] = {
    5, 0x14, W16(0x0100),
    0x06,                     // 64-bit ECC
    0x08,                     // single-bit error correcting
    0x04, 0x04,               // two-way interleave, supported and current
    0x0E,                     // modules up to 2^14 MB
    W16(0x0001),              // speed: other
    W16(0x0500),              // DIMM, SDRAM
    0x02,                     // 3.3 V
    2,                        // associated slots
    W16(0x0101), W16(0x0102),
    0x08,                     // single-bit error correcting enabled
};

constexpr UINT8 mModuleA[] = {
    6, 0x0C, W16(0x0101),
    1,                        // socket designation
    0x01,                     // RAS 0 and 1
    0x00,                     // speed unknown
    W16(0x0500),              // DIMM, SDRAM
    0x8E, 0x8E,               // 16384 MB installed and enabled, double bank
    0x00,                     // no errors
};
constexpr CHAR8 mModuleAStrings[] = "DIMM A1\0";

constexpr UINT8 mModuleB[] = {
    6, 0x0C, W16(0x0102),
    1,
    0x23,                     // RAS 2 and 3
    0x00,
    W16(0x0500),
    0x8E, 0x8E,
    0x00,
};
constexpr CHAR8 mModuleBStrings[] = "DIMM B1\0";

// No error seen: addresses and resolution unknown.
constexpr UINT8 mError32[] = {
    18, 0x17, W16(0x0103),
    0x03,                     // OK
    0x02, 0x02,               // granularity and operation unknown
    D32(0x00000000),          // vendor syndrome
    D32(0x80000000), D32(0x80000000), D32(0x80000000),
};

// The two DIMMs interleaved two ways over the array's one range.
constexpr UINT8 mDeviceMappedA[] = {
    20, 0x23, W16(0x0104),
    D32(0x00000000), D32(0x01FFFFFF),  // 32 GiB, in KiB
    W16(0x000C), W16(0x000E),          // DIMM A1, the mapped range
    0x01,                              // partition row
    0x01,                              // first of the interleave
    0x01,                              // one row per access
    Q64(0x0ULL), Q64(0x0ULL),
};

constexpr UINT8 mDeviceMappedB[] = {
    20, 0x23, W16(0x0105),
    D32(0x00000000), D32(0x01FFFFFF),
    W16(0x000D), W16(0x000E),
    0x01,
    0x02,                              // second of the interleave
    0x01,
    Q64(0x0ULL), Q64(0x0ULL),
};

constexpr UINT8 mError64[] = {
    33, 0x1F, W16(0x0106),
    0x03,
    0x02, 0x02,
    D32(0x00000000),
    Q64(0x8000000000000000ULL), Q64(0x8000000000000000ULL),
    D32(0x80000000),
};

// One channel with both DIMMs on it.
constexpr UINT8 mChannel[] = {
    37, 0x0D, W16(0x0107),
    0x01,                     // other
    0x02,                     // maximum load
    2,                        // devices
    0x01, W16(0x000C),
    0x01, W16(0x000D),
};

constexpr CHAR8 mNoStrings[] = "\0";

constexpr SAMPLE_STRUCTURE mMemory[] = {
    SAMPLE(mController, mNoStrings),
    SAMPLE(mModuleA, mModuleAStrings),
    SAMPLE(mModuleB, mModuleBStrings),
    SAMPLE(mError32, mNoStrings),
    SAMPLE(mDeviceMappedA, mNoStrings),
    SAMPLE(mDeviceMappedB, mNoStrings),
    SAMPLE(mError64, mNoStrings),
    SAMPLE(mChannel, mNoStrings),
};
static_assert(SampleLengthsMatch(mMemory, ARRAY_SIZE(mMemory)), "sample structure length bytes");

}  // namespace

const SAMPLE_PART gSampleMemoryPart = SAMPLE_PART_OF(mMemory);
