// CRC-32 of IEEE 802.3 (reflected polynomial EDB88320h, initial and final value FFFFFFFFh).
#pragma once

#include "Uefi.h"

UINT32 CalculateCrc32(const VOID *Data, UINTN Length);
// Continues a CRC over more data: Crc32Update(Crc32Update(0, a), b) equals the CRC of a followed by b.
UINT32 Crc32Update(UINT32 Crc, const VOID *Data, UINTN Length);
