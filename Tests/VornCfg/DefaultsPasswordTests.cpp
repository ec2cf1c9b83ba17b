// -setdefault (items to their defaults, the language, the boot variables deleted) and the -w words
// admin_password and poweron_password.
#include "CfgFixture.h"

#include "Guids.h"
#include "PasswordStore.h"
#include "ServiceClient.h"

namespace {

using CfgPasswordTest = CfgFixture;

const std::string kProcessFailed = "Vorncfg process failed\n";
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

std::vector<UINT8> Ascii(const std::string &Text) {
  std::vector<UINT8> Data(Text.begin(), Text.end());
  Data.push_back(0);
  return Data;
}

// Ordered lists whose stored order is not ascending, of 1 and 2 bytes.
const char kDefaultsDatabase[] = R"json({
  "variables": [
    {"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 16, "crc32": true},
    {"name": "Locked", "guid": "66666666-7777-8888-9999-AAAAAAAAAAAA", "attributes": 3, "size": 4}
  ],
  "items": [
    {"name": "Delay", "variable": "Setup", "offset": 4, "kind": "numeric", "default": 5, "min": 0, "max": 10},
    {"name": "Mode", "variable": "Setup", "offset": 5, "kind": "oneof", "default": 2, "values": [0, 1, 2]},
    {"name": "Flag", "variable": "Setup", "offset": 6, "kind": "checkbox", "default": 1, "values": [0, 1]},
    {"name": "List", "variable": "Setup", "offset": 7, "kind": "orderedlist", "values": [3, 1, 2]},
    {"name": "Wide", "variable": "Setup", "offset": 10, "width": 2, "kind": "orderedlist", "values": [512, 256]},
    {"name": "Kept", "variable": "Locked", "offset": 0, "kind": "checkbox", "default": 1, "values": [0, 1]}
  ]
})json";

const std::vector<UINT8> kDefaults = {5, 2, 1, 3, 1, 2, 0x00, 0x02, 0x00, 0x01};

std::vector<UINT8> SetupItems(CfgFixture *Test) {
  std::vector<UINT8> Setup = Test->VariableDataOf(u"Setup");
  return std::vector<UINT8>(Setup.begin() + 4, Setup.begin() + 14);
}

class CfgDefaults : public CfgFixture {
 protected:
  void SetUp() override {
    CfgFixture::SetUp();
    Image = UseDatabase(kDefaultsDatabase);
    PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Ascii("en-US;fr-FR"), kVolatile);
    PutVariable(u"PlatformLang", gEfiGlobalVariableGuid, Ascii("fr-FR"));
    PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"Disk"));
    PutBootOption(2, LoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, u"Shell"));
    PutBootOption(9, LoadOption(LOAD_OPTION_ACTIVE, u"Not in the order"));
    PutBootOrder({1, 2, 2, 5});
    ASSERT_EQ(Cfg({"-w", "Delay:9", "Mode:0", "Flag:0", "List:1", "2", "3", "Wide:256", "512"}).Status, EFI_SUCCESS);
  }
  SETUP_DB_IMAGE Image;
};

BOOLEAN Exists(const char16_t *Name, const EFI_GUID &Guid) { return StoredVariable(Name, Guid).Exists; }

TEST_F(CfgDefaults, EveryItemTheLanguageAndTheBootVariables) {
  std::vector<UINT8> Locked = StoredVariable(u"Locked", {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}}).Data;
  TOOL_RESULT Result = Cfg({"-setdefault"});
  EXPECT_EQ(Result.Output, "SetdefaultAllVariable success\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  // Ordered lists in their stored order: 3, 1, 2 and 200h, 100h.
  EXPECT_EQ(SetupItems(this), kDefaults);
  EXPECT_EQ(StoredVariable(u"PlatformLang", gEfiGlobalVariableGuid).Data, Ascii("en-US"));
  for (const char16_t *Name : {u"BootOrder", u"Boot0001", u"Boot0002"}) {
    EXPECT_FALSE(Exists(Name, gEfiGlobalVariableGuid));
  }
  // An option that BootOrder does not list is not the tool's to delete.
  EXPECT_TRUE(Exists(u"Boot0009", gEfiGlobalVariableGuid));
  EXPECT_FALSE(Exists(u"UefiBootGroupOrder", gPlatformVariableGuid));
  EXPECT_FALSE(Exists(u"LegacyBootGroupOrder", gPlatformVariableGuid));
  // The variable the tools may not change keeps its bytes and its attributes, and is no failure.
  STORED_VARIABLE Kept = StoredVariable(u"Locked", {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}});
  EXPECT_EQ(Kept.Data, Locked);
  EXPECT_EQ(Kept.Attributes, 3u);

  // With nothing left to delete, nothing fails; the language codes missing are reported only.
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, {}, 0);
  Result = Cfg({"-setdefault"});
  EXPECT_EQ(Result.Output, "get PlatformLangCodes failed\nSetdefaultAllVariable success\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);

  // The firmware builds its boot configuration anew at the next boot.
  RebootKeepingView();
  EXPECT_EQ(StoredBootOrder(), std::vector<UINT16>({1, 2, 3, 0, 4}));
  EXPECT_TRUE(Exists(u"UefiBootGroupOrder", gPlatformVariableGuid));
  EXPECT_EQ(StoredVariable(u"PlatformLang", gEfiGlobalVariableGuid).Data, Ascii("en-US"));
}

