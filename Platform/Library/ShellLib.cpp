// The shell's side of a shell application: argument words, EFI_SHELL_PROTOCOL, Ctrl-C.
#include "ShellLib.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "ServicesLib.h"

namespace {

// Set and cleared together with mShellProtocolServices, so a cached pointer always has the table
// it came from.
EFI_SHELL_PROTOCOL *mShellProtocol = nullptr;
// The boot services mShellProtocol was located with; another table means locate again.
EFI_BOOT_SERVICES *mShellProtocolServices = nullptr;

// The first buffer of a whole-file read: the size the file states and one byte more, so that the read
// that finds the end has room; a file of unknown size (0) starts at one page.
constexpr UINTN kFirstReadSize = 0x1000;

}  // namespace

// *Argv is the interface's own vector, not a copy, so the caller must not free it. On failure
// neither output is written.
EFI_STATUS ShellGetArguments(EFI_HANDLE ImageHandle, UINTN *Argc, CHAR16 ***Argv) {
  if (Argc == nullptr || Argv == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gBS == nullptr) {
    return EFI_NOT_READY;
  }
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, &Interface, ImageHandle,
                                        nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  // A success that yields no interface counts as a miss and falls through to the older interface.
  if (!EFI_ERROR(Status) && Interface != nullptr) {
    EFI_SHELL_PARAMETERS_PROTOCOL *Parameters = static_cast<EFI_SHELL_PARAMETERS_PROTOCOL *>(Interface);
    *Argv = Parameters->Argv;
    *Argc = Parameters->Argv != nullptr ? Parameters->Argc : 0;
    return EFI_SUCCESS;
  }
  // Cleared so that nothing left by the first open can be taken for the second one's result.
  Interface = nullptr;
  Status = gBS->OpenProtocol(ImageHandle, &gEfiShellInterfaceGuid, &Interface, ImageHandle, nullptr,
                             EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Interface == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_SHELL_INTERFACE *Shell = static_cast<EFI_SHELL_INTERFACE *>(Interface);
  *Argv = Shell->Argv;
  *Argc = Shell->Argv != nullptr ? Shell->Argc : 0;
  return EFI_SUCCESS;
}

EFI_SHELL_PROTOCOL *ShellProtocol(VOID) {
  if (gBS == nullptr) {
    return nullptr;
  }
  // Comparing the table as well catches a gBS that was changed without a call to ShellLibForget.
  if (mShellProtocol != nullptr && mShellProtocolServices == gBS) {
    return mShellProtocol;
  }
  VOID *Interface = nullptr;
  // Whatever a failed locate left in Interface is dropped, so it never reaches the cache.
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, &Interface))) {
    Interface = nullptr;
  }
  // Only a success is kept: a shell that turns up later is still found.
  mShellProtocol = static_cast<EFI_SHELL_PROTOCOL *>(Interface);
  mShellProtocolServices = mShellProtocol != nullptr ? gBS : nullptr;
  return mShellProtocol;
}

BOOLEAN ShellExecutionBreakSignalled(VOID) {
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  if (Shell == nullptr || Shell->ExecutionBreak == nullptr) {
    return FALSE;
  }
  // ShellProtocol returned non-null, so gBS is set here. CheckEvent clears a signalled event, so
  // one Ctrl-C is reported by one call only; the caller must remember it.
  return gBS->CheckEvent(Shell->ExecutionBreak) == EFI_SUCCESS;
}

VOID ShellLibForget(VOID) {
  mShellProtocol = nullptr;
  mShellProtocolServices = nullptr;
}

EFI_STATUS ShellWriteWholeFile(const CHAR16 *Name, const VOID *Data, UINTN Size) {
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  if (Shell == nullptr) {
    return EFI_UNSUPPORTED;
  }
  SHELL_FILE_HANDLE File = nullptr;
  EFI_STATUS Status = Shell->CreateFile(Name, 0, &File);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // WriteFile takes the wanted byte count in Written and replaces it with the count it wrote.
  UINTN Written = Size;
  Status = Shell->WriteFile(File, &Written, const_cast<VOID *>(Data));
  // A short write can still return success: 60 of 100 bytes written becomes EFI_VOLUME_FULL here.
  if (!EFI_ERROR(Status) && Written != Size) {
    Status = EFI_VOLUME_FULL;
  }
  // The file is closed after a failed write too, so the handle does not leak. The write's error
  // takes precedence; a close error shows only when the write went well.
  const EFI_STATUS CloseStatus = Shell->CloseFile(File);
  return EFI_ERROR(Status) ? Status : CloseStatus;
}

