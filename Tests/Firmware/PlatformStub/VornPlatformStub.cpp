// VornPlatformStub.efi entry: the service window (x86-64), the ToolInfoRecord, the firmware volume with
// the setup items database, the flash protocol (AArch64), SystemPasswordProtocol and the companion
// command's protocol.
// Each step prints one line, so that "load" shows what the machine now offers; a failed step undoes
// the earlier ones and the driver is unloaded with its status.
#include "PlatformStub.h"

#include "Guids.h"
#include "PrintLib.h"
#include "ServicesLib.h"

namespace {

// The driver stays resident: the companion command reaches this state through its protocol.
// Tool mode 0: every option of every tool is offered until VornStubCtl.efi says otherwise.
STUB_STATE mState = {nullptr, nullptr, 0, 0, 0, SMBIOS_HANDLE_PI_RESERVED, nullptr, nullptr, nullptr, nullptr, 0x00};

VOID UndoAll(STUB_STATE *State) {
  StubFlashRemove(State);
  StubVolumeRemove(State);
  StubToolRecordRemove(State);
  StubMailboxFree(State);
}

}  // namespace

EFI_STATUS EFIAPI VornPlatformStubEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  STUB_STATE *State = &mState;
  State->ImageHandle = ImageHandle;

  EFI_STATUS Status = gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, reinterpret_cast<VOID **>(&State->Smbios));
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: no EFI_SMBIOS_PROTOCOL: %r\n", Status);
    return Status;
  }
  // Loaded twice, or on a firmware with these components of its own: a second copy would never be used.
  if (StubToolRecordPresent(State->Smbios)) {
    Print(u"VornPlatformStub: the firmware has a ToolInfoRecord already\n");
    return EFI_ALREADY_STARTED;
  }
  if (StubPasswordPresent()) {
    Print(u"VornPlatformStub: the firmware has a SystemPasswordProtocol already\n");
    return EFI_ALREADY_STARTED;
  }

  Status = StubMailboxAllocate(State);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: no mailbox below 4 GiB: %r\n", Status);
    return Status;
  }
  if (State->MailboxPages != 0) {
    Print(u"VornPlatformStub: mailbox at %08lx, SMI port %04x\n", State->Mailbox, State->SmiCommandPort);
  }

  Status = StubToolRecordAdd(State);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: ToolInfoRecord not added: %r\n", Status);
    UndoAll(State);
    return Status;
  }
  Print(u"VornPlatformStub: ToolInfoRecord added, handle %04x\n", State->RecordHandle);

  Status = StubVolumeInstall(State);
  if (!EFI_ERROR(Status)) {
    Status = StubFlashInstall(State);
  }
  if (EFI_ERROR(Status)) {
    UndoAll(State);
    return Status;
  }

  Status = StubPasswordInstall(State);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: SystemPasswordProtocol not installed: %r\n", Status);
    UndoAll(State);
    return Status;
  }
  Print(u"VornPlatformStub: SystemPasswordProtocol installed\n");

  // Only the runs use it; without it the machine still offers everything above.
  Status = StubControlInstall(State);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: no control protocol for VornStubCtl.efi: %r\n", Status);
  }
  return EFI_SUCCESS;
}
