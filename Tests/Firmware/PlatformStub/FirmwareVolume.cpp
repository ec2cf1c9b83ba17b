// A firmware volume that holds one file, the setup items database: its section stream is read at load
// from VornSetupDb.bin in the shell's current directory (vornsim setupdb build --out writes it), so the
// stub carries no data of its own. Only ReadSection of that file answers; the volume lists no files,
// so the firmware's dispatcher finds nothing in it to start.
#include "PlatformStub.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "SectionStream.h"
#include "ServicesLib.h"

namespace {

const CHAR16 *const mDatabaseFile = u"VornSetupDb.bin";
// The largest file taken: the stream's 24-bit section sizes keep real databases far below it.
constexpr UINT64 kMaxDatabaseFile = 16 * 1024 * 1024;

UINT8 *mStream = nullptr;
UINTN mStreamSize = 0;

EFI_STATUS EFIAPI StubFvGetAttributes(const FV2 *This, EFI_FV_ATTRIBUTES *Attributes) {
  (VOID)This;
  // Readable, nothing else.
  *Attributes = 0x4;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StubFvSetAttributes(const FV2 *This, EFI_FV_ATTRIBUTES *Attributes) {
  (VOID)This;
  (VOID)Attributes;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI StubFvReadFile(const FV2 *This, const EFI_GUID *NameGuid, VOID **Buffer, UINTN *BufferSize,
                                 EFI_FV_FILETYPE *FoundType, EFI_FV_FILE_ATTRIBUTES *FileAttributes,
                                 UINT32 *AuthenticationStatus) {
  (VOID)This;
  (VOID)NameGuid;
  (VOID)Buffer;
  (VOID)BufferSize;
  (VOID)FoundType;
  (VOID)FileAttributes;
  (VOID)AuthenticationStatus;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI StubFvReadSection(const FV2 *This, const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType,
                                    UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                                    UINT32 *AuthenticationStatus) {
  (VOID)This;
  if (NameGuid == nullptr || Buffer == nullptr || BufferSize == nullptr || AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!CompareGuid(NameGuid, &gVornSetupItemsDBGuid)) {
    return EFI_NOT_FOUND;
  }
  const UINT8 *Data = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = SectionStreamFind(mStream, mStreamSize, SectionType, SectionInstance, &Data, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *AuthenticationStatus = 0;
  if (*Buffer == nullptr) {
    // A pool buffer of at least one byte, so that an empty section still hands back something to free.
    *Buffer = AllocateCopyPool(Size != 0 ? Size : 1, Data);
    if (*Buffer == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    *BufferSize = Size;
    return EFI_SUCCESS;
  }
  // A caller's buffer gets what fits, and learns the whole size.
  UINTN Copied = Size < *BufferSize ? Size : *BufferSize;
  CopyMem(*Buffer, Data, Copied);
  *BufferSize = Size;
  return Copied < Size ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

EFI_STATUS EFIAPI StubFvWriteFile(const FV2 *This, UINT32 NumberOfFiles, EFI_FV_WRITE_POLICY WritePolicy,
                                  EFI_FV_WRITE_FILE_DATA *FileData) {
  (VOID)This;
  (VOID)NumberOfFiles;
  (VOID)WritePolicy;
  (VOID)FileData;
  return EFI_WRITE_PROTECTED;
}

EFI_STATUS EFIAPI StubFvGetNextFile(const FV2 *This, VOID *Key, EFI_FV_FILETYPE *FileType, EFI_GUID *NameGuid,
                                    EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) {
  (VOID)This;
  (VOID)Key;
  (VOID)FileType;
  (VOID)NameGuid;
  (VOID)Attributes;
  (VOID)Size;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI StubFvGetInfo(const FV2 *This, const EFI_GUID *InformationType, UINTN *BufferSize, VOID *Buffer) {
  (VOID)This;
  (VOID)InformationType;
  (VOID)BufferSize;
  (VOID)Buffer;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI StubFvSetInfo(const FV2 *This, const EFI_GUID *InformationType, UINTN BufferSize,
                                const VOID *Buffer) {
  (VOID)This;
  (VOID)InformationType;
  (VOID)BufferSize;
  (VOID)Buffer;
  return EFI_UNSUPPORTED;
}

EFI_FIRMWARE_VOLUME2_PROTOCOL mStubVolume = {
    StubFvGetAttributes, StubFvSetAttributes, StubFvReadFile, StubFvReadSection, StubFvWriteFile,
    StubFvGetNextFile,   16,                  nullptr,        StubFvGetInfo,     StubFvSetInfo,
};

VOID FreeStream(VOID) {
  if (mStream != nullptr) {
    FreePool(mStream);
  }
  mStream = nullptr;
  mStreamSize = 0;
}

}  // namespace

EFI_STATUS StubVolumeInstall(STUB_STATE *State) {
  EFI_STATUS Status = StubReadFile(mDatabaseFile, kMaxDatabaseFile, &mStream, &mStreamSize);
  if (Status == EFI_NOT_FOUND) {
    Print(u"VornPlatformStub: no %s, no setup items database\n", mDatabaseFile);
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: %s not read: %r\n", mDatabaseFile, Status);
    return Status;
  }
  UINTN BadOffset = 0;
  if (EFI_ERROR(SectionStreamCheck(mStream, mStreamSize, &BadOffset))) {
    Print(u"VornPlatformStub: %s: no whole section at offset %lx\n", mDatabaseFile, (UINT64)BadOffset);
    FreeStream();
    return EFI_VOLUME_CORRUPTED;
  }
  EFI_HANDLE Handle = nullptr;
  Status = gBS->InstallProtocolInterface(&Handle, &gEfiFirmwareVolume2ProtocolGuid, EFI_NATIVE_INTERFACE,
                                         &mStubVolume);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: firmware volume not installed: %r\n", Status);
    FreeStream();
    return Status;
  }
  State->VolumeHandle = Handle;
  Print(u"VornPlatformStub: firmware volume with the setup items database, %lu bytes\n", (UINT64)mStreamSize);
  return EFI_SUCCESS;
}

VOID StubVolumeRemove(STUB_STATE *State) {
  if (State->VolumeHandle != nullptr) {
    gBS->UninstallProtocolInterface(State->VolumeHandle, &gEfiFirmwareVolume2ProtocolGuid, &mStubVolume);
  }
  State->VolumeHandle = nullptr;
  FreeStream();
}
