// The update policy read from the setup items database: values by name hash over entries 0 to N, the
// faults of a database, and what a load that fails leaves.
#include <cstdio>
#include <cstring>

#include "FirmwareVolumes.h"
#include "FlashFixture.h"
#include "Guids.h"
#include "ServicesLib.h"
#include "SetupItemsService.h"

namespace {

// With the defaults, Setup starts with the bytes 05 01 01. BootDelay's 5 differs from the policy
// values, so a read of the wrong byte shows in the result. The three items become entries 1 to 3,
// after the reserved entry 0.
const char kPolicyDatabase[] = R"json({
  "variables": [
    {"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 16},
    {"name": "Locked", "guid": "66666666-7777-8888-9999-AAAAAAAAAAAA", "attributes": 3, "size": 4}
  ],
  "items": [
    {"name": "BootDelay", "variable": "Setup", "offset": 0, "kind": "numeric", "default": 5, "min": 0, "max": 10},
    {"name": "UpdataBiosNeedSVP", "variable": "Setup", "offset": 1, "kind": "checkbox", "default": 1, "values": [0, 1]},
    {"name": "PreventBiosRollBack", "variable": "Setup", "offset": 2, "kind": "checkbox", "default": 1, "values": [0, 1]}
  ]
})json";

// Changes the first match only. Text that is not found fails the test, so a case cannot quietly
// run on the unchanged database.
std::string Replace(std::string Text, const std::string &From, const std::string &To) {
  size_t At = Text.find(From);
  EXPECT_NE(At, std::string::npos) << From;
  return At == std::string::npos ? Text : Text.replace(At, From.size(), To);
}

// Item record k of a built tables section (entry 0 is the reserved one).
UINTN ItemRecord(const SETUP_DB_IMAGE &Image, UINTN Entry) {
  // The tables begin with the number of variables. The variable records follow the header and the
  // item records follow those, so entry 0 starts right after the last variable record.
  UINT32 Variables;
  memcpy(&Variables, Image.Tables.data(), sizeof(Variables));
  return sizeof(SETUP_ITEMS_DB_HEADER) + Variables * sizeof(SETUP_VARIABLE_RECORD) + Entry * sizeof(SETUP_ITEM_RECORD);
}

// Overwrites the record in place without checking Entry, which must be one the image has: 0 to 3
// for the database above.
void PutRecord(SETUP_DB_IMAGE &Image, UINTN Entry, UINT32 VariableIndex, UINT16 Offset, UINT16 Length, UINT32 Hash) {
  SETUP_ITEM_RECORD Record = {VariableIndex, Offset, Length, Hash};
  memcpy(Image.Tables.data() + ItemRecord(Image, Entry), &Record, sizeof(Record));
}

class PolicyTest : public FlashFixture {
 protected:
  void TearDown() override {
    // The policy is released before the base class takes the machine down, so its memory goes back
    // and is counted while the host is still set up.
    Release();
    FlashFixture::TearDown();
  }
  // Frees the last load; it gives back all it took.
  void Release() {
    ReleaseUpdatePolicy();
    // mPoolBefore means something only after a Load, so the count is compared only then. A second
    // Release in a row skips it.
    if (mLoaded) {
      EXPECT_EQ(HostPoolBuffersInUse(), mPoolBefore);
    }
    mLoaded = FALSE;
  }
  // LoadUpdatePolicy on its own: what it printed; the values stay in mUpdatePolicy.
  std::string Load() {
    ServicesLibInit(nullptr, HostSystemTable());
    Release();
    // Taken after the previous load was released and before the new one, so the difference at the
    // next Release is exactly what this load kept.
    mPoolBefore = HostPoolBuffersInUse();
    mLoaded = TRUE;
    std::string Output;
    HostConsoleCapture(&Output);
    // LoadUpdatePolicy returns the same array whether or not it succeeds; the tests tell the two
    // apart by mUpdatePolicyLoaded and the output.
    EXPECT_EQ(LoadUpdatePolicy(), mUpdatePolicy);
    // The capture points to the local string, so it has to end before the function returns.
    HostConsoleCapture(nullptr);
    return Output;
  }
  UINTN mPoolBefore = 0;
  BOOLEAN mLoaded = FALSE;
  UINT64 NeedPassword() const { return mUpdatePolicy[UPDATE_POLICY_NEED_PASSWORD].Value; }
  UINT64 PreventRollBack() const { return mUpdatePolicy[UPDATE_POLICY_PREVENT_ROLLBACK].Value; }
};

