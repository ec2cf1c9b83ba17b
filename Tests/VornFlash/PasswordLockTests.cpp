// The update password by tool mode, passwords and policy; the password reset; the lock variable.
#include <cstring>

#include "FlashFixture.h"
#include "Guids.h"
#include "PasswordStore.h"
#include "SetupItemsService.h"

namespace {

// Holds the protocol's own function while one of the two replacements below is installed. Both
// forward to it, so it must be set before either can be called.
SYSTEM_PASSWORD_CLEAR mRealClear;

// The firmware cannot clear the administrator password.
EFI_STATUS EFIAPI ClearAllButAdmin(UINTN Type) {
  // The real function is not called for the administrator type, so that password really stays,
  // while the power-on password is really cleared.
  return Type == SYSTEM_PASSWORD_ADMIN ? EFI_DEVICE_ERROR : mRealClear(Type);
}

// The firmware clears both, and says its record of the power-on password may be stale.
EFI_STATUS EFIAPI ClearWithWarning(UINTN Type) {
  EFI_STATUS Status = mRealClear(Type);
  // EFI_ERROR is false for warnings and success, so a real failure is passed on unchanged and only
  // a successful clear turns into the warning.
  return Type == SYSTEM_PASSWORD_POWERON && !EFI_ERROR(Status) ? EFI_WARN_STALE_DATA : Status;
}

class PasswordLockTest : public FlashFixture {
 protected:
  // Sets both kinds on every call, with an empty string for a null argument, so a password left by
  // an earlier case does not carry over into the next.
  void SetPasswords(const char16_t *Admin, const char16_t *PowerOn) {
    ASSERT_EQ(PasswordSet(PASSWORD_KIND_ADMIN, Admin != nullptr ? Admin : u""), EFI_SUCCESS);
    ASSERT_EQ(PasswordSet(PASSWORD_KIND_POWERON, PowerOn != nullptr ? PowerOn : u""), EFI_SUCCESS);
  }
  // An empty result means that the variable does not exist, which keeps it apart from the four
  // zero bytes of an unlocked flash.
  std::vector<UINT8> Lock() {
    std::vector<UINT8> Bytes;
    return LockVariable(&Bytes) ? Bytes : std::vector<UINT8>();
  }
};

const std::string kAdminPrompt = "Please input admin password:";
const std::string kPowerOnPrompt = "Please input poweron password:";

TEST_F(PasswordLockTest, AnUpdateAsksForThePasswordTheModeAndThePolicyCallFor) {
  // An empty image: the update goes as far as the image read, which refuses it.
  const std::string Empty = WriteImage("empty.bin", {});
  const std::string Goes = kBanner + "The image file is empty\n" + kFailed;
  const std::string Refused = "Password is invalid\n";
  struct CASE {
    const char *Name;
    UINT8 Mode;
    const char16_t *Admin;
    const char16_t *PowerOn;
    UINT8 NeedPassword;  // the policy item of the sample database
    BOOLEAN BrokenDatabase;
    std::u16string Keys;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {"no password", 0, nullptr, nullptr, 0, FALSE, u"", Goes, EFI_INVALID_PARAMETER},
      {"power-on only, tool mode 1", 1, nullptr, u"pon", 1, FALSE, u"", Goes, EFI_INVALID_PARAMETER},
      {"power-on only, tool mode 0", 0, nullptr, u"pon", 0, FALSE, u"pon\n", kPowerOnPrompt + Stars(3) + "\n" + Goes,
       EFI_INVALID_PARAMETER},
      {"power-on only, a wrong one", 0, nullptr, u"pon", 0, FALSE, u"po\n", kPowerOnPrompt + Stars(2) + "\n" + Refused,
       EFI_INVALID_PARAMETER},
      {"admin, tool mode 1, policy off", 1, u"adm", nullptr, 0, FALSE, u"", Goes, EFI_INVALID_PARAMETER},
      {"admin, tool mode 1, policy on", 1, u"adm", nullptr, 1, FALSE, u"adm\n", kAdminPrompt + Stars(3) + "\n" + Goes,
       EFI_INVALID_PARAMETER},
      {"admin, tool mode 1, a policy that cannot be read waives nothing", 1, u"adm", nullptr, 0, TRUE, u"adm\n",
       "Get section gVornSetupItemsDBGuid failed\nLocatSetupItemsDb failed\n" + kAdminPrompt + Stars(3) + "\n" + Goes,
       EFI_INVALID_PARAMETER},
      {"admin, tool mode 0", 0, u"adm", nullptr, 1, FALSE, u"adm\n", kAdminPrompt + Stars(3) + "\n" + Goes,
       EFI_INVALID_PARAMETER},
      {"admin, tool mode 2", 2, u"adm", nullptr, 0, FALSE, u"adm\n", kAdminPrompt + Stars(3) + "\n" + Goes,
       EFI_INVALID_PARAMETER},
      {"admin and power-on: the admin password is asked", 0, u"adm", u"pon", 0, FALSE, u"pon\n",
       kAdminPrompt + Stars(3) + "\n" + Refused, EFI_INVALID_PARAMETER},
      {"an empty line is no password", 0, u"adm", nullptr, 0, FALSE, u"\n", kAdminPrompt + "\n" + Refused,
       EFI_INVALID_PARAMETER},
      {"typing corrected with backspace", 0, u"adm", nullptr, 0, FALSE, u"adx\bm\n",
       kAdminPrompt + Stars(3) + "** " + "*** " + "\n" + Goes, EFI_INVALID_PARAMETER},
  };
  for (const CASE &Case : Cases) {
    SetToolMode(Case.Mode);
    SetPasswords(Case.Admin, Case.PowerOn);
    SetPolicy(Case.NeedPassword, 0);
    if (Case.BrokenDatabase) {
      SetupItemsFirmwareUse(nullptr);
    }
    TOOL_RESULT Result = Flash({"-bfu", Empty}, Case.Keys);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
  }
}

// Unlike an update, a reset asks for the password in tool mode 1 as well, with the policy off or
// with only a power-on password set. Given together with -bfu, it prints one prompt and no update
// output. A 512-character password is refused before anything is cleared, as 511 is the limit.
TEST_F(PasswordLockTest, ThePasswordIsAskedOncePerRunAndResetClearsBoth) {
  struct CASE {
    const char *Name;
    UINT8 Mode;
    const char16_t *Admin;
    const char16_t *PowerOn;
    std::vector<std::string> Words;  // ImagePath for "IMG"
    std::u16string Keys;
    std::string Output;
    EFI_STATUS Status;
    BOOLEAN Cleared;
  } Cases[] = {
      {"no password: nothing to ask, nothing left", 0, nullptr, nullptr, {"-rstpwd"}, u"", "ResetPassword success\n",
       EFI_SUCCESS, TRUE},
      {"tool mode 1 with the policy off still asks", 1, u"adm", u"pon", {"-rstpwd"}, u"adm\n",
       kAdminPrompt + Stars(3) + "\nResetPassword success\n", EFI_SUCCESS, TRUE},
      {"power-on only in tool mode 1 asks too", 1, nullptr, u"pon", {"-rstpwd"}, u"pon\n",
       kPowerOnPrompt + Stars(3) + "\nResetPassword success\n", EFI_SUCCESS, TRUE},
      {"the password on the command line", 0, u"adm", u"pon", {"-rstpwd", "-pwd", "adm"}, u"",
       "ResetPassword success\n", EFI_SUCCESS, TRUE},
      {"a wrong one on the command line", 0, u"adm", nullptr, {"-rstpwd", "-pwd", "bad"}, u"",
       "Admin password is invalid\nResetPassword failed\n" + kFailed, EFI_INVALID_PARAMETER, FALSE},
      {"-pwd without its password prompts", 0, u"adm", nullptr, {"-rstpwd", "-pwd"}, u"adm\n",
       kAdminPrompt + Stars(3) + "\nResetPassword success\n", EFI_SUCCESS, TRUE},
      {"the update's password is used again", 0, u"adm", nullptr, {"-bfu", "IMG", "-rstpwd"}, u"adm\n",
       kAdminPrompt + Stars(3) + "\nResetPassword success\n", EFI_SUCCESS, TRUE},
      {"a password too long for its buffer", 0, u"adm", nullptr, {"-rstpwd", "-pwd", std::string(512, 'p')}, u"",
       "The password after -pwd is longer than 511 characters\n", EFI_INVALID_PARAMETER, FALSE},
  };
  for (const CASE &Case : Cases) {
    SetToolMode(Case.Mode);
    SetPasswords(Case.Admin, Case.PowerOn);
    // A copy, since the table is const and ImagePath has to take the place of the "IMG" marker.
    std::vector<std::string> Words = Case.Words;
    for (std::string &Word : Words) {
      Word = Word == "IMG" ? ImagePath : Word;
    }
    TOOL_RESULT Result = Flash(Words, Case.Keys);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
    // Both kinds must be gone. Clearing the one that was asked for and leaving the other does not
    // count as a reset.
    BOOLEAN Cleared = !PasswordIsSet(PASSWORD_KIND_ADMIN) && !PasswordIsSet(PASSWORD_KIND_POWERON);
    EXPECT_EQ(Cleared, Case.Cleared) << Case.Name;
  }
}

TEST_F(PasswordLockTest, AResetFailsWhenAPasswordStaysAndAWarningDoesNotReset) {
  SetPasswords(u"adm", u"pon");
  SYSTEM_PASSWORD_PROTOCOL *Password;
  ASSERT_EQ(HostSystemTable()->BootServices->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, (VOID **)&Password),
            EFI_SUCCESS);
  // The located protocol is the structure the tool calls through, so changing its function pointer
  // changes what the tool gets. The real pointer is saved first and put back right after each run,
  // so the change does not reach later calls.
  mRealClear = Password->ClearPassword;
  Password->ClearPassword = ClearAllButAdmin;
  TOOL_RESULT Result = Flash({"-rstpwd", "-pwd", "adm"});
  Password->ClearPassword = mRealClear;
  EXPECT_EQ(Result.Output, "ResetPassword failed\n" + kFailed);
  // The tool reports EFI_ABORTED and not the EFI_DEVICE_ERROR that the clear returned.
  EXPECT_EQ(Result.Status, EFI_ABORTED);
  EXPECT_TRUE(PasswordIsSet(PASSWORD_KIND_ADMIN));
  // The power-on password is gone although the administrator one could not be cleared: one failure
  // does not keep the other from being tried.
  EXPECT_FALSE(PasswordIsSet(PASSWORD_KIND_POWERON));