// A default its own item refuses is reported and the item keeps its value; the rest still happens.
TEST_F(CfgDefaults, ARefusedDefaultFailsTheRunOnly) {
  Image.Options[OptionRecordOffset(Image, 1) + 3] = 20;  // Delay's default, above its maximum 10
  UseImage(Image);
  TOOL_RESULT Result = Cfg({"-setdefault"});
  EXPECT_EQ(Result.Output, "Set Delay = 0x14 failed;The value should be optional: ( 0x0 ~ 0xA )\n"
                           "SetdefaultAllVariable failed\n" + kProcessFailed);
  EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER);
  std::vector<UINT8> Expected = kDefaults;
  Expected[0] = 9;
  EXPECT_EQ(SetupItems(this), Expected);
  EXPECT_FALSE(Exists(u"BootOrder", gEfiGlobalVariableGuid));
  EXPECT_FALSE(Exists(u"UefiBootGroupOrder", gPlatformVariableGuid));
  EXPECT_EQ(StoredVariable(u"PlatformLang", gEfiGlobalVariableGuid).Data, Ascii("en-US"));
}

TEST_F(CfgDefaults, ALockedFlashChangesNothing) {
  MachineConfig()->FlashLocked = TRUE;
  std::vector<UINT8> Before = SetupItems(this);
  TOOL_RESULT Result = Cfg({"-setdefault"});
  EXPECT_EQ(Result.Output, "Flash is locked, please unlock first\n");
  EXPECT_EQ(Result.Status, EFI_WRITE_PROTECTED);
  EXPECT_EQ(SetupItems(this), Before);
  EXPECT_TRUE(Exists(u"BootOrder", gEfiGlobalVariableGuid));
}

// The masked echo redraws the row of stars after every key.
std::string Stars(UINTN Count) {
  std::string Echo;
  for (UINTN Length = 1; Length <= Count; Length++) {
    Echo += std::string(Length, '*') + " ";
  }
  return Echo;
}

const std::string kAdminPrompts = "Please input new admin password:";
const std::string kAdminAgain = "Please input new admin password again:";

