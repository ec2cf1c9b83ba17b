// Images for a real machine's flash bank: a bootable firmware as it is (AAVMF_CODE.fd for QEMU's virt
// machine), and in the padding after it the BiosInfo table and the blocks the flash tool writes, so
// that an updated flash still boots.
//
// Layout (S = 256 KiB, F = the end of the firmware's own bytes rounded up to S):
//   0          F   FvSec (type 1): the given firmware, unchanged
//   F          S   the BiosInfo table at F + 100h, in no block
//   F + 1S     S   setup variables (type 5)
//   F + 2S     S   SMBIOS region (type 81h)
//   F + 3S     S   event log area (type 0Ah)
//   F + 4S     S   signature block (type 9)
//   F + 5S     S   FvLogo (type 6)
//   F + 6S         FvMain (type 3) and backup FvMain (type 7), whole sectors each, up to F + 4 MiB
// Every block starts on S, so no sector of a part with sectors up to 256 KiB holds two blocks.
#pragma once

#include "FirmwareImage.h"

#define FIRMWARE_BANK_SECTOR 0x40000U
#define FIRMWARE_BANK_LAYOUT_SIZE 0x400000U
// The smallest sector the layout takes (a logo and a volume's BIOS id fit in one), and the smallest
// layout: six sectors and two for each volume.
#define FIRMWARE_BANK_MIN_SECTOR 0x4000U
#define FIRMWARE_BANK_MIN_LAYOUT_SECTORS 8

// The image of Bank (a whole flash bank file: the firmware, then padding of the file's last byte) with
// the layout above, of the bank's size, for checked Options (Size must be the bank's); Sector and
// LayoutSize as above unless a caller (a test) asks for a smaller one: Sector a power of two of at least
// FIRMWARE_BANK_MIN_SECTOR, LayoutSize whole sectors, at least FIRMWARE_BANK_MIN_LAYOUT_SECTORS. FALSE
// with a reason when the bank is not whole sectors, holds no firmware, leaves no room after it, or holds
// a BiosInfo signature that a reader would find before the table.
BOOLEAN FirmwareImageBuildOnBank(const std::vector<UINT8> &Bank, const FIRMWARE_IMAGE_OPTIONS *Options,
                                 std::vector<UINT8> *Image, std::string *Error, UINT64 Sector = FIRMWARE_BANK_SECTOR,
                                 UINT64 LayoutSize = FIRMWARE_BANK_LAYOUT_SIZE);
