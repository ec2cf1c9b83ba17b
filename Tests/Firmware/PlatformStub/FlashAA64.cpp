// The AArch64 firmware's flash protocol over a RAM flash: the part's bytes come from VornFlashRom.bin
// in the shell's current directory at load, behave as NOR (erase sets 4 KiB blocks to FFh, a write
// only clears bits), and VornStubCtl.efi writes them back to a file for the host to compare. While the
// lock variable says locked, erase, write and DefaultUpdate refuse (EFI_WRITE_PROTECTED). FlashInfo
// is published as the firmware does at boot.
#include "FirmwareImageCheck.h"
#include "PlatformStub.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "Protocol/VornFirmware.h"
#include "ServicesLib.h"

namespace {

const CHAR16 *const mFlashFile = u"VornFlashRom.bin";
constexpr UINT64 kMaxFlash = 64 * 1024 * 1024;
constexpr UINT32 kEraseBlock = 0x1000;

UINT8 *mFlash = nullptr;
UINTN mFlashSize = 0;

// The first UINT32 of a variable, 0 when it is missing or shorter.
UINT32 VariableWord(const CHAR16 *Name, EFI_GUID *Guid) {
  UINT8 Data[BIOS_UPDATE_OPTIONS_SIZE];
  UINTN Size = sizeof(Data);
  UINT32 Value = 0;
  if (!EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(Name), Guid, nullptr, &Size, Data)) && Size >= sizeof(Value)) {
    CopyMem(&Value, Data, sizeof(Value));
  }
  return Value;
}

BOOLEAN Locked(VOID) {
  UINT8 Data[sizeof(UINT32)];
  UINTN Size = sizeof(Data);
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(FLASH_LOCK_VARIABLE_NAME), &gFlashLockVariableGuid, nullptr,
                                       &Size, Data);
  if (Status == EFI_NOT_FOUND) {
    return FALSE;
  }
  // A variable that cannot be read counts as locked, as the tool counts it.
  UINT32 Value = 1;
  if (!EFI_ERROR(Status) && Size == sizeof(Value)) {
    CopyMem(&Value, Data, sizeof(Value));
  }
  return Value != 0;
}

BOOLEAN InFlash(UINT64 Offset, UINT64 Size) { return Offset <= mFlashSize && Size <= mFlashSize - Offset; }

