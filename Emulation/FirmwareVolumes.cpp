// The firmware-volume model: what GetNextFile and ReadSection of a real volume answer, nothing more.
#include "FirmwareVolumes.h"

#include <cstring>
#include <memory>

#include "Guids.h"
#include "HostPlatform.h"

namespace {

// Answers firmware volume protocol calls from files held in memory. Publishing copies the files or
// keeps a source function, installs the protocol on a new handle and adds the volume to mVolumes.
// A later call finds its volume by comparing This with the address of each Protocol member, runs a
// waiting source, and then works on that volume's Files. Writes and whole-file reads are refused.
struct VOLUME {
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol;
  EFI_HANDLE Handle;
  std::vector<FV_FILE> Files;
  FV_FILES_SOURCE Source;  // fills Files on the first call of the volume, then NULL
};

// Held by pointer so that a VOLUME keeps its address when the vector grows; the installed protocol
// pointer and the lookup by This both depend on that.
std::vector<std::unique_ptr<VOLUME>> mVolumes;

const VOLUME *VolumeOf(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This) {
  for (const std::unique_ptr<VOLUME> &Volume : mVolumes) {
    if (&Volume->Protocol == This) {
      if (Volume->Source != nullptr) {
        FV_FILES_SOURCE Source = Volume->Source;
        // Cleared before the call, so the source runs once, and a call back into this volume while
        // it runs sees an empty file list instead of recursing.
        Volume->Source = nullptr;
        Volume->Files = Source();
      }
      return Volume.get();
    }
  }
  return nullptr;
}

// Names are compared byte by byte; of two files with the same name, the first is found.
const FV_FILE *FindFile(const VOLUME *Volume, const EFI_GUID *Name) {
  for (const FV_FILE &File : Volume->Files) {
    if (memcmp(&File.Name, Name, sizeof(EFI_GUID)) == 0) {
      return &File;
    }
  }
  return nullptr;
}

EFI_STATUS EFIAPI GetAttributes(const FV2 *This, EFI_FV_ATTRIBUTES *Attributes) {
  // The lookup goes through VolumeOf, so even asking for attributes runs a waiting source.
  if (VolumeOf(This) == nullptr || Attributes == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Readable, memory-mapped firmware: read status set, nothing writable.
  *Attributes = 0x4;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetAttributes(const FV2 *This, EFI_FV_ATTRIBUTES *Attributes) {
  (VOID)This;
  (VOID)Attributes;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ReadFile(const FV2 *This, const EFI_GUID *NameGuid, VOID **Buffer, UINTN *BufferSize,
                           EFI_FV_FILETYPE *FoundType, EFI_FV_FILE_ATTRIBUTES *FileAttributes,
                           UINT32 *AuthenticationStatus) {
  (VOID)This;
  (VOID)NameGuid;
  (VOID)Buffer;
  (VOID)BufferSize;
  (VOID)FoundType;
  (VOID)FileAttributes;
  (VOID)AuthenticationStatus;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ReadSection(const FV2 *This, const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType,
                              UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize, UINT32 *AuthenticationStatus) {
  const VOLUME *Volume = VolumeOf(This);
  if (Volume == nullptr || NameGuid == nullptr || Buffer == nullptr || BufferSize == nullptr ||
      AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const FV_FILE *File = FindFile(Volume, NameGuid);
  if (File == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINTN Seen = 0;
  for (const FV_SECTION &Section : File->Sections) {
    // Seen advances only when the type matches, so SectionInstance counts sections of that type:
    // with types A, B, A, instance 1 of A is the third section.
    if (Section.Type != SectionType || Seen++ != SectionInstance) {
      continue;
    }
    *AuthenticationStatus = 0;
    UINTN Size = Section.Data.size();
    if (*Buffer == nullptr) {
      // An empty section still asks for one byte, so the pool never gets a zero-size request;
      // BufferSize reports 0 all the same.
      if (EFI_ERROR(HostAllocatePool(EfiBootServicesData, Size != 0 ? Size : 1, Buffer))) {
        return EFI_OUT_OF_RESOURCES;
      }
      if (Size != 0) {
        memcpy(*Buffer, Section.Data.data(), Size);
      }
      *BufferSize = Size;
      return EFI_SUCCESS;
    }
    // A caller's buffer gets what fits.
    UINTN Copied = Size < *BufferSize ? Size : *BufferSize;
    if (Copied != 0) {
      memcpy(*Buffer, Section.Data.data(), Copied);
    }
    // A cut copy is a warning, with the full size reported: a 100-byte section read into 40 bytes
    // copies 40 and sets BufferSize to 100.
    EFI_STATUS Status = Copied < Size ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
    *BufferSize = Size;
    return Status;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI WriteFile(const FV2 *This, UINT32 NumberOfFiles, EFI_FV_WRITE_POLICY WritePolicy,
                            EFI_FV_WRITE_FILE_DATA *FileData) {
  (VOID)This;
  (VOID)NumberOfFiles;
  (VOID)WritePolicy;
  (VOID)FileData;
  return EFI_WRITE_PROTECTED;
}

// The key is the position of the next file.
EFI_STATUS EFIAPI GetNextFile(const FV2 *This, VOID *Key, EFI_FV_FILETYPE *FileType, EFI_GUID *NameGuid,
                              EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) {
  const VOLUME *Volume = VolumeOf(This);
  if (Volume == nullptr || Key == nullptr || FileType == nullptr || NameGuid == nullptr || Attributes == nullptr ||
      Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Position;
  memcpy(&Position, Key, sizeof(Position));
  for (; Position < Volume->Files.size(); Position++) {
    const FV_FILE &File = Volume->Files[Position];
    // FileType is both filter and result, so a caller listing all types must set it back to
    // EFI_FV_FILETYPE_ALL before each call.
    if (*FileType != EFI_FV_FILETYPE_ALL && *FileType != File.Type) {
      continue;
    }
    UINTN Bytes = 0;
    for (const FV_SECTION &Section : File.Sections) {
      // Each section counts its data plus a 4-byte head, rounded up to a multiple of 4: 5 data
      // bytes make 9, counted as 12.
      Bytes += (Section.Data.size() + 4 + 3) & ~(UINTN)3;
    }
    *FileType = File.Type;
    *NameGuid = File.Name;
    *Attributes = 0;
    *Size = Bytes;
    Position++;
    // Key is written only on a match; at the end of the list it stays as it was.
    memcpy(Key, &Position, sizeof(Position));
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI GetInfo(const FV2 *This, const EFI_GUID *InformationType, UINTN *BufferSize, VOID *Buffer) {
  (VOID)This;
  (VOID)InformationType;
  (VOID)BufferSize;
  (VOID)Buffer;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetInfo(const FV2 *This, const EFI_GUID *InformationType, UINTN BufferSize, const VOID *Buffer) {
  (VOID)This;
  (VOID)InformationType;
  (VOID)BufferSize;
  (VOID)Buffer;
  return EFI_UNSUPPORTED;
}

// A volume of Files, or of what Source gives on the volume's first call.
EFI_STATUS Publish(const std::vector<FV_FILE> *Files, FV_FILES_SOURCE Source, EFI_HANDLE *Handle) {
  std::unique_ptr<VOLUME> Volume(new VOLUME());
  Volume->Protocol = {GetAttributes, SetAttributes, ReadFile, ReadSection, WriteFile, GetNextFile,
                      (UINT32)sizeof(UINTN), nullptr, GetInfo, SetInfo};
  if (Files != nullptr) {
    Volume->Files = *Files;
  }
  Volume->Source = Source;
  EFI_HANDLE NewHandle = nullptr;
  EFI_STATUS Status = HostInstallProtocol(&NewHandle, &gEfiFirmwareVolume2ProtocolGuid, &Volume->Protocol);
  if (EFI_ERROR(Status)) {
    // The volume has not joined mVolumes yet, so returning here frees it.
    return Status;
  }
  Volume->Handle = NewHandle;
  mVolumes.push_back(std::move(Volume));
  if (Handle != nullptr) {
    *Handle = NewHandle;
  }
  return EFI_SUCCESS;
}

}  // namespace

// This frees the protocol structures themselves, so no protocol pointer obtained earlier may be
// used afterwards.
VOID FirmwareVolumesReset(VOID) { mVolumes.clear(); }

EFI_STATUS FirmwareVolumePublish(const std::vector<FV_FILE> &Files, EFI_HANDLE *Handle) {
  return Publish(&Files, nullptr, Handle);
}

EFI_STATUS FirmwareVolumePublishLazy(FV_FILES_SOURCE Source, EFI_HANDLE *Handle) {
  return Publish(nullptr, Source, Handle);
}

EFI_STATUS FirmwareVolumeSetFiles(EFI_HANDLE Handle, const std::vector<FV_FILE> &Files) {
  for (std::unique_ptr<VOLUME> &Volume : mVolumes) {
    if (Volume->Handle == Handle) {
      Volume->Files = Files;
      // A source still waiting would otherwise replace these files on the volume's next call.
      Volume->Source = nullptr;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
