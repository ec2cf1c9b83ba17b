// Reading a whole UEFI variable of unknown size, and keeping firmware texts on one line.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "ServicesLib.h"

namespace {

// Room after the data: a NUL for an ASCII text and one for a UTF-16 text, whatever the variable holds.
constexpr UINTN kTextEnd = 2;

}  // namespace

EFI_STATUS ReadWholeVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT8 **Data, UINTN *Size, UINT32 *Attributes) {
  *Data = nullptr;
  *Size = 0;
  UINT32 Found = 0;
  UINTN Needed = 0;
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, &Found, &Needed, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  if (Needed > ~(UINTN)0 - kTextEnd) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *Buffer = (UINT8 *)AllocateZeroPool(Needed + kTextEnd);
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Read = Needed;
  Status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, &Found, &Read, Buffer);
  // A variable that grew between the probe and the read fails here rather than being cut.
  if (EFI_ERROR(Status)) {
    FreePool(Buffer);
    return Status;
  }
  *Data = Buffer;
  *Size = Read;
  if (Attributes != nullptr) {
    *Attributes = Found;
  }
  return EFI_SUCCESS;
}

VOID MaskControlCharacters(CHAR16 *Text) {
  for (; *Text != 0; Text++) {
    if (*Text < 0x20 || *Text == 0x7F) {
      *Text = u'?';
    }
  }
}