EFI_STATUS ShellReadWholeFile(SHELL_FILE_HANDLE File, UINTN MaxSize, UINT8 **Data, UINTN *Size) {
  if (Data == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Data = nullptr;
  *Size = 0;
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  if (Shell == nullptr) {
    return EFI_UNSUPPORTED;
  }
  EFI_FILE_INFO *Info = Shell->GetFileInfo(File);
  if (Info == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  const BOOLEAN Directory = (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
  const UINT64 Stated = Info->FileSize;
  FreePool(Info);
  if (Directory) {
    return EFI_UNSUPPORTED;
  }
  if (Stated > MaxSize) {
    return EFI_BAD_BUFFER_SIZE;
  }
  // Room for one byte past MaxSize, by which a longer file is told apart.
  const UINTN Limit = (MaxSize < ~(UINTN)0 ? MaxSize : MaxSize - 1) + 1;
  // The stated size is only where the buffer starts: the file ends where a read brings nothing more.
  UINTN Capacity = Stated == 0 ? kFirstReadSize : Stated < Limit ? (UINTN)Stated + 1 : Limit;
  if (Capacity > Limit) {
    Capacity = Limit;
  }
  PoolPtr<UINT8> Buffer((UINT8 *)AllocatePool(Capacity));
  if (!Buffer) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Done = 0;
  for (;;) {
    if (Done == Capacity) {
      if (Done == Limit) {
        return EFI_BAD_BUFFER_SIZE;
      }
      UINTN Larger = Capacity <= Limit / 2 ? Capacity * 2 : Limit;
      UINT8 *Grown = (UINT8 *)ReallocatePool(Done, Larger, Buffer.Get());
      if (Grown == nullptr) {
        return EFI_OUT_OF_RESOURCES;
      }
      Buffer.Release();
      Buffer.Reset(Grown);
      Capacity = Larger;
    }
    UINTN Chunk = Capacity - Done;
    EFI_STATUS Status = Shell->ReadFile(File, &Chunk, Buffer.Get() + Done);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (Chunk == 0) {
      break;
    }
    // A shell that claims more than it was asked for would have written past the buffer.
    if (Chunk > Capacity - Done) {
      return EFI_DEVICE_ERROR;
    }
    Done += Chunk;
  }
  *Data = Buffer.Release();
  *Size = Done;
  return EFI_SUCCESS;
}

EFI_STATUS ShellCreateEmptyFile(const CHAR16 *Name, SHELL_FILE_HANDLE *File, SHELL_CREATE_STEP *FailedStep) {
  *File = nullptr;
  *FailedStep = SHELL_CREATE_STEP::Open;
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  if (Shell == nullptr) {
    return EFI_NOT_FOUND;
  }
  SHELL_FILE_HANDLE Handle = nullptr;
  EFI_STATUS Status =
      Shell->OpenFileByName(Name, &Handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_INFO *Info = Shell->GetFileInfo(Handle);
  if (Info == nullptr) {
    Shell->CloseFile(Handle);
    *FailedStep = SHELL_CREATE_STEP::Info;
    return EFI_DEVICE_ERROR;
  }
  if ((Info->Attribute & EFI_FILE_DIRECTORY) != 0) {
    Status = EFI_ACCESS_DENIED;
  } else if (Info->FileSize != 0) {
    Info->FileSize = 0;
    Status = Shell->SetFileInfo(Handle, Info);
    *FailedStep = SHELL_CREATE_STEP::Empty;
  }
  FreePool(Info);
  if (EFI_ERROR(Status)) {
    Shell->CloseFile(Handle);
    return Status;
  }
  *File = Handle;
  return EFI_SUCCESS;
}