  // A warning is no failure, but not success either: -reboot does not reset.
  Password->ClearPassword = ClearWithWarning;
  // The administrator password survived the first run, so it has to be given again here.
  Result = Flash({"-reboot", "-rstpwd", "-pwd", "adm"});
  Password->ClearPassword = mRealClear;
  EXPECT_EQ(Result.Output, "ResetPassword success\n");
  EXPECT_EQ(Result.Status, EFI_WARN_STALE_DATA);
  EXPECT_FALSE(Result.ResetCalled);
}

// One story told in order: each step relies on the lock state and the passwords left by the step
// before.
TEST_F(PasswordLockTest, TheLockHoldsAcrossRunsAndBootsAndStopsUpdates) {
  const std::vector<UINT8> Locked = {1, 0, 0, 0};
  const std::vector<UINT8> Unlocked = {0, 0, 0, 0};
  // Missing: -locksts creates it unlocked.
  EXPECT_TRUE(Lock().empty());
  TOOL_RESULT Result = Flash({"-locksts"});
  EXPECT_EQ(Result.Output, "It is unLocked\n");
  std::vector<UINT8> Bytes;
  UINT32 Attributes = 0;
  ASSERT_TRUE(LockVariable(&Bytes, &Attributes));
  // Asking for the status has a side effect: it leaves a four-byte variable of zeros with the
  // standard attributes, where none existed before.
  EXPECT_EQ(Bytes, Unlocked);
  EXPECT_EQ(Attributes, FLASH_LOCK_VARIABLE_ATTRIBUTES);

  SetPasswords(u"adm", nullptr);
  Result = Flash({"-lock"}, u"bad\n");
  EXPECT_EQ(Result.Output, kAdminPrompt + Stars(3) + "\nAdmin password is invalid\nLock flash failed\n" + kFailed);
  EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER);
  // A wrong password must leave the variable as it was, not merely report a failure.
  EXPECT_EQ(Lock(), Unlocked);

  // Only the first immediate command runs.
  Result = Flash({"-lock", "-unlock"}, u"adm\n");
  EXPECT_EQ(Result.Output, kAdminPrompt + Stars(3) + "\nFlash Locked\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  // Had -unlock run as well, the first byte would be 0 again.
  EXPECT_EQ(Lock(), Locked);
  Reboot();
  // An administrator password is still set and no keys are supplied, yet no prompt appears:
  // reading the status needs no password.
  EXPECT_EQ(Flash({"-locksts"}).Output, "It is locked\n");

  // Removed so that the runs below show the effect of the lock alone, without prompts in their
  // output.
  SetPasswords(nullptr, nullptr);
  Result = Flash({"-bfu", ImagePath});
  EXPECT_EQ(Result.Output, "Flash is locked, please unlock first\n" + kFailed);
  EXPECT_EQ(Result.Status, EFI_WRITE_PROTECTED);
  // A backup alone is not refused by the lock.
  EXPECT_EQ(Flash({"-bu", Directory + "/backup.bin"}).Output, kBanner + BackupOutput());
  // The lock comes before the update option that was parsed first, and the update does not run.
  Result = Flash({"-bfu", ImagePath, "-unlock"});
  // The flash is still locked when this run starts, so an update tried before the unlock would
  // have printed the refusal seen above.
  EXPECT_EQ(Result.Output, "Flash UnLocked\n");
  EXPECT_EQ(Lock(), Unlocked);
}

