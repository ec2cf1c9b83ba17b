// PnP SMBIOS requests of the client (SMI 47h): the structure header (51h) and the set request (52h).
#include "ClientInternal.h"

#include "MemoryLib.h"

namespace {

UINT8 *MailboxAt(UINTN Offset) { return (UINT8 *)mSmiFlashInfo + Offset; }

// Flat 32-bit pointer into the mailbox ("$BSB" is in place, written at start-up).
UINT32 MailboxPointer(UINTN Offset) { return (UINT32)(UINTN)MailboxAt(Offset); }

// A firmware without the PnP handler leaves the mailbox alone: the preset, not the Status of the
// request before, is what the caller then reads.
UINT64 PnpRequest(VOID) {
  mSmiFlashInfo->Status = DMI_FUNCTION_NOT_SUPPORTED;
  TriggerSmi(SW_SMI_PNP_SMBIOS, mSmiFlashInfo);
  return mSmiFlashInfo->Status;
}

}  // namespace

UINT64 PnpGetStructureHeader(UINT16 Handle, DMI_CHANGE_HEADER *Change) {
  WriteUnaligned<UINT16>(MailboxAt(PNP_MAILBOX_FUNCTION), PNP_GET_SMBIOS_STRUCTURE);
  WriteUnaligned<UINT16>(MailboxAt(PNP_MAILBOX_HANDLE), Handle);
  WriteUnaligned<UINT32>(MailboxAt(PNP_MAILBOX_POINTER1), MailboxPointer(PNP_MAILBOX_HANDLE));
  WriteUnaligned<UINT32>(MailboxAt(PNP_MAILBOX_POINTER2), MailboxPointer(PNP_MAILBOX_STRUCTURE));
  UINT64 Status = PnpRequest();
  const UINT8 *Header = MailboxAt(PNP_MAILBOX_STRUCTURE);
  Change->StructureType = Header[0];
  Change->StructureLength = Header[1];
  Change->StructureHandle = ReadUnaligned<UINT16>(Header + 2);
  return Status;
}

EFI_STATUS PnpSetStructure(const DMI_CHANGE_HEADER *Change, UINT64 *PnpStatus) {
  UINTN CopySize = DMI_CHANGE_BUFFER_SIZE((UINTN)Change->DataLength);
  if (PNP_MAILBOX_CHANGE_BUFFER + CopySize > PNP_MAILBOX_CHANGE_LIMIT) {
    return EFI_BAD_BUFFER_SIZE;
  }
  CopyMem(MailboxAt(PNP_MAILBOX_CHANGE_BUFFER), Change, CopySize);
  WriteUnaligned<UINT16>(MailboxAt(PNP_MAILBOX_FUNCTION), PNP_SET_SMBIOS_STRUCTURE);
  WriteUnaligned<UINT32>(MailboxAt(PNP_MAILBOX_POINTER1), MailboxPointer(PNP_MAILBOX_CHANGE_BUFFER));
  *MailboxAt(PNP_MAILBOX_CONTROL) = 1;
  *PnpStatus = PnpRequest();
  return EFI_SUCCESS;
}
