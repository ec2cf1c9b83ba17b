// The firmware volumes of the machine: files with sections behind EFI_FIRMWARE_VOLUME2_PROTOCOL
// instances, one handle per volume, for what reads sections of firmware files.
#pragma once

#include <vector>

#include "Protocol/FirmwareVolume2.h"

typedef struct {
  EFI_SECTION_TYPE Type;
  std::vector<UINT8> Data;  // the section's contents, without its head
} FV_SECTION;

typedef struct {
  EFI_GUID Name;
  EFI_FV_FILETYPE Type;
  std::vector<FV_SECTION> Sections;
} FV_FILE;

// Forgets every volume (the handles went with the system table of the last boot).
VOID FirmwareVolumesReset(VOID);
// Publishes a volume holding Files on a handle of its own; volumes are listed in the order published.
EFI_STATUS FirmwareVolumePublish(const std::vector<FV_FILE> &Files, EFI_HANDLE *Handle);
// Files made when the volume is first called: a boot whose programs never read the volume never makes them.
typedef std::vector<FV_FILE> (*FV_FILES_SOURCE)(VOID);
EFI_STATUS FirmwareVolumePublishLazy(FV_FILES_SOURCE Source, EFI_HANDLE *Handle);
// Replaces the files of the volume on Handle; EFI_NOT_FOUND when no volume is there.
EFI_STATUS FirmwareVolumeSetFiles(EFI_HANDLE Handle, const std::vector<FV_FILE> &Files);
