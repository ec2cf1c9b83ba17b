// The firmware's SMI ECh service and SystemPasswordProtocol over one password store.
#include <cstring>

#include "EmulationTestSupport.h"
#include "Guids.h"
#include "MachineFixture.h"
#include "PasswordStore.h"
#include "Protocol/VornFirmware.h"
#include "ServiceSmi.h"

namespace {

// Sends service requests to the emulated firmware through the SMI port and checks its answers, the
// flash lock, the passwords and what reaches the machine directory. Request fills the shared
// mailbox, raises the SMI and returns the status left there, while Passwords fetches the protocol
// that works on the same password store. Resume and Reboot between requests separate state that
// lasts from state that belongs to one session, such as a verified administrator password. Since
// each request clears the mailbox data, a reply has to be read before the next one.
constexpr UINT64 kPreset = 0x5A5A5A5A5A5A5A5AULL;

class FirmwareServiceTest : public MachineFixture {
 protected:
  // One ECh request as a tool sends it; returns the Status the firmware left.
  UINT64 Request(UINT32 SubFunction, const std::string &Text = std::string(), UINT64 Preset = kPreset) {
    SMI_FLASH_INFO *Info = Mailbox();
    Info->SubFunction = SubFunction;
    // The default preset is not a status the service returns, so finding it afterwards means that
    // nobody answered.
    Info->Status = Preset;
    memset(Info->Data, 0, SMI_FLASH_INFO_DATA_SIZE);
    // The copy includes the NUL, so Text must be shorter than the data area.
    memcpy(Info->Data, Text.c_str(), Text.size() + 1);
    // The last argument is the RBX value that hands over the mailbox address. The request is
    // served before the write returns, so Status can be read at once.
    HostIoWrite8(0xB2, SW_SMI_SERVICE, 0, (UINT64)(UINTN)Info);
    return Info->Status;
  }
  // Meaningful only right after SUBFN_GET_LOCK_STATUS, whose reply starts with this 32-bit word.
  UINT32 LockWord() {
    UINT32 Locked;
    memcpy(&Locked, Mailbox()->Data, sizeof(Locked));
    return Locked;
  }
  SYSTEM_PASSWORD_PROTOCOL *Passwords() {
    VOID *Interface = nullptr;
    EXPECT_EQ(HostSystemTable()->BootServices->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, &Interface),
              EFI_SUCCESS);
    return (SYSTEM_PASSWORD_PROTOCOL *)Interface;
  }
};

TEST_F(FirmwareServiceTest, LockAndUnlockAreReportedAndKept) {
  EXPECT_EQ(Request(SUBFN_GET_LOCK_STATUS), EFI_SUCCESS);
  EXPECT_EQ(LockWord(), 0u);
  EXPECT_EQ(Request(SUBFN_LOCK_FLASH), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_GET_LOCK_STATUS), EFI_SUCCESS);
  EXPECT_EQ(LockWord(), 1u);
  // Read before any resume or reboot: the lock request itself must have written the setting, and
  // that is why it outlasts the Reboot below.
  std::vector<UINT8> Conf = ReadWholeFile(Directory + "/machine.conf");
  EXPECT_NE(std::string(Conf.begin(), Conf.end()).find("flash-locked = on"), std::string::npos);
  Reboot();
  EXPECT_EQ(Request(SUBFN_GET_LOCK_STATUS), EFI_SUCCESS);
  EXPECT_EQ(LockWord(), 1u);
  EXPECT_EQ(Request(SUBFN_UNLOCK_FLASH), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_GET_LOCK_STATUS), EFI_SUCCESS);
  EXPECT_EQ(LockWord(), 0u);
}

