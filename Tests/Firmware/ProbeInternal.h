// Shared between the probe's own files.
#pragma once

#include "Uefi.h"

// "-dump FILE": writes the SMBIOS table the firmware publishes to FILE in the layout dmidecode
// --dump-bin writes (entry point at 0 pointing at 20h, the table from 20h) and prints one line with
// the published entry point. The 2.x entry point when there is one, else the 3.0 one; "-dump3 FILE"
// (Table30) takes the 3.0 one alone.
// EFI_NOT_FOUND without either, EFI_VOLUME_CORRUPTED for a wrong anchor; else the status of the write.
EFI_STATUS ProbeDumpSmbios(const CHAR16 *FileName, BOOLEAN Table30);
