// The checks the stand-in firmware makes of an image before its flash protocol lets one in: the
// BiosInfo table inside the image and the flash, and a BIOS id whose machine part is the one of the
// firmware in the flash. Plain code on the shared layouts, so the host build can fuzz it.
#pragma once

#include "FirmwareImageLayout.h"

// The blocks of a table that a write may touch, as flash offsets.
#define STUB_IMAGE_MAX_BLOCKS 32

typedef struct {
  UINT32 Type;
  UINT64 Offset;
  UINT64 Size;
} STUB_IMAGE_BLOCK;

typedef struct {
  UINT32 BlockCount;
  STUB_IMAGE_BLOCK Blocks[STUB_IMAGE_MAX_BLOCKS];
} STUB_IMAGE_TABLE;

// The first "$BI$" table of Image: EFI_SUCCESS with its blocks when each lies inside both the image
// and a flash of FlashSize bytes; EFI_NOT_FOUND without a table; EFI_VOLUME_CORRUPTED when it is cut,
// lists more than STUB_IMAGE_MAX_BLOCKS blocks or one that lies outside.
EFI_STATUS StubImageReadTable(const UINT8 *Image, UINT64 Size, UINT64 FlashSize, STUB_IMAGE_TABLE *Table);

// The image may be written to a flash that holds Flash now: its table reads, it is not larger than
// the flash, and, unless SkipIdCheck, both carry a BIOS id after their FvMain start with the same
// machine part. EFI_BAD_BUFFER_SIZE, the table's status or EFI_SECURITY_VIOLATION otherwise.
EFI_STATUS StubImageCheck(const UINT8 *Image, UINT64 Size, const UINT8 *Flash, UINT64 FlashSize, BOOLEAN SkipIdCheck,
                          STUB_IMAGE_TABLE *Table);
