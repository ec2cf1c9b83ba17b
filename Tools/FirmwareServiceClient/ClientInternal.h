// Shared between the client's own files only.
#pragma once

#include "ServiceClient.h"

extern const CHAR16 *mLockFailedLine;

// Sets SubFunction, presets Status to NoAnswer and raises SMI ECh; returns the Status the firmware
// left, NoAnswer when it did not answer (a firmware without the handler leaves the mailbox alone).
UINT64 ServiceRequestPreset(UINT32 SubFunction, UINT64 NoAnswer);
// The same with EFI_NOT_READY for NoAnswer, so that an unanswered request reads as a failure.
UINT64 ServiceRequest(UINT32 SubFunction);
