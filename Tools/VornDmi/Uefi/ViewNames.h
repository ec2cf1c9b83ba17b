// Name tables of the views, keyed by field value; each states what a value without an entry prints.
#pragma once

#include "SmbiosView.h"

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
