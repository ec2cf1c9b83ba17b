// Sample machine: the BIOS, system and chassis structures of its SMBIOS table (handles in SmbiosSampleParts.h).
#include "SmbiosSampleParts.h"

// No structures of this part yet.
const SAMPLE_PART gSampleSystemPart = {nullptr, 0};
