// VornStubCtl.efi, the platform stub's companion command in the test runs:
//   VornStubCtl.efi -mode N          the ToolInfoRecord says tool mode N (0 to 15) from now on
//   VornStubCtl.efi -saveflash FILE  the stub's flash, as the flash protocol left it, into FILE
//   VornStubCtl.efi -biosid          the BIOS id of the firmware in the flash: which one a boot runs
//   VornStubCtl.efi -cut N           the power goes away before the N-th erase or program of the flash
//                                    part from now (0: never), and how many there were since the load
//   VornStubCtl.efi -rewrite OFFSET  the 4 KiB block at OFFSET (hexadecimal) erased and written back as it
//                                    was through the flash protocol: its sector's other blocks go through
//                                    the stand-in's scratch buffer on the way
#include "FirmwareImageCheck.h"
#include "FlashPart.h"
#include "StubControl.h"

#include "Guids.h"
#include "Protocol/VornFirmware.h"

#include "MemoryLib.h"

#include "PrintLib.h"
#include "ServicesLib.h"
#include "ShellLib.h"
#include "StringLib.h"

namespace {

EFI_GUID mStubControlGuid = VORN_PLATFORM_STUB_PROTOCOL_GUID;
const CHAR16 *const mUsage = u"usage: VornStubCtl.efi -mode N | -saveflash FILE | -biosid | -rewrite OFFSET | -cut N\n";

// The id of the volume the firmware takes for its own (the main one, or the backup while the main one
// is not signed), as the firmware reads it; EFI_NOT_FOUND without a table, a volume or an id.
EFI_STATUS PrintBiosId(const UINT8 *Flash, UINTN Size) {
  FW_IMAGE_TABLE Table;
  FW_IMAGE_BLOCK Volume;
  UINT64 At = 0;
  if (EFI_ERROR(FwImageReadTable(Flash, Size, Size, &Table)) || !FwImageOwnVolume(Flash, Size, &Table, &Volume) ||
      !FwImageBiosId(Flash, Size, &Volume, &At)) {
    Print(u"VornStubCtl: no BIOS id in the flash\n");
    return EFI_NOT_FOUND;
  }
  // The text ends at its NUL, after 64 characters or at the end of the flash.
  CHAR16 Id[65];
  UINTN Length = 0;
  for (; Length + 1 < sizeof(Id) / sizeof(Id[0]) && At + (Length + 1) * sizeof(CHAR16) <= Size; Length++) {
    CopyMem(&Id[Length], Flash + At + Length * sizeof(CHAR16), sizeof(CHAR16));
    if (Id[Length] == 0) {
      break;
    }
  }
  Id[Length] = 0;
  Print(u"VornStubCtl: BIOS id %s (%s volume)\n", Id, Volume.Type == BIOS_BLOCK_FV_MAIN ? u"main" : u"backup");
  return EFI_SUCCESS;
}

EFI_STATUS RewriteBlock(const CHAR16 *Text) {
  UINT64 Offset = 0;
  if (EFI_ERROR(StrHexToUint64Strict(Text, &Offset)) || Offset % STUB_FLASH_BLOCK != 0 || Offset > 0xFFFFFFFFULL) {
    Print(u"VornStubCtl: a block is at a multiple of 1000h, not %s\n", Text);
    return EFI_INVALID_PARAMETER;
  }
  VORN_SMI_FLASH_PROTOCOL *Flash = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gVornSmiFlashProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Flash));
  PoolPtr<UINT8> Block((UINT8 *)AllocatePool(STUB_FLASH_BLOCK));
  PoolPtr<UINT8> Back((UINT8 *)AllocatePool(STUB_FLASH_BLOCK));
  if (!EFI_ERROR(Status) && (Block.Get() == nullptr || Back.Get() == nullptr)) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  const UINT32 At = (UINT32)Offset;
  if (!EFI_ERROR(Status)) {
    Status = Flash->FlashRead(Flash, At, Block.Get(), STUB_FLASH_BLOCK);
  }
  if (!EFI_ERROR(Status)) {
    Status = Flash->FlashErase(Flash, At, STUB_FLASH_BLOCK);
  }
  if (!EFI_ERROR(Status)) {
    Status = Flash->FlashWrite(Flash, At, Block.Get(), STUB_FLASH_BLOCK);
  }
  if (!EFI_ERROR(Status)) {
    Status = Flash->FlashRead(Flash, At, Back.Get(), STUB_FLASH_BLOCK);
  }
  if (!EFI_ERROR(Status) && CompareMem(Block.Get(), Back.Get(), STUB_FLASH_BLOCK) != 0) {
    Status = EFI_DEVICE_ERROR;
  }
  Print(u"VornStubCtl: block at %lx erased and written back: %r\n", Offset, Status);
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI VornStubCtlMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  UINTN Argc = 0;
  CHAR16 **Argv = nullptr;
  if (EFI_ERROR(ShellGetArguments(ImageHandle, &Argc, &Argv)) || Argc < 2 || Argc > 3) {
    Print(mUsage);
    return EFI_INVALID_PARAMETER;
  }
  VORN_PLATFORM_STUB_PROTOCOL *Stub = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&mStubControlGuid, nullptr, reinterpret_cast<VOID **>(&Stub));
  if (EFI_ERROR(Status)) {
    Print(u"VornStubCtl: VornPlatformStub.efi is not loaded: %r\n", Status);
    return Status;
  }
  if (Argc == 3 && StrCmp(Argv[1], u"-rewrite") == 0) {
    return RewriteBlock(Argv[2]);
  }
  if (Argc == 3 && StrCmp(Argv[1], u"-cut") == 0) {
    UINT64 After = 0;
    UINT32 Operations = 0;
    if (EFI_ERROR(StrDecimalToUint64Strict(Argv[2], &After)) || After > 0xFFFFFFFFULL) {
      Print(u"VornStubCtl: a cut is a count of flash operations, not %s\n", Argv[2]);
      return EFI_INVALID_PARAMETER;
    }
    Status = Stub->PowerCut(Stub, (UINT32)After, &Operations);
    Print(u"VornStubCtl: %u flash operations so far; ", Operations);
    if (After == 0) {
      Print(u"no power cut: %r\n", Status);
    } else {
      Print(u"the power goes before the %lu-th from now: %r\n", After, Status);
    }
    return Status;
  }
  if (Argc == 3 && StrCmp(Argv[1], u"-mode") == 0) {
    UINT64 Mode = 0;
    if (EFI_ERROR(StrDecimalToUint64Strict(Argv[2], &Mode)) || Mode > 15) {
      Print(u"VornStubCtl: a tool mode is 0 to 15, not %s\n", Argv[2]);
      return EFI_INVALID_PARAMETER;
    }
    Status = Stub->SetToolMode(Stub, (UINT8)Mode);
    Print(u"VornStubCtl: tool mode %lu: %r\n", Mode, Status);
    return Status;
  }
  const BOOLEAN Save = Argc == 3 && StrCmp(Argv[1], u"-saveflash") == 0;
  if (!Save && !(Argc == 2 && StrCmp(Argv[1], u"-biosid") == 0)) {
    Print(mUsage);
    return EFI_INVALID_PARAMETER;
  }
  UINT8 *Flash = nullptr;
  UINTN Size = 0;
  Status = Stub->GetFlash(Stub, &Flash, &Size);
  if (Save) {
    if (!EFI_ERROR(Status)) {
      Status = ShellWriteWholeFile(Argv[2], Flash, Size);
    }
    Print(u"VornStubCtl: flash of %lx bytes into %s: %r\n", (UINT64)Size, Argv[2], Status);
  } else if (EFI_ERROR(Status)) {
    Print(u"VornStubCtl: no flash: %r\n", Status);
  } else {
    Status = PrintBiosId(Flash, Size);
  }
  if (Flash != nullptr) {
    FreePool(Flash);
  }
  return Status;
}