TEST_F(PolicyTest, TheSampleMachineAsksNoPasswordAndRefusesRollbacks) {
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(NeedPassword(), 0u);
  EXPECT_EQ(PreventRollBack(), 1u);
  EXPECT_TRUE(mUpdatePolicyLoaded);
  // Both values are the reverse of the sample's 0 and 1, so a result left over from the first
  // load, or the two swapped, would fail.
  SetPolicy(1, 0);
  EXPECT_EQ(Load(), "");
  EXPECT_EQ(NeedPassword(), 1u);
  EXPECT_EQ(PreventRollBack(), 0u);
  // The names are found by the builder's hash of them: the debug lines show the lookups.
  std::string Log = DebugLog();
  EXPECT_NE(Log.find("GetVariable:Success\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("VariableParam->NameString:UpdataBiosNeedSVP\n"), std::string::npos) << Log;
  char Hash[32];
  snprintf(Hash, sizeof(Hash), "ItemNameHash:%X\n", SetupItemNameHash("UpdataBiosNeedSVP"));
  EXPECT_NE(Log.find(Hash), std::string::npos) << Log;
}

TEST_F(PolicyTest, ValuesFollowTheItemsAsTheDatabaseDescribesThem) {
  // Has to match the item in kPolicyDatabase character for character, or Replace reports it as
  // missing.
  const std::string Need =
      R"({"name": "UpdataBiosNeedSVP", "variable": "Setup", "offset": 1, "kind": "checkbox", "default": 1, "values": [0, 1]})";
  struct CASE {
    const char *Name;
    std::string Json;
    UINT64 NeedPassword;
    UINT64 PreventRollBack;
    std::string Output;
  } Cases[] = {
      {"both on", kPolicyDatabase, 1, 1, ""},
      {"a two-byte item holding 100h is 100h, not on",
       Replace(kPolicyDatabase, Need,
               R"({"name": "UpdataBiosNeedSVP", "variable": "Setup", "offset": 4, "length": 2, "kind": "numeric",
                   "default": "0x100", "min": 0, "max": "0xFFFF"})"),
       0x100, 1, ""},
      {"an item of a variable the tools may not touch stays 0",
       Replace(kPolicyDatabase, Need,
               R"({"name": "UpdataBiosNeedSVP", "variable": "Locked", "offset": 0, "kind": "checkbox", "default": 1,
                   "values": [0, 1]})"),
       0, 1, ""},
      {"a name one letter off is another item", Replace(kPolicyDatabase, "UpdataBiosNeedSVP", "UpdataBiosNeedSVp"), 0,
       1, ""},
      {"no policy names", Replace(Replace(kPolicyDatabase, "UpdataBiosNeedSVP", "Other1"), "PreventBiosRollBack", "Other2"),
       0, 0, ""},
      {"a name of 40 characters or more is passed over in silence",
       Replace(kPolicyDatabase, "BootDelay", std::string(45, 'L')), 1, 1, ""},
  };
  // The value is taken as it stands and not reduced to on or off. For the two-byte item the stored
  // bytes are 00 01: reading one byte would give 0, reading both gives 100h.
  for (const CASE &Case : Cases) {
    UseDatabase(Case.Json);
    EXPECT_EQ(Load(), Case.Output) << Case.Name;
    EXPECT_EQ(NeedPassword(), Case.NeedPassword) << Case.Name;
    EXPECT_EQ(PreventRollBack(), Case.PreventRollBack) << Case.Name;
  }
}

