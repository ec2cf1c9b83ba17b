// Running an application as the shell would: a new image handle with the argument vector on it.
#include <string.h>

#include "Guids.h"
#include "HostInternal.h"
#include "ServicesLib.h"

namespace {

// Runs one application entry point on a fresh image handle and takes everything down afterwards.
// HostRunApplication builds the argument vector, the loaded image and, unless told otherwise, one
// shell protocol, recording each in mRun as it comes into being. EndRun works from that record, so
// a failure at any stage and a normal return share one cleanup. An application left without
// returning from its entry point needs HostAbandonApplication before another can start.
// HostExitCode turns a status into a process exit code.
struct RUN_STATE {
  BOOLEAN Active;
  EFI_HANDLE ImageHandle;
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage;
  EFI_SHELL_PARAMETERS_PROTOCOL *Parameters;
  EFI_SHELL_INTERFACE *Interface;
  CHAR16 **Argv;
  UINTN Argc;
};

RUN_STATE mRun = {};

VOID *PoolCopy(const VOID *Source, UINTN Size) {
  VOID *Buffer;
  if (EFI_ERROR(HostAllocatePool(EfiLoaderData, Size, &Buffer))) {
    return nullptr;
  }
  memcpy(Buffer, Source, Size);
  return Buffer;
}

VOID *PoolZero(UINTN Size) {
  VOID *Buffer;
  if (EFI_ERROR(HostAllocatePool(EfiLoaderData, Size, &Buffer))) {
    return nullptr;
  }
  memset(Buffer, 0, Size);
  return Buffer;
}

// Takes down what the run put up; safe to call on a half-built run.
VOID EndRun(VOID) {
  // Protocols come off before the pool blocks behind them are freed, so no installed interface is
  // left pointing at released memory. The handle may already be gone by now, hence the check.
  if (mRun.ImageHandle != nullptr && HostIsHandle(mRun.ImageHandle)) {
    if (mRun.Parameters != nullptr) {
      HostUninstallProtocol(mRun.ImageHandle, &gEfiShellParametersProtocolGuid);
    }
    if (mRun.Interface != nullptr) {
      HostUninstallProtocol(mRun.ImageHandle, &gEfiShellInterfaceGuid);
    }
    HostUninstallProtocol(mRun.ImageHandle, &gEfiLoadedImageProtocolGuid);
  }
  if (mRun.Argv != nullptr) {
    // Counts with mRun's own Argc, because the application can alter the one in its shell
    // protocol.
    for (UINTN Index = 0; Index < mRun.Argc; Index++) {
      if (mRun.Argv[Index] != nullptr) {
        HostFreePool(mRun.Argv[Index]);
      }
    }
    HostFreePool(mRun.Argv);
  }
  if (mRun.Parameters != nullptr) {
    HostFreePool(mRun.Parameters);
  }
  if (mRun.Interface != nullptr) {
    HostFreePool(mRun.Interface);
  }
  if (mRun.LoadedImage != nullptr) {
    HostFreePool(mRun.LoadedImage);
  }
  // An application that left the TPL raised (or was ended while it was) gives it back.
  HostRestoreTpl(TPL_APPLICATION);
  mRun = {};
}

}  // namespace

