// Name tables of the views, keyed by field value; each states what a value without an entry prints.
#pragma once

#include "SmbiosView.h"

// Name-table builders of the names files: a value without an entry prints Default,
// or DefaultFormat with the value; a ranged table names only the values of its ranges.
#define VIEW_NAMES(Entries, Default, DefaultFormat) \
  { Entries, (UINT16)ARRAY_SIZE(Entries), Default, DefaultFormat, nullptr, 0 }
#define VIEW_NAMES_RANGED(Entries, Default, DefaultFormat, Ranges) \
  { Entries, (UINT16)ARRAY_SIZE(Entries), Default, DefaultFormat, Ranges, (UINT8)ARRAY_SIZE(Ranges) }


// Types 0 to 3, 14, 15, 23, 24 and 30.
extern const CHAR8 *const gBiosCharacteristicsBits[];        // bits 0 to 31
extern const CHAR8 *const gBiosCharacteristicsVendorBits[];  // bits 32 to 63
extern const CHAR8 *const gBiosCharExtension1Bits[];
extern const CHAR8 *const gBiosCharExtension2Bits[];
extern const VIEW_NAME_TABLE gWakeUpNames;
extern const VIEW_NAME_TABLE gBoardTypeNames;
extern const CHAR8 *const gBoardFeatureBits[];
extern const VIEW_NAME_TABLE gChassisLockNames;
extern const VIEW_NAME_TABLE gChassisTypeNames;
extern const VIEW_NAME_TABLE gChassisStateNames;
extern const VIEW_NAME_TABLE gGroupItemTypeNames;
extern const VIEW_NAME_TABLE gAccessMethodNames;
extern const CHAR8 *const gLogStatusBits[];
extern const CHAR8 *const gEventLogTypeBits[];
extern const VIEW_NAME_TABLE gWatchdogNames;
extern const VIEW_NAME_TABLE gResetBootOptionNames;
extern const VIEW_NAME_TABLE gResetStatusNames;
extern const VIEW_NAME_TABLE gPasswordStatusNames;
extern const CHAR8 *const gRemoteAccessConnectionBits[];

// Type 4.
extern const VIEW_NAME_TABLE gProcessorTypeNames;
extern const VIEW_NAME_TABLE gProcessorFamilyNames;
extern const VIEW_NAME_TABLE gProcessorFamily2Names;  // 100h to 1FFh
extern const VIEW_NAME_TABLE gProcessorStatusNames;
extern const VIEW_NAME_TABLE gProcessorUpgradeNames;
extern const VIEW_NAME_TABLE gSocketedNames;
extern const CHAR8 *const gProcessorCharacteristicsBits[];

// Type 7.
extern const VIEW_NAME_TABLE gCacheOperationalModeNames;
extern const VIEW_NAME_TABLE gCacheEnabledNames;
extern const VIEW_NAME_TABLE gCacheLocationNames;
extern const VIEW_NAME_TABLE gCacheErrorCorrectionNames;
extern const VIEW_NAME_TABLE gCacheSystemTypeNames;
extern const VIEW_NAME_TABLE gCacheAssociativityNames;
extern const CHAR8 *const gCacheSramTypeBits[];

// ---- Memory controller, modules, arrays, devices, errors and mapped addresses (ViewNamesMemory.cpp) ----

// Types 5, 6, 16 to 20, 33 and 37.
extern const VIEW_NAME_TABLE gControllerErrorDetectNames;
extern const VIEW_NAME_TABLE gControllerInterleaveNames;
extern const CHAR8 *const gControllerErrorCorrectBits[];
extern const CHAR8 *const gControllerSpeedBits[];
extern const CHAR8 *const gMemoryTypeBits[];  // types 5 and 6
extern const CHAR8 *const gControllerVoltageBits[];
extern const VIEW_NAME_TABLE gModuleSizeSpecialNames;  // the sizes that are no power of two
extern const VIEW_NAME_TABLE gModuleBankNames;
extern const CHAR8 *const gModuleErrorStatusBits20[];  // version code 20
extern const CHAR8 *const gModuleErrorStatusBits[];    // any other
extern const VIEW_NAME_TABLE gArrayLocationNames;
extern const VIEW_NAME_TABLE gArrayUseNames;
extern const VIEW_NAME_TABLE gArrayErrorCorrectionNames;
extern const VIEW_NAME_TABLE gDeviceFormFactorNames;
extern const VIEW_NAME_TABLE gDeviceTypeNames;
extern const CHAR8 *const gDeviceTypeDetailBits[];
extern const VIEW_NAME_TABLE gMemoryErrorTypeNames;  // types 18 and 33
extern const VIEW_NAME_TABLE gMemoryErrorGranularityNames;
extern const VIEW_NAME_TABLE gMemoryErrorOperationNames;
extern const VIEW_NAME_TABLE gChannelTypeNames;

// ---- Ports, slots and on-board devices (ViewNamesPorts.cpp) ----

// Type 8: both valid at some version codes only.
extern const VIEW_NAME_TABLE gPortConnectorNames;
extern const VIEW_NAME_TABLE gPortTypeNames;

// Type 9.
extern const VIEW_NAME_TABLE gSlotTypeNames;
extern const VIEW_NAME_TABLE gSlotBusWidthNames;
extern const VIEW_NAME_TABLE gSlotUsageNames;
extern const VIEW_NAME_TABLE gSlotLength20Names;  // version code 20
extern const VIEW_NAME_TABLE gSlotLengthNames;    // every other version code
extern const CHAR8 *const gSlotCharacteristics1Bits[];
extern const CHAR8 *const gSlotCharacteristics2Bits[];
extern const CHAR8 *const gDeviceFunctionBits[];  // types 9 and 41

// Type 10.
extern const VIEW_NAME_TABLE gOnboardDeviceStatusNames;
extern const VIEW_NAME_TABLE gOnboardDeviceTypeNames;

// Type 21.
extern const VIEW_NAME_TABLE gPointingDeviceTypeNames;
extern const VIEW_NAME_TABLE gPointingInterfaceNames;

// Type 22.
extern const VIEW_NAME_TABLE gBatteryChemistryNames;

// Type 41.
extern const VIEW_NAME_TABLE gOnboardDeviceExtendedStatusNames;
extern const VIEW_NAME_TABLE gOnboardDeviceExtendedTypeNames;

// ---- Management devices, probes, cooling and power supplies (ViewNamesManagement.cpp) ----

// Status in bits 7:5 of the location-and-status byte of types 26, 27 and 28.
extern const VIEW_NAME_TABLE gProbeStatusNames;
// Type 26 location, type 27 device type, type 28 location (bits 4:0 of the same byte).
extern const VIEW_NAME_TABLE gVoltageProbeLocationNames;
extern const VIEW_NAME_TABLE gCoolingDeviceTypeNames;
extern const VIEW_NAME_TABLE gTemperatureProbeLocationNames;

// Type 34.
extern const VIEW_NAME_TABLE gManagementDeviceTypeNames;
extern const VIEW_NAME_TABLE gManagementAddressTypeNames;

// Type 38.
extern const VIEW_NAME_TABLE gIpmiInterfaceTypeNames;

// Type 39: the three groups of the power supply characteristics, and its bits.
extern const VIEW_NAME_TABLE gPowerSupplySwitchingNames;
extern const VIEW_NAME_TABLE gPowerSupplyStatusNames;
extern const VIEW_NAME_TABLE gPowerSupplyTypeNames;
extern const CHAR8 *const gPowerSupplyBits[];
