// -lock and -unlock: the password prompt, its reuse within a run, and the final lines.
#include "FakeFirmware.h"

namespace {

using LockTest = FakeFirmware;

constexpr const char *PROMPT = "Please input password:";

// The presence query is answered with EFI_NOT_FOUND, so neither a prompt nor a check takes place.
TEST_F(LockTest, NoPasswordLocksWithoutPrompting) {
  EXPECT_EQ(Run({"-lock"}), EFI_SUCCESS);
  EXPECT_EQ(mOutput, "Flash Locked\n");
  EXPECT_EQ(ServiceRequests(SUBFN_VERIFY_PASSWORD).size(), 0U);
  EXPECT_EQ(ServiceRequests(SUBFN_LOCK_FLASH).size(), 1U);
  EXPECT_TRUE(mLocked);
}

// The password typed for -lock is kept and sent again for -unlock: one prompt, but two checks. The
// two characters appear in the captured output as "* ** ".
TEST_F(LockTest, LockAndUnlockPromptOnce) {
  mAdminPassword = "pw";
  EXPECT_EQ(Run({"-lock", "-unlock"}, u"pw\r"), EFI_SUCCESS);
  EXPECT_EQ(mOutput, std::string(PROMPT) + "* ** \nFlash Locked\nFlash UnLocked\n");
  auto Verifies = ServiceRequests(SUBFN_VERIFY_PASSWORD);
  ASSERT_EQ(Verifies.size(), 2U);
  EXPECT_STREQ((const char *)Verifies[1].Data.data(), "pw");
  // The password does not stay in the mailbox after the check.
  EXPECT_EQ(mMailbox->Data[0], 0);
  EXPECT_EQ(mMailbox->Data[1], 0);
}

// A wrong password is kept like a right one, so -lock fails with it too. A failed -unlock does not
// end the option loop, unlike an unknown word.
TEST_F(LockTest, WrongPasswordIsSentAgainWithoutANewPrompt) {
  mAdminPassword = "pw";
  EXPECT_EQ(Run({"-unlock", "-lock"}, u"no\r"), EFI_ACCESS_DENIED);
  EXPECT_EQ(mOutput, std::string(PROMPT) + "* ** \n"
                     "Admin password is invalid\nUnlock flash failed\n"
                     "Admin password is invalid\nLock flash failed\n");
  EXPECT_EQ(ServiceRequests(SUBFN_LOCK_FLASH).size(), 0U);
}

// An empty line is sent as an empty password but not kept, so the second -lock prompts again. The
// run returns the status of the last option, hence success after a failed first one.
TEST_F(LockTest, EmptyLineIsSentAndTheNextCheckPromptsAgain) {
  mAdminPassword = "pw";
  EXPECT_EQ(Run({"-lock", "-lock"}, u"\rpw\r"), EFI_SUCCESS);
  EXPECT_EQ(mOutput, std::string(PROMPT) + "\nAdmin password is invalid\nLock flash failed\n" + PROMPT +
                         "* ** \nFlash Locked\n");
  auto Verifies = ServiceRequests(SUBFN_VERIFY_PASSWORD);
  ASSERT_EQ(Verifies.size(), 2U);
  EXPECT_EQ(Verifies[0].Data[0], 0);
}

// The query keeps its preset EFI_ACCESS_DENIED, which counts as no password, so the unlock goes
// ahead without a prompt although one is set.
TEST_F(LockTest, IgnoredPresenceQueryReadsAsNoPassword) {
  mAdminPassword = "pw";
  mIgnored.insert(SUBFN_PASSWORD_PRESENT);
  EXPECT_EQ(Run({"-unlock"}), EFI_SUCCESS);
  EXPECT_EQ(mOutput, "Flash UnLocked\n");
}

// No handler: the presets stand, so the commands fail where they used to read the last success.
TEST_F(LockTest, UnansweredCommandsFailWithTheirLines) {
  mNoHandler = TRUE;
  mAdminPassword = "pw";  // never asked: the presence query is not answered either
  Mailbox()->Status = 0;
  EXPECT_EQ(Run({"-lock"}), EFI_NOT_READY);
  EXPECT_EQ(mOutput, "Lock flash failed\nLock flash failed\n");
  // Set to success again, because the run before left its own preset in the mailbox.
  Mailbox()->Status = 0;
  EXPECT_EQ(Run({"-unlock"}), EFI_NOT_READY);
  EXPECT_EQ(mOutput, "UnLock flash failed\nUnlock flash failed\n");
  EXPECT_EQ(ServiceRequests(SUBFN_VERIFY_PASSWORD).size(), 0U);
}

// Each failure prints two lines, and for -unlock they differ in spelling: "UnLock", then "Unlock".
TEST_F(LockTest, RefusedByFirmwarePrintsTwoLines) {
  mLockCommandStatus = EFI_DEVICE_ERROR;
  EXPECT_EQ(Run({"-lock"}), EFI_DEVICE_ERROR);
  EXPECT_EQ(mOutput, "Lock flash failed\nLock flash failed\n");
  EXPECT_EQ(Run({"-unlock"}), EFI_DEVICE_ERROR);
  EXPECT_EQ(mOutput, "UnLock flash failed\nUnlock flash failed\n");
}

TEST_F(LockTest, ToolModeThreeRefusesLockLikeAnUnknownWord) {
  // Replaces the mode 0 record from SetUp; the tool reads the mode anew in each run.
  SetToolInfo(3, 1, 0xB2);
  EXPECT_EQ(Run({"-lock"}), EFI_ABORTED);
  EXPECT_EQ(mOutput, "Not support parameter!\n");
  EXPECT_EQ(ServiceRequests(SUBFN_LOCK_FLASH).size(), 0U);
  EXPECT_EQ(Run({"-h"}), EFI_SUCCESS);
  EXPECT_EQ(mOutput.find("-lock"), std::string::npos);
  // Searched for separately, since "-unlock" does not contain "-lock".
  EXPECT_EQ(mOutput.find("-unlock"), std::string::npos);
}

}  // namespace
