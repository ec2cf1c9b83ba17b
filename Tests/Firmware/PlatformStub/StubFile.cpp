// Whole files of the shell's current directory, read once at load: the stub carries no data of its own.
#include "PlatformStub.h"

#include "ShellLib.h"

EFI_STATUS StubReadFile(const CHAR16 *Name, UINTN MaxSize, UINT8 **Data, UINTN *Size) {
  *Data = nullptr;
  *Size = 0;
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  if (Shell == nullptr) {
    return EFI_NOT_FOUND;
  }
  SHELL_FILE_HANDLE File = nullptr;
  EFI_STATUS Status = Shell->OpenFileByName(Name, &File, EFI_FILE_MODE_READ);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Read to its end under the limit: the stub takes no part of a file for the whole.
  Status = ShellReadWholeFile(File, MaxSize, Data, Size);
  Shell->CloseFile(File);
  return Status;
}
