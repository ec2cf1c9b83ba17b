/*
 * Plays the firmware's side for the client tests. SetUp places a mailbox, publishes its address
 * and port in a tool record and hooks port writes; Run then starts the tool with captured output.
 * A port write by the tool arrives in IoWrite, which records the request and lets HandleService or
 * HandlePnp answer it in the same mailbox. The answers come from the fixture's fields, so a test
 * sets them before Run and reads mRequests and mOutput afterwards.
 */
#include "FakeFirmware.h"

#include <cstring>

#include "Guids.h"
#include "Protocol/VornFirmware.h"

// IoWrite is static and finds its fixture through this pointer, so only one fixture can be active
// at a time.
FakeFirmware *FakeFirmware::mCurrent = nullptr;

namespace {
SYSTEM_PASSWORD_PROTOCOL mPasswordProtocol = {};
}

VOID FakeFirmware::SetUp() {
  mSmbios.Boot();
  // On input the highest address allowed, on return the address allocated. The mailbox must lie
  // below 4 GB because the tool record stores its address in 32 bits.
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFF;
  ASSERT_EQ(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 2, &Address), EFI_SUCCESS);
  mMailbox = (SMI_FLASH_INFO *)(UINTN)Address;
  memset(mMailbox, 0, sizeof(*mMailbox));
  mSmbiosHandle = mSmbios.Install();
  HostInstallProtocol(&mPasswordHandle, &gSystemPasswordProtocolGuid, &mPasswordProtocol);
  mCurrent = this;
  HostSetIoWriteHandler(IoWrite);
  // Has to follow the allocation, since the record takes its address from mMailbox. Called before
  // any test adds structures, it makes the tool record the first one.
  SetToolInfo(0, 1, 0xB2);
  // Client state of an earlier run in this process.
  DiscardCachedPassword();
  // The client's globals outlive a test; this one could still point at the mailbox of the previous
  // fixture.
  mSmiFlashInfo = nullptr;
  ::mToolMode = 0;
}

VOID FakeFirmware::TearDown() {
  // The hook goes first, so that no port write can reach IoWrite once mCurrent is null.
  HostSetIoWriteHandler(nullptr);
  DiscardCachedPassword();
  mCurrent = nullptr;
}

VOID FakeFirmware::AddStructure(std::vector<UINT8> Formatted, std::vector<std::string> Strings) {
  mSmbios.Add(SmbiosStructure(Formatted, Strings));
}

VOID FakeFirmware::RemoveToolInfo() { mSmbios.RemoveType(TOOL_INFO_RECORD_TYPE); }

VOID FakeFirmware::SetToolInfo(UINT8 ToolMode, UINT8 DmiVersion, UINT32 Port) {
  RemoveToolInfo();
  TOOL_INFO_RECORD Info = {};
  Info.Type = TOOL_INFO_RECORD_TYPE;
  Info.Length = sizeof(Info);
  Info.Handle = 0xE000;
  // The mode occupies the upper four bits: mode 3 is stored as 30h.
  Info.ToolModeFlags = (UINT8)(ToolMode << 4);
  Info.FlashToolInterfaceVersion = 1;
  Info.DmiToolInterfaceVersion = DmiVersion;
  Info.CfgToolInterfaceVersion = 1;
  Info.SmiCommandPort = Port;
  Info.MailboxAddress = (UINT32)(UINTN)mMailbox;
  std::vector<UINT8> Bytes((UINT8 *)&Info, (UINT8 *)&Info + sizeof(Info));
  AddStructure(Bytes, {});
  mFwToolMode = ToolMode;
  mFwDmiVersion = DmiVersion;
  // IoWrite answers on this port only, so it is kept equal to the one the record announces.
  mFwPort = Port;
}

// Returns copies in the order sent, gathered over all runs of the test, because Run does not clear
// mRequests.
std::vector<SMI_RECORD> FakeFirmware::ServiceRequests(UINT32 SubFunction) const {
  std::vector<SMI_RECORD> Found;
  for (const SMI_RECORD &Request : mRequests) {
    if (Request.Command == SW_SMI_SERVICE && Request.SubFunction == SubFunction) {
      Found.push_back(Request);
    }
  }
  return Found;
}

VOID FakeFirmware::IoWrite(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx) {
  FakeFirmware *Self = mCurrent;
  SMI_FLASH_INFO *Box = (SMI_FLASH_INFO *)(UINTN)Rbx;
  // Copied before any answer is written, so Status still shows the tool's preset. Requests that
  // stay unanswered are recorded as well.
  SMI_RECORD Request = {Port, Value, Box->SubFunction, Box->Offset, Box->Size,
                        std::vector<UINT8>(Box->Data, Box->Data + 64), Box->Status};
  Self->mRequests.push_back(Request);
  EXPECT_EQ(Rax, (UINT64)Value);
  if (Port != (UINT16)Self->mFwPort || Self->mNoHandler) {
    return;
  }
  if (Value == SW_SMI_SERVICE) {
    Self->HandleService(Box);
  } else if (Value == SW_SMI_PNP_SMBIOS) {
    Self->HandlePnp(Box);
  }
}