// Each row overwrites one record of a good database. The search starts at entry 0 and takes the
// first record whose hash matches, which is why a policy hash there yields BootDelay's 5. Two
// bytes at offset 15 would end at 17, past the 16 of Setup, so that value stays 0. The 12-byte
// item reads 05 01 01 00 and on as a little-endian number, 10105h.
TEST_F(PolicyTest, SpoiledItemRecordsAffectOnlyTheirNames) {
  UINT32 NeedHash = SetupItemNameHash("UpdataBiosNeedSVP");
  struct CASE {
    const char *Name;
    UINTN Entry;
    SETUP_ITEM_RECORD Record;
    UINT64 NeedPassword;
    UINT64 PreventRollBack;
    std::string Output;
  } Cases[] = {
      // The reserved entry takes part in the search, before the item of that name (BootDelay's byte, 5).
      {"the reserved entry with a policy hash", 0, {0, 0, 1, NeedHash}, 5, 1, ""},
      {"a name no entry carries", 1, {0, 0, 1, 0x12345678}, 1, 1, "BootDelay not exist\n"},
      {"a variable index out of range", 3, {9, 2, 1, SetupItemNameHash("PreventBiosRollBack")}, 1, 0,
       "PreventBiosRollBack: variable index 9 is out of range\n"},
      {"bytes outside the variable", 2, {0, 15, 2, NeedHash}, 0, 1,
       "UpdataBiosNeedSVP: 2 bytes at offset 15 lie outside its variable of 16 bytes\n"},
      {"an item longer than eight bytes reads its low eight", 2, {0, 0, 12, NeedHash}, 0x10105, 1, ""},
  };
  for (const CASE &Case : Cases) {
    // Built anew for every case, so the record spoiled by the previous one is whole again.
    SETUP_DB_IMAGE Image = UseDatabase(kPolicyDatabase);
    PutRecord(Image, Case.Entry, Case.Record.VariableIndex, Case.Record.ItemOffset, Case.Record.ItemLength,
              Case.Record.ItemNameHash);
    UseImage(Image);
    EXPECT_EQ(Load(), Case.Output) << Case.Name;
    EXPECT_EQ(NeedPassword(), Case.NeedPassword) << Case.Name;
    EXPECT_EQ(PreventRollBack(), Case.PreventRollBack) << Case.Name;
  }
}

TEST_F(PolicyTest, ALoadThatFailsLeavesBothValuesAtZeroAndNothingLoaded) {
  const std::string NoSection = "Get section gVornSetupItemsDBGuid failed\nLocatSetupItemsDb failed\n";
  // Kept for its sections, which are published again below after the database itself has been
  // withdrawn.
  SETUP_DB_IMAGE Image = UseDatabase(kPolicyDatabase);

  // No database in any volume.
  SetupItemsFirmwareUse(nullptr);
  EXPECT_EQ(Load(), NoSection);

  // Only the tables section: the names (instance 1) are missing; then no option records (instance 2).
  for (UINTN Sections : {1, 2}) {
    std::vector<FV_SECTION> Raw = {{EFI_SECTION_RAW, Image.Tables}, {EFI_SECTION_RAW, Image.Names}};
    // Cuts the list to the tables alone, then to the tables and names. Sections are found by their
    // position, so the one that is missing is always the next in order.
    Raw.resize(Sections);
    SetupItemsFirmwareUse(nullptr);
    ASSERT_EQ(FirmwareVolumePublish({{gVornSetupItemsDBGuid, EFI_FV_FILETYPE_FREEFORM, Raw}}, nullptr), EFI_SUCCESS);
    EXPECT_EQ(Load(), NoSection) << Sections;
    EXPECT_FALSE(mUpdatePolicyLoaded);
    EXPECT_EQ(NeedPassword(), 0u);
    // Frees the load and compares the pool count before the reboot, which could change the number
    // of buffers by itself.
    Release();
    // The boot publishes the volumes anew.
    Reboot();
  }

  // A variable the database describes that the firmware does not hold.
  PutVariable(u"Setup", {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
              SETUP_VARIABLE_ATTRIBUTES, nullptr);
  DebugLog();
  // Only the second message appears: the sections were found this time, and the load failed later,
  // on reading the variable.
  EXPECT_EQ(Load(), "LocatSetupItemsDb failed\n");
  EXPECT_FALSE(mUpdatePolicyLoaded);
  EXPECT_EQ(NeedPassword(), 0u);
  EXPECT_EQ(PreventRollBack(), 0u);
  EXPECT_NE(DebugLog().find("GetVariable:Not Found\n"), std::string::npos);
}

// The parameter starts at 7, a value the call would not produce by clearing it, so finding 7
// afterwards shows that a failed lookup leaves the caller's value alone.
TEST_F(PolicyTest, GetValueWithoutADatabaseIsUnsupported) {
  ServicesLibInit(nullptr, HostSystemTable());
  ReleaseUpdatePolicy();
  VARIABLE_PARAM Param = {"UpdataBiosNeedSVP", 7};
  EXPECT_EQ(GetValue(&Param), EFI_UNSUPPORTED);
  EXPECT_EQ(Param.ModifyValue, 7u);
  EXPECT_NE(DebugLog().find("GetValue() L"), std::string::npos);
}

}  // namespace
