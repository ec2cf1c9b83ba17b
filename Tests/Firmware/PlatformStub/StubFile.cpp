// Whole files of the shell's current directory, read once at load: the stub carries no data of its own.
#include "PlatformStub.h"

#include "MemoryLib.h"
#include "ServicesLib.h"
#include "ShellLib.h"

// Both outputs are cleared first and set again only after a complete read, so every failure leaves
// null and 0 with the caller.
EFI_STATUS StubReadFile(const CHAR16 *Name, UINT64 MaxSize, UINT8 **Data, UINTN *Size) {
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
  UINT64 FileSize = 0;
  Status = Shell->GetFileSize(File, &FileSize);
  if (!EFI_ERROR(Status) && FileSize > MaxSize) {
    Status = EFI_BAD_BUFFER_SIZE;
  }
  UINT8 *Buffer = nullptr;
  if (!EFI_ERROR(Status)) {
    // An empty file still gets one byte, so success means a non-null buffer even when Size is 0.
    Buffer = (UINT8 *)AllocatePool(FileSize != 0 ? (UINTN)FileSize : 1);
    Status = Buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  UINTN ReadSize = (UINTN)FileSize;
  if (!EFI_ERROR(Status)) {
    Status = Shell->ReadFile(File, &ReadSize, Buffer);
    // ReadFile puts the count it really read into ReadSize; a short read fails instead of passing
    // on a partly filled buffer.
    if (!EFI_ERROR(Status) && ReadSize != FileSize) {
      Status = EFI_END_OF_FILE;
    }
  }
  // Errors since the open are carried in Status, not returned at once, so the file is closed on
  // each of those paths.
  Shell->CloseFile(File);
  if (EFI_ERROR(Status)) {
    if (Buffer != nullptr) {
      FreePool(Buffer);
    }
    return Status;
  }
  *Data = Buffer;
  *Size = ReadSize;
  return EFI_SUCCESS;
}
