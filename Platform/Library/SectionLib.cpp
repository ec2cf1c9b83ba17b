// The section lookup over the firmware volumes: the image's own volume first, then the others.
#include "SectionLib.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "ServicesLib.h"

namespace {

EFI_STATUS ReadFromVolume(EFI_HANDLE Volume, const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType,
                          UINTN Instance, VOID **Buffer, UINTN *Size) {
  EFI_FIRMWARE_VOLUME2_PROTOCOL *Fv = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(Volume, &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&Fv);
  if (EFI_ERROR(Status) || Fv == nullptr) {
    return EFI_NOT_FOUND;
  }
  VOID *Data = nullptr;
  UINTN DataSize = 0;
  UINT32 Authentication = 0;
  Status = Fv->ReadSection(Fv, NameGuid, SectionType, Instance, &Data, &DataSize, &Authentication);
  if (Status != EFI_SUCCESS) {
    // A volume that hands back a buffer with a failure (or a warning) still gave it to us.
    if (Data != nullptr) {
      FreePool(Data);
    }
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  *Buffer = Data;
  *Size = DataSize;
  return EFI_SUCCESS;
}

// The volume the running image was loaded from, or NULL (an image loaded from a disk has none).
EFI_HANDLE OwnVolume(VOID) {
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image)) ||
      Image == nullptr) {
    return nullptr;
  }
  return Image->DeviceHandle;
}

}  // namespace

EFI_STATUS GetSectionFromAnyFv(const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType, UINTN Instance,
                               VOID **Buffer, UINTN *Size) {
  *Buffer = nullptr;
  *Size = 0;
  EFI_HANDLE Own = OwnVolume();
  if (Own != nullptr && !EFI_ERROR(ReadFromVolume(Own, NameGuid, SectionType, Instance, Buffer, Size))) {
    return EFI_SUCCESS;
  }
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  EFI_STATUS Status =
      gBS->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return EFI_NOT_FOUND;
  }
  Status = EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Handles[Index] == Own) {
      continue;
    }
    if (!EFI_ERROR(ReadFromVolume(Handles[Index], NameGuid, SectionType, Instance, Buffer, Size))) {
      Status = EFI_SUCCESS;
      break;
    }
  }
  FreePool(Handles);
  return Status;
}
