// -type: the argument forms, the local update and the change buffer sent with PnP 52h.
#include "FakeFirmware.h"

#include <algorithm>
#include <cstring>

namespace {

// The string numbers 1 to 6 stand at offsets 4 to 7, 19h and 1Ah, and the UUID bytes A0h to AFh at
// 8 to 17h, so a test can tell which field was touched. Only the low byte of Handle is stored, so
// handles must stay below 100h.
std::vector<UINT8> TypeOne(UINT16 Handle) {
  std::vector<UINT8> Bytes(0x1B, 0);
  Bytes[0] = 1;
  Bytes[1] = 0x1B;
  Bytes[2] = (UINT8)Handle;
  Bytes[4] = 1;
  Bytes[5] = 2;
  Bytes[6] = 3;
  Bytes[7] = 4;
  for (UINTN Index = 0; Index < 16; Index++) {
    Bytes[8 + Index] = (UINT8)(0xA0 + Index);
  }
  Bytes[0x19] = 5;
  Bytes[0x1A] = 6;
  return Bytes;
}

class EditTest : public FakeFirmware {
 protected:
  VOID SetUp() override {
    FakeFirmware::SetUp();
    AddStructure(TypeOne(1), {"Halvane", "Product", "1.0", "SN123", "SKU", "Family"});
    AddStructure(TypeOne(2), {"Second"});
    // Offset 8 holds string number 4 ("A"), while offset 5 holds a plain value: the first is used
    // as an editable field and the second as a refused one.
    AddStructure({3, 0x0D, 3, 0, 1, 3, 2, 3, 4, 3, 3, 3, 2}, {"Maker", "V1", "S", "A"});
    AddStructure({11, 5, 0x0B, 0, 3}, {"one", "two", "three"});
  }

  // The change buffer of the last 52h request, as the tool copied it to the mailbox.
  std::vector<UINT8> LastChange() {
    // Searched from the newest request back, since mRequests grows over all runs of a test.
    for (auto It = mRequests.rbegin(); It != mRequests.rend(); ++It) {
      if (It->Command == SW_SMI_PNP_SMBIOS &&
          ReadUnaligned<UINT16>(It->Data.data()) == PNP_SET_SMBIOS_STRUCTURE) {
        // Data begins at mailbox offset 1Ch, so offsets counted from the mailbox base are reduced
        // by that much. The recorded copy has 64 bytes of Data, so a longer change buffer is cut
        // here.
        UINTN Start = PNP_MAILBOX_CHANGE_BUFFER - 0x1C;
        return std::vector<UINT8>(It->Data.begin() + Start, It->Data.end());
      }
    }
    // Empty means that no 52h request was sent. Tests that read a header from the result rely on a
    // request having gone out.
    return {};
  }

