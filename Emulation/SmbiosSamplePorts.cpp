// Sample machine: the port, slot and device structures of its SMBIOS table (handles in SmbiosSampleParts.h).
#include "SmbiosSampleParts.h"

// No structures of this part yet.
const SAMPLE_PART gSamplePortPart = {nullptr, 0};
