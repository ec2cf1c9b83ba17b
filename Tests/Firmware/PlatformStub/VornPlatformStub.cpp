// VornPlatformStub.efi entry: the service window (x86-64), the ToolInfoRecord, the firmware volume with
// the setup items database, SystemPasswordProtocol.
// Each step prints one line, so that "load" shows what the machine now offers; a failed step undoes
// the earlier ones and the driver is unloaded with its status.
#include "PlatformStub.h"

#include "Guids.h"
#include "PrintLib.h"
#include "ServicesLib.h"

EFI_STATUS EFIAPI VornPlatformStubEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  STUB_STATE State = {0, 0, 0, SMBIOS_HANDLE_PI_RESERVED, nullptr, nullptr};

  EFI_SMBIOS_PROTOCOL *Smbios = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Smbios));
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: no EFI_SMBIOS_PROTOCOL: %r\n", Status);
    return Status;
  }
  // Loaded twice, or on a firmware with these components of its own: a second copy would never be used.
  if (StubToolRecordPresent(Smbios)) {
    Print(u"VornPlatformStub: the firmware has a ToolInfoRecord already\n");
    return EFI_ALREADY_STARTED;
  }
  if (StubPasswordPresent()) {
    Print(u"VornPlatformStub: the firmware has a SystemPasswordProtocol already\n");
    return EFI_ALREADY_STARTED;
  }

  Status = StubMailboxAllocate(&State);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: no mailbox below 4 GiB: %r\n", Status);
    return Status;
  }
  if (State.MailboxPages != 0) {
    Print(u"VornPlatformStub: mailbox at %08lx, SMI port %04x\n", State.Mailbox, State.SmiCommandPort);
  }

  Status = StubToolRecordAdd(Smbios, ImageHandle, &State);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: ToolInfoRecord not added: %r\n", Status);
    StubMailboxFree(&State);
    return Status;
  }
  Print(u"VornPlatformStub: ToolInfoRecord added, handle %04x\n", State.RecordHandle);

  Status = StubVolumeInstall(&State);
  if (EFI_ERROR(Status)) {
    StubToolRecordRemove(Smbios, &State);
    StubMailboxFree(&State);
    return Status;
  }

  Status = StubPasswordInstall(&State);
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: SystemPasswordProtocol not installed: %r\n", Status);
    StubVolumeRemove(&State);
    StubToolRecordRemove(Smbios, &State);
    StubMailboxFree(&State);
    return Status;
  }
  Print(u"VornPlatformStub: SystemPasswordProtocol installed\n");
  return EFI_SUCCESS;
}