  // Holds while the tool record stays first. A further SetToolInfo call adds that record again
  // behind the others and shifts these indexes.
  const UINT8 *Record(UINTN Index) { return mSmbios.Bytes(Index + 1); }  // after the 224 record
};

// One edit seen from both sides: the local update names a string by its number, while the firmware
// request carries the field offset and the structure's handle. For type 1, offset 5 holds the
// value 2, so the local call gets string 2 and the request gets offset 5.
struct CHANGE_CASE {
  std::vector<std::string> Words;
  UINTN StringNumber;   // of the local UpdateString
  std::string Text;
  UINT8 FieldOffset;
  UINT8 Handle;
};

// The words after the offset are joined with single spaces into one value. For type 11 the third
// word is the string index itself, so StringNumber and FieldOffset are both 2 there. Offset 25 is
// 19h, where TypeOne stores string number 5.
TEST_F(EditTest, StringChanges) {
  CHANGE_CASE Cases[] = {
      {{"1", "0", "5", "Halvane"}, 2, "Halvane", 5, 1},
      {{"1", "0", "5", "New", "Product", "Name"}, 2, "New Product Name", 5, 1},
      {{"1", "0", "25", "SKU-9"}, 5, "SKU-9", 25, 1},
      {{"3", "0", "8", "Tag"}, 4, "Tag", 8, 3},
      {{"11", "0", "2", "OemString"}, 2, "OemString", 2, 0x0B},
  };
  for (const CHANGE_CASE &Case : Cases) {
    // Cleared for each case, so that the count of one below belongs to this edit alone.
    mSmbios.mUpdateStrings.clear();
    std::vector<std::string> Words = Case.Words;
    Words.insert(Words.begin(), "-type");
    EXPECT_EQ(Run(Words), EFI_SUCCESS) << Case.Text;
    EXPECT_EQ(mOutput, "UpdateSmbios Success!\n");
    ASSERT_EQ(mSmbios.mUpdateStrings.size(), 1U);
    EXPECT_EQ(mSmbios.mUpdateStrings[0].first, Case.StringNumber);
    EXPECT_EQ(mSmbios.mUpdateStrings[0].second, Case.Text);
    std::vector<UINT8> Change = LastChange();
    const DMI_CHANGE_HEADER *Header = (const DMI_CHANGE_HEADER *)Change.data();
    EXPECT_EQ(Header->Command, DMI_STRING_CHANGE);
    EXPECT_EQ(Header->FieldOffset, Case.FieldOffset);
    EXPECT_EQ((UINT32)Header->ChangeMask, 0U);
    EXPECT_EQ((UINT32)Header->ChangeValue, 0U);
    // The length includes the terminating zero: "Halvane" is sent as 8 bytes.
    EXPECT_EQ(Header->DataLength, Case.Text.size() + 1);
    EXPECT_EQ(Header->StructureHandle, Case.Handle);
    // The text follows the 16-byte header and is read up to its zero, so the texts of these cases
    // must be short enough to fit the recorded 64 bytes.
    EXPECT_EQ(std::string((const char *)Change.data() + 16), Case.Text);
  }
}

// The bytes are stored in the order typed, with no swapping of the UUID's fields. A word above FFh
// keeps its low byte, so 1FF becomes FFh.
TEST_F(EditTest, UuidFromSixteenHexWordsIsWrittenInPlace) {
  EXPECT_EQ(Run({"-type", "1", "0", "8", "11", "22", "33", "44", "55", "66", "77", "88", "99", "00", "11", "22",
                 "33", "44", "55", "1FF"}),
            EFI_SUCCESS);
  const UINT8 Expected[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                              0x99, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFF};
  EXPECT_EQ(memcmp(Record(0) + 8, Expected, 16), 0);
  // The first string is set again so that the structure is published anew.
  ASSERT_EQ(mSmbios.mUpdateStrings.size(), 1U);
  EXPECT_EQ(mSmbios.mUpdateStrings[0], std::make_pair((UINTN)1, std::string("Halvane")));
  std::vector<UINT8> Change = LastChange();
  const DMI_CHANGE_HEADER *Header = (const DMI_CHANGE_HEADER *)Change.data();
  // A UUID goes out as a block change with a length of exactly 16 and no terminator, unlike the
  // string change.
  EXPECT_EQ(Header->Command, DMI_BLOCK_CHANGE);
  EXPECT_EQ(Header->FieldOffset, 8);
  EXPECT_EQ(Header->DataLength, 16);
  EXPECT_EQ(Header->StructureType, 1);
  EXPECT_EQ(Header->StructureLength, 0x1B);
  EXPECT_EQ(memcmp(Change.data() + 16, Expected, 16), 0);
}

// A single word at the UUID offset is taken as text even when it is valid hex, as "abc" is. Its
// characters are stored as 61h 62h 63h and the rest of the 16 bytes are zero.
TEST_F(EditTest, TextOnTheUuidOfASecondStructure) {
  EXPECT_EQ(Run({"-type", "1", "1", "8", "abc"}), EFI_SUCCESS);
  const UINT8 Expected[16] = {'a', 'b', 'c'};
  EXPECT_EQ(memcmp(Record(1) + 8, Expected, 16), 0);
  // The vector that LastChange returns lives until the end of this statement, so the header
  // pointer must not be kept beyond it.
  EXPECT_EQ(((const DMI_CHANGE_HEADER *)LastChange().data())->DataLength, 16);
}

// Each refusal must leave the strings alone. The word counts border on the accepted forms: three
// words lack a value, and 20 exceed the 19 of a full UUID edit. Two words at offset 8 are neither
// one text nor 16 bytes. Type 11 counts its strings from 1, so index 0 is refused.
TEST_F(EditTest, RefusedArguments) {
  const char *BadWord = "Input type number offset should be dec and uuid should be hex\n";
  const char *FieldMap = "Smbios only allow change string and uuid,and only support type 0,1,2,3,4,11\n";
  struct CASE {
    std::vector<std::string> Words;
    EFI_STATUS Status;
    std::string Output;
  } Cases[] = {
      {{"1", "0", "5"}, EFI_INVALID_PARAMETER, "Not support parameter!\n"},
      {std::vector<std::string>(20, "1"), EFI_INVALID_PARAMETER, "Not support parameter!\n"},
      {{"1", "x", "5", "a"}, EFI_INVALID_PARAMETER, BadWord},
      {{"1", "0", "8", "11", "22"}, EFI_INVALID_PARAMETER, "Input uuid length should be 16\n"},
      {{"1", "0", "8", "11", "22", "33", "44", "55", "66", "77", "88", "99", "00", "11", "22", "33", "44", "55",
        "1G"},
       EFI_INVALID_PARAMETER, BadWord},
      {{"3", "0", "5", "x"}, EFI_INVALID_PARAMETER, FieldMap},
      {{"11", "0", "0", "x"}, EFI_INVALID_PARAMETER, FieldMap},
      {{"1", "5", "5", "x"}, EFI_NOT_FOUND, "Number is invalid\n"},
      {{"1", "0", "5", std::string(1024, 'n')}, EFI_INVALID_PARAMETER,
       "New value is too long, at most 1023 characters\n"},
  };
  for (const CASE &Case : Cases) {
    std::vector<std::string> Words = Case.Words;
    Words.insert(Words.begin(), "-type");
    mSmbios.mUpdateStrings.clear();
    EXPECT_EQ(Run(Words), Case.Status) << Case.Output;
    EXPECT_EQ(mOutput, Case.Output);
    EXPECT_TRUE(mSmbios.mUpdateStrings.empty());
  }
}

// Two structures with one handle, as real tables have: the protocol and the driver would change the
// first of them whichever the user chose, so neither is changed. The fake's GetNext resumes after the
// first structure of a handle, as a simple firmware does, so a walk that starts before the repeat goes
// round in circles: that is refused too, and ends.
TEST_F(EditTest, RepeatedHandleIsNotEdited) {
  // Handle 2 now belongs to numbers 1 and 2. Number 0 has handle 1, which is unique, yet it is
  // refused as well: the walk from it runs 2, 3, 0Bh, 2 and then 3 again without reaching an end.
  AddStructure(TypeOne(2), {"Third"});
  struct {
    const char *Number;
    const char *Output;
  } const Cases[] = {
      {"1", "Handle 0002 belongs to more than one structure: not changed\n"},
      {"2", "Handle 0002 belongs to more than one structure: not changed\n"},
      {"0", "The SMBIOS structures repeat a handle and cannot be walked to their end: not changed\n"},
  };
  for (const auto &Case : Cases) {
    mSmbios.mUpdateStrings.clear();
    // Cleared so that LastChange can only find a request of this case.
    mRequests.clear();
    EXPECT_EQ(Run({"-type", "1", Case.Number, "5", "New"}), EFI_UNSUPPORTED) << Case.Number;
    EXPECT_EQ(mOutput, Case.Output);
    EXPECT_TRUE(mSmbios.mUpdateStrings.empty());
    EXPECT_TRUE(LastChange().empty());
  }
}

// 1023 characters and the terminator make 1024 bytes, the counterpart of the refused
// 1024-character value. The text is compared in the local update, because a recorded request keeps
// just 64 bytes.
TEST_F(EditTest, LongestTextIsSentWhole) {
  std::string Text(1023, 'n');
  EXPECT_EQ(Run({"-type", "1", "0", "5", Text}), EFI_SUCCESS);
  ASSERT_EQ(mSmbios.mUpdateStrings.size(), 1U);
  EXPECT_EQ(mSmbios.mUpdateStrings[0].second, Text);
}

TEST_F(EditTest, LockedFlashStopsBeforeAnything) {
  mLocked = TRUE;
  EXPECT_EQ(Run({"-type", "1", "0", "5", "x"}), EFI_WRITE_PROTECTED);
  EXPECT_EQ(mOutput, "Flash is locked, please unlock first\n");
  EXPECT_TRUE(mSmbios.mUpdateStrings.empty());
}

// A query that fails is not treated as locked: both failure lines are printed and the edit is
// carried out.
TEST_F(EditTest, FailedLockQueryGoesOn) {
  mLockStatus = EFI_DEVICE_ERROR;
  EXPECT_EQ(Run({"-type", "1", "0", "5", "x"}), EFI_SUCCESS);
  EXPECT_EQ(mOutput, "Query flash Lock Status failed\nGet lock status failed\nUpdateSmbios Success!\n");
}

// A firmware without the handlers leaves the mailbox as the last request left it: a success there
// must not be read as the answer.
TEST_F(EditTest, UnansweredRequestsFailInsteadOfReadingTheLastStatus) {
  mNoHandler = TRUE;
  Mailbox()->Status = 0;
  // The local update was done, the record was not: a warning.
  EXPECT_EQ(Run({"-type", "1", "0", "5", "x"}), EFI_WARN_WRITE_FAILURE);
  EXPECT_EQ(mOutput, "Query flash Lock Status failed\nGet lock status failed\nUpdateSmbios failed!\n");
  EXPECT_EQ(mSmbios.mUpdateStrings.size(), 1U);
}

TEST_F(EditTest, EveryRequestGoesOutWithItsNoAnswerPreset) {
  // With a password set, -unlock has to send the presence query and the check before the unlock
  // command, which brings those requests into the record too.
  mAdminPassword = "pw";
  EXPECT_EQ(Run({"-unlock"}, u"pw\r"), EFI_SUCCESS);
  EXPECT_EQ(Run({"-type", "1", "0", "5", "x"}), EFI_SUCCESS);
  EXPECT_EQ(mOutput, "UpdateSmbios Success!\n");
  std::set<std::pair<UINT8, UINT32>> Seen;
  for (const SMI_RECORD &Request : mRequests) {
    // The two commands keep their function code in different places: SubFunction for the service,
    // the first word of Data for PnP.
    UINT32 Code = Request.Command == SW_SMI_SERVICE ? Request.SubFunction : ReadUnaligned<UINT16>(Request.Data.data());
    Seen.insert({Request.Command, Code});
    // Unanswered requests keep these values. The presence query has one of its own,
    // EFI_ACCESS_DENIED, which the tool reads as "no password set"; the others read as failures.
    UINT64 Preset = Request.Command == SW_SMI_PNP_SMBIOS ? DMI_FUNCTION_NOT_SUPPORTED
                    : Code == SUBFN_PASSWORD_PRESENT     ? EFI_ACCESS_DENIED
                                                         : EFI_NOT_READY;
    EXPECT_EQ(Request.Status, Preset) << std::hex << (UINT32)Request.Command << " " << Code;
  }
  const std::set<std::pair<UINT8, UINT32>> Expected = {
      {SW_SMI_SERVICE, SUBFN_PASSWORD_PRESENT},       {SW_SMI_SERVICE, SUBFN_VERIFY_PASSWORD},
      {SW_SMI_SERVICE, SUBFN_UNLOCK_FLASH},           {SW_SMI_SERVICE, SUBFN_GET_LOCK_STATUS},
      {SW_SMI_PNP_SMBIOS, PNP_GET_SMBIOS_STRUCTURE}, {SW_SMI_PNP_SMBIOS, PNP_SET_SMBIOS_STRUCTURE}};
  // Comparing whole sets catches a request that is missing as well as one of a new kind, whose
  // preset would then need a rule above.
  EXPECT_EQ(Seen, Expected);
}

// A running table changed without its record ends with a warning; a failed local update keeps its error.
TEST_F(EditTest, RefusedSetReportsAWarningAfterALocalUpdate) {
  mSetStatus = DMI_SET_FAILED;
  EXPECT_EQ(Run({"-type", "1", "0", "5", "x"}), EFI_WARN_WRITE_FAILURE);
  EXPECT_EQ(mOutput, "UpdateSmbios failed!\n");
}

TEST_F(EditTest, UuidOnAStructureWithoutTheField) {
  // This structure takes index 1, ahead of the others, and so is type 1 number 0. Its formatted
  // area ends at 8, exactly where the UUID would begin, so byte 8 is already the string "a" and a
  // UUID written there would destroy it.
  mSmbios.Add({1, 8, 9, 0, 1, 2, 3, 4, 'a', 0, 0}, 1);
  EXPECT_EQ(Run({"-type", "1", "0", "8", "11", "22", "33", "44", "55", "66", "77", "88", "99", "00", "11", "22",
                 "33", "44", "55", "66"}),
            EFI_UNSUPPORTED);
  EXPECT_EQ(mOutput, "The structure has no UUID field\nUpdateSmbios Success!\n");
  EXPECT_EQ(mSmbios.Bytes(1)[8], 'a');
}

// The string area starts at the structure's own length. Taking the fixed 1Bh instead of 19h would
// read "der Maker" and publish that as the first string.
TEST_F(EditTest, UuidOfAShorterStructureRepublishesItsRealFirstString) {
  // A type-1 structure of an older version ends its formatted area at 19h, not 1Bh.
  std::vector<UINT8> Older = TypeOne(9);
  Older.resize(0x19);
  Older[1] = 0x19;
  AddStructure(Older, {"Older Maker", "Older Product"});
  // Moves the new structure from the end to index 1, behind the tool record, so that it becomes
  // type 1 number 0.
  std::rotate(mSmbios.mRecords.begin() + 1, mSmbios.mRecords.end() - 1, mSmbios.mRecords.end());
  EXPECT_EQ(Run({"-type", "1", "0", "8", "auto"}), EFI_SUCCESS);
  ASSERT_EQ(mSmbios.mUpdateStrings.size(), 1U);
  EXPECT_EQ(mSmbios.mUpdateStrings[0], std::make_pair((UINTN)1, std::string("Older Maker")));
}

// The first eight bytes depend on the time alone and must repeat for equal times; the last eight
// must differ between two calls.
TEST(AutomaticUuid, DateHalfFollowsTheCalendarRandomHalfDiffers) {
  EFI_TIME Time = {};
  Time.Year = 2024;
  Time.Month = 3;
  Time.Day = 15;
  UINT8 First[16] = {};
  UINT8 Second[16] = {};
  BuildAutomaticUuid(&Time, First);
  BuildAutomaticUuid(&Time, Second);
  // days = 161255; (days * 86400) mod 2^32 = 1047530112 seconds, in microseconds.
  UINT64 Stamp = 1047530112ULL * 1000000ULL;
  EXPECT_EQ(memcmp(First, &Stamp, 8), 0);
  EXPECT_EQ(memcmp(First, Second, 8), 0);
  EXPECT_NE(memcmp(First + 8, Second + 8, 8), 0);

  // The dates lie on both sides of a year's end and of a leap day: from 31 December 2023 to 15
  // March 2024 is 31 + 29 + 15 = 75 days, 161180 to 161255.
  struct CASE {
    UINT16 Year;
    UINT8 Month, Day, Hour, Minute, Second;
    UINT64 Days;
  } Cases[] = {{2024, 3, 15, 0, 0, 0, 161255}, {2025, 1, 1, 0, 0, 0, 161547},
               {2023, 12, 31, 23, 59, 59, 161180}};
  for (const CASE &Case : Cases) {
    EFI_TIME At = {};
    At.Year = Case.Year;
    At.Month = Case.Month;
    At.Day = Case.Day;
    At.Hour = Case.Hour;
    At.Minute = Case.Minute;
    At.Second = Case.Second;
    UINT8 Uuid[16];
    BuildAutomaticUuid(&At, Uuid);
    // Only the seconds of the whole days are cut to 32 bits; the time of day is added afterwards
    // in 64 bits. For the last case 161180 days leave 1041050112, and 86399 more give 1041136511
    // seconds, then scaled to microseconds.
    UINT64 Expected = ((UINT64)(UINT32)(Case.Days * 86400ULL) +
                       ((UINT64)Case.Hour * 60 + Case.Minute) * 60 + Case.Second) * 1000000ULL;
    EXPECT_EQ(memcmp(Uuid, &Expected, 8), 0) << Case.Year;
  }
}

}  // namespace
