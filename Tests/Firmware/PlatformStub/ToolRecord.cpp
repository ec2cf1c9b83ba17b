// The type 224 ToolInfoRecord, added through the firmware's own EFI_SMBIOS_PROTOCOL so that the
// firmware publishes it in its tables as it would a record of its own platform code.
#include "PlatformStub.h"

#include "MemoryLib.h"

namespace {

// The formatted area and an empty string set: two NUL bytes.
typedef struct PACKED {
  TOOL_INFO_RECORD Record;
  UINT8 NoStrings[2];
} TOOL_INFO_RECORD_WITH_STRINGS;
static_assert(sizeof(TOOL_INFO_RECORD_WITH_STRINGS) == sizeof(TOOL_INFO_RECORD) + 2, "record and its end");

}  // namespace

BOOLEAN StubToolRecordPresent(EFI_SMBIOS_PROTOCOL *Smbios) {
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE Type = TOOL_INFO_RECORD_TYPE;
  EFI_SMBIOS_TABLE_HEADER *Header = nullptr;
  return !EFI_ERROR(Smbios->GetNext(Smbios, &Handle, &Type, &Header, nullptr));
}

EFI_STATUS StubToolRecordAdd(STUB_STATE *State) {
  TOOL_INFO_RECORD_WITH_STRINGS Buffer;
  ZeroMem(&Buffer, sizeof(Buffer));
  Buffer.Record.Type = TOOL_INFO_RECORD_TYPE;
  Buffer.Record.Length = sizeof(TOOL_INFO_RECORD);
  Buffer.Record.Handle = SMBIOS_HANDLE_PI_RESERVED;
  Buffer.Record.ToolModeFlags = State->ToolModeFlags;
  Buffer.Record.FlashToolInterfaceVersion = TOOL_INTERFACE_VERSION;
  Buffer.Record.DmiToolInterfaceVersion = TOOL_INTERFACE_VERSION;
  Buffer.Record.CfgToolInterfaceVersion = TOOL_INTERFACE_VERSION;
  Buffer.Record.SmiCommandPort = State->SmiCommandPort;
  Buffer.Record.MailboxAddress = static_cast<UINT32>(State->Mailbox);

  // The protocol picks a free handle and copies the record.
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  const EFI_STATUS Status =
      State->Smbios->Add(State->Smbios, State->ImageHandle, &Handle, reinterpret_cast<EFI_SMBIOS_TABLE_HEADER *>(&Buffer));
  if (!EFI_ERROR(Status)) {
    State->RecordHandle = Handle;
  }
  return Status;
}

VOID StubToolRecordRemove(STUB_STATE *State) {
  if (State->RecordHandle != SMBIOS_HANDLE_PI_RESERVED) {
    State->Smbios->Remove(State->Smbios, State->RecordHandle);
  }
  State->RecordHandle = SMBIOS_HANDLE_PI_RESERVED;
}
