// Number conversions (lenient and strict) and the bounded string copies.
#include <gtest/gtest.h>

#include <string>

#include "StringLib.h"
#include "TestSeams.h"

namespace {

// Drives the number conversions from tables and the string copies and compares from chosen edge
// cases. Number texts are written once in 8-bit form and widened, so the narrow and wide functions
// are held to the same results. The lenient conversions return a bare number, stopping at the
// first character that does not fit and saturating at all ones. The strict ones return a status
// and store a value only when the whole text is a number in range.
constexpr UINT64 kAllOnes = ~0ULL;

// Each text is read both as decimal and as hex. "12G4" gives 12 and 0x12, since each reading stops
// at the G, and "0x1F" is 0 in decimal because the x ends it. "10000000000000000" is in range as
// decimal but is 2^64 as hex, one too many, so that reading saturates.
struct LenientCase {
  const char *Text;
  UINT64 Decimal;
  UINT64 Hex;
};

// Every row through the narrow and the wide forms.
const LenientCase kLenientCases[] = {
    {"", 0, 0},
    {"42", 42, 0x42},
    {"  \t 0042zz", 42, 0x42},
    {"0x1F", 0, 0x1F},
    {"0X1f", 0, 0x1F},
    {"  0x00ff", 0, 0xFF},
    {"0x", 0, 0},
    {"12G4", 12, 0x12},
    {"-5", 0, 0},
    {"000000000000000000000000001", 1, 1},
    {"18446744073709551615", kAllOnes, kAllOnes},
    {"18446744073709551616", kAllOnes, kAllOnes},
    {"FFFFFFFFFFFFFFFF", 0, kAllOnes},
    {"10000000000000000", 10000000000000000ULL, kAllOnes},
    {"99999999999999999999999 7", kAllOnes, kAllOnes},
};

// The Uintn forms are compared with the same 64-bit values, kAllOnes included, which requires a
// build whose UINTN is 64 bits wide.
TEST(LenientConversion, Table) {
  for (const LenientCase &Case : kLenientCases) {
    SCOPED_TRACE(Case.Text);
    std::u16string Wide = Widen(Case.Text);
    EXPECT_EQ(StrDecimalToUint64(Wide.c_str()), Case.Decimal);
    EXPECT_EQ(StrDecimalToUintn(Wide.c_str()), Case.Decimal);
    EXPECT_EQ(AsciiStrDecimalToUintn(Case.Text), Case.Decimal);
    EXPECT_EQ(StrHexToUint64(Wide.c_str()), Case.Hex);
    EXPECT_EQ(StrHexToUintn(Wide.c_str()), Case.Hex);
    EXPECT_EQ(AsciiStrHexToUintn(Case.Text), Case.Hex);
  }
  EXPECT_EQ(StrDecimalToUintn(nullptr), 0U);
  EXPECT_EQ(AsciiStrHexToUintn(nullptr), 0U);
}

// Base 10 selects the decimal functions and any other value the hex ones. Value is compared only
// in rows that expect EFI_SUCCESS.
struct StrictCase {
  const char *Text;
  UINT32 Base;
  EFI_STATUS Status;
  UINT64 Value;
};

// Bad syntax outranks overflow: "99999999999999999999z" is already too large before the z, yet the
// answer is EFI_INVALID_PARAMETER, so scanning must go on after an overflow. Leading zeros do not
// count towards the range, and the hex prefix is optional but needs a digit after it.
const StrictCase kStrictCases[] = {
    {"42", 10, EFI_SUCCESS, 42},
    {"0000000000000000000000042", 10, EFI_SUCCESS, 42},
    {"18446744073709551615", 10, EFI_SUCCESS, kAllOnes},
    {"18446744073709551616", 10, EFI_UNSUPPORTED, 0},
    {"", 10, EFI_INVALID_PARAMETER, 0},
    {" 42", 10, EFI_INVALID_PARAMETER, 0},
    {"42 ", 10, EFI_INVALID_PARAMETER, 0},
    {"0x10", 10, EFI_INVALID_PARAMETER, 0},
    {"-1", 10, EFI_INVALID_PARAMETER, 0},
    {"99999999999999999999z", 10, EFI_INVALID_PARAMETER, 0},
    {"1F", 16, EFI_SUCCESS, 0x1F},
    {"0x1f", 16, EFI_SUCCESS, 0x1F},
    {"0XFFFFFFFFFFFFFFFF", 16, EFI_SUCCESS, kAllOnes},
    {"0x10000000000000000", 16, EFI_UNSUPPORTED, 0},
    {"0x", 16, EFI_INVALID_PARAMETER, 0},
    {"x10", 16, EFI_INVALID_PARAMETER, 0},
    {"0xG", 16, EFI_INVALID_PARAMETER, 0},
    {"", 16, EFI_INVALID_PARAMETER, 0},
};

TEST(StrictConversion, Table) {
  for (const StrictCase &Case : kStrictCases) {
    SCOPED_TRACE(testing::Message() << "\"" << Case.Text << "\" base " << Case.Base);
    std::u16string Wide = Widen(Case.Text);
    // A marker that no row expects as its value, so a store on failure shows up even if it stores
    // 0.
    UINT64 Narrow8 = 0x5A5A;
    UINT64 Wide16 = 0x5A5A;
    EFI_STATUS NarrowStatus = Case.Base == 10 ? AsciiStrDecimalToUint64Strict(Case.Text, &Narrow8)
                                              : AsciiStrHexToUint64Strict(Case.Text, &Narrow8);
    EFI_STATUS WideStatus = Case.Base == 10 ? StrDecimalToUint64Strict(Wide.c_str(), &Wide16)
                                            : StrHexToUint64Strict(Wide.c_str(), &Wide16);
    EXPECT_EQ(NarrowStatus, Case.Status);
    EXPECT_EQ(WideStatus, Case.Status);
    UINT64 Expected = Case.Status == EFI_SUCCESS ? Case.Value : 0x5A5A;  // untouched on failure
    EXPECT_EQ(Narrow8, Expected);
    EXPECT_EQ(Wide16, Expected);
  }
  UINT64 Value = 0;
  EXPECT_EQ(StrDecimalToUint64Strict(nullptr, &Value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(StrHexToUint64Strict(u"1", nullptr), EFI_INVALID_PARAMETER);
}

// The size counts CHAR16 elements including the NUL: "abcde" fills 6 exactly, "abcdef" would need
// 7. For an append the text already there counts too, so "ab" plus "cdef" needs 7 and is refused
// with "ab" left whole.
TEST(StringCopies, FitOrWriteNothing) {
  CHAR16 Buffer[6] = {u'Z', u'Z', u'Z', u'Z', u'Z', u'Z'};
  EXPECT_EQ(StrCpyS(Buffer, 6, u"abcdef"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Buffer[0], u'Z');
  EXPECT_EQ(StrCpyS(Buffer, 6, u"abcde"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Buffer), u"abcde");

  EXPECT_EQ(StrCpyS(Buffer, 6, u"ab"), EFI_SUCCESS);
  EXPECT_EQ(StrCatS(Buffer, 6, u"cdef"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string(Buffer), u"ab");
  EXPECT_EQ(StrCatS(Buffer, 6, u"cde"), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Buffer), u"abcde");
  // A destination with no NUL inside DestMax is not a string to append to.
  CHAR16 Unterminated[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(StrCatS(Unterminated, 3, u""), EFI_INVALID_PARAMETER);
  EXPECT_EQ(StrCpyS(Buffer, 0, u""), EFI_INVALID_PARAMETER);
  EXPECT_EQ(StrCpyS(nullptr, 6, u""), EFI_INVALID_PARAMETER);

  CHAR8 Narrow8[4];
  // U+0142 has the low byte 0x42, which is 'B'.
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"A\u0142c", Narrow8, 4), EFI_SUCCESS);
  EXPECT_STREQ(Narrow8, "ABc") << "narrowing keeps the low byte";
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"abcd", Narrow8, 4), EFI_BUFFER_TOO_SMALL);
  // The escape ends at x, which is no hex digit, so this is the byte E9h and then 'x'. Sign
  // extension would turn the first into FFE9h.
  EXPECT_EQ(AsciiStrToUnicodeStrS("\xE9x", Buffer, 6), EFI_SUCCESS);
  EXPECT_EQ(Buffer[0], 0xE9) << "widening zero-extends";
  EXPECT_EQ(AsciiStrCpyS(Narrow8, 4, "xyz"), EFI_SUCCESS);
  EXPECT_STREQ(Narrow8, "xyz");
}

// Only the sign of an unequal result is checked. A null string compares equal to an empty one and
// has length 0. The sizes are in bytes and include the NUL, so u"ab" is 3 elements of 2 bytes, 6
// in all.
TEST(StringCompare, OrderAndBounds) {
  EXPECT_EQ(StrCmp(u"abc", u"abc"), 0);
  EXPECT_LT(StrCmp(u"abc", u"abd"), 0);
  EXPECT_GT(StrCmp(u"abcd", u"abc"), 0);
  EXPECT_EQ(StrnCmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(StrCmp(nullptr, u""), 0);
  // Bytes compare unsigned: E9h sorts after 'z'.
  EXPECT_GT(AsciiStrCmp("\xE9", "z"), 0);
  EXPECT_EQ(AsciiStrnCmp("-type", "-typo", 4), 0);
  EXPECT_EQ(StrSize(u"ab"), 6U);
  EXPECT_EQ(AsciiStrSize(""), 1U);
  EXPECT_EQ(StrLen(nullptr), 0U);
}

}  // namespace
