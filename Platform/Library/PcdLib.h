// Dynamic PCD access through the firmware's PCD service.
#pragma once

#include "Uefi.h"

// TRUE when the PCD service's walk of its local tokens comes to TokenNumber. A token the firmware does
// not have must never be read or set: the service indexes its database with it unchecked. FALSE when
// the service is missing or cannot walk its tokens.
BOOLEAN PcdTokenExists(UINTN TokenNumber);
// 0 when the PCD service is missing.
UINT32 PcdGet32(UINTN TokenNumber);
// EFI_NOT_FOUND when the PCD service is missing.
EFI_STATUS PcdSet32(UINTN TokenNumber, UINT32 Value);