VOID FakeFirmware::HandleService(SMI_FLASH_INFO *Box) {
  UINT32 Code = Box->SubFunction;
  // Returning without touching the mailbox is what an unanswered request looks like: the preset
  // remains.
  if (mIgnored.count(Code) != 0) {
    return;
  }
  switch (Code) {
    case SUBFN_GET_LOCK_STATUS:
      // The lock state is written even when mLockStatus is an error, so the tool has to judge by
      // Status first.
      WriteUnaligned<UINT32>(Box->Data, mLocked ? 1 : 0);
      Box->Status = mLockStatus;
      break;
    case SUBFN_PASSWORD_PRESENT:
      Box->Status = mAdminPassword.empty() ? EFI_NOT_FOUND : 0;
      break;
    case SUBFN_VERIFY_PASSWORD:
      Box->Status = std::string((const char *)Box->Data) == mAdminPassword ? 0 : EFI_ACCESS_DENIED;
      break;
    case SUBFN_LOCK_FLASH:
    case SUBFN_UNLOCK_FLASH:
      Box->Status = mLockCommandStatus;
      // A refused command leaves the lock state as it was.
      if (mLockCommandStatus == 0) {
        mLocked = Code == SUBFN_LOCK_FLASH;
      }
      break;
    case SUBFN_QUERY_VALUE: {
      auto Found = mQueryValues.find(ReadUnaligned<UINT32>(Box->Data));
      if (Found == mQueryValues.end()) {
        Box->Status = EFI_NOT_FOUND;
        break;
      }
      WriteUnaligned<UINT32>(Box->Data + SMI_FLASH_INFO_QUERY_RESULT_OFFSET, Found->second);
      Box->Status = 0;
      break;
    }
    // Every other SubFunction is served as a block read.
    default:
      if (Box->Offset == mFailChunkOffset) {
        Box->Status = EFI_DEVICE_ERROR;
        break;
      }
      for (UINT32 Index = 0; Index < Box->Size; Index++) {
        UINT32 At = Box->Offset + Index;
        // Bytes past the end of mBlock read as EEh: with a block of 3 bytes, a read of 4 at offset
        // 0 ends in EEh.
        Box->Data[Index] = At < mBlock.size() ? mBlock[At] : 0xEE;
      }
      Box->Status = 0;
      break;
  }
}

VOID FakeFirmware::HandlePnp(SMI_FLASH_INFO *Box) {
  UINT8 *Base = (UINT8 *)Box;
  UINT16 Function = ReadUnaligned<UINT16>(Base + PNP_MAILBOX_FUNCTION);
  if (Function == PNP_GET_SMBIOS_STRUCTURE) {
    // The word is both input and output: it names the wanted handle and is overwritten with FFFFh
    // once the structure has been copied.
    UINT16 *HandleWord = (UINT16 *)(UINTN)ReadUnaligned<UINT32>(Base + PNP_MAILBOX_POINTER1);
    UINT8 *Target = (UINT8 *)(UINTN)ReadUnaligned<UINT32>(Base + PNP_MAILBOX_POINTER2);
    for (UINTN Index = 0; Index < mSmbios.RecordCount(); Index++) {
      if (mSmbios.Record(Index)->Handle == ReadUnaligned<UINT16>(HandleWord)) {
        memcpy(Target, mSmbios.Bytes(Index), mSmbios.Size(Index));
        WriteUnaligned<UINT16>(HandleWord, 0xFFFF);
        Box->Status = 0;
        return;
      }
    }
    Box->Status = 0x83;
  } else if (Function == PNP_SET_SMBIOS_STRUCTURE) {
    // Only the status is answered; the fake's own structures are not changed by a set request.
    Box->Status = mSetStatus;
  } else {
    Box->Status = 0x82;
  }
}

EFI_STATUS FakeFirmware::Run(std::vector<std::string> Words, std::u16string Keys) {
  // Queued before the start, because the tool reads them while HostRunApplication is running.
  HostConsoleFeedKeys(KeysFromText(Keys));
  mOutput.clear();
  HostConsoleCapture(&mOutput);
  Words.insert(Words.begin(), "VornDmi.efi");
  EFI_STATUS Status = HostRunApplication(VornDmiMain, Words, nullptr);
  HostConsoleCapture(nullptr);
  return Status;
}