// Any doubt about the lock is settled towards locked: the update is refused even though the
// oversized variable holds nothing but zeros.
TEST_F(PasswordLockTest, ALockVariableThatCannotBeReadCountsAsLocked) {
  const std::vector<UINT8> Long = {0, 0, 0, 0, 0, 0, 0, 0};
  PutVariable(FLASH_LOCK_VARIABLE_NAME, gFlashLockVariableGuid, FLASH_LOCK_VARIABLE_ATTRIBUTES, &Long);
  TOOL_RESULT Result = Flash({"-locksts"});
  EXPECT_EQ(Result.Output, "Get lock status failed\n" + kFailed);
  // Eight bytes do not fit where four are expected. Taking the first four would have read as
  // unlocked.
  EXPECT_EQ(Result.Status, EFI_BUFFER_TOO_SMALL);
  Result = Flash({"-bfu", ImagePath});
  EXPECT_EQ(Result.Output, "Get lock status failed\nFlash is locked, please unlock first\n" + kFailed);
  EXPECT_EQ(Result.Status, EFI_WRITE_PROTECTED);
  // It is not replaced behind the owner's back; -unlock writes it whole again.
  EXPECT_EQ(Lock(), Long);
  EXPECT_EQ(Flash({"-unlock"}).Output, "Flash UnLocked\n");
  // The variable is back to four bytes, so the status can be read again.
  EXPECT_EQ(Lock(), std::vector<UINT8>({0, 0, 0, 0}));

  // A variable of other attributes cannot be written: the lock fails.
  const std::vector<UINT8> Volatile = {0, 0, 0, 0};
  PutVariable(FLASH_LOCK_VARIABLE_NAME, gFlashLockVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, &Volatile);
  Result = Flash({"-lock"});
  EXPECT_EQ(Result.Output, "Lock flash failed\n" + kFailed);
  // UEFI refuses to set an existing variable with attributes other than its own and returns
  // EFI_INVALID_PARAMETER, which the tool passes on.
  EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER);
}

}  // namespace
