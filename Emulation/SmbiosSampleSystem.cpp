// Sample machine: the BIOS, system and chassis structures of its SMBIOS table (handles in SmbiosSampleParts.h).
// Types 0 to 3, 11, 13 and 32 stand among the first structures of the table; these are the others.
#include "SmbiosSampleParts.h"

namespace {

// System configuration options: the board's jumpers.
constexpr UINT8 mOptions[] = {
    12, 0x05, W16(0x0200),
    2,
};
constexpr CHAR8 mOptionsStrings[] = "JP1 CLR_CMOS: close 2-3 to clear CMOS\0JP2 BIOS_RCVR: close 1-2 to boot recovery\0";

// Group associations: the processor and its three caches.
constexpr UINT8 mCpuGroup[] = {
    14, 0x11, W16(0x0201),
    1,                        // group name
    4, W16(0x0007),           // processor
    7, W16(0x0004),           // L1, L2, L3 cache
    7, W16(0x0005),
    7, W16(0x0006),
};
constexpr CHAR8 mCpuGroupStrings[] = "CPU0 Complex\0";

// System event log: the 64 KiB area at flash offset 30000h, after the SMBIOS region's 64 KiB, that
// VornFlash appends its update records to (a 16-byte type 1 header, then 20-byte records).
constexpr UINT8 mEventLog[] = {
    15, 0x1D, W16(0x0202),
    W16(0xFFFF),              // log area length: the whole area, as far as a WORD goes
    W16(0x0000),              // header start
    W16(0x0010),              // data start
    0x03,                     // memory-mapped 32-bit address
    0x01,                     // valid, not full
    D32(0x00000012),          // change token
    D32(0x00030000),          // access method address
    0x01,                     // log header type 1
    3, 2,                     // three log type descriptors of two bytes
    0x01, 0x01,               // single-bit ECC memory error, with a handle
    0x08, 0x04,               // POST error, with a POST results bitmap
    0x16, 0x00,               // log area reset, no data
};

// System reset: the watchdog reboots into the OS, and into the utilities after five resets.
constexpr UINT8 mReset[] = {
    23, 0x0D, W16(0x0203),
    0x33,                     // watchdog, utilities on limit, OS, enabled
    W16(0x0000),              // reset count
    W16(0x0005),              // reset limit
    W16(0x000A),              // timer interval: 10 minutes
    W16(0x0005),              // timeout: 5 minutes
};

// Hardware security: power-on password off, no keyboard password, administrator password on, no
// front panel reset.
constexpr UINT8 mSecurity[] = {
    24, 0x05, W16(0x0204),
    0x26,
};

// System power controls: the next power-on on 15 March at 06:30:00 (BCD).
constexpr UINT8 mPowerControls[] = {
    25, 0x09, W16(0x0205),
    0x03, 0x15, 0x06, 0x30, 0x00,
};

// Out-of-band remote access: the management controller takes inbound connections.
constexpr UINT8 mRemoteAccess[] = {
    30, 0x06, W16(0x0206),
    1,                        // manufacturer
    0x01,                     // inbound enabled, outbound disabled
};
constexpr CHAR8 mRemoteAccessStrings[] = "Halvane Remote Console\0";

constexpr CHAR8 mNoStrings[] = "\0";

constexpr SAMPLE_STRUCTURE mSystemPart[] = {
    SAMPLE(mOptions, mOptionsStrings),
    SAMPLE(mCpuGroup, mCpuGroupStrings),
    SAMPLE(mEventLog, mNoStrings),
    SAMPLE(mReset, mNoStrings),
    SAMPLE(mSecurity, mNoStrings),
    SAMPLE(mPowerControls, mNoStrings),
    SAMPLE(mRemoteAccess, mRemoteAccessStrings),
};
static_assert(SampleLengthsMatch(mSystemPart, ARRAY_SIZE(mSystemPart)), "sample structure length bytes");

}  // namespace

const SAMPLE_PART gSampleSystemPart = SAMPLE_PART_OF(mSystemPart);
