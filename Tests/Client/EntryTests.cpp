// VornDmi start-up order, the option loop, help and version texts.
#include "FakeFirmware.h"

#include <sstream>

#include "Guids.h"

namespace {

using EntryTest = FakeFirmware;

// The complete expected help, compared character by character, so a change to the tool's text must
// be repeated here. P has to equal the program name that FakeFirmware::Run puts before the words.
std::string HelpText(BOOLEAN WithLock) {
  std::string P = "VornDmi.efi";
  std::string Text =
      "************************************************************\n"
      "*                  Halvane Update Smbios Tool              *\n"
      "*  Copyright (c) 2026 the Vorn firmware tools developers.  *\n"
      "*                   All rights reserved.                   *\n"
      "************************************************************\n\n" +
      P + " Utility\n"
      "Use this Utility you must read SMBIOS Specification,version 3.3 is supported \n"
      "  Syntax:\n"
      "****You Can Get Number By Use Order : " + P + " ****\n"
      "When you want to show smbiosinfo, you could use:\n"
      "    " + P + " -smbiosinfo\n"
      "When you want to show all kinds of one type, you could use:\n"
      "    " + P + " [-viewall] [Type]\n"
      "<<<Example>>>\n"
      "    " + P + " -viewall 0\n"
      "When you want to show type that has more than one kind, you could use:\n"
      "    " + P + " [-view] [Type] [Number] \n"
      "<<<Example>>>\n"
      "    " + P + " -view 0 0\n"
      "When you want to show type that has hide information, you could use:\n"
      "    " + P + " [-view] [Type] [Number] [Offset]\n"
      "<<<Example>>>\n"
      "    " + P + " -view 0 0 4\n"
      "When you want to modify information, you could use:\n"
      "    " + P + " [-type] [Type] [Number] [Offset] [New Value]\n"
      "<<<Example>>>\n"
      "Update Type 1 Product Name:\n"
      "    " + P + " -type 1 0 5 Halvane \n"
      "Update Type 1 UUID:\n"
      "    " + P + " -type 1 0 8 11 22 33 44 55 66 77 88 99 00 11 22 33 44 55 66\n"
      "    " + P + " -type 1 0 8 auto\n"
      "Update Type 11 OEM string:\n"
      "    " + P + " [-type] [Type] [Number] [Index] [OEM String]  // notes: Index must little or equal than "
      "String Count\n"
      "    " + P + " -type 11 0 2 OemString\n"
      "When you want to get help information, you could use:\n"
      "    " + P + " -h        print help information\n"
      "    " + P + " -v        print version information\n";
  // The lock lines are the only part that depends on the argument; the attention block follows
  // them in both forms.
  if (WithLock) {
    Text += "    " + P + " -lock     Lock all flash region\n"
            "    " + P + " -unlock   Unlock all flash region\n";
  }
  Text +=
      "********Attention!********\n"
      "This Tool only support the modification of type 0, 1, 2, 3, 4(offset 4 7), 11 that has String Or UUID at "
      "present.\n"
      "**************************\n";
  return Text;
}

// Running without arguments prints the same help as -h but ends with EFI_ABORTED, where -h
// succeeds.
TEST_F(EntryTest, NoArgumentsPrintsHelpAndAborts) {
  EXPECT_EQ(Run({}), EFI_ABORTED);
  EXPECT_EQ(mOutput, HelpText(TRUE));
  // The box is 60 characters wide.
  std::istringstream Lines(mOutput);
  std::string Line;
  // getline drops the line feed, so 60 counts the visible characters of the five box lines.
  for (int Index = 0; Index < 5 && std::getline(Lines, Line); Index++) {
    EXPECT_EQ(Line.size(), 60U) << Line;
  }
}

// Options are carried out from left to right and their output adds up. An unknown word ends the
// run: "-v -bogus -h" prints the version and the error but no help. It gives EFI_ABORTED, while a
// known option with bad arguments gives EFI_INVALID_PARAMETER. Option names are case-sensitive,
// -view takes two or three numbers, and a sign is not accepted in a number.
TEST_F(EntryTest, OptionSequences) {
  const std::string Version = "VornDmi.efi version 1.16\n";
  struct CASE {
    std::vector<std::string> Words;
    EFI_STATUS Status;
    std::string Output;
  } Cases[] = {
      {{"-v"}, EFI_SUCCESS, Version},
      {{"-h", "-v"}, EFI_SUCCESS, HelpText(TRUE) + Version},
      {{"-v", "-bogus", "-h"}, EFI_ABORTED, Version + "Not support parameter!\n"},
      {{"-V"}, EFI_ABORTED, "Not support parameter!\n"},
      {{"-view", "1", "0", "4", "9"}, EFI_INVALID_PARAMETER, "Not support parameter!\n"},
      {{"-view", "1"}, EFI_INVALID_PARAMETER, "Not support parameter!\n"},
      {{"-v", "-view"}, EFI_INVALID_PARAMETER, Version + "Not support parameter!\n"},
      {{"-view", "1a", "0"}, EFI_INVALID_PARAMETER,
       "Input type number offset should be dec and uuid should be hex\n"},
      {{"-view", "1", "0", "-4"}, EFI_INVALID_PARAMETER,
       "Input type number offset should be dec and uuid should be hex\n"},
      {{"-viewall"}, EFI_INVALID_PARAMETER, "Not support parameter!\n"},
      {{"-viewall", "x"}, EFI_INVALID_PARAMETER, "Input type number offset should be dec and uuid should be hex\n"},
  };
  for (const CASE &Case : Cases) {
    // Run empties mOutput first, so each case is compared with its own output only.
    EXPECT_EQ(Run(Case.Words), Case.Status) << Case.Words[0];
    EXPECT_EQ(mOutput, Case.Output) << Case.Words[0];
  }
}

// The protocol is required at start-up, before any option is looked at: even -v, which needs no
// password, fails.
TEST_F(EntryTest, MissingPasswordProtocol) {
  // ASSERT ends the test here if the removal fails, as the run below would then prove nothing.
  ASSERT_EQ(HostUninstallProtocol(mPasswordHandle, &gSystemPasswordProtocolGuid), EFI_SUCCESS);
  EXPECT_EQ(Run({"-v"}), EFI_NOT_FOUND);
  EXPECT_EQ(mOutput, "LocateProtocol error!\n");
}

// Unlike the missing password protocol, this ends the run without a message, so the status is the
// only sign.
TEST_F(EntryTest, MissingSmbiosProtocol) {
  ASSERT_EQ(HostUninstallProtocol(mSmbiosHandle, &gEfiSmbiosProtocolGuid), EFI_SUCCESS);
  EXPECT_EQ(Run({"-v"}), EFI_UNSUPPORTED);
  EXPECT_EQ(mOutput, "");
}

// Run passes no options, so this test calls the host runner itself and has to do the capturing
// that Run otherwise does. With the older interface the tool works as usual; with no shell it must
// fail silently.
TEST_F(EntryTest, OlderShellInterfaceAndNoShell) {
  HOST_RUN_OPTIONS Older = {TRUE, FALSE};
  mOutput.clear();
  HostConsoleCapture(&mOutput);
  EXPECT_EQ(HostRunApplication(VornDmiMain, {"VornDmi.efi", "-v"}, &Older), EFI_SUCCESS);
  EXPECT_EQ(mOutput, "VornDmi.efi version 1.16\n");
  HOST_RUN_OPTIONS None = {FALSE, TRUE};
  mOutput.clear();
  // Any error status will do; the exact code is not part of the expectation.
  EXPECT_TRUE(EFI_ERROR(HostRunApplication(VornDmiMain, {"VornDmi.efi", "-v"}, &None)));
  // The capture points at mOutput, a member of the fixture, so it must end before the fixture
  // goes. The checks above are EXPECTs so that a failure still reaches this line.
  HostConsoleCapture(nullptr);
  EXPECT_EQ(mOutput, "");
}

}  // namespace
