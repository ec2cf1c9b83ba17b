// Sample machine: the management, probe and power supply structures of its SMBIOS table (handles in
// SmbiosSampleParts.h). The probes, the fans, the sensor chip and the power supplies name each other
// by handle.
#include "SmbiosSampleParts.h"

namespace {

// Probes report in their own units (millivolts, tenths of a degree, milliamperes); 8000h is unknown.
constexpr UINT8 mCpuVoltage[] = {
    26, 0x16, W16(0x0400),
    1,
    0x63,                     // OK, processor
    W16(1500), W16(600),      // maximum and minimum, mV
    W16(10),                  // resolution, tenths of a mV
    W16(25),                  // tolerance, mV
    W16(50),                  // accuracy, hundredths of a percent
    D32(0x00000000),
    W16(1200),                // nominal value
};
constexpr CHAR8 mCpuVoltageStrings[] = "CPU Core Voltage\0";

constexpr UINT8 mCpuTemperature[] = {
    28, 0x16, W16(0x0401),
    1,
    0x63,                     // OK, processor
    W16(1000), W16(0),        // maximum and minimum, tenths of a degree
    W16(10),                  // resolution, thousandths of a degree
    W16(20),                  // tolerance
    W16(100),                 // accuracy
    D32(0x00000000),
    W16(400),                 // nominal value
};
constexpr CHAR8 mCpuTemperatureStrings[] = "CPU Temperature\0";

constexpr UINT8 mAmbientTemperature[] = {
    28, 0x16, W16(0x0402),
    1,
    0x6C,                     // OK, front panel board
    W16(500), W16(0),
    W16(10), W16(30), W16(150),
    D32(0x00000000),
    W16(250),
};
constexpr CHAR8 mAmbientTemperatureStrings[] = "Front Panel Ambient\0";

// The supply's input voltage does not fit a WORD of millivolts: the firmware leaves it unknown.
constexpr UINT8 mPsuVoltage[] = {
    26, 0x16, W16(0x0403),
    1,
    0x6A,                     // OK, power unit
    W16(0x8000), W16(0x8000),
    W16(0x8000), W16(0x8000), W16(0x8000),
    D32(0x00000000),
    W16(0x8000),
};
constexpr CHAR8 mPsuVoltageStrings[] = "PSU1 Input Voltage\0";

constexpr UINT8 mCpuFan[] = {
    27, 0x0F, W16(0x0404),
    W16(0x0401),              // cools what the CPU temperature probe watches
    0x63,                     // OK, fan
    1,                        // cooling unit group
    D32(0x00000000),
    W16(6000),                // nominal speed, rpm
    1,                        // description
};
constexpr CHAR8 mCpuFanStrings[] = "CPU Fan\0";

constexpr UINT8 mPsuFan[] = {
    27, 0x0F, W16(0x0405),
    W16(0xFFFF),              // no temperature probe
    0x67,                     // OK, power supply fan
    2,
    D32(0x00000000),
    W16(0x8000),              // speed unknown
    1,
};
constexpr CHAR8 mPsuFanStrings[] = "PSU1 Fan\0";

// The supply's input current probe (a type the views do not decode).
constexpr UINT8 mPsuCurrent[] = {
    29, 0x16, W16(0x0406),
    1,
    0x6A,                     // OK, power unit
    W16(12000), W16(0),       // mA
    W16(100), W16(0x8000), W16(0x8000),
    D32(0x00000000),
    W16(6500),
};
constexpr CHAR8 mPsuCurrentStrings[] = "PSU1 Input Current\0";

constexpr UINT8 mSensorChip[] = {
    34, 0x0B, W16(0x0407),
    1,
    0x04,                     // LM78
    D32(0x00000290),          // address
    0x03,                     // I/O port
};
constexpr CHAR8 mSensorChipStrings[] = "LM78-1\0";

// Thresholds of the CPU temperature, in the probe's units; the lower ones unknown.
constexpr UINT8 mCpuThresholds[] = {
    36, 0x10, W16(0x0408),
    W16(0x8000), W16(800),    // non-critical
    W16(0x8000), W16(900),    // critical
    W16(0x8000), W16(950),    // non-recoverable
};

constexpr UINT8 mCpuTemperatureComponent[] = {
    35, 0x0B, W16(0x0409),
    1,
    W16(0x0407),              // the sensor chip
    W16(0x0401),              // the CPU temperature probe
    W16(0x0408),              // its thresholds
};
constexpr CHAR8 mCpuTemperatureComponentStrings[] = "CPU Temp Sensor\0";

constexpr UINT8 mCpuFanComponent[] = {
    35, 0x0B, W16(0x040A),
    1,
    W16(0x0407),
    W16(0x0404),              // the CPU fan
    W16(0xFFFF),              // no thresholds
};
constexpr CHAR8 mCpuFanComponentStrings[] = "CPU Fan Sensor\0";

// The management controller's KCS interface.
constexpr UINT8 mIpmi[] = {
    38, 0x12, W16(0x040B),
    0x01,                     // KCS
    0x20,                     // IPMI 2.0
    0x20,                     // I2C target address
    0xFF,                     // no NV storage device
    Q64(0x0000000000000CA3ULL),  // I/O at CA2h
    0x00,                     // byte spacing, no interrupt
    0x00,
};

// Two hot-plug supplies; the first names its probes and its fan.
constexpr UINT8 mPsu1[] = {
    39, 0x16, W16(0x040C),
    1,                        // power unit group
    1, 2, 3, 4, 5, 6, 7,      // location, name, manufacturer, serial, asset tag, model, revision
    W16(1600),                // watts
    W16(0x11A3),              // switching, OK, auto-switch, present, hot-replaceable
    W16(0x0403), W16(0x0405), W16(0x0406),
};
constexpr CHAR8 mPsu1Strings[] =
    "PSU1\0HV-PSU-1600\0Halvane\0P1K6A0042\0PSU1-Asset\0HV-PSU-1600-R\0" "1.1\0";

// Present but unplugged from the wall.
constexpr UINT8 mPsu2[] = {
    39, 0x16, W16(0x040D),
    1,
    1, 2, 3, 4, 5, 6, 7,
    W16(1600),
    W16(0x1227),              // switching, non-critical, auto-switch, unplugged, present, hot-replaceable
    W16(0xFFFF), W16(0xFFFF), W16(0xFFFF),
};
constexpr CHAR8 mPsu2Strings[] =
    "PSU2\0HV-PSU-1600\0Halvane\0P1K6A0077\0PSU2-Asset\0HV-PSU-1600-R\0" "1.1\0";

constexpr CHAR8 mNoStrings[] = "\0";

constexpr SAMPLE_STRUCTURE mManagement[] = {
    SAMPLE(mCpuVoltage, mCpuVoltageStrings),
    SAMPLE(mCpuTemperature, mCpuTemperatureStrings),
    SAMPLE(mAmbientTemperature, mAmbientTemperatureStrings),
    SAMPLE(mPsuVoltage, mPsuVoltageStrings),
    SAMPLE(mCpuFan, mCpuFanStrings),
    SAMPLE(mPsuFan, mPsuFanStrings),
    SAMPLE(mPsuCurrent, mPsuCurrentStrings),
    SAMPLE(mSensorChip, mSensorChipStrings),
    SAMPLE(mCpuThresholds, mNoStrings),
    SAMPLE(mCpuTemperatureComponent, mCpuTemperatureComponentStrings),
    SAMPLE(mCpuFanComponent, mCpuFanComponentStrings),
    SAMPLE(mIpmi, mNoStrings),
    SAMPLE(mPsu1, mPsu1Strings),
    SAMPLE(mPsu2, mPsu2Strings),
};
static_assert(SampleLengthsMatch(mManagement, ARRAY_SIZE(mManagement)), "sample structure length bytes");

}  // namespace

const SAMPLE_PART gSampleManagementPart = SAMPLE_PART_OF(mManagement);
