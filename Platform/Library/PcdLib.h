// Dynamic PCD access through the firmware's PCD service.
#pragma once

#include "Uefi.h"

// 0 when the PCD service is missing.
UINT32 PcdGet32(UINTN TokenNumber);
// EFI_NOT_FOUND when the PCD service is missing.
EFI_STATUS PcdSet32(UINTN TokenNumber, UINT32 Value);
