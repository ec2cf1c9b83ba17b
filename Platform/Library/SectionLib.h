// Sections of firmware files, read through the firmware-volume protocol instances the firmware publishes.
#pragma once

#include "Protocol/FirmwareVolume2.h"

// Instance Instance (from 0) of the sections of type SectionType in the file NameGuid, from the volume
// that holds the running image first, then from every other volume in the order the firmware lists
// them. On success *Buffer is a pool buffer of *Size bytes that the caller frees.
// EFI_NOT_FOUND when no volume has it (also when the firmware publishes no volume at all).
EFI_STATUS GetSectionFromAnyFv(const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType, UINTN Instance,
                               VOID **Buffer, UINTN *Size);
