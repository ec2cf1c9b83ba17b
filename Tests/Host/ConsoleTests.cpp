// Console out (exact text, cursor tracking, when standard output gets it) and the key sources.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "HostFixture.h"
#include "PlatformSeams.h"
#include "PrintLib.h"
#include "ToolRunner.h"

namespace {

using ConsoleTest = HostTest;

struct CURSOR_CASE {
  const char16_t *Text;
  INT32 Column;
  INT32 Row;
};

TEST_F(ConsoleTest, CursorFollowsWhatIsPrinted) {
  static const CURSOR_CASE Cases[] = {
      {u"abc", 3, 0},
      {u"abc\n", 0, 1},
      {u"abc\rde", 2, 0},
      {u"ab\b\b\b", 0, 0},  // never left of column 0
      {u"\n\n\n", 0, 3},
      {u"\x00e9\x20ac", 2, 0},  // one column per character, whatever its UTF-8 length
      {u"\xD83D\xDE00", 1, 0},  // a surrogate pair is one character
  };
  for (const CURSOR_CASE &Case : Cases) {
    std::string Output;
    HostConsoleCapture(&Output);
    mSt->ConOut->Reset(mSt->ConOut, FALSE);
    mSt->ConOut->OutputString(mSt->ConOut, (CHAR16 *)Case.Text);
    EXPECT_EQ(mSt->ConOut->Mode->CursorColumn, Case.Column) << HostUtf16ToUtf8(Case.Text);
    EXPECT_EQ(mSt->ConOut->Mode->CursorRow, Case.Row) << HostUtf16ToUtf8(Case.Text);
    EXPECT_EQ(Output, HostUtf16ToUtf8(Case.Text));
  }
}

TEST_F(ConsoleTest, RunsOfPlainTextAndOtherCharactersKeepCursorAndBytes) {
  struct {
    std::u16string Text;
    std::string Utf8;
    INT32 Column;
    INT32 Row;
  } Cases[] = {
      // A wrap inside a plain run, and one made by a character that is not plain ASCII.
      {std::u16string(78, u'x') + u"abc", std::string(78, 'x') + "abc", 1, 1},
      {std::u16string(79, u'x') + u"\x00e9y", std::string(79, 'x') + "\xC3\xA9y", 1, 1},
      {std::u16string(79, u'x') + u"\n", std::string(79, 'x') + "\n", 0, 1},
      {std::u16string(2000, u'x'), std::string(2000, 'x'), 0, 24},  // many full lines: the last row scrolls
      {u"ab\tc\x01" u"d", "ab\tc\x01" "d", 4, 0},                 // other control characters take no column
      {u"a\xD800" u"b", "a\xEF\xBF\xBD" "b", 3, 0},                  // a lone first half: U+FFFD, one column
      {u"a\xDC00" u"b", "a\xEF\xBF\xBD" "b", 2, 0},                  // a lone second half: U+FFFD, no column
      {u"\xD83D\xDE00!", "\xF0\x9F\x98\x80!", 2, 0},
      {u"\x7F\x80\x07FF\x0800", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80", 4, 0},
  };
  for (const auto &Case : Cases) {
    std::string Output;
    HostConsoleCapture(&Output);
    mSt->ConOut->Reset(mSt->ConOut, FALSE);
    mSt->ConOut->OutputString(mSt->ConOut, (CHAR16 *)Case.Text.c_str());
    SCOPED_TRACE(HostUtf16ToUtf8(Case.Text.substr(0, 100)));
    EXPECT_EQ(mSt->ConOut->Mode->CursorColumn, Case.Column);
    EXPECT_EQ(mSt->ConOut->Mode->CursorRow, Case.Row);
    EXPECT_EQ(Output, Case.Utf8);
  }
}

// Plain text goes out eight units a step: another unit at any place of a longer run reaches the output
// and the cursor as it would in a short one.
TEST_F(ConsoleTest, AnyOtherUnitInsideALongPlainRun) {
  const struct {
    CHAR16 Unit;
    const char *Utf8;
    INT32 Columns;  // the unit's own: 0 for a control character
  } Kinds[] = {
      {0x01, "\x01", 0},           {0x1F, "\x1F", 0},           {u'\n', "\n", 0},
      {0x7F, "\x7F", 1},           {0x80, "\xC2\x80", 1},       {0x0120, "\xC4\xA0", 1},
      {0x2020, "\xE2\x80\xA0", 1}, {0xFF41, "\xEF\xBD\x81", 1},
  };
  const std::string Plain = "ABCDEFGHIJKLMNOPQRS";
  for (const auto &Kind : Kinds) {
    for (UINTN Place = 0; Place < Plain.size(); Place++) {
      std::u16string Text(Plain.begin(), Plain.end());
      Text[Place] = Kind.Unit;
      std::string Output;
      HostConsoleCapture(&Output);
      mSt->ConOut->Reset(mSt->ConOut, FALSE);
      mSt->ConOut->OutputString(mSt->ConOut, (CHAR16 *)Text.c_str());
      SCOPED_TRACE(testing::Message() << "unit " << std::hex << (UINT32)Kind.Unit << " at " << std::dec << Place);
      EXPECT_EQ(Output, Plain.substr(0, Place) + Kind.Utf8 + Plain.substr(Place + 1));
      BOOLEAN NewLine = Kind.Unit == u'\n';
      EXPECT_EQ(mSt->ConOut->Mode->CursorColumn,
                NewLine ? (INT32)(Plain.size() - Place - 1) : (INT32)Plain.size() - 1 + Kind.Columns);
      EXPECT_EQ(mSt->ConOut->Mode->CursorRow, NewLine ? 1 : 0);
    }
  }
}

TEST_F(ConsoleTest, PrintTextWithNulsLosesOnlyTheNuls) {
  std::string Output;
  HostConsoleCapture(&Output);
  // The NULs go; the halves of the pair they separated meet again.
  const CHAR16 Text[] = u"ab\0c\xD83D\0\xDE00";
  ConsoleSinkWrite(Text, ARRAY_SIZE(Text) - 1);
  EXPECT_EQ(Output, "abc\xF0\x9F\x98\x80");
  EXPECT_EQ(mSt->ConOut->Mode->CursorColumn, 4);
  std::u16string Long(300, u'y');
  Long[150] = 0;
  Output.clear();
  ConsoleSinkWrite(Long.c_str(), Long.size());
  EXPECT_EQ(Output, std::string(299, 'y'));
}

// Standard output redirected to a file of the test (standard error too, when asked).
class StandardOutputTest : public HostTest {
 protected:
  void Redirect(BOOLEAN AlsoStandardError) {
    fflush(stdout);
    fflush(stderr);
    mFile = tmpfile();
    ASSERT_NE(mFile, nullptr);
    mSavedOut = dup(STDOUT_FILENO);
    dup2(fileno(mFile), STDOUT_FILENO);
    if (AlsoStandardError) {
      mSavedErr = dup(STDERR_FILENO);
      dup2(fileno(mFile), STDERR_FILENO);
    }
    // The console asks what standard output is once per reset.
    mSt = HostSystemTableInit();
    ServicesLibInit(nullptr, mSt);
  }
  std::string Written() {
    std::string Text;
    char Buffer[4096];
    ssize_t Got;
    for (off_t At = 0; (Got = pread(fileno(mFile), Buffer, sizeof(Buffer), At)) > 0; At += Got) {
      Text.append(Buffer, (size_t)Got);
    }
    return Text;
  }
  void TearDown() override {
    HostConsoleFlush();
    if (mSavedOut >= 0) {
      dup2(mSavedOut, STDOUT_FILENO);
      close(mSavedOut);
    }
    if (mSavedErr >= 0) {
      dup2(mSavedErr, STDERR_FILENO);
      close(mSavedErr);
    }
    if (mFile != nullptr) {
      fclose(mFile);
    }
    HostConsoleFeedKeys({});
    HostTest::TearDown();
  }
  FILE *mFile = nullptr;
  int mSavedOut = -1;
  int mSavedErr = -1;
};

TEST_F(StandardOutputTest, HeldTextIsOutBeforeInputIsReadAndInOrderAtTheEnd) {
  Redirect(FALSE);
  Print(u"Please input password:");
  EXPECT_EQ(Written(), "") << "held, not written a string at a time";

  // Reading a key is waiting for the user: the prompt must be out by then.
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  ASSERT_EQ(write(Pipe[1], "k", 1), 1);
  close(Pipe[1]);
  int SavedIn = dup(STDIN_FILENO);
  dup2(Pipe[0], STDIN_FILENO);
  close(Pipe[0]);
  HostConsoleUseStandardInput();
  EFI_INPUT_KEY Key;
  EXPECT_EQ(mSt->ConIn->ReadKeyStroke(mSt->ConIn, &Key), EFI_SUCCESS);
  dup2(SavedIn, STDIN_FILENO);
  close(SavedIn);
  EXPECT_EQ(Written(), "Please input password:");

  // More than the console holds, one string too long to be held at all: every byte, in order.
  std::string Expected = "Please input password:";
  for (int Line = 0; Line < 3000; Line++) {
    Print(u"line %d \x00e9\n", Line);
    Expected += "line " + std::to_string(Line) + " \xC3\xA9\n";
  }
  std::u16string Long(40000, u'z');
  mSt->ConOut->OutputString(mSt->ConOut, (CHAR16 *)Long.c_str());
  Expected += std::string(40000, 'z');
  Print(u"end\n");
  Expected += "end\n";
  HostConsoleFlush();
  EXPECT_EQ(Written(), Expected);
}

TEST_F(StandardOutputTest, SharedWithStandardErrorEveryStringGoesOutAtOnce) {
  Redirect(TRUE);
  Print(u"first ");
  fputs("error ", stderr);
  Print(u"second\n");
  EXPECT_EQ(Written(), "first error second\n");
}

TEST_F(ConsoleTest, LinesWrapAtEightyColumnsAndTheLastRowScrolls) {
  std::string Output;
  HostConsoleCapture(&Output);
  std::u16string Long(85, u'x');
  mSt->ConOut->OutputString(mSt->ConOut, (CHAR16 *)Long.c_str());
  EXPECT_EQ(mSt->ConOut->Mode->CursorColumn, 5);
  EXPECT_EQ(mSt->ConOut->Mode->CursorRow, 1);
  std::u16string Lines(40, u'\n');
  mSt->ConOut->OutputString(mSt->ConOut, (CHAR16 *)Lines.c_str());
  EXPECT_EQ(mSt->ConOut->Mode->CursorRow, 24);
  UINTN Columns, Rows;
  EXPECT_EQ(mSt->ConOut->QueryMode(mSt->ConOut, 0, &Columns, &Rows), EFI_SUCCESS);
  EXPECT_EQ(Columns, 80u);
  EXPECT_EQ(Rows, 25u);
  EXPECT_EQ(mSt->ConOut->QueryMode(mSt->ConOut, 1, &Columns, &Rows), EFI_UNSUPPORTED);
}

TEST_F(ConsoleTest, PrintGoesOutUnchangedAndCursorMovesAreRecordedNotPrinted) {
  std::string Output;
  HostConsoleCapture(&Output);
  Print(u"Please input password:");
  UINTN Column = (UINTN)mSt->ConOut->Mode->CursorColumn;
  EXPECT_EQ(Column, 22u);
  EXPECT_EQ(mSt->ConOut->SetCursorPosition(mSt->ConOut, Column, 0), EFI_SUCCESS);
  Print(u"%s ", u"**");
  EXPECT_EQ(mSt->ConOut->SetCursorPosition(mSt->ConOut, Column + 2, 0), EFI_SUCCESS);
  EXPECT_EQ(mSt->ConOut->SetCursorPosition(mSt->ConOut, 80, 0), EFI_UNSUPPORTED);
  Print(u"\n%d\n", 5);
  EXPECT_EQ(Output, "Please input password:** \n5\n");
  std::vector<HOST_CURSOR_MOVE> Moves = HostConsoleCursorMoves();
  ASSERT_EQ(Moves.size(), 2u);
  EXPECT_EQ(Moves[0].Column, 22u);
  EXPECT_EQ(Moves[1].Column, 24u);
  EXPECT_EQ(Moves[1].Row, 0u);
}

// A narrow byte is the Latin-1 character of that number on its way to the terminal.
TEST_F(ConsoleTest, NarrowBytesAboveSevenFReachTheTerminalAsLatin1) {
  std::string Output;
  HostConsoleCapture(&Output);
  Print(u"%a|%a|%a\n", "caf\xE9", "\x80", "\xFF");
  EXPECT_EQ(Output, "caf\xC3\xA9|\xC2\x80|\xC3\xBF\n");
}

TEST_F(ConsoleTest, FedKeysComeInOrderThenTheInputEnds) {
  HostConsoleFeedKeys({{SCAN_NULL, u'a'}, {SCAN_UP, 0}});
  EFI_INPUT_KEY Key;
  UINTN Index;
  EXPECT_EQ(Bs()->WaitForEvent(1, &mSt->ConIn->WaitForKey, &Index), EFI_SUCCESS);
  EXPECT_EQ(mSt->ConIn->ReadKeyStroke(mSt->ConIn, &Key), EFI_SUCCESS);
  EXPECT_EQ(Key.UnicodeChar, u'a');
  EXPECT_EQ(mSt->ConIn->ReadKeyStroke(mSt->ConIn, &Key), EFI_SUCCESS);
  EXPECT_EQ(Key.ScanCode, SCAN_UP);
  // Used up: a wait ends at once and the read reports the end.
  UINT64 Before = HostVirtualClock();
  EXPECT_EQ(Bs()->WaitForEvent(1, &mSt->ConIn->WaitForKey, &Index), EFI_SUCCESS);
  EXPECT_EQ(mSt->ConIn->ReadKeyStroke(mSt->ConIn, &Key), EFI_DEVICE_ERROR);
  EXPECT_EQ(HostVirtualClock(), Before);
  EXPECT_EQ(mSt->ConIn->ReadKeyStroke(mSt->ConIn, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ConsoleTest, AtTheEndOfInputACountdownStillRunsOut) {
  EFI_EVENT Events[2] = {mSt->ConIn->WaitForKey, nullptr};
  ASSERT_EQ(Bs()->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Events[1]), EFI_SUCCESS);
  ASSERT_EQ(Bs()->SetTimer(Events[1], TimerRelative, 10 * 1000 * 1000), EFI_SUCCESS);  // 1 s
  UINTN Index = 9;
  EXPECT_EQ(Bs()->WaitForEvent(2, Events, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 1u);
  EXPECT_EQ(HostVirtualClock(), 1000000u);
}

TEST_F(ConsoleTest, ExecutionBreakIsTheShellsEvent) {
  EFI_SHELL_PROTOCOL *Shell = HostShell();
  EXPECT_EQ(Bs()->CheckEvent(Shell->ExecutionBreak), EFI_NOT_READY);
  HostSignalExecutionBreak();
  EXPECT_EQ(Bs()->CheckEvent(Shell->ExecutionBreak), EFI_SUCCESS);
}

// Standard input replaced by a pipe holding Bytes, for one test.
class StandardInputTest : public HostTest {
 protected:
  void Feed(const std::string &Bytes) {
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    ASSERT_EQ(write(Pipe[1], Bytes.data(), Bytes.size()), (ssize_t)Bytes.size());
    close(Pipe[1]);
    mSaved = dup(STDIN_FILENO);
    dup2(Pipe[0], STDIN_FILENO);
    close(Pipe[0]);
    HostConsoleUseStandardInput();
  }
  void TearDown() override {
    HostConsoleFeedKeys({});
    if (mSaved >= 0) {
      dup2(mSaved, STDIN_FILENO);
      close(mSaved);
    }
    HostTest::TearDown();
  }
  std::vector<EFI_INPUT_KEY> ReadAll() {
    std::vector<EFI_INPUT_KEY> Keys;
    for (;;) {
      UINTN Index;
      EXPECT_EQ(Bs()->WaitForEvent(1, &mSt->ConIn->WaitForKey, &Index), EFI_SUCCESS);
      EFI_INPUT_KEY Key;
      EFI_STATUS Status = mSt->ConIn->ReadKeyStroke(mSt->ConIn, &Key);
      if (Status != EFI_SUCCESS) {
        EXPECT_EQ(Status, EFI_DEVICE_ERROR);
        return Keys;
      }
      Keys.push_back(Key);
    }
  }
  int mSaved = -1;
};

TEST_F(StandardInputTest, BytesBecomeKeys) {
  Feed("a\r\nb\nc\x7f\x08\x1b[A\x1b[3~\x1bq\xc3\xa9\xff");
  std::vector<EFI_INPUT_KEY> Keys = ReadAll();
  const EFI_INPUT_KEY Expected[] = {
      {0, u'a'}, {0, 0x0D},  // CR LF is one Enter
      {0, u'b'}, {0, 0x0D}, {0, u'c'}, {0, 0x08}, {0, 0x08}, {SCAN_UP, 0}, {0x08, 0},  // Delete
      {SCAN_ESC, 0}, {0, u'q'}, {0, 0x00E9}, {0, 0xFFFD},
  };
  ASSERT_EQ(Keys.size(), ARRAY_SIZE(Expected));
  for (size_t Index = 0; Index < Keys.size(); Index++) {
    EXPECT_EQ(Keys[Index].ScanCode, Expected[Index].ScanCode) << Index;
    EXPECT_EQ(Keys[Index].UnicodeChar, Expected[Index].UnicodeChar) << Index;
  }
  // The end stays the end.
  EFI_INPUT_KEY Key;
  EXPECT_EQ(mSt->ConIn->ReadKeyStroke(mSt->ConIn, &Key), EFI_DEVICE_ERROR);
}

TEST_F(StandardInputTest, EmptyInputNeverHangsAReader) {
  Feed("");
  EXPECT_TRUE(ReadAll().empty());
}

}  // namespace
