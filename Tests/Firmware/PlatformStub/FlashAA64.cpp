// The AArch64 firmware's flash protocol over a part: the RAM flash of VornFlashRom.bin when the shell's
// current directory has it, else QEMU's own CFI bank 0. Either behaves as NOR (erase sets the
// protocol's 4 KiB blocks to FFh, on sectors of the part's size; a write only clears bits), and
// VornStubCtl.efi writes it to a file for the host to compare. While the lock variable says locked,
// erase, write and DefaultUpdate refuse (EFI_WRITE_PROTECTED). DefaultUpdate refuses (EFI_ACCESS_DENIED)
// what would erase a sector of the machine's data it keeps or of two volumes. FlashInfo, with the part's
// size, is published as the firmware does at boot.
#include "FlashPart.h"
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

// The RAM flash's bytes when it came from the file; NULL over the CFI bank.
UINT8 *mRamBytes = nullptr;
STUB_FLASH_PART mPart;
STUB_FLASH mFlash = {nullptr, nullptr, nullptr};

// The runs cut the power at a chosen erase or program of the part: the stand-in stops dead before it,
// as a machine whose power went away, and the host kills QEMU when the console shows the marker.
STUB_FLASH_PART mCutPart;
UINT32 mOperations = 0;  // erases and programs since the stand-in was loaded
UINT32 mCutAt = 0;       // the one that does not happen; 0 for none

VOID CountOperation(VOID) {
  if (++mOperations == mCutAt) {
    Print(u"\nvorn-power-cut before flash operation %u\n", mCutAt);
    for (;;) {
      gBS->Stall(1000000);
    }
  }
}

EFI_STATUS CutRead(STUB_FLASH_PART *Part, UINT64 Offset, VOID *Buffer, UINT64 Size) {
  (VOID)Part;
  return mPart.Read(&mPart, Offset, Buffer, Size);
}

EFI_STATUS CutEraseSector(STUB_FLASH_PART *Part, UINT64 Sector) {
  (VOID)Part;
  CountOperation();
  return mPart.EraseSector(&mPart, Sector);
}

EFI_STATUS CutProgram(STUB_FLASH_PART *Part, UINT64 Offset, const VOID *Data, UINT64 Size) {
  (VOID)Part;
  CountOperation();
  return mPart.Program(&mPart, Offset, Data, Size);
}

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

