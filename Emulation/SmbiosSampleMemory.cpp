// Sample machine: the memory structures of its SMBIOS table (handles in SmbiosSampleParts.h).
#include "SmbiosSampleParts.h"

// No structures of this part yet.
const SAMPLE_PART gSampleMemoryPart = {nullptr, 0};
