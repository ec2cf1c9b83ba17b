// The setup items database of the sample machine: a "Setup" variable that carries its CRC-32, two more
// variables (one the tools may not touch), and items of all four kinds, some with texts and comments.
#include "SetupItemsBuilder.h"

// Supplies a complete description as JSON text for SetupDbParseJson, held in a string literal that
// lives as long as the program and must not be freed. An edit is not checked when the program is
// compiled; a misspelt key, a name used twice or a range outside its variable shows only when the
// text is parsed. Most items leave out length and width and so take one byte. The order of the
// items is their order in the database, so inserting one shifts the index of those after it.
const char *SetupDbSampleJson(VOID) {
  // Items are packed without gaps, so changing a width moves what follows. SerialBaudRate takes 4
  // bytes from 41, BootOptionPriority 4 from 45, SataPortOrder 3 from 49, ThermalTripPoints 3 x 2
  // from 52 and AssetTag 8 from 58, which leaves 66 as the next free offset of 128. Setup starts
  // at 4, behind its checksum. Texts pair with values by position, not by number: TpmHashPolicy's
  // value 1 is "SHA-1". Comments stop at VtdSupport, the 20th item, so the built comment list has
  // 20 strings. PowerProfile has no texts and follows the last item with texts, so it adds none.
  return R"json(
{
  "variables": [
    {"name": "Setup", "guid": "4C1F7E52-8D3A-4B6E-9A21-6F0D3C58E7B4", "attributes": 7, "size": 128, "crc32": true},
    {"name": "AdvancedSetup", "guid": "9E0B6A37-2F4C-4D81-B5E6-13A7C9D2F048", "attributes": 7, "size": 32},
    {"name": "SetupState", "guid": "D27A4F19-6B3E-4C05-8E9D-7A1B2C3D4E5F", "attributes": 3, "size": 16}
  ],
  "items": [
    {"name": "BootDelay", "variable": "Setup", "offset": 4, "kind": "numeric", "default": 5, "min": 0, "max": 30, "comment": "Seconds the boot menu waits for a key"},
    {"name": "QuietBoot", "variable": "Setup", "offset": 5, "kind": "checkbox", "default": 1, "values": [0, 1], "comment": "Show the logo instead of the boot messages"},
    {"name": "NumLockState", "variable": "Setup", "offset": 6, "kind": "oneof", "default": 1, "values": [0, 1], "texts": ["Off", "On"], "comment": "Num Lock after power-on"},
    {"name": "UpdataBiosNeedSVP", "variable": "Setup", "offset": 7, "kind": "checkbox", "default": 0, "values": [0, 1], "comment": "A firmware update asks for the administrator password"},
    {"name": "PreventBiosRollBack", "variable": "Setup", "offset": 8, "kind": "checkbox", "default": 1, "values": [0, 1], "comment": "Refuse an update to an older or equal firmware version"},
    {"name": "SataMode", "variable": "Setup", "offset": 9, "kind": "oneof", "default": 1, "values": [0, 1, 2], "texts": ["IDE", "AHCI", "RAID"], "comment": "SATA controller mode"},
    {"name": "BootMode", "variable": "Setup", "offset": 10, "kind": "oneof", "default": 0, "values": [0, 1, 2], "texts": ["UEFI", "Legacy", "UEFI and Legacy"], "comment": "Which boot options are tried"},
    {"name": "SecureBoot", "variable": "Setup", "offset": 11, "kind": "checkbox", "default": 0, "values": [0, 1], "comment": "Boot only signed images"},
    {"name": "PxeBoot", "variable": "Setup", "offset": 12, "kind": "checkbox", "default": 0, "values": [0, 1], "comment": "Network boot"},
    {"name": "UsbLegacySupport", "variable": "Setup", "offset": 13, "kind": "oneof", "default": 2, "values": [0, 1, 2], "texts": ["Enabled", "Disabled", "Auto"], "comment": "USB keyboard and storage for legacy software"},
    {"name": "WakeOnLan", "variable": "Setup", "offset": 14, "kind": "checkbox", "default": 0, "values": [0, 1], "comment": "Power on by a network packet"},
    {"name": "PowerOnAfterPowerLoss", "variable": "Setup", "offset": 15, "kind": "oneof", "default": 0, "values": [0, 1, 2], "texts": ["Power off", "Power on", "Last state"], "comment": "State after the power returns"},
    {"name": "FanControlMode", "variable": "Setup", "offset": 16, "kind": "oneof", "default": 1, "values": [0, 1, 2, 3], "texts": ["Full speed", "Automatic", "Quiet", "Manual"], "comment": "How the fans follow the temperature"},
    {"name": "FanMinimumDuty", "variable": "Setup", "offset": 17, "kind": "numeric", "default": 30, "min": 20, "max": 100, "comment": "Lowest fan duty cycle in percent"},
    {"name": "CpuTempAlarm", "variable": "Setup", "offset": 18, "kind": "numeric", "default": 90, "min": 60, "max": 105, "comment": "Processor temperature alarm in degrees Celsius"},
    {"name": "HyperThreading", "variable": "Setup", "offset": 19, "kind": "checkbox", "default": 1, "values": [0, 1], "comment": "Two threads per core"},
    {"name": "TurboBoost", "variable": "Setup", "offset": 20, "kind": "checkbox", "default": 1, "values": [0, 1], "comment": "Clock above the base frequency"},
    {"name": "CStates", "variable": "Setup", "offset": 21, "kind": "oneof", "default": 2, "values": [0, 1, 2], "texts": ["Disabled", "C1 only", "All"], "comment": "Processor idle states"},
    {"name": "VtxSupport", "variable": "Setup", "offset": 22, "kind": "checkbox", "default": 1, "values": [0, 1], "comment": "Processor virtualization"},
    {"name": "VtdSupport", "variable": "Setup", "offset": 23, "kind": "checkbox", "default": 0, "values": [0, 1], "comment": "Device virtualization (IOMMU)"},
    {"name": "MemoryFrequency", "variable": "Setup", "offset": 24, "kind": "oneof", "width": 2, "default": 0, "values": [0, 2400, 2666, 2933, 3200], "texts": ["Auto", "2400 MT/s", "2666 MT/s", "2933 MT/s", "3200 MT/s"]},
    {"name": "MemoryScrubInterval", "variable": "Setup", "offset": 26, "kind": "numeric", "width": 2, "default": 1440, "min": 60, "max": 10080},
    {"name": "PcieAspm", "variable": "Setup", "offset": 28, "kind": "oneof", "default": 0, "values": [0, 1, 2, 3], "texts": ["Disabled", "L0s", "L1", "L0s and L1"]},
    {"name": "Above4GDecoding", "variable": "Setup", "offset": 29, "kind": "checkbox", "default": 1, "values": [0, 1]},
    {"name": "ResizableBar", "variable": "Setup", "offset": 30, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "NetworkStack", "variable": "Setup", "offset": 31, "kind": "checkbox", "default": 1, "values": [0, 1]},
    {"name": "Ipv4PxeSupport", "variable": "Setup", "offset": 32, "kind": "checkbox", "default": 1, "values": [0, 1]},
    {"name": "Ipv6PxeSupport", "variable": "Setup", "offset": 33, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "HttpBootSupport", "variable": "Setup", "offset": 34, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "TpmSupport", "variable": "Setup", "offset": 35, "kind": "checkbox", "default": 1, "values": [0, 1]},
    {"name": "TpmHashPolicy", "variable": "Setup", "offset": 36, "kind": "oneof", "default": 2, "values": [1, 2], "texts": ["SHA-1", "SHA-256"]},
    {"name": "AcpiSleepState", "variable": "Setup", "offset": 37, "kind": "oneof", "default": 1, "values": [0, 1], "texts": ["Suspend disabled", "S3 (suspend to RAM)"]},
    {"name": "WatchdogTimeout", "variable": "Setup", "offset": 38, "kind": "numeric", "width": 2, "default": 300, "min": 0, "max": 3600},
    {"name": "SerialRedirection", "variable": "Setup", "offset": 40, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "SerialBaudRate", "variable": "Setup", "offset": 41, "kind": "oneof", "width": 4, "default": 115200, "values": [9600, 19200, 38400, 57600, 115200], "texts": ["9600", "19200", "38400", "57600", "115200"]},
    {"name": "BootOptionPriority", "variable": "Setup", "offset": 45, "kind": "orderedlist", "values": [1, 2, 3, 4], "texts": ["Hard disk", "Optical drive", "USB", "Network"]},
    {"name": "SataPortOrder", "variable": "Setup", "offset": 49, "kind": "orderedlist", "values": [0, 1, 2], "texts": ["Port 0", "Port 1", "Port 2"]},
    {"name": "ThermalTripPoints", "variable": "Setup", "offset": 52, "kind": "orderedlist", "width": 2, "values": [90, 100, 105], "texts": ["Warm", "Hot", "Critical"]},
    {"name": "AssetTag", "variable": "Setup", "offset": 58, "kind": "numeric", "width": 8, "default": 0, "min": 0, "max": "0xFFFFFFFFFFFFFFFF"},
    {"name": "SriovSupport", "variable": "AdvancedSetup", "offset": 0, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "NumaSupport", "variable": "AdvancedSetup", "offset": 1, "kind": "checkbox", "default": 1, "values": [0, 1]},
    {"name": "LlcPrefetch", "variable": "AdvancedSetup", "offset": 2, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "BoardLedBrightness", "variable": "AdvancedSetup", "offset": 3, "kind": "numeric", "default": 8, "min": 0, "max": 15},
    {"name": "PowerProfile", "variable": "AdvancedSetup", "offset": 4, "kind": "oneof", "default": 1, "values": [0, 1, 2]},
    {"name": "FirstBootDone", "variable": "SetupState", "offset": 0, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "LastBootFailed", "variable": "SetupState", "offset": 1, "kind": "checkbox", "default": 0, "values": [0, 1]}
  ]
}
)json";
}
