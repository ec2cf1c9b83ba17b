// Discovery, the version gate, block reads and masked input.
#include "FakeFirmware.h"

#include <cstring>

#include "ServicesLib.h"

namespace {

using StartupTest = FakeFirmware;

// Runs the client tool against a fake firmware and checks three layers: whole runs through Run,
// from finding the tool-info record past the version gate to an option; mailbox block reads and
// value queries called directly; and the masked password line. Tests arrange the fixture's
// records, port or keys first, then make the call and compare its status with the console text in
// mOutput or the requests in mRequests. The fixtures that bypass Run call ServicesLibInit
// themselves, before anything that needs the library.
TEST_F(StartupTest, VersionGateAcceptsZeroAndOneRefusesMore) {
  struct CASE {
    UINT8 Version;
    EFI_STATUS Status;
    const char *Output;
  } Cases[] = {
      {0, EFI_ABORTED, nullptr},
      {1, EFI_ABORTED, nullptr},
      {2, EFI_UNSUPPORTED,
       "BIOS related tool version not match\nBIOS tool version:2;Tool version:1;Tools -v version: 1.16\n"
       "PnpInit failed!\n"},
      {0xAB, EFI_UNSUPPORTED,
       "BIOS related tool version not match\nBIOS tool version:AB;Tool version:1;Tools -v version: 1.16\n"
       "PnpInit failed!\n"},
  };
  for (const CASE &Case : Cases) {
    // The tool's own version is 1, so 0 and 1 pass while 2 and 0xAB are refused; the AB in the
    // expected text shows that the version is printed in hexadecimal.
    SetToolInfo(0, Case.Version, 0xB2);
    EXPECT_EQ(Run({}), Case.Status) << (int)Case.Version;
    if (Case.Output != nullptr) {
      EXPECT_EQ(mOutput, Case.Output);
    } else {
      // Accepted: the run goes on to the help text.
      EXPECT_EQ(mOutput.rfind("****", 0), 0U);
    }
  }
}

TEST_F(StartupTest, WritesSignatureAndUsesLowSixteenBitsOfThePort) {
  // Cut to 16 bits, 0x123400B2 becomes 0x00B2, the port that every recorded request must carry.
  SetToolInfo(0, 1, 0x123400B2);
  mFwPort = 0xB2;
  mAdminPassword.clear();
  EXPECT_EQ(Run({"-lock"}), EFI_SUCCESS);
  EXPECT_EQ(mMailbox->Signature, SMI_FLASH_INFO_SIGNATURE);
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(mRequests.empty());
  for (const SMI_RECORD &Request : mRequests) {
    EXPECT_EQ(Request.Port, 0xB2);
  }
  EXPECT_EQ(mOutput, "Flash Locked\n");
}

TEST_F(StartupTest, MissingRecordOrProtocolsEndBeforeAnyOption) {
  RemoveToolInfo();
  // Even -h fails, because the record is looked up before options are handled.
  EXPECT_EQ(Run({"-h"}), EFI_NOT_FOUND);
  EXPECT_EQ(mOutput, "PnpInit failed!\n");
}

TEST_F(StartupTest, ShortToolInfoRecordIsNotUsed) {
  RemoveToolInfo();
  // The length byte 0x0C matches the twelve bytes given, so the record is well formed and is
  // refused only for what it lacks.
  AddStructure({TOOL_INFO_RECORD_TYPE, 0x0C, 0x00, 0xE0, 0, 0, 0, 0, 0x10, 1, 1, 1}, {});
  EXPECT_EQ(Run({"-h"}), EFI_NOT_FOUND);
  EXPECT_EQ(mOutput, "PnpInit failed!\n");
  // The flash tool needs no mailbox: a record that ends after the versions gives its mode and gate.
  mToolMode = 0;
  EXPECT_EQ(FlashToolInit(), EFI_SUCCESS);
  EXPECT_EQ(mToolMode, 1);
  RemoveToolInfo();
  // Nine bytes stop before the last three of the record above, and now the flash tool has too
  // little as well.
  AddStructure({TOOL_INFO_RECORD_TYPE, 0x09, 0x00, 0xE0, 0, 0, 0, 0, 0x10}, {});
  EXPECT_EQ(FlashToolInit(), EFI_NOT_FOUND);
}

TEST_F(StartupTest, RecordWithoutMailboxEndsTheRun) {
  RemoveToolInfo();
  // Fields not set below stay zero, so this record has full length, an accepted version and a
  // port, but no mailbox.
  TOOL_INFO_RECORD Info = {};
  Info.Type = TOOL_INFO_RECORD_TYPE;
  Info.Length = sizeof(Info);
  Info.DmiToolInterfaceVersion = 1;
  Info.SmiCommandPort = 0xB2;
  AddStructure(std::vector<UINT8>((UINT8 *)&Info, (UINT8 *)&Info + sizeof(Info)), {});
  EXPECT_EQ(Run({"-lock"}), EFI_NOT_FOUND);
  EXPECT_EQ(mOutput, "PnpInit failed!\n");
  EXPECT_TRUE(mRequests.empty());
}

class BlockReadTest : public FakeFirmware {
 protected:
  VOID SetUp() override {
    FakeFirmware::SetUp();
    ServicesLibInit(nullptr, HostSystemTable());
    ASSERT_EQ(PnpInit(), EFI_SUCCESS);
    // Index * 7 cut to a byte runs through 256 different values before it repeats, so data shifted
    // by a few bytes is noticed; which chunk was asked for is checked through the recorded
    // offsets.
    for (UINTN Index = 0; Index < 9000; Index++) {
      mBlock.push_back((UINT8)(Index * 7));
    }
    // Drops whatever PnpInit sent, so that tests count only their own requests.
    mRequests.clear();
  }
};

TEST_F(BlockReadTest, ChunksOfFourKilobytes) {
  struct CASE {
    UINT32 Total;
    // One request per started 4096 bytes: none for 0, and a third one at 8192 for the single last
    // byte of 8193.
    std::vector<UINT32> Offsets;
  } Cases[] = {{0, {}}, {4096, {0}}, {5000, {0, 4096}}, {8193, {0, 4096, 8192}}};
  for (const CASE &Case : Cases) {
    mRequests.clear();
    std::vector<UINT8> Buffer(Case.Total + 16, 0x5A);
    EXPECT_EQ(MailboxReadBlock(SUBFN_READ_ITEM_NAMES, Case.Total, Buffer.data()), EFI_SUCCESS);
    ASSERT_EQ(mRequests.size(), Case.Offsets.size()) << Case.Total;
    for (UINTN Index = 0; Index < Case.Offsets.size(); Index++) {
      EXPECT_EQ(mRequests[Index].SubFunction, (UINT32)SUBFN_READ_ITEM_NAMES);
      EXPECT_EQ(mRequests[Index].Offset, Case.Offsets[Index]);
      // The size asked for stays 4096 even when fewer bytes are left; the reader limits the copy,
      // not the request.
      EXPECT_EQ(mRequests[Index].Size, 4096U);
    }
    EXPECT_EQ(memcmp(Buffer.data(), mBlock.data(), Case.Total), 0);
    // Nothing is copied past the total size (5000 takes 904 bytes from the second chunk).
    EXPECT_EQ(Buffer[Case.Total], 0x5A);
  }
}

TEST_F(BlockReadTest, FailingSecondChunkKeepsTheFirst) {
  mFailChunkOffset = 4096;
  std::vector<UINT8> Buffer(5000, 0);
  mOutput.clear();
  HostConsoleCapture(&mOutput);
  EXPECT_EQ(MailboxReadBlock(SUBFN_READ_ITEM_OPTIONS, 5000, Buffer.data()), EFI_ABORTED);
  HostConsoleCapture(nullptr);
  EXPECT_EQ(mOutput, "SubFunction: 44 return failed\n");
  EXPECT_EQ(memcmp(Buffer.data(), mBlock.data(), 4096), 0);
  EXPECT_EQ(Buffer[4096], 0);
}

TEST_F(BlockReadTest, UnansweredQueryAndBlockReadFail) {
  mNoHandler = TRUE;
  // Zero reads as EFI_SUCCESS, so the calls below can fail only if they do not take this leftover
  // for an answer.
  Mailbox()->Status = 0;
  UINT32 Value = 7;
  EXPECT_EQ(MailboxQueryValue(14, &Value), EFI_NOT_FOUND);
  EXPECT_EQ(Value, 7U);
  std::vector<UINT8> Buffer(100, 0x5A);
  mOutput.clear();
  HostConsoleCapture(&mOutput);
  EXPECT_EQ(MailboxReadBlock(SUBFN_READ_OPTION_TEXTS, 100, Buffer.data()), EFI_ABORTED);
  HostConsoleCapture(nullptr);
  EXPECT_EQ(mOutput, "SubFunction: 49 return failed\n");
  EXPECT_EQ(Buffer, std::vector<UINT8>(100, 0x5A));
}

TEST_F(BlockReadTest, QueryValue) {
  UINT32 Value = 0;
  mQueryValues[14] = 0x5678;
  EXPECT_EQ(MailboxQueryValue(14, &Value), EFI_SUCCESS);
  EXPECT_EQ(Value, 0x5678U);
  ASSERT_EQ(mRequests.size(), 1U);
  EXPECT_EQ(mRequests[0].SubFunction, (UINT32)SUBFN_QUERY_VALUE);
  // The 7 is a marker: a failed query must leave the caller's value alone.
  Value = 7;
  EXPECT_EQ(MailboxQueryValue(16, &Value), EFI_NOT_FOUND);
  EXPECT_EQ(Value, 7U);
}

class MaskedInputTest : public FakeFirmware {
 protected:
  EFI_STATUS Read(std::u16string Keys) {
    ServicesLibInit(nullptr, HostSystemTable());
    // Keys are queued before the call, since the reader takes them from the console until Enter or
    // an error.
    HostConsoleFeedKeys(KeysFromText(Keys));
    mOutput.clear();
    HostConsoleCapture(&mOutput);
    EFI_STATUS Status = ReadMaskedLine();
    HostConsoleCapture(nullptr);
    return Status;
  }
};

TEST_F(MaskedInputTest, EchoRules) {
  // Each key redraws the line as stars and one blank, which covers a star that was just deleted.
  // For "ab\bc" that gives "* ", "** ", "* ", "** ", and Enter adds the newline.
  struct CASE {
    std::u16string Keys;
    std::u16string Line;
    const char *Echo;
  } Cases[] = {
      {u"ab\bc\r", u"ac", "* ** * ** \n"},
      {u"\b\r", u"", "\n"},           // nothing typed yet: nothing drawn
      {u"x\b\b\r", u"", "*   \n"},   // emptied line: an empty echo each time
      {u"\r", u"", "\n"},
  };
  for (const CASE &Case : Cases) {
    EXPECT_EQ(Read(Case.Keys), EFI_SUCCESS);
    ASSERT_NE(mCachedPassword, nullptr);
    EXPECT_EQ(std::u16string(mCachedPassword), Case.Line);
    EXPECT_EQ(mOutput, Case.Echo);
  }
}

TEST_F(MaskedInputTest, CursorKeyAppendsNothingAndEndOfInputEndsTheLine) {
  ServicesLibInit(nullptr, HostSystemTable());
  HostConsoleFeedKeys({{SCAN_LEFT, 0}, {0, u'q'}});
  mOutput.clear();
  HostConsoleCapture(&mOutput);
  EFI_STATUS Status = ReadMaskedLine();
  HostConsoleCapture(nullptr);
  // The keys ran out before Enter: the console's error ends the line, which is kept.
  EXPECT_TRUE(EFI_ERROR(Status));
  EXPECT_EQ(std::u16string(mCachedPassword), u"q");
  EXPECT_EQ(mOutput, "* ");
}

TEST_F(MaskedInputTest, LongLineKeepsEveryCharacterButShowsFortyNineStars) {
  std::u16string Keys(60, u'k');
  EXPECT_EQ(Read(Keys + u"\r"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(mCachedPassword), std::u16string(60, u'k'));
  // The text looked for is 49 stars and a blank, so rfind lands on the last redraw; only the
  // newline may follow it.
  std::string Last = mOutput.substr(mOutput.rfind("*" + std::string(48, '*') + " "));
  EXPECT_EQ(Last, std::string(49, '*') + " \n");
  EXPECT_EQ(mOutput.find(std::string(50, '*')), std::string::npos);
}

TEST_F(MaskedInputTest, ExecutionBreakAborts) {
  ServicesLibInit(nullptr, HostSystemTable());
  HostConsoleFeedKeys({{0, u'a'}});
  // A key is already waiting, so the abort shows that the break wins over pending input.
  HostSignalExecutionBreak();
  EXPECT_EQ(ReadMaskedLine(), EFI_ABORTED);
}

}  // namespace
