// Sample machine: the port, slot and device structures of its SMBIOS table (handles in SmbiosSampleParts.h).
#include "SmbiosSampleParts.h"

namespace {

// Port connectors: USB and serial on the rear panel, the network port, an internal SATA header.
constexpr UINT8 mPortUsb[] = {
    8, 0x09, W16(0x0300),
    1, 0x00,                  // internal designator, no internal connector
    2, 0x12,                  // external designator, Access Bus (USB) connector
    0x10,                     // USB
};
constexpr CHAR8 mPortUsbStrings[] = "J3A1\0USB1\0";

constexpr UINT8 mPortSerial[] = {
    8, 0x09, W16(0x0301),
    1, 0x00,
    2, 0x08,                  // DB-9 male
    0x09,                     // 16550A compatible
};
constexpr CHAR8 mPortSerialStrings[] = "J1B1\0COM1\0";

constexpr UINT8 mPortNetwork[] = {
    8, 0x09, W16(0x0302),
    1, 0x00,
    2, 0x0B,                  // RJ-45
    0x1F,                     // network port
};
constexpr CHAR8 mPortNetworkStrings[] = "J6A1\0LAN1\0";

// An internal header only: no external designator.
constexpr UINT8 mPortSata[] = {
    8, 0x09, W16(0x0303),
    1, 0x22,                  // SAS/SATA plug receptacle
    0, 0x00,
    0x20,                     // SATA
};
constexpr CHAR8 mPortSataStrings[] = "SATA0\0";

// A second slot: an M.2 socket in use.
constexpr UINT8 mSlotM2[] = {
    9, 0x13, W16(0x0304),
    1,                        // designation
    0x17,                     // M.2 Socket 3
    0x0A,                     // 4x
    0x04,                     // in use
    0x03,                     // short
    W16(0x0002),              // slot ID
    0x04,                     // 3.3 V
    0x03,                     // PME, hot-plug
    W16(0x0000), 0x02, 0x00,  // segment 0, bus 2, device 0 function 0
    4,                        // data bus width
    0,                        // no peer devices
};
constexpr CHAR8 mSlotM2Strings[] = "M2_1\0";

// On-board devices of the older kind: video enabled, network enabled.
constexpr UINT8 mOnboardDevices[] = {
    10, 0x08, W16(0x0305),
    0x83, 1,                  // enabled, video
    0x85, 2,                  // enabled, Ethernet
};
constexpr CHAR8 mOnboardDevicesStrings[] = "Onboard VGA\0Onboard LAN\0";

// The management controller's virtual mouse.
constexpr UINT8 mPointing[] = {
    21, 0x07, W16(0x0306),
    0x03,                     // mouse
    0xA2,                     // USB
    3,                        // buttons
};

// The RAID cache's backup battery.
constexpr UINT8 mBattery[] = {
    22, 0x1A, W16(0x0307),
    1, 2, 3, 4, 5,            // location, manufacturer, date, serial number, device name
    0x06,                     // lithium-ion
    W16(0x0BB8),              // 3000 mWh
    W16(0x2328),              // 9000 mV
    6,                        // SBDS version
    0x02,                     // maximum error 2 %
    W16(0x0000), W16(0x0000), // SBDS serial number and date: the strings hold them
    7,                        // SBDS chemistry
    0x01,                     // capacity multiplier
    D32(0x00000000),
};
constexpr CHAR8 mBatteryStrings[] =
    "RAID Cache\0Halvane\0" "03/01/2024\0HVBB2403010042\0VX4 Cache Backup\0" "1.1\0LION\0";

// Additional information about the two slots.
constexpr UINT8 mAdditional[] = {
    40, 0x11, W16(0x0308),
    2,
    6, W16(0x0008), 0x05, 1, 0x00,  // slot PCIE1, slot type byte
    6, W16(0x0304), 0x05, 2, 0x00,  // slot M2_1, slot type byte
};
constexpr CHAR8 mAdditionalStrings[] = "PCIE1 riser x16\0M2_1 NVMe\0";

// On-board devices with their PCI addresses.
constexpr UINT8 mDeviceLan[] = {
    41, 0x0B, W16(0x0309),
    1,
    0x85,                     // enabled, Ethernet
    1,                        // instance
    W16(0x0000), 0x03, 0x00,  // segment 0, bus 3, device 0 function 0
};
constexpr CHAR8 mDeviceLanStrings[] = "Onboard LAN\0";

constexpr UINT8 mDeviceVga[] = {
    41, 0x0B, W16(0x030A),
    1,
    0x83,                     // enabled, video
    1,
    W16(0x0000), 0x04, 0x00,
};
constexpr CHAR8 mDeviceVgaStrings[] = "Onboard VGA\0";

constexpr UINT8 mDeviceSata[] = {
    41, 0x0B, W16(0x030B),
    1,
    0x09,                     // disabled, SATA controller
    1,
    W16(0x0000), 0x00, 0xB8,  // bus 0, device 17 function 0
};
constexpr CHAR8 mDeviceSataStrings[] = "Onboard SATA\0";

constexpr CHAR8 mNoStrings[] = "\0";

constexpr SAMPLE_STRUCTURE mPorts[] = {
    SAMPLE(mPortUsb, mPortUsbStrings),
    SAMPLE(mPortSerial, mPortSerialStrings),
    SAMPLE(mPortNetwork, mPortNetworkStrings),
    SAMPLE(mPortSata, mPortSataStrings),
    SAMPLE(mSlotM2, mSlotM2Strings),
    SAMPLE(mOnboardDevices, mOnboardDevicesStrings),
    SAMPLE(mPointing, mNoStrings),
    SAMPLE(mBattery, mBatteryStrings),
    SAMPLE(mAdditional, mAdditionalStrings),
    SAMPLE(mDeviceLan, mDeviceLanStrings),
    SAMPLE(mDeviceVga, mDeviceVgaStrings),
    SAMPLE(mDeviceSata, mDeviceSataStrings),
};
static_assert(SampleLengthsMatch(mPorts, ARRAY_SIZE(mPorts)), "sample structure length bytes");

}  // namespace

const SAMPLE_PART gSamplePortPart = SAMPLE_PART_OF(mPorts);
