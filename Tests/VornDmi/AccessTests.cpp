// Structure search, the -viewall loop, the version code and the -smbiosinfo summary.
#include <cstring>

#include "Guids.h"
#include "ViewFixture.h"

namespace {

// A type 7 structure of SMBIOS 2.0 length with one string.
std::vector<UINT8> Cache(UINT8 Tag) {
  // Fifteen bytes (0Fh) before the strings. The 1 at offset 4 is the socket designation, a string
  // number counted from 1, so it selects "Cache" plus the tag; every later field is zero.
  return SmbiosStructure({7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"Cache" + std::to_string(Tag)});
}

class AccessTest : public ViewTest {};

TEST_F(AccessTest, FindStructureCountsInstancesOfTheType) {
  // The type 29 structure sits between the caches so that the position in the table and the
  // instance number differ: caches 0, 1 and 2 are records 0, 2 and 3.
  mSmbios.Publish({Cache(0), SmbiosStructure({29, 0, 0, 0}, {}), Cache(1), Cache(2)}, 2, 8);
  SMBIOS_STRUCTURE *Record = nullptr;
  UINT16 Handle = 0;

  EXPECT_EQ(FindStructure(7, 0, &Record, &Handle), EFI_SUCCESS);
  // One call is enough for instance 0, as the search stops at the match.
  EXPECT_EQ(mSmbios.mGetNextCalls, 1u);
  EXPECT_EQ(Record, mSmbios.Record(0));
  EXPECT_EQ(Handle, 0x100);

  // Instance 2 is record 3 with handle 0x103, because the type 29 structure is not counted. A
  // successful search prints nothing.
  EXPECT_EQ(Capture([&] { EXPECT_EQ(FindStructure(7, 2, &Record, &Handle), EFI_SUCCESS); }), "");
  EXPECT_EQ(Record, mSmbios.Record(3));
  EXPECT_EQ(Handle, 0x103);

  // Instances count from 0, so 3 is one past the last cache. A type that is absent altogether
  // gives the same message and status.
  EXPECT_EQ(Capture([&] { EXPECT_EQ(FindStructure(7, 3, &Record, &Handle), EFI_NOT_FOUND); }),
            "Number is invalid\n");
  EXPECT_EQ(Capture([&] { EXPECT_EQ(FindStructure(42, 0, &Record, &Handle), EFI_NOT_FOUND); }),
            "Number is invalid\n");
}

TEST_F(AccessTest, ViewAllNumbersStructuresInGetNextOrder) {
  mSmbios.Publish({Cache(0), Cache(1), SmbiosStructure({29, 0, 0, 0}, {}), Cache(2), SmbiosStructure({29, 0, 0, 0}, {})},
                  2, 8);
  // EFI_NOT_FOUND is the normal end here: it comes back even though three structures were shown.
  std::string Output = Capture([] { EXPECT_EQ(ShowAllOfType(7), EFI_NOT_FOUND); });
  std::string Expected;
  // Number counts caches only, so the one behind the type 29 structure is still number 2.
  for (int Number = 0; Number < 3; Number++) {
    Expected += ViewHeader(7, (UINT8)Number);
    Expected += "Socket Designation                   :Cache" + std::to_string(Number) + "\n";
    // The rest of a 2.0-length cache structure.
    Expected +=
        "Operational Mode                     :Write Through             \n"
        "Cache Memory                         :Disabled\n"
        "Location, relative to the CPU module :Internal\n"
        "Cache Socketed                       :Not Socketed\n"
        "Cache Level                          :01\n"
        "Maximum Size                         :0 KB\n"
        "Installed Size                       :0 KB\n"
        "Supported SRAM Type                  :Use param /view Type Number 11 show filed info\n"
        "Current SRAM                         :Use param /view Type Number 13 show filed info\n";
  }
  EXPECT_EQ(Output, Expected);

  // -view 7 1 shows the second block of -viewall 7.
  SMBIOS_STRUCTURE *Record = nullptr;
  UINT16 Handle;
  ASSERT_EQ(FindStructure(7, 1, &Record, &Handle), EFI_SUCCESS);
  std::string Second = Capture([&] { ShowStructure(7, 1, Record); });
  // Searched as a substring, since the output of the whole type also holds the blocks before and
  // after it.
  EXPECT_NE(Output.find(Second), std::string::npos);

  // A type without a view prints the message once per structure.
  EXPECT_EQ(Capture([] { ShowAllOfType(29); }),
            "This type not support or not exist\nThis type not support or not exist\n");
}

TEST_F(AccessTest, ViewAllOfAnAbsentTypeOrTheEndOfTable) {
  mSmbios.Publish({Cache(0)}, 2, 1);
  EXPECT_EQ(Capture([] { EXPECT_EQ(ShowAllOfType(42), EFI_NOT_FOUND); }), "Type42 not exist or is empty\n");
  EXPECT_EQ(Capture([] { EXPECT_EQ(ShowAllOfType(29), EFI_NOT_FOUND); }), "Type29 not exist or is empty\n");

  // Reset so that the count below belongs to the type 127 call alone, which is answered without
  // walking the table and succeeds. The handle 65279 is 0xFEFF.
  mSmbios.mGetNextCalls = 0;
  EXPECT_EQ(Capture([] { EXPECT_EQ(ShowAllOfType(127), EFI_SUCCESS); }),
            "-------------------------------------------------------------------------\n"
            "Type : 127\nHandle : 65279\n");
  EXPECT_EQ(mSmbios.mGetNextCalls, 0u);
}

// Flags selects the entry points to publish, Major and Minor are the version they carry, and the
// protocol pair is kept different in each row so that the result shows which source was used.
struct VERSION_CASE {
  UINT32 Flags;
  UINT8 Major, Minor;
  UINT8 ProtocolMajor, ProtocolMinor;
  // Ten times the major version plus the minor one: 2.8 gives 28.
  UINT64 Code;
};

TEST_F(AccessTest, VersionCodeSources) {
  const VERSION_CASE Cases[] = {
      {FAKE_ENTRY_2X | FAKE_ENTRY_3X, 2, 8, 3, 3, 28},  // the 2.x entry point wins
      {FAKE_ENTRY_2X, 3, 3, 2, 0, 33},
      {FAKE_ENTRY_3X, 3, 2, 2, 0, 32},  // only a 3.0 entry point: its version
      {0, 0, 0, 3, 1, 31},              // neither: the protocol's version
  };
  for (const VERSION_CASE &Case : Cases) {
    // The code is kept once it has been computed, so each row needs a fresh boot; without it the
    // 28 of the first row would come back for the others.
    mSmbios.Boot();
    mSmbios.mProtocol.MajorVersion = Case.ProtocolMajor;
    mSmbios.mProtocol.MinorVersion = Case.ProtocolMinor;
    mSmbios.Publish({Cache(0)}, Case.Major, Case.Minor, Case.Flags);
    EXPECT_EQ(GetSmbiosVersionCode(), Case.Code) << Case.Flags;
  }
}

TEST_F(AccessTest, VersionCodeIsComputedOnce) {
  mSmbios.Publish({Cache(0)}, 2, 8);
  Capture([&] { ShowStructure(7, 0, mSmbios.Record(0)); });
  EXPECT_EQ(mSmbiosVersionCode, 28u);
  // A second computation would now give 21, so the 28 expected below proves that the stored code
  // is used.
  mSmbios.Entry2x()->MinorVersion = 1;
  Capture([&] { ShowStructureField(7, 0, mSmbios.Record(0), 4); });
  EXPECT_EQ(GetSmbiosVersionCode(), 28u);
}

TEST_F(AccessTest, SmbiosInfoSummary) {
  // Nothing has been published yet, so there is no entry point to read.
  EXPECT_EQ(Capture([] { ShowSmbiosInfo(); }), "Get SmbiosTable failed\n");

  // Only a 3.0 entry point: the summary reads the 2.x one alone.
  mSmbios.Publish({Cache(0)}, 3, 3, FAKE_ENTRY_3X);
  EXPECT_EQ(Capture([] { ShowSmbiosInfo(); }), "Get SmbiosTable failed\n");

  // Starts afresh so that the 3.0 entry point published above is gone.
  mSmbios.Boot();
  mSmbios.Publish({Cache(0), Cache(1)}, 3, 3, FAKE_ENTRY_2X);
  SMBIOS_TABLE_ENTRY_POINT *Entry = mSmbios.Entry2x();
  // Printed as a segment and an offset: 0xF0A10 shifted right by four bits is F0A1, and the low
  // four bits leave offset 0.
  Entry->TableAddress = 0x000F0A10;
  Entry->TableLength = 0x1ABC;
  Entry->MaxStructureSize = 0xBE;
  // Deliberately unlike the two structures published, so the output shows that the number is taken
  // from this field and not counted.
  Entry->NumberOfSmbiosStructures = 0x2F;
  EXPECT_EQ(Capture([] { ShowSmbiosInfo(); }),
            "SMBIOS Version                    :0303\n"
            "Number Of Structures              :2F\n"
            "Largest Structure Size            :BE\n"
            "Segment Address Of Storage Buffer :F0A1\n"
            "Offset Address Of Storage Buffer  :0\n"
            "Size Of Storage Buffer            :1ABC\n"
            "EPS Location                      : NULL\n"
            "PnP Head Location                 : NULL\n");
}

TEST_F(AccessTest, StringWalkHelpers) {
  std::vector<UINT8> Bytes = SmbiosStructure({7, 0, 0, 0, 1}, {"One", "Two"});
  const SMBIOS_STRUCTURE *Structure = (const SMBIOS_STRUCTURE *)Bytes.data();
  const CHAR8 *First = FirstString(Structure);
  EXPECT_STREQ(First, "One");
  EXPECT_STREQ(NextString(First), "Two");
  // After the last string the walk lands on the extra zero byte that closes the string set, which
  // is how a caller knows to stop.
  EXPECT_EQ(*NextString(NextString(First)), 0);
}

}  // namespace
