// The print conventions, checked through both format types and, where they agree, against the
// host's snprintf.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "DebugLib.h"
#include "Guids.h"
#include "PrintLib.h"
#include "TestSeams.h"

namespace {

enum class Host { Agrees, Differs };

// One row: the same arguments through AsciiSPrint, UnicodeSPrint and (when it agrees) snprintf.
// A trailing 0 keeps argument-less rows well-formed for every printer.
template <typename... Args>
void CheckRow(int Line, Host Agreement, const char *Expected, const char *Format, const char16_t *WideFormat,
              Args... Arguments) {
  SCOPED_TRACE(testing::Message() << "row at line " << Line << ": \"" << Format << "\"");
  char Narrow8[256];
  UINTN Written = AsciiSPrint(Narrow8, sizeof(Narrow8), Format, Arguments..., 0);
  EXPECT_EQ(std::string(Narrow8), Expected);
  EXPECT_EQ(Written, std::string(Expected).size());

  // The wide text holds each expected byte as one character, 00h to FFh.
  CHAR16 Wide[256];
  Written = UnicodeSPrint(Wide, sizeof(Wide), WideFormat, Arguments..., 0);
  EXPECT_EQ(std::u16string(Wide), Widen(Expected));
  EXPECT_EQ(Written, std::string(Expected).size());

  if (Agreement == Host::Agrees) {
    char HostText[256];
    std::snprintf(HostText, sizeof(HostText), Format, Arguments..., 0);
    EXPECT_EQ(std::string(HostText), Expected) << "host printf disagrees";
  }
}

#define ROW(Agreement, Expected, Format, ...) \
  CheckRow(__LINE__, Host::Agreement, Expected, Format, u"" Format __VA_OPT__(, ) __VA_ARGS__)

const EFI_GUID kSampleGuid = {0x97BF7A1B, 0x2ED2, 0x4F68, {0x8F, 0xE0, 0x91, 0xF5, 0xBB, 0x6D, 0xEB, 0x15}};

TEST(PrintConventions, Table) {
  // Decimal, padding and alignment: the same as C.
  ROW(Agrees, "42 -42 0", "%d %d %d", 42, -42, 0);
  ROW(Agrees, "   42|42   |", "%5d|%-5d|", 42, 42);
  ROW(Agrees, "-0042", "%05d", -42);
  ROW(Agrees, "-42  |", "%-05d|", -42);
  ROW(Agrees, "4294967295", "%u", 4294967295U);
  ROW(Agrees, "12   MHz", "%-5uMHz", 12U);
  ROW(Agrees, "-9223372036854775808", "%lld", (long long)INT64_MIN);
  ROW(Agrees, "18446744073709551615", "%llu", (unsigned long long)UINT64_MAX);
  ROW(Agrees, "-1", "%ld", -1L);
  ROW(Agrees, "   42|42   |", "%*d|%*d|", 5, 42, -5, 42);
  ROW(Agrees, "007|  007", "%.3d|%5.3d", 7, 7);
  ROW(Agrees, "0000BEEF 0A", "%08X %02X", 0xBEEFU, 0xAU);
  ROW(Agrees, "A|  x|y  |", "%c|%3c|%-3c|", 'A', 'x', 'y');
  ROW(Agrees, "100%", "100%%");

  // Upper-case hex for %x too, and a 32-bit argument unless l/ll/L says 64.
  ROW(Differs, "ABCDEF 00FF00", "%x %06x", 0xABCDEFU, 0xFF00U);
  ROW(Differs, "0000FF00", "%08x", 0xFF00U);
  ROW(Differs, "FFFFFFFF -1", "%x %d", -1, -1);
  ROW(Differs, "123456789ABCDEF0", "%llx", 0x123456789ABCDEF0ULL);
  ROW(Differs, "00000000DEADBEEF", "%016lX", 0xDEADBEEFULL);
  ROW(Differs, "0000000000000010", "%016LX", 0x10ULL);

  // %a narrow, %s wide, in either format type; NULL prints a marker.
  ROW(Differs, "narrow|wide", "%a|%s", "narrow", u"wide");
  ROW(Differs, "  ab|cd  |abc", "%4a|%-4s|%.3a", "ab", u"cd", "abcdef");
  ROW(Differs, "<null string> <null string>", "%a %s", (const char *)nullptr, (const char16_t *)nullptr);
  // A narrow byte above 7Fh is the character of that number, not a sign-extended FFxxh.
  ROW(Differs, "\xE9\x80\xFF| \xE9|\xE9", "%a|%2a|%s", "\xE9\x80\xFF", "\xE9", u"\x00E9");

  // Status names, warnings, and a status without a name.
  ROW(Differs, "Success|Not Found|HTTP Error", "%r|%r|%r", EFI_SUCCESS, EFI_NOT_FOUND, EFI_HTTP_ERROR);
  ROW(Differs, "Warning Reset Required|Volume Corrupt", "%r|%r", EFI_WARN_RESET_REQUIRED, EFI_VOLUME_CORRUPTED);
  ROW(Differs, "8000000000000063|0000000000000063", "%r|%r", ENCODE_ERROR(0x63), ENCODE_WARNING(0x63));
  ROW(Differs, "Aborted   |", "%-10r|", EFI_ABORTED);

  // GUID and pointer.
  ROW(Differs, "97BF7A1B-2ED2-4F68-8FE0-91F5BB6DEB15", "%g", &kSampleGuid);
  ROW(Differs, "<null guid>", "%g", (const EFI_GUID *)nullptr);
  ROW(Differs, "00000000FF021000", "%p", (const void *)0xFF021000ULL);

  // What is not a conversion is printed as it stands.
  ROW(Differs, "%q %5q|", "%q %5q|");
  ROW(Differs, "end%", "end%");
  ROW(Differs, "end%08l", "end%08l");
}

TEST(PrintConventions, StatusTextNamesOrNull) {
  EXPECT_STREQ(StatusText(EFI_OUT_OF_RESOURCES), "Out of Resources");
  EXPECT_STREQ(StatusText(EFI_WARN_STALE_DATA), "Warning Stale Data");
  // 29 and 30 are not assigned: they must not borrow a neighbour's name.
  EXPECT_EQ(StatusText(ENCODE_ERROR(29)), nullptr);
  EXPECT_EQ(StatusText(ENCODE_ERROR(30)), nullptr);
  EXPECT_STREQ(StatusText(EFI_END_OF_FILE), "End of File");
}

TEST(PrintBuffers, CutAndAlwaysTerminated) {
  char Ascii[16];
  std::memset(Ascii, 'Z', sizeof(Ascii));
  EXPECT_EQ(AsciiSPrint(Ascii, 6, "%a-%d", "abcdefgh", 12345), 5U);
  EXPECT_STREQ(Ascii, "abcde");
  EXPECT_EQ(Ascii[6], 'Z') << "wrote past BufferSize";

  // A number cut in the middle: what fits, then the NUL.
  EXPECT_EQ(AsciiSPrint(Ascii, 4, "%05d", 42), 3U);
  EXPECT_STREQ(Ascii, "000");

  // Text of the format cut in the middle, alone and after a conversion.
  EXPECT_EQ(AsciiSPrint(Ascii, 6, "abcdefgh"), 5U);
  EXPECT_STREQ(Ascii, "abcde");
  EXPECT_EQ(AsciiSPrint(Ascii, 6, "%dabcdefgh%d", 7, 8), 5U);
  EXPECT_STREQ(Ascii, "7abcd");

  std::memset(Ascii, 'Z', sizeof(Ascii));
  EXPECT_EQ(AsciiSPrint(Ascii, 1, "abc"), 0U);
  EXPECT_EQ(Ascii[0], 0);
  EXPECT_EQ(Ascii[1], 'Z');
  EXPECT_EQ(AsciiSPrint(Ascii, 0, "abc"), 0U);
  EXPECT_EQ(Ascii[1], 'Z');
  EXPECT_EQ(AsciiSPrint(nullptr, 10, "abc"), 0U);

  // UnicodeSPrint sizes are bytes: 7 bytes hold three characters, so two and the NUL.
  CHAR16 Wide[8];
  for (CHAR16 &Char : Wide) Char = u'Z';
  EXPECT_EQ(UnicodeSPrint(Wide, 7, u"%s", u"wxyz"), 2U);
  EXPECT_EQ(std::u16string(Wide), u"wx");
  EXPECT_EQ(Wide[3], u'Z');
  Wide[0] = u'Z';
  EXPECT_EQ(UnicodeSPrint(Wide, 1, u"abc"), 0U);
  EXPECT_EQ(Wide[0], u'Z') << "one byte has no room for a CHAR16";

  // A long width into a short buffer stops at the end, whatever the width asks for.
  EXPECT_EQ(AsciiSPrint(Ascii, sizeof(Ascii), "%*d", 65536, 1), 15U);
  EXPECT_EQ(AsciiSPrint(Ascii, sizeof(Ascii), "%a", "x"), 1U);
  EXPECT_EQ(AsciiSPrint(Ascii, sizeof(Ascii), nullptr), 0U);
  EXPECT_EQ(Ascii[0], 0);
}

TEST(PrintConsole, LongOutputGoesOutInTerminatedChunks) {
  CapturedOutput &Out = ResetCapture();
  std::string Long(1000, 'x');
  Long += "\nend";
  EXPECT_EQ(Print(u"%a", Long.c_str()), Long.size());
  EXPECT_EQ(Narrow(Out.Console), Long) << "the sink gets \"\\n\" as it is";
  EXPECT_GT(Out.ConsoleChunks.size(), 1U);
  EXPECT_TRUE(Out.ChunksTerminated);
  for (UINTN Length : Out.ConsoleChunks) {
    EXPECT_LT(Length, 256U);
  }

  // Long text in the format itself goes out the same way, around a conversion.
  ResetCapture();
  std::u16string Format = std::u16string(600, u'x') + u"%d" + std::u16string(600, u'y') + u"\n";
  EXPECT_EQ(Print(Format.c_str(), 42), 1203U);
  EXPECT_EQ(Narrow(Out.Console), std::string(600, 'x') + "42" + std::string(600, 'y') + "\n");
  EXPECT_TRUE(Out.ChunksTerminated);
  for (UINTN Length : Out.ConsoleChunks) {
    EXPECT_LT(Length, 256U);
  }

  ResetCapture();
  EXPECT_EQ(Print(u""), 0U);
  EXPECT_TRUE(Out.Console.empty());
}

TEST(PrintConsole, PlainTextGoesOutAsItStands) {
  CapturedOutput &Out = ResetCapture();
  const CHAR16 Text[] = u"Load 50% %d\n";
  EXPECT_EQ(PrintText(Text, ARRAY_SIZE(Text) - 1), ARRAY_SIZE(Text) - 1);
  EXPECT_EQ(Narrow(Out.Console), "Load 50% %d\n");
  EXPECT_TRUE(Out.ChunksTerminated);
  ResetCapture();
  EXPECT_EQ(PrintText(Text, 0), 0U);
  EXPECT_TRUE(Out.Console.empty());
}

TEST(DebugReports, FixedTextsAndEveryLevel) {
  CapturedOutput &Out = ResetCapture();
  DebugAssertEfiError(EFI_NOT_FOUND);
  EXPECT_EQ(Out.Debug, "\nASSERT_EFI_ERROR (Status = Not Found)\n");

  ResetCapture();
  DebugAssert("PnpDmiSmm.cpp", 120, "Entry != NULL");
  EXPECT_EQ(Out.Debug, "ASSERT PnpDmiSmm.cpp(120): Entry != NULL\n");

  ResetCapture();
  DEBUG((DEBUG_INFO, "mSmbiosEfiEntry:%X\n", 0xF0000U));
  DEBUG((DEBUG_ERROR, "%a:%r\n", "Set", EFI_DEVICE_ERROR));
  EXPECT_EQ(Out.Debug, "mSmbiosEfiEntry:F0000\nSet:Device Error\n");

  ResetCapture();
  std::string Long(2000, 'y');
  DebugPrint(DEBUG_INFO, "%a", Long.c_str());
  EXPECT_EQ(Out.Debug, std::string(511, 'y'));

  ResetCapture();
  ASSERT_EFI_ERROR(EFI_SUCCESS);
  EXPECT_TRUE(Out.Debug.empty());
}

}  // namespace