// The whole part in a new pool buffer: the image checks read the flash as bytes.
EFI_STATUS CopyFlash(UINT8 **Copy) {
  *Copy = (UINT8 *)AllocatePool((UINTN)mPart.Size);
  if (*Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = mPart.Read(&mPart, 0, *Copy, mPart.Size);
  if (EFI_ERROR(Status)) {
    FreePool(*Copy);
    *Copy = nullptr;
  }
  return Status;
}

// BiosCheck's look at an image against the flash now; for Update also DefaultUpdate's, that writing
// the image (without the machine's data when KeepData) leaves that data and every volume whole
// (EFI_ACCESS_DENIED otherwise).
EFI_STATUS CheckImage(const VOID *Image, UINT64 ImageSize, BOOLEAN SkipIdCheck, BOOLEAN Update, BOOLEAN KeepData,
                      FW_IMAGE_TABLE *Table) {
  static const CHAR16 *const Reasons[] = {
      u"", u"the image's BiosInfo table lies in the machine's data the update keeps",
      u"a block shares a sector with the machine's data the update keeps",
      u"the sector holds bytes of two firmware volumes",
      u"the sector holds bytes of a volume the image does not write"};
  UINT8 *Flash = nullptr;
  EFI_STATUS Status = CopyFlash(&Flash);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = FwImageCheck((const UINT8 *)Image, ImageSize, Flash, mPart.Size, SkipIdCheck, Table);
  UINT64 At = 0;
  const STUB_UPDATE_FAULT Fault =
      EFI_ERROR(Status) || !Update
          ? StubUpdateAllowed
          : StubFlashUpdateFault((const UINT8 *)Image, Table, Flash, mPart.Size, mPart.SectorSize, KeepData, &At);
  if (Fault != StubUpdateAllowed) {
    Print(u"VornPlatformStub: DefaultUpdate refused at %lx: %s\n", At, Reasons[Fault]);
    Status = EFI_ACCESS_DENIED;
  }
  FreePool(Flash);
  return Status;
}

EFI_STATUS EFIAPI StubFlashUnused(VORN_SMI_FLASH_PROTOCOL *This) {
  (VOID)This;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI StubFlashRead(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  (VOID)This;
  if (Buffer == nullptr || !StubFlashInside(&mFlash, Offset, Size)) {
    return EFI_INVALID_PARAMETER;
  }
  return mPart.Read(&mPart, Offset, Buffer, Size);
}

EFI_STATUS EFIAPI StubFlashErase(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, UINT32 Size) {
  (VOID)This;
  if (!StubFlashInside(&mFlash, Offset, Size) || Offset % STUB_FLASH_BLOCK != 0 || Size % STUB_FLASH_BLOCK != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Locked()) {
    return EFI_WRITE_PROTECTED;
  }
  return StubFlashEraseBlocks(&mFlash, Offset, Size);
}

EFI_STATUS EFIAPI StubFlashWrite(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  (VOID)This;
  if (Buffer == nullptr || !StubFlashInside(&mFlash, Offset, Size) || Offset % sizeof(UINT32) != 0 ||
      Size % sizeof(UINT32) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Locked()) {
    return EFI_WRITE_PROTECTED;
  }
  return StubFlashProgram(&mFlash, Offset, Buffer, Size);
}

EFI_STATUS EFIAPI StubBiosCheck(VORN_SMI_FLASH_PROTOCOL *This, VOID *Image, UINT64 ImageSize, UINTN Reserved) {
  (VOID)This;
  if (Reserved != 0) {
    return EFI_INVALID_PARAMETER;
  }
  FW_IMAGE_TABLE Table;
  const BOOLEAN Skip = (VariableWord(BIOS_UPDATE_OPTIONS_NAME, &gPlatformVariableGuid) & BIOS_UPDATE_SKIP_ID_CHECK) != 0;
  return CheckImage(Image, ImageSize, Skip, FALSE, FALSE, &Table);
}

EFI_STATUS EFIAPI StubDefaultUpdate(VORN_SMI_FLASH_PROTOCOL *This, VOID *Image, UINT64 ImageSize) {
  (VOID)This;
  if (Locked()) {
    return EFI_WRITE_PROTECTED;
  }
  // The firmware checks again what it writes: the caller may not have asked BiosCheck.
  const UINT32 Options = VariableWord(BIOS_UPDATE_OPTIONS_NAME, &gPlatformVariableGuid);
  FW_IMAGE_TABLE Table;
  const BOOLEAN KeepData = (Options & BIOS_UPDATE_FROM_TOOL) != 0;
  EFI_STATUS Status =
      CheckImage(Image, ImageSize, (Options & BIOS_UPDATE_SKIP_ID_CHECK) != 0, TRUE, KeepData, &Table);
  return EFI_ERROR(Status) ? Status : StubFlashWriteImage(&mFlash, (const UINT8 *)Image, &Table, KeepData);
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
  if (mRamBytes != nullptr) {
    FreePool(mRamBytes);
  }
  if (mFlash.Sector != nullptr) {
    FreePool(mFlash.Sector);
  }
  if (mFlash.Check != nullptr) {
    FreePool(mFlash.Check);
  }
  mRamBytes = nullptr;
  mFlash = {nullptr, nullptr, nullptr};
}

// The RAM flash of the file when the disk has one, else QEMU's own bank 0. EFI_NOT_FOUND: neither.
EFI_STATUS OpenPart(VOID) {
  UINTN Size = 0;
  EFI_STATUS Status = StubReadFile(mFlashFile, kMaxFlash, &mRamBytes, &Size);
  if (Status == EFI_NOT_FOUND) {
    Status = StubCfiPartOpen(&mPart);
    if (Status == EFI_NOT_FOUND) {
      Print(u"VornPlatformStub: no %s and no CFI flash, no flash protocol\n", mFlashFile);
    }
    return Status;
  }
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: %s not read: %r\n", mFlashFile, Status);
    return Status;
  }
  if (Size == 0 || Size % STUB_FLASH_BLOCK != 0) {
    Print(u"VornPlatformStub: %s: a flash is whole 4 KiB blocks, not %lx bytes\n", mFlashFile, (UINT64)Size);
    return EFI_BAD_BUFFER_SIZE;
  }
  StubRamPartOpen(&mPart, mRamBytes, Size, STUB_FLASH_BLOCK);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS StubFlashInstall(STUB_STATE *State) {
  State->FlashHandle = nullptr;
  EFI_STATUS Status = OpenPart();
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  if (!EFI_ERROR(Status)) {
    mCutPart = {mPart.Size, mPart.SectorSize, CutRead, CutEraseSector, CutProgram, nullptr};
    mFlash.Part = &mCutPart;
    mFlash.Sector = (UINT8 *)AllocatePool(mPart.SectorSize);
    mFlash.Check = (UINT8 *)AllocatePool(STUB_FLASH_BLOCK);
    Status = mFlash.Sector != nullptr && mFlash.Check != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  if (!EFI_ERROR(Status)) {
    Status = PutFlashInfo((UINTN)mPart.Size);
    if (EFI_ERROR(Status)) {
      Print(u"VornPlatformStub: FlashInfo not set: %r\n", Status);
    }
  }
  if (EFI_ERROR(Status)) {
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
  if (mRamBytes != nullptr) {
    Print(u"VornPlatformStub: flash protocol over %s, %lx bytes\n", mFlashFile, mPart.Size);
  } else {
    Print(u"VornPlatformStub: flash protocol over the CFI flash at 0, %lx bytes, sectors of %x bytes\n", mPart.Size,
          mPart.SectorSize);
  }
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

EFI_STATUS StubFlashCopy(UINT8 **Copy, UINTN *Size) {
  *Copy = nullptr;
  *Size = 0;
  if (mFlash.Part == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = CopyFlash(Copy);
  if (!EFI_ERROR(Status)) {
    *Size = (UINTN)mPart.Size;
  }
  return Status;
}

EFI_STATUS StubFlashPowerCut(UINT32 After, UINT32 *Operations) {
  *Operations = mOperations;
  if (mFlash.Part == nullptr) {
    return EFI_NOT_FOUND;
  }
  mCutAt = After == 0 ? 0 : mOperations + After;
  return EFI_SUCCESS;
}