EFI_STATUS EFIAPI StubFlashUnused(VORN_SMI_FLASH_PROTOCOL *This) {
  (VOID)This;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI StubFlashRead(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  (VOID)This;
  if (Buffer == nullptr || !InFlash(Offset, Size)) {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(Buffer, mFlash + Offset, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StubFlashErase(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, UINT32 Size) {
  (VOID)This;
  if (!InFlash(Offset, Size) || Offset % kEraseBlock != 0 || Size % kEraseBlock != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Locked()) {
    return EFI_WRITE_PROTECTED;
  }
  SetMem(mFlash + Offset, Size, 0xFF);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StubFlashWrite(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  (VOID)This;
  // The part is programmed in 32-bit words.
  if (Buffer == nullptr || !InFlash(Offset, Size) || Offset % sizeof(UINT32) != 0 || Size % sizeof(UINT32) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Locked()) {
    return EFI_WRITE_PROTECTED;
  }
  const UINT8 *New = (const UINT8 *)Buffer;
  // A bit that is 0 stays 0 until an erase: such a write would leave other bytes than asked.
  for (UINT32 Index = 0; Index < Size; Index++) {
    if ((mFlash[Offset + Index] & New[Index]) != New[Index]) {
      return EFI_DEVICE_ERROR;
    }
  }
  CopyMem(mFlash + Offset, New, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StubBiosCheck(VORN_SMI_FLASH_PROTOCOL *This, VOID *Image, UINT64 ImageSize, UINTN Reserved) {
  (VOID)This;
  if (Reserved != 0) {
    return EFI_INVALID_PARAMETER;
  }
  FW_IMAGE_TABLE Table;
  const BOOLEAN Skip = (VariableWord(BIOS_UPDATE_OPTIONS_NAME, &gPlatformVariableGuid) & BIOS_UPDATE_SKIP_ID_CHECK) != 0;
  return FwImageCheck((const UINT8 *)Image, ImageSize, mFlash, mFlashSize, Skip, &Table);
}

EFI_STATUS EFIAPI StubDefaultUpdate(VORN_SMI_FLASH_PROTOCOL *This, VOID *Image, UINT64 ImageSize) {
  (VOID)This;
  if (Locked()) {
    return EFI_WRITE_PROTECTED;
  }
  // The firmware checks again what it writes: the caller may not have asked BiosCheck.
  const UINT32 Options = VariableWord(BIOS_UPDATE_OPTIONS_NAME, &gPlatformVariableGuid);
  FW_IMAGE_TABLE Table;
  EFI_STATUS Status = FwImageCheck((const UINT8 *)Image, ImageSize, mFlash, mFlashSize,
                                   (Options & BIOS_UPDATE_SKIP_ID_CHECK) != 0, &Table);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINT32 Index = 0; Index < Table.BlockCount; Index++) {
    FW_IMAGE_BLOCK Block;
    FwImageTableBlock((const UINT8 *)Image, &Table, Index, &Block);
    if ((Options & BIOS_UPDATE_FROM_TOOL) == 0 || !MachineData(Block.Type)) {
      CopyMem(mFlash + Block.Offset, (const UINT8 *)Image + Block.Offset, (UINTN)Block.Size);
    }
  }
  return EFI_SUCCESS;
}

VORN_SMI_FLASH_PROTOCOL mStubFlashProtocol = {
    StubFlashUnused, StubFlashUnused, StubFlashUnused, StubFlashUnused, StubFlashUnused, StubDefaultUpdate,
    StubFlashUnused, StubFlashRead,   StubFlashErase,  StubFlashWrite,  StubFlashUnused, StubBiosCheck,
};

EFI_STATUS PutFlashInfo(UINTN Size) {
  UINT8 Info[FLASH_INFO_SIZE];
  ZeroMem(Info, sizeof(Info));
  const UINT64 FullImageOffset = 0;
  const UINT32 FlashSize = (UINT32)Size;
  CopyMem(Info + FLASH_INFO_FULL_IMAGE_OFFSET, &FullImageOffset, sizeof(FullImageOffset));
  CopyMem(Info + FLASH_INFO_FLASH_SIZE, &FlashSize, sizeof(FlashSize));
  return gRT->SetVariable(const_cast<CHAR16 *>(FLASH_INFO_VARIABLE_NAME), &gFlashInfoVariableGuid,
                          EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Info), Info);
}

VOID FreeFlash(VOID) {
  if (mFlash != nullptr) {
    FreePool(mFlash);
  }
  mFlash = nullptr;
  mFlashSize = 0;
}

}  // namespace

EFI_STATUS StubFlashInstall(STUB_STATE *State) {
  State->FlashHandle = nullptr;
  EFI_STATUS Status = StubReadFile(mFlashFile, kMaxFlash, &mFlash, &mFlashSize);
  if (Status == EFI_NOT_FOUND) {
    Print(u"VornPlatformStub: no %s, no flash protocol\n", mFlashFile);
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: %s not read: %r\n", mFlashFile, Status);
    return Status;
  }
  if (mFlashSize == 0 || mFlashSize % kEraseBlock != 0) {
    Print(u"VornPlatformStub: %s: a flash is whole 4 KiB blocks, not %lx bytes\n", mFlashFile, (UINT64)mFlashSize);
    FreeFlash();
    return EFI_BAD_BUFFER_SIZE;
  }
  Status = PutFlashInfo(mFlashSize);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: FlashInfo not set: %r\n", Status);
    FreeFlash();
    return Status;
  }
  EFI_HANDLE Handle = nullptr;
  Status = gBS->InstallProtocolInterface(&Handle, &gVornSmiFlashProtocolGuid, EFI_NATIVE_INTERFACE, &mStubFlashProtocol);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: flash protocol not installed: %r\n", Status);
    gRT->SetVariable(const_cast<CHAR16 *>(FLASH_INFO_VARIABLE_NAME), &gFlashInfoVariableGuid, 0, 0, nullptr);
    FreeFlash();
    return Status;
  }
  State->FlashHandle = Handle;
  Print(u"VornPlatformStub: flash protocol over %s, %lx bytes\n", mFlashFile, (UINT64)mFlashSize);
  return EFI_SUCCESS;
}

VOID StubFlashRemove(STUB_STATE *State) {
  if (State->FlashHandle != nullptr) {
    gBS->UninstallProtocolInterface(State->FlashHandle, &gVornSmiFlashProtocolGuid, &mStubFlashProtocol);
    gRT->SetVariable(const_cast<CHAR16 *>(FLASH_INFO_VARIABLE_NAME), &gFlashInfoVariableGuid, 0, 0, nullptr);
  }
  State->FlashHandle = nullptr;
  FreeFlash();
}

EFI_STATUS StubFlashBytes(const UINT8 **Flash, UINTN *Size) {
  *Flash = mFlash;
  *Size = mFlashSize;
  return mFlash != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}
