// Sample machine: the management, probe and power supply structures of its SMBIOS table (handles in SmbiosSampleParts.h).
#include "SmbiosSampleParts.h"

// No structures of this part yet.
const SAMPLE_PART gSampleManagementPart = {nullptr, 0};