TEST_F(CfgPasswordTest, NewPasswordsTypedTwice) {
  TOOL_RESULT Result = Cfg({"-w", "admin_password"}, u"pwd\rpwd\r");
  EXPECT_EQ(Result.Output, kAdminPrompts + Stars(3) + "\n" + kAdminAgain + Stars(3) + "\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  ASSERT_EQ(Requests(SUBFN_SET_ADMIN_PASSWORD).size(), 1u);
  EXPECT_TRUE(PasswordVerify(PASSWORD_KIND_ADMIN, u"pwd"));
  // Nothing of it is left in the mailbox, in the run's buffers, or in the machine's password file.
  EXPECT_EQ(std::vector<UINT8>(Mailbox()->Data, Mailbox()->Data + 64), std::vector<UINT8>(64, 0));
  EXPECT_EQ(mCachedPassword, nullptr);
  // (p and w are no hexadecimal digits: the salt and the hash cannot hold them.)
  EXPECT_EQ(ReadTestFile(Directory + "/passwords").find("pwd"), std::string::npos);

  // Now the administrator password is asked first.
  Result = Cfg({"-w", "poweron_password"}, u"pwd\rpower\rpower\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(3) + "\nPlease input new poweron password:" + Stars(5) +
                               "\nPlease input new poweron password again:" + Stars(5) + "\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_TRUE(PasswordVerify(PASSWORD_KIND_POWERON, u"power"));

  // Each password request asks again: the typed lines do not outlive the request.
  Result = Cfg({"-w", "admin_password", "poweron_password"}, u"pwd\rnew\rnew\rnew\r\r\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(3) + "\n" + kAdminPrompts + Stars(3) + "\n" + kAdminAgain +
                               Stars(3) + "\nPlease input password:" + Stars(3) +
                               "\nPlease input new poweron password:\nPlease input new poweron password again:\n"
                               "Reset password\n");
  EXPECT_TRUE(PasswordVerify(PASSWORD_KIND_ADMIN, u"new"));
  EXPECT_FALSE(PasswordIsSet(PASSWORD_KIND_POWERON));

  // An empty line twice clears the password with a single NUL.
  Result = Cfg({"-w", "admin_password"}, u"new\r\r\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(3) + "\n" + kAdminPrompts + "\n" + kAdminAgain +
                               "\nReset password\n");
  ASSERT_EQ(Requests(SUBFN_SET_ADMIN_PASSWORD).size(), 1u);
  EXPECT_EQ(Requests(SUBFN_SET_ADMIN_PASSWORD)[0].Selector, 0u);
  EXPECT_FALSE(PasswordIsSet(PASSWORD_KIND_ADMIN));
}

TEST_F(CfgPasswordTest, NothingIsSentForAnEntryThatIsNoPassword) {
  struct CASE {
    const char *Name;
    std::u16string Keys;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {"two different entries", u"abc\rabd\r",
       kAdminPrompts + Stars(3) + "\n" + kAdminAgain + Stars(3) + "\nInput password not equal\n", EFI_INVALID_PARAMETER},
      {"20 characters", u"abcdefghijklmnopqrst\r",
       kAdminPrompts + Stars(20) + "\nThe new password must be 1 to 19 printable ASCII characters, or none\n",
       EFI_INVALID_PARAMETER},
      {"not ASCII", u"pass\u00E9\r",
       kAdminPrompts + Stars(5) + "\nThe new password must be 1 to 19 printable ASCII characters, or none\n",
       EFI_INVALID_PARAMETER},
      // The input ends before Enter: an empty line must not clear the password.
      {"no Enter", u"", kAdminPrompts, EFI_DEVICE_ERROR},
      {"no second Enter", u"abc\rab", kAdminPrompts + Stars(3) + "\n" + kAdminAgain + Stars(2), EFI_DEVICE_ERROR},
  };
  ASSERT_EQ(PasswordSet(PASSWORD_KIND_ADMIN, u"old"), EFI_SUCCESS);
  for (const CASE &Case : Cases) {
    TOOL_RESULT Result = Cfg({"-w", "admin_password"}, u"old\r" + Case.Keys);
    EXPECT_EQ(Result.Output, "Please input password:" + Stars(3) + "\n" + Case.Output + kProcessFailed) << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
    EXPECT_TRUE(Requests(SUBFN_SET_ADMIN_PASSWORD).empty()) << Case.Name;
    EXPECT_TRUE(PasswordVerify(PASSWORD_KIND_ADMIN, u"old")) << Case.Name;
    EXPECT_EQ(mCachedPassword, nullptr) << Case.Name;
  }
  TOOL_RESULT Result = Cfg({"-w", "admin_password"}, u"old\rabcdefghijklmnopqrs\rabcdefghijklmnopqrs\r");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_TRUE(PasswordVerify(PASSWORD_KIND_ADMIN, u"abcdefghijklmnopqrs"));
}

TEST_F(CfgPasswordTest, RefusedChecksAndRequests) {
  ASSERT_EQ(PasswordSet(PASSWORD_KIND_ADMIN, u"old"), EFI_SUCCESS);
  TOOL_RESULT Result = Cfg({"-w", "poweron_password"}, u"bad\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(3) + "\nInput password is invalid\n" + kProcessFailed);
  EXPECT_EQ(Result.Status, EFI_ACCESS_DENIED);
  EXPECT_TRUE(Requests(SUBFN_SET_POWERON_PASSWORD).empty());

  // The firmware refuses the request: nothing more is printed; the run fails with its status.
  mFail.insert({SUBFN_SET_POWERON_PASSWORD, 0});
  Result = Cfg({"-w", "poweron_password", "Delay:3"}, u"old\rpw\rpw\r");
  EXPECT_EQ(Result.Output, "Please input password:" + Stars(3) + "\nPlease input new poweron password:" + Stars(2) +
                               "\nPlease input new poweron password again:" + Stars(2) +
                               "\nSet Delay:0x3; ( 0x0 ~ 0xA ) Seconds\n" + kProcessFailed);
  EXPECT_EQ(Result.Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(std::vector<UINT8>(Mailbox()->Data, Mailbox()->Data + 8), std::vector<UINT8>(8, 0));

  // Without a mailbox there is no one to ask.
  MachineConfig()->ToolInfoRecord = FALSE;
  RebootKeepingView();
  Result = Cfg({"-w", "admin_password"});
  EXPECT_EQ(Result.Output, "SmmInit failed\nLocatSetupItemsDb failed\nShellInit failed\nGet lock status failed\n"
                           "Set password failed\n" + kProcessFailed);
  EXPECT_EQ(Result.Status, EFI_NOT_FOUND);
}

}  // namespace