EFI_STATUS HostRunApplication(EFI_IMAGE_ENTRY_POINT Entry, const std::vector<std::string> &Args,
                              const HOST_RUN_OPTIONS *Options) {
  if (Entry == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (mRun.Active) {
    // One application at a time, as in the shell.
    return EFI_ALREADY_STARTED;
  }
  EFI_SYSTEM_TABLE *SystemTable = HostSystemTable();
  if (SystemTable == nullptr) {
    SystemTable = HostSystemTableInit();
  }
  // Null options act as zeroed ones, which leads to the shell parameters protocol below.
  HOST_RUN_OPTIONS NoOptions = {};
  if (Options == nullptr) {
    Options = &NoOptions;
  }

  mRun = {};
  mRun.Active = TRUE;
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  mRun.Argc = Args.size();
  // One zeroed slot more than there are arguments keeps Argv[Argc] null: two arguments take three
  // slots. Zeroing also lets EndRun skip words that were not copied yet.
  mRun.Argv = (CHAR16 **)PoolZero((Args.size() + 1) * sizeof(CHAR16 *));
  if (mRun.Argv == nullptr) {
    EndRun();
    return Status;
  }
  for (UINTN Index = 0; Index < Args.size(); Index++) {
    std::u16string Word = HostUtf8ToUtf16(Args[Index]);
    // Word dies with this pass, so the run keeps a pool copy including the terminator: "ab" takes
    // 3 units, 6 bytes.
    mRun.Argv[Index] = (CHAR16 *)PoolCopy(Word.c_str(), (Word.size() + 1) * sizeof(CHAR16));
    if (mRun.Argv[Index] == nullptr) {
      EndRun();
      return Status;
    }
  }

  mRun.LoadedImage = (EFI_LOADED_IMAGE_PROTOCOL *)PoolZero(sizeof(EFI_LOADED_IMAGE_PROTOCOL));
  if (mRun.LoadedImage == nullptr) {
    EndRun();
    return Status;
  }
  mRun.LoadedImage->Revision = 0x1000;
  mRun.LoadedImage->SystemTable = SystemTable;
  mRun.LoadedImage->ImageCodeType = EfiLoaderCode;
  mRun.LoadedImage->ImageDataType = EfiLoaderData;
  // ImageHandle is still null here, which asks for a new handle; the shell protocol below then
  // joins the same one.
  Status = HostInstallProtocol(&mRun.ImageHandle, &gEfiLoadedImageProtocolGuid, mRun.LoadedImage);
  if (EFI_ERROR(Status)) {
    EndRun();
    return Status;
  }

  if (!Options->NoShell) {
    if (Options->UseOlderShell) {
      mRun.Interface = (EFI_SHELL_INTERFACE *)PoolZero(sizeof(EFI_SHELL_INTERFACE));
      if (mRun.Interface == nullptr) {
        EndRun();
        return EFI_OUT_OF_RESOURCES;
      }
      mRun.Interface->ImageHandle = mRun.ImageHandle;
      mRun.Interface->Info = mRun.LoadedImage;
      // Borrowed pointers: mRun stays the owner of the vector and the loaded image, and EndRun
      // frees each once.
      mRun.Interface->Argv = mRun.Argv;
      mRun.Interface->Argc = mRun.Argc;
      Status = HostInstallProtocol(&mRun.ImageHandle, &gEfiShellInterfaceGuid, mRun.Interface);
    } else {
      mRun.Parameters = (EFI_SHELL_PARAMETERS_PROTOCOL *)PoolZero(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL));
      if (mRun.Parameters == nullptr) {
        EndRun();
        return EFI_OUT_OF_RESOURCES;
      }
      mRun.Parameters->Argv = mRun.Argv;
      mRun.Parameters->Argc = mRun.Argc;
      Status = HostInstallProtocol(&mRun.ImageHandle, &gEfiShellParametersProtocolGuid, mRun.Parameters);
    }
    if (EFI_ERROR(Status)) {
      EndRun();
      return Status;
    }
  }

  ServicesLibInit(mRun.ImageHandle, SystemTable);
  Status = Entry(mRun.ImageHandle, SystemTable);
  EndRun();
  return Status;
}

// Does nothing when no run is active, so it may also follow a run that ended normally.
VOID HostAbandonApplication(VOID) {
  if (mRun.Active) {
    EndRun();
  }
}

int HostExitCode(EFI_STATUS Status) {
  if (Status == EFI_SUCCESS) {
    return 0;
  }
  // Errors use their low byte directly, so EFI_NOT_FOUND (14 with the high bit set) gives 14. An
  // error whose low byte is 0 must not look like success and gives 255.
  int LowByte = (int)(Status & 0xFF);
  if (EFI_ERROR(Status)) {
    return LowByte != 0 ? LowByte : 255;
  }
  // Warnings are moved up by 64: EFI_WARN_DELETE_FAILURE (2) gives 66. The cap matters from a low
  // byte of 192 on; 200 would make 264, which a process exit status would cut to 8.
  return 64 + LowByte > 255 ? 255 : 64 + LowByte;
}
