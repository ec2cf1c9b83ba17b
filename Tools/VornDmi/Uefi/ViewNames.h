// Name tables of the views, keyed by field value; each states what a value without an entry prints.
#pragma once

#include "SmbiosView.h"

// Name-table builders of the names files: a value without an entry prints Default,
// or DefaultFormat with the value; a ranged table names only the values of its ranges.
#define VIEW_NAMES(Entries, Default, DefaultFormat) \
  { Entries, (UINT16)ARRAY_SIZE(Entries), Default, DefaultFormat, nullptr, 0 }
#define VIEW_NAMES_RANGED(Entries, Default, DefaultFormat, Ranges) \
  { Entries, (UINT16)ARRAY_SIZE(Entries), Default, DefaultFormat, Ranges, (UINT8)ARRAY_SIZE(Ranges) }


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