TEST_F(FirmwareServiceTest, AdminPasswordIsSetCheckedAndCleared) {
  EXPECT_EQ(Request(SUBFN_PASSWORD_PRESENT), EFI_NOT_FOUND);
  // With no administrator password stored, the first one can be set without verifying anything.
  EXPECT_EQ(Request(SUBFN_SET_ADMIN_PASSWORD, "Open Sesame"), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_PASSWORD_PRESENT), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_VERIFY_PASSWORD, "Open Sesame"), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_VERIFY_PASSWORD, "open sesame"), EFI_ACCESS_DENIED);
  EXPECT_EQ(Request(SUBFN_VERIFY_PASSWORD, ""), EFI_ACCESS_DENIED);
  // 4096 bytes without a NUL is not a password.
  SMI_FLASH_INFO *Info = Mailbox();
  // Request always adds a NUL, so this mailbox is filled and sent by hand.
  memset(Info->Data, 'A', SMI_FLASH_INFO_DATA_SIZE);
  Info->SubFunction = SUBFN_VERIFY_PASSWORD;
  HostIoWrite8(0xB2, SW_SMI_SERVICE, 0, (UINT64)(UINTN)Info);
  EXPECT_EQ((UINT64)Info->Status, EFI_INVALID_PARAMETER);

  // After a boot, changes and unlocking wait for the administrator password; a wrong one withdraws it.
  Resume();
  EXPECT_EQ(Request(SUBFN_SET_ADMIN_PASSWORD, ""), EFI_ACCESS_DENIED);
  EXPECT_EQ(Request(SUBFN_SET_POWERON_PASSWORD, "x"), EFI_ACCESS_DENIED);
  EXPECT_EQ(Request(SUBFN_UNLOCK_FLASH), EFI_ACCESS_DENIED);
  // Locking needs no password even now; only unlocking and password changes do.
  EXPECT_EQ(Request(SUBFN_LOCK_FLASH), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_VERIFY_PASSWORD, "Open Sesame"), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_UNLOCK_FLASH), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_VERIFY_PASSWORD, "wrong"), EFI_ACCESS_DENIED);
  EXPECT_EQ(Request(SUBFN_SET_ADMIN_PASSWORD, ""), EFI_ACCESS_DENIED);
  EXPECT_EQ(Request(SUBFN_VERIFY_PASSWORD, "Open Sesame"), EFI_SUCCESS);
  // An empty text clears the password, which is why the next query finds none.
  EXPECT_EQ(Request(SUBFN_SET_ADMIN_PASSWORD, ""), EFI_SUCCESS);
  EXPECT_EQ(Request(SUBFN_PASSWORD_PRESENT), EFI_NOT_FOUND);
}

TEST_F(FirmwareServiceTest, ThePasswordFileHoldsSaltedHashesOnly) {
  ASSERT_EQ(Request(SUBFN_SET_ADMIN_PASSWORD, "Sup3rSecret!"), EFI_SUCCESS);
  ASSERT_EQ(Request(SUBFN_SET_POWERON_PASSWORD, "Sup3rSecret!"), EFI_SUCCESS);
  std::vector<UINT8> File = ReadWholeFile(Directory + "/passwords");
  std::string Text(File.begin(), File.end());
  // The same password as 16-bit characters, low byte first. An octal escape takes up to three
  // digits, so the zero before the digit 3 is spelled \000; "\03" would be a single character.
  // sizeof - 1 drops the literal's own terminator but keeps the last written zero.
  const char Wide[] = "S\0u\0p\0003\0r\0S\0e\0c\0r\0e\0t\0!\0";
  EXPECT_EQ(Text.find("Sup3rSecret"), std::string::npos);
  EXPECT_EQ(Text.find(std::string(Wide, sizeof(Wide) - 1)), std::string::npos);
  // One line per password with its own salt, so equal passwords do not show as equal hashes.
  size_t Admin = Text.find("admin pbkdf2-sha256 ");
  size_t Poweron = Text.find("poweron pbkdf2-sha256 ");
  ASSERT_NE(Admin, std::string::npos);
  ASSERT_NE(Poweron, std::string::npos);
  // Skips the 6 characters of "admin ", and below the 8 of "poweron ", so that the comparison
  // covers scheme, salt and hash; with the names left in, the lines would always differ.
  std::string AdminLine = Text.substr(Admin + 6, Text.find('\n', Admin) - Admin - 6);
  std::string PoweronLine = Text.substr(Poweron + 8, Text.find('\n', Poweron) - Poweron - 8);
  EXPECT_NE(AdminLine, PoweronLine);
}

TEST_F(FirmwareServiceTest, IgnoredSubFunctionsLeaveThePresetStatus) {
  ASSERT_EQ(Request(SUBFN_SET_ADMIN_PASSWORD, "pw"), EFI_SUCCESS);
  MachineConfig()->IgnoredSubFunctions = {SUBFN_PASSWORD_PRESENT};
  // A password is set, so a served request would have returned EFI_SUCCESS; getting the preset
  // back proves it was skipped.
  EXPECT_EQ(Request(SUBFN_PASSWORD_PRESENT, "", EFI_ACCESS_DENIED), EFI_ACCESS_DENIED);
  EXPECT_EQ(Request(SUBFN_VERIFY_PASSWORD, "pw"), EFI_SUCCESS);
}

