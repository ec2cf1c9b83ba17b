// A small firmware file shaped like OVMF's: an outer volume whose one file holds an LZMA-compressed
// stream of two volume images (the second with the DXE core), then a second outer volume.
#pragma once

#include "FirmwareVolumeTool.h"

typedef struct {
  FV_BYTES Image;
  size_t CompressedFile;  // offset of the file with the compressed section
  size_t SecondVolume;    // offset of the outer volume after it
} FV_FIXTURE;

// A firmware file header and Data, checksums valid, for a volume of erase polarity 1.
FV_BYTES FixtureFile(const EFI_GUID &Name, UINT8 Type, const FV_BYTES &Data);
// A section of Type holding Data.
FV_BYTES FixtureSection(UINT8 Type, const FV_BYTES &Data);
// A volume of Length bytes holding Files (each 8-byte aligned), erased (FFh) after them.
FV_BYTES FixtureVolume(size_t Length, const std::vector<FV_BYTES> &Files);
FV_FIXTURE FixtureFirmware(VOID);

extern const EFI_GUID gFixtureDxeCoreName;
