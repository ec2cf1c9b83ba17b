// Shared between the client's own files only.
#pragma once

#include "ServiceClient.h"

extern const CHAR16 *mLockFailedLine;

// Sets SubFunction and raises SMI ECh; returns the Status the firmware left.
UINT64 ServiceRequest(UINT32 SubFunction);
