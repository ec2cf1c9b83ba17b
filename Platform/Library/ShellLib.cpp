// The shell's side of a shell application: argument words, EFI_SHELL_PROTOCOL, Ctrl-C.
#include "ShellLib.h"

#include "Guids.h"
#include "ServicesLib.h"

namespace {

// Set and cleared together with mShellProtocolServices, so a cached pointer always has the table
// it came from.
EFI_SHELL_PROTOCOL *mShellProtocol = nullptr;
// The boot services mShellProtocol was located with; another table means locate again.
EFI_BOOT_SERVICES *mShellProtocolServices = nullptr;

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