TEST_F(FirmwareServiceTest, RequestsOutsideTheServiceAreAnsweredOrIgnored) {
  // Unknown SubFunctions are not served.
  EXPECT_EQ(Request(0x99), EFI_UNSUPPORTED);
  // A registered SubFunction takes over.
  ASSERT_TRUE(ServiceSmiRegister(0x99, [](SMI_FLASH_INFO *Info) -> EFI_STATUS {
    Info->Data[0] = 0x42;
    return EFI_SUCCESS;
  }));
  EXPECT_EQ(Request(0x99), EFI_SUCCESS);
  EXPECT_EQ(Mailbox()->Data[0], 0x42);
  // Replaces the handler by one that gives the answer 0x99 had before it was registered.
  ASSERT_TRUE(ServiceSmiRegister(0x99, [](SMI_FLASH_INFO *) -> EFI_STATUS { return EFI_UNSUPPORTED; }));

  // Another port, or a mailbox outside RAM, gets no answer.
  SMI_FLASH_INFO *Info = Mailbox();
  Info->SubFunction = SUBFN_GET_LOCK_STATUS;
  Info->Status = kPreset;
  HostIoWrite8(0xB3, SW_SMI_SERVICE, 0, (UINT64)(UINTN)Info);
  EXPECT_EQ((UINT64)Info->Status, kPreset);
  // In turn: null, SMRAM, the legacy segment, a mailbox whose header and 4096 data bytes run past
  // the end of RAM, and an address near the top where adding the size overflows. There is no
  // status to read, so the check is that none of them brings the process down.
  for (UINT64 Rbx : {(UINT64)0, (UINT64)HOST_SMRAM_BASE, (UINT64)HOST_LEGACY_BASE,
                     (UINT64)(HOST_RAM_BASE + HOST_RAM_SIZE - 0x1000), (UINT64)0xFFFFFFFFFFFFF000ULL}) {
    HostIoWrite8(0xB2, SW_SMI_SERVICE, 0, Rbx);
  }
  // A port above FFFFh is reached through its low 16 bits.
  MachineConfig()->SmiCommandPort = 0x100B2;
  HostIoWrite8(0xB2, SW_SMI_SERVICE, 0, (UINT64)(UINTN)Info);
  EXPECT_EQ((UINT64)Info->Status, EFI_SUCCESS);
}

TEST_F(FirmwareServiceTest, SystemPasswordProtocolSharesTheStore) {
  SYSTEM_PASSWORD_PROTOCOL *Protocol = Passwords();
  ASSERT_NE(Protocol, nullptr);
  EXPECT_EQ(Protocol->Reserved0(), EFI_UNSUPPORTED);
  EXPECT_EQ(Protocol->Reserved1(), EFI_UNSUPPORTED);
  EXPECT_EQ(Protocol->Reserved5(), EFI_UNSUPPORTED);
  EXPECT_EQ(Protocol->Prepare(2), EFI_SUCCESS);
  EXPECT_FALSE(Protocol->IsPasswordSet(SYSTEM_PASSWORD_ADMIN));
  // Without a stored password nothing verifies, not even the empty text.
  EXPECT_FALSE(Protocol->VerifyPassword(SYSTEM_PASSWORD_ADMIN, (CHAR16 *)u"", 0));

  // Set through the SMI as 8-bit text and verified through the protocol as CHAR16, so both must
  // lead to the same stored password.
  ASSERT_EQ(Request(SUBFN_SET_POWERON_PASSWORD, "boot me"), EFI_SUCCESS);
  EXPECT_TRUE(Protocol->IsPasswordSet(SYSTEM_PASSWORD_POWERON));
  EXPECT_TRUE(Protocol->VerifyPassword(SYSTEM_PASSWORD_POWERON, (CHAR16 *)u"boot me", 0));
  EXPECT_FALSE(Protocol->VerifyPassword(SYSTEM_PASSWORD_ADMIN, (CHAR16 *)u"boot me", 0));
  EXPECT_FALSE(Protocol->VerifyPassword(SYSTEM_PASSWORD_POWERON, nullptr, 0));
  EXPECT_FALSE(Protocol->IsPasswordSet(7));

  EXPECT_EQ(Protocol->ClearPassword(SYSTEM_PASSWORD_POWERON), EFI_SUCCESS);
  EXPECT_FALSE(Protocol->IsPasswordSet(SYSTEM_PASSWORD_POWERON));
  // Clearing a password that was never set succeeds; only an unknown kind, such as 7, is an error.
  EXPECT_EQ(Protocol->ClearPassword(SYSTEM_PASSWORD_ADMIN), EFI_SUCCESS);
  EXPECT_EQ(Protocol->ClearPassword(7), EFI_INVALID_PARAMETER);
  Resume();
  // The protocol is located again after the resume instead of using the earlier pointer.
  EXPECT_FALSE(Passwords()->IsPasswordSet(SYSTEM_PASSWORD_POWERON));
}

TEST_F(FirmwareServiceTest, MissingComponentsAreMissing) {
  MachineConfig()->PasswordProtocol = FALSE;
  MachineConfig()->ServiceSmi = FALSE;
  // The two switches are read when the firmware starts, so they take effect with this reboot.
  Reboot();
  VOID *Interface = nullptr;
  EXPECT_EQ(HostSystemTable()->BootServices->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, &Interface),
            EFI_NOT_FOUND);
  EXPECT_EQ(Request(SUBFN_GET_LOCK_STATUS), kPreset);
}

}  // namespace
