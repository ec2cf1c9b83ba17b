// ToolInfoRecord discovery and the interface-version gate: one routine, each tool's differences as data.
#include "ServiceClient.h"

#include "PrintLib.h"
#include "Protocol/Smbios.h"
#include "ServicesLib.h"
#include "Guids.h"

SMI_FLASH_INFO *mSmiFlashInfo = nullptr;
UINT8 mToolMode = 0;
const CHAR16 *mLockFailedLine = u"Lock flash failed\n";

namespace {

struct TOOL_START_PROFILE {
  UINTN VersionOffset;            // the tool's interface-version byte in the ToolInfoRecord
  BOOLEAN KeepMailbox;            // port and mailbox are kept (x86-64 tools)
  BOOLEAN WriteSignature;         // "$BSB" selects flat pointers for PnP requests
  const CHAR16 *VersionLine;      // second line of the version mismatch report
  const CHAR16 *ToolVersionText;
  const CHAR16 *FailureLine;      // printed by the start-up itself when it fails, or nullptr
  const CHAR16 *LockFailedLine;   // final line of a failed -lock
};

constexpr TOOL_START_PROFILE mDmiStart = {
    offsetof(TOOL_INFO_RECORD, DmiToolInterfaceVersion), TRUE, TRUE,
    u"BIOS tool version:%x;Tool version:%x;Tools -v version: %s\n", u"1.16", nullptr, u"Lock flash failed\n"};
constexpr TOOL_START_PROFILE mCfgStart = {
    offsetof(TOOL_INFO_RECORD, CfgToolInterfaceVersion), TRUE, FALSE,
    u"BIOS tool version:%x;Tool version:%x;Tools -v version:%s\n", u"V1.20", u"SmmInit failed\n", u"Lock failed\n"};
constexpr TOOL_START_PROFILE mFlashStart = {
    offsetof(TOOL_INFO_RECORD, FlashToolInterfaceVersion), FALSE, FALSE,
    u"BIOS tool version:%x;Tool version:%x;Tools -v version:%s\n", u"1.18.0", nullptr, u"Lock flash failed\n"};

EFI_STATUS ToolServiceStart(const TOOL_START_PROFILE *Profile) {
  const TOOL_INFO_RECORD *Record;
  // A tool without the mailbox reads the record only up to its interface version.
  const UINT8 Needed = Profile->KeepMailbox ? (UINT8)sizeof(TOOL_INFO_RECORD) : (UINT8)(Profile->VersionOffset + 1);
  EFI_STATUS Status = FindToolInfoRecord(&Record, Needed);
  if (EFI_ERROR(Status)) {
    if (Profile->FailureLine != nullptr) {
      Print(Profile->FailureLine);
    }
    return Status;
  }

  // Without a mailbox there is no firmware service to talk to.
  if (Profile->KeepMailbox && Record->MailboxAddress == 0) {
    if (Profile->FailureLine != nullptr) {
      Print(Profile->FailureLine);
    }
    return EFI_NOT_FOUND;
  }
  mToolMode = (UINT8)(Record->ToolModeFlags >> 4);
  mLockFailedLine = Profile->LockFailedLine;
  if (Profile->KeepMailbox) {
    SetSmiCommandPort((UINT16)Record->SmiCommandPort);
    mSmiFlashInfo = (SMI_FLASH_INFO *)(UINTN)Record->MailboxAddress;
  }
  if (Profile->WriteSignature && mSmiFlashInfo != nullptr) {
    mSmiFlashInfo->Signature = SMI_FLASH_INFO_SIGNATURE;
  }

  UINT8 Version = ((const UINT8 *)Record)[Profile->VersionOffset];
  if (Version > TOOL_INTERFACE_VERSION) {
    Print(u"BIOS related tool version not match\n");
    Print(Profile->VersionLine, (UINT32)Version, (UINT32)TOOL_INTERFACE_VERSION, Profile->ToolVersionText);
    if (Profile->FailureLine != nullptr) {
      Print(Profile->FailureLine);
    }
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FindToolInfoRecord(const TOOL_INFO_RECORD **Record, UINT8 MinimumLength) {
  EFI_SMBIOS_PROTOCOL *Smbios;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, (VOID **)&Smbios);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE Type = TOOL_INFO_RECORD_TYPE;
  EFI_SMBIOS_TABLE_HEADER *Header;
  Status = Smbios->GetNext(Smbios, &Handle, &Type, &Header, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Header->Length < MinimumLength) {
    return EFI_NOT_FOUND;
  }
  *Record = (const TOOL_INFO_RECORD *)Header;
  return EFI_SUCCESS;
}

EFI_STATUS PnpInit(VOID) { return ToolServiceStart(&mDmiStart); }
EFI_STATUS SmmInit(VOID) { return ToolServiceStart(&mCfgStart); }
EFI_STATUS FlashToolInit(VOID) { return ToolServiceStart(&mFlashStart); }
