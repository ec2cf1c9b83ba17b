// The setup items database code both tools share: the name hash, the mailbox and section sources, the
// per-item view with its limits, and a database whose records point where they should not.
#include <algorithm>
#include <functional>
#include <random>

#include "CfgFixture.h"
#include "MemoryLib.h"
#include "ServiceClient.h"
#include "SetupItemsService.h"

namespace {

using SetupItemDbTest = CfgFixture;

// RunTool takes a plain entry function, which cannot carry a capturing lambda, so the body travels
// through this variable. InTool sets it just before the run and InToolEntry calls it.
std::function<void()> mInTool;
EFI_STATUS EFIAPI InToolEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  mInTool();
  return EFI_SUCCESS;
}

// Runs Body as a tool on the machine (the services library set up), with the console captured.
std::string InTool(CfgFixture *Test, std::function<void()> Body) {
  (VOID)Test;
  // The body runs inside its own function, so a failed ASSERT in it leaves that body alone,
  // skipping the rest of it (a SetupItemDbFree at its end too), and the test goes on after InTool.
  mInTool = Body;
  return ::RunTool(InToolEntry, {"InTool"}).Output;
}

// A database loaded as VornCfg loads it, the tables built with NameLimit; released by the caller.
EFI_STATUS Load(SETUP_ITEM_DB *Db, UINTN NameLimit = SETUP_ITEM_NAME_MAX_LENGTH) {
  // Each step runs only if those before it succeeded, and the first error is what the caller gets.
  // The hash and name tables come last because they are built from the lists just read; that step
  // reports long or absent names on the console and does not change the status.
  EFI_STATUS Status = SmmInit();
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadTables(Db);
  }
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadVariables(Db);
  }
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadMailboxLists(Db);
  }
  if (!EFI_ERROR(Status)) {
    SetupItemDbBuildTables(Db, NameLimit);
  }
  return Status;
}

// Each step multiplies by 131 and adds the next byte. For "abc": 97, then 97 * 131 + 98 = 12805,
// then 12805 * 131 + 99 = 1677554.
TEST(SetupItemNameHash, Values) {
  struct CASE {
    const char *Name;
    UINT32 Hash;
  } Cases[] = {
      {"", 0}, {"a", 97}, {"abc", 1677554},
      // 32-bit wrap: ((...) * 131 + c) mod 2^32.
      {"zzzzzzzz", 0x4EA9CF20u},
  };
  for (const CASE &Case : Cases) {
    EXPECT_EQ(ItemNameHash(Case.Name), Case.Hash) << Case.Name;
  }
  // Checks the expected constant itself, without ItemNameHash. Reducing after each character keeps
  // the product below 2^40, so the 64-bit arithmetic cannot overflow.
  UINT64 Slow = 0;
  for (char C : std::string("zzzzzzzz")) {
    Slow = (Slow * 131 + (UINT8)C) % 0x100000000ULL;
  }
  EXPECT_EQ(Slow, 0x4EA9CF20u);
}

TEST_F(SetupItemDbTest, ListsComeInChunksOf4096) {
  struct CASE {
    // The sizes sit on both sides of a chunk border: 8192 bytes must take exactly two requests
    // with no empty third, while 8193 needs a third for a single byte.
    UINTN Size;
    std::vector<UINT32> Offsets;
  } Cases[] = {{4096, {0}}, {5000, {0, 4096}}, {8192, {0, 4096}}, {8193, {0, 4096, 8192}}};
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  ASSERT_TRUE(SetupDbParseJson(kTestDatabase, &Description, &Error));
  for (const CASE &Case : Cases) {
    SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
    // Bytes after the N names are part of the list, not of any item.
    while (Image.Names.size() < Case.Size) {
      // The filler holds no NUL, so the list ends in the middle of a string and the loader cannot
      // count on the list's own last byte to end it.
      Image.Names.push_back((UINT8)('a' + Image.Names.size() % 26));
    }
    UseImage(Image);
    // Empties the log, so that the offsets collected below belong to this size.
    mRequests.clear();
    SETUP_ITEM_DB Db = {};
    InTool(this, [&]() {
      ASSERT_EQ(Load(&Db), EFI_SUCCESS);
      ASSERT_EQ(Db.Names.Size, Case.Size);
      EXPECT_EQ(memcmp(Db.Names.Data, Image.Names.data(), Case.Size), 0);
      // The loader keeps one zero byte behind the list, outside Names.Size, so a string running to
      // the end of the list still stops there.
      EXPECT_EQ(Db.Names.Data[Case.Size], 0);
      // Item 11 is the last one, so its name lies directly before the filler and must end at its
      // own NUL.
      EXPECT_STREQ(SetupItemDbItemName(&Db, 11), "Hidden");
      SetupItemDbFree(&Db);
    });
    std::vector<UINT32> Offsets;
    // The request size stays 4096 even for a short rest: with 5000 bytes the second request starts
    // at 4096, where 904 bytes remain.
    for (const ECH_REQUEST &Request : Requests(SUBFN_READ_ITEM_NAMES)) {
      Offsets.push_back(Request.Offset);
      EXPECT_EQ(Request.Size, 4096u);
    }
    EXPECT_EQ(Offsets, Case.Offsets) << Case.Size;
  }
}

TEST_F(SetupItemDbTest, MailboxFailures) {
  struct CASE {
    // For a size query the second number picks the list: 0x0E names, 0x10 option records, 0x11
    // comments, 0x17 option texts. The read functions use 0 here.
    std::pair<UINT32, UINT32> Fail;  // SubFunction, selector of a size query
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {{SUBFN_QUERY_VALUE, 0x0E}, "Get Setup Items Name Size failed\n", EFI_NOT_FOUND},
      {{SUBFN_READ_ITEM_NAMES, 0}, "SubFunction: 43 return failed\nGet Setup Items Name failed\n",
       EFI_INVALID_PARAMETER},
      {{SUBFN_QUERY_VALUE, 0x10}, "Get Setup Items Option Size failed\n", EFI_NOT_FOUND},
      {{SUBFN_READ_ITEM_OPTIONS, 0}, "SubFunction: 44 return failed\nGet Setup Items option failed\n",
       EFI_INVALID_PARAMETER},
      {{SUBFN_READ_ITEM_COMMENTS, 0}, "SubFunction: 46 return failed\nGet Setup Items Name failed\n",
       EFI_INVALID_PARAMETER},
      {{SUBFN_READ_OPTION_TEXTS, 0}, "SubFunction: 49 return failed\nGet Setup Items option oneof failed\n",
       EFI_INVALID_PARAMETER},
      // The optional lists may be missing.
      {{SUBFN_QUERY_VALUE, 0x11}, "", EFI_SUCCESS},
      {{SUBFN_QUERY_VALUE, 0x17}, "", EFI_SUCCESS},
  };
  // A size query that fails is forgiven for comments and option texts, but once their size is
  // known, a failed read of either list fails the load.
  for (const CASE &Case : Cases) {
    // Replaces the whole set, so exactly one request fails in each case.
    mFail = {Case.Fail};
    SETUP_ITEM_DB Db = {};
    EFI_STATUS Status;
    std::string Output = InTool(this, [&]() {
      Status = Load(&Db);
      // Freed after a failed load as well: Db starts zeroed, and SetupItemDbFree has to cope with
      // whatever part of it was filled.
      SetupItemDbFree(&Db);
    });
    EXPECT_EQ(Output, Case.Output) << Case.Fail.first << " " << Case.Fail.second;
    EXPECT_EQ(Status, Case.Status) << Case.Fail.first << " " << Case.Fail.second;
  }
  mFail.clear();
  // A required list of size 0 gives the same status as a failed size query but a message of its
  // own. Clearing mFail first leaves the forced size as the sole disturbance.
  for (UINT32 Selector : {0x0Eu, 0x10u}) {
    mSizes = {{Selector, 0}};
    SETUP_ITEM_DB Db = {};
    EFI_STATUS Status;
    std::string Output = InTool(this, [&]() {
      Status = Load(&Db);
      SetupItemDbFree(&Db);
    });
    EXPECT_EQ(Output, Selector == 0x0E ? "Get Setup Items Name Size is 0\n" : "Get Setup Items Option Size is 0\n");
    EXPECT_EQ(Status, EFI_NOT_FOUND);
  }
}

// 1200 items of every kind in two variables, so that every list takes several chunks.
SETUP_DB_IMAGE ManyItems(VOID) {
  SETUP_DB_DESCRIPTION Description;
  for (UINT32 Index = 0; Index < 2; Index++) {
    Description.Variables.push_back({Index == 0 ? u"Setup" : u"MoreSetup",
                                     {0x5E7A0000 + Index, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}},
                                     SETUP_VARIABLE_ATTRIBUTES, 0x1000, Index == 0});
  }
  constexpr UINT8 Kinds[] = {SETUP_ITEM_KIND_ONE_OF, SETUP_ITEM_KIND_CHECKBOX, SETUP_ITEM_KIND_NUMERIC,
                             SETUP_ITEM_KIND_ORDERED_LIST};
  UINT32 Offsets[2] = {4, 0};
  for (UINTN Index = 0; Index < 1200; Index++) {
    SETUP_DB_ITEM Item = {};
    Item.Name = "Item" + std::to_string(Index);
    Item.Variable = (UINT32)(Index % 2);
    Item.Kind = Kinds[Index % 4];
    Item.Values = Item.Kind == SETUP_ITEM_KIND_NUMERIC ? std::vector<UINT64>{5, 0, 100} : std::vector<UINT64>{1, 1, 2, 3};
    Item.Length = Item.Kind == SETUP_ITEM_KIND_ORDERED_LIST ? 3 : 1;
    Item.HasTexts = SetupItemHasOptionTexts(Item.Kind);
    if (Item.HasTexts) {
      Item.Texts = {"First of " + Item.Name, "Second", "Third"};
    }
    // Every third item without a comment: the comments list still holds a string for each.
    Item.HasComment = Index % 3 != 0;
    Item.Comment = Item.HasComment ? "Comment of " + Item.Name : "";
    if (Index == 1) {
      // A string over three chunks.
      Item.Comment = std::string(9000, 'c');
    }
    Item.Offset = Offsets[Item.Variable];
    Offsets[Item.Variable] += Item.Length;
    Description.Items.push_back(Item);
  }
  std::string Error;
  EXPECT_TRUE(SetupDbCheck(&Description, &Error)) << Error;
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  SetupItemsPutDefaults(&Description, &Image);
  return Image;
}

std::vector<UINT32> Offsets(const std::vector<ECH_REQUEST> &Requests) {
  std::vector<UINT32> Offsets;
  for (const ECH_REQUEST &Request : Requests) {
    Offsets.push_back(Request.Offset);
  }
  return Offsets;
}

// -r and -w of a few names read of each list only the chunks up to their items (names none), and show
// what a run that reads the whole lists shows, whatever the order of the names.
TEST_F(SetupItemDbTest, AFewNamesReadOnlyTheChunksTheirItemsLieIn) {
  SETUP_DB_IMAGE Image = ManyItems();
  ASSERT_GT(Image.Options.size(), 4096u);
  ASSERT_GT(Image.OptionTexts.size(), 2u * 4096);
  UseImage(Image);
  const std::vector<std::string> Names = {"Item1197", "Item4", "Item1", "BootOrder", "Item1199",
                                          "Item3",    "None",  "Item602", "Item0"};
  // Nine words: the whole lists.
  std::vector<std::string> Words = {"-r"};
  Words.insert(Words.end(), Names.begin(), Names.end());
  TOOL_RESULT Whole = Cfg(Words);
  EXPECT_EQ(Requests(SUBFN_READ_ITEM_NAMES).size(), (Image.Names.size() + 4095) / 4096);
  std::string ByItem = "Start Get value\n";
  for (const std::string &Name : Names) {
    std::string Output = Cfg({"-r", Name}).Output;
    ByItem += Output.substr(std::string("Start Get value\n").size());
    EXPECT_TRUE(Requests(SUBFN_READ_ITEM_NAMES).empty()) << Name;
  }
  // Every name failed alone ("None" closes its run with the failure line); the whole run says it once.
  const std::string Failed = "Vorncfg process failed\n";
  ASSERT_NE(ByItem.find("None not exist\n" + Failed), std::string::npos);
  ByItem.erase(ByItem.find("None not exist\n" + Failed) + std::string("None not exist\n").size(), Failed.size());
  ByItem += Failed;
  EXPECT_EQ(ByItem, Whole.Output);
  // Names out of order in one run: the walks start again.
  std::string Few = Cfg({"-r", "Item1197", "Item4", "Item1"}).Output;
  EXPECT_EQ(Few, Whole.Output.substr(0, Few.size()));
  EXPECT_EQ(Whole.Output.substr(Few.size(), 9), "BootOrder");

  struct CASE {
    std::vector<std::string> Words;
    std::vector<UINT32> Options;
    std::vector<UINT32> Comments;
    std::vector<UINT32> Texts;
  } Cases[] = {
      {{"-r", "Item0"}, {0}, {0}, {0}},
      // After the long comment of Item1.
      {{"-r", "Item3", "BootOrder"}, {0}, {0, 4096, 8192}, {0}},
      {{"-w", "Item2:7"}, {0}, {0, 4096, 8192}, {0}},
      // Nothing the database holds: no list is read, the sizes are still asked for.
      {{"-r", "BootOrder", "None"}, {}, {}, {}},
  };
  for (const CASE &Case : Cases) {
    Cfg(Case.Words);
    EXPECT_EQ(Offsets(Requests(SUBFN_READ_ITEM_OPTIONS)), Case.Options) << Case.Words[1];
    EXPECT_EQ(Offsets(Requests(SUBFN_READ_ITEM_COMMENTS)), Case.Comments) << Case.Words[1];
    EXPECT_EQ(Offsets(Requests(SUBFN_READ_OPTION_TEXTS)), Case.Texts) << Case.Words[1];
    EXPECT_EQ(Requests(SUBFN_QUERY_VALUE).size(), 4u) << Case.Words[1];
  }
  // The last item needs every chunk of its lists, once each.
  Cfg({"-r", "Item1197", "Item0"});
  EXPECT_EQ(Requests(SUBFN_READ_ITEM_OPTIONS).size(), (Image.Options.size() + 4095) / 4096);
  EXPECT_EQ(Requests(SUBFN_READ_OPTION_TEXTS).size(), (Image.OptionTexts.size() + 4095) / 4096);
}

// A chunk that the named items need and cannot be read refuses the database as a whole read does; a list
// that no named item needs is not read, so its failure goes unnoticed.
TEST_F(SetupItemDbTest, AFewNamesMeetChunkFailuresOfTheirItemsOnly) {
  struct CASE {
    UINT32 Fail;
    std::string Output;
  } Cases[] = {
      {SUBFN_READ_ITEM_OPTIONS, "SubFunction: 44 return failed\nGet Setup Items option failed\nLocatSetupItemsDb failed\n"
                                "Start Get value\nShellInit failed\n"},
      {SUBFN_READ_ITEM_COMMENTS, "SubFunction: 46 return failed\nGet Setup Items Name failed\n"
                                 "LocatSetupItemsDb failed\nStart Get value\nShellInit failed\n"},
      {SUBFN_READ_ITEM_NAMES, "Start Get value\nDelay = 0x5; ( 0x0 ~ 0xA ) Seconds\n"},
  };
  for (const CASE &Case : Cases) {
    mFail = {{Case.Fail, 0}};
    TOOL_RESULT Result = Cfg({"-r", "Delay"});
    EXPECT_EQ(Result.Output, Case.Output) << Case.Fail;
    EXPECT_EQ(Result.Status, Case.Fail == SUBFN_READ_ITEM_NAMES ? EFI_SUCCESS : EFI_INVALID_PARAMETER) << Case.Fail;
  }
  mFail.clear();
}

TEST_F(SetupItemDbTest, MissingOptionalListsLeaveItemsWithoutCommentsOrTexts) {
  // Without the comment list Delay's line loses its trailing "Seconds", and the list is not
  // requested at all.
  mSizes = {{0x11, 0}};
  EXPECT_EQ(Cfg({"-r", "Delay"}).Output, "Start Get value\nDelay = 0x5; ( 0x0 ~ 0xA )\n");
  EXPECT_TRUE(Requests(SUBFN_READ_ITEM_COMMENTS).empty());
  mSizes.clear();
  // Here the size query fails instead of answering 0. Mode's choices are printed as bare numbers,
  // while its comment is back because mSizes was cleared.
  mFail = {{SUBFN_QUERY_VALUE, 0x17}};
  EXPECT_EQ(Cfg({"-r", "Mode", "Order"}).Output,
            "Start Get value\nMode = 0x1; ( 0x0 0x1 0x2 ) Mode\nOrder = 01 02 03;\n");
  EXPECT_TRUE(Requests(SUBFN_READ_OPTION_TEXTS).empty());
}

// Every fault of a record refuses that item with a message; the other items still work.
TEST_F(SetupItemDbTest, FaultyRecordsAreRefusedItemByItem) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  ASSERT_TRUE(SetupDbParseJson(kTestDatabase, &Description, &Error));
  // The section holds two 32-bit counts, the variable records and then the 12-byte item records,
  // starting with entry 0. With 104-byte variable records that is 8 + 312 = 320, so item 1 starts
  // at 332.
  const UINTN ItemTable = 8 + 3 * sizeof(SETUP_VARIABLE_RECORD);
  // Within an item record the variable index is at 0, the offset at 4, the length at 6 and the
  // name hash at 8. The pointer holds only until Tables is resized.
  auto Record = [&](SETUP_DB_IMAGE &Image, UINTN Item) { return Image.Tables.data() + ItemTable + 12 * Item; };
  struct CASE {
    const char *Name;
    // Spoils one field or length of a fresh image. The values sit at the limit where they can:
    // index 3 is the first past variables 0 to 2, and offset 32 the first past a 32-byte variable.
    // In an option record, byte 1 is the count and byte 2 the width code.
    std::function<void(SETUP_DB_IMAGE &)> Spoil;
    const char *Item;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {"variable index", [&](SETUP_DB_IMAGE &Image) { WriteUnaligned<UINT32>(Record(Image, 1), 3); }, "Delay",
       "Delay: variable index 3 is out of range\n", EFI_INVALID_PARAMETER},
      {"past its variable", [&](SETUP_DB_IMAGE &Image) { WriteUnaligned<UINT16>(Record(Image, 1) + 4, 32); },
       "Delay", "Delay: 1 bytes at offset 32 lie outside its variable of 32 bytes\n", EFI_VOLUME_CORRUPTED},
      {"long item", [&](SETUP_DB_IMAGE &Image) { WriteUnaligned<UINT16>(Record(Image, 9) + 6, 0xFFFF); }, "Big",
       "Big: 65535 bytes at offset 0 lie outside its variable of 24 bytes\n", EFI_VOLUME_CORRUPTED},
      {"width code 4", [&](SETUP_DB_IMAGE &Image) { Image.Options[OptionRecordOffset(Image, 2) + 2] = 4; }, "Mode",
       "Mode: its option record has a width code above 3\n", EFI_VOLUME_CORRUPTED},
      // No record can be placed after a record without a length.
      {"after width code 4", [&](SETUP_DB_IMAGE &Image) { Image.Options[OptionRecordOffset(Image, 2) + 2] = 4; },
       "Flag", "Flag has no option record\n", EFI_VOLUME_CORRUPTED},
      {"options cut", [&](SETUP_DB_IMAGE &Image) { Image.Options.resize(OptionRecordOffset(Image, 11) - 1); },
       "Wide", "Wide has no option record\n", EFI_VOLUME_CORRUPTED},
      {"options short", [&](SETUP_DB_IMAGE &Image) { Image.Options.resize(OptionRecordOffset(Image, 3)); }, "Flag",
       "Flag has no option record\n", EFI_VOLUME_CORRUPTED},
      // A huge count cannot reach past the list.
      {"count 255", [&](SETUP_DB_IMAGE &Image) { Image.Options[OptionRecordOffset(Image, 10) + 1] = 255; }, "Wide",
       "Wide has no option record\n", EFI_VOLUME_CORRUPTED},
  };
  // Option records have no fixed length, so each is found by walking over those before it. A bad
  // record for item 2 therefore hides item 3, while Delay, item 1, stays readable.
  for (const CASE &Case : Cases) {
    SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
    Case.Spoil(Image);
    UseImage(Image);
    TOOL_RESULT Result = Cfg({"-r", Case.Item, "Delay"});
    // Delay is read after the faulty item to show that the run goes on. When Delay is itself the
    // faulty item, its message appears twice. The final status is still that of the fault.
    std::string Delay = std::string(Case.Item) == "Delay" ? Case.Output : "Delay = 0x5; ( 0x0 ~ 0xA ) Seconds\n";
    EXPECT_EQ(Result.Output, "Start Get value\n" + Case.Output + Delay + "Vorncfg process failed\n") << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
  }
}

TEST_F(SetupItemDbTest, FaultyDatabasesAreRefusedWhole) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  ASSERT_TRUE(SetupDbParseJson(kTestDatabase, &Description, &Error));
  struct CASE {
    const char *Name;
    // The lengths miss by one byte: 7 of the 8 for the counts, and 463 of 8 + 3 * 104 + 12 * 12 =
    // 464. The huge count guards the size sum against wrapping: in 32 bits it would come to 8 -
    // 104 + 144 = 48 and seem to fit.
    std::function<void(SETUP_DB_IMAGE &)> Spoil;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {"no counts", [](SETUP_DB_IMAGE &Image) { Image.Tables.resize(7); },
       "Setup items database: the section of 7 bytes has no room for its counts\n", EFI_VOLUME_CORRUPTED},
      {"items past the section", [](SETUP_DB_IMAGE &Image) { Image.Tables.resize(Image.Tables.size() - 1); },
       "Setup items database: the section of 463 bytes is too short for its 3 variables and 11 items\n",
       EFI_VOLUME_CORRUPTED},
      {"huge counts", [](SETUP_DB_IMAGE &Image) { WriteUnaligned<UINT32>(Image.Tables.data(), 0xFFFFFFFF); },
       "Setup items database: the section of 464 bytes is too short for its 4294967295 variables and 11 items\n",
       EFI_VOLUME_CORRUPTED},
      {"unterminated variable name",
       [](SETUP_DB_IMAGE &Image) {
         // Fills every character of the name in variable record 1, which starts at 8 + 104, with
         // the name 24 bytes into it, leaving no room for a terminator.
         for (UINTN Index = 0; Index < SETUP_VARIABLE_NAME_SIZE; Index++) {
           WriteUnaligned<CHAR16>(Image.Tables.data() + 8 + 104 + 24 + 2 * Index, u'A');
         }
       },
       "Setup items database: variable 1 has no terminated name\n", EFI_INVALID_PARAMETER},
  };
  for (const CASE &Case : Cases) {
    SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
    Case.Spoil(Image);
    UseImage(Image);
    TOOL_RESULT Result = Cfg({"-r", "Delay"});
    // The run still prints its start line but reads no item, and it ends with the status of the
    // database fault.
    EXPECT_EQ(Result.Output, Case.Output + "LocatSetupItemsDb failed\nStart Get value\nShellInit failed\n") << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
  }
}

// Names: the configuration tool takes 63 characters, the flash tool 39; a list of fewer names than items.
TEST_F(SetupItemDbTest, NameLimitsAndShortNameLists) {
  std::string Json = kTestDatabase;
  std::string Name39(39, 'n'), Name40(40, 'm'), Name63(63, 'k');
  // The lengths passed to replace count the quotes too. The renamed items are 3, 6 and 8, with
  // names of 39, 40 and 63 characters.
  Json.replace(Json.find("\"Flag\""), 6, "\"" + Name39 + "\"");
  Json.replace(Json.find("\"After\""), 7, "\"" + Name40 + "\"");
  Json.replace(Json.find("\"Order4\""), 8, "\"" + Name63 + "\"");
  SETUP_DB_IMAGE Image = UseDatabase(Json);
  // Both limits are inclusive: 39 characters pass a limit of 39 and 40 do not, while 63 pass the
  // larger limit.
  for (UINTN Limit : {(UINTN)SETUP_ITEM_NAME_MAX_LENGTH, (UINTN)39}) {
    SETUP_ITEM_DB Db = {};
    std::string Output = InTool(this, [&]() {
      ASSERT_EQ(Load(&Db, Limit), EFI_SUCCESS);
      EXPECT_STREQ(SetupItemDbItemName(&Db, 3), Name39.c_str());
      const CHAR8 *Long = SetupItemDbItemName(&Db, 6);
      const CHAR8 *Longest = SetupItemDbItemName(&Db, 8);
      // A name over the limit is not cut short: the item has no name, and building the tables
      // reports it once.
      EXPECT_EQ(Long == nullptr, Limit == 39);
      EXPECT_EQ(Longest == nullptr, Limit == 39);
      // The names after a long one are still in their places.
      EXPECT_STREQ(SetupItemDbItemName(&Db, 9), "Big");
      SetupItemDbFree(&Db);
    });
    EXPECT_EQ(Output, Limit == 39 ? "Setup item 6: its name is longer than 39 characters\n"
                                    "Setup item 8: its name is longer than 39 characters\n"
                                  : "");
  }
  // A 64-character name cannot be on the list the configuration tool builds.
  Image.Names.clear();
  for (const char *Name : {"Delay", "Mode"}) {
    Image.Names.insert(Image.Names.end(), Name, Name + strlen(Name) + 1);
  }
  std::string Name64(64, 'q');
  // Added without a NUL, so the list ends inside this name, which is item 3.
  Image.Names.insert(Image.Names.end(), Name64.begin(), Name64.end());
  UseImage(Image);
  SETUP_ITEM_DB Db = {};
  std::string Output = InTool(this, [&]() {
    ASSERT_EQ(Load(&Db), EFI_SUCCESS);
    EXPECT_STREQ(SetupItemDbItemName(&Db, 2), "Mode");
    EXPECT_EQ(SetupItemDbItemName(&Db, 3), nullptr);
    EXPECT_EQ(SetupItemDbItemName(&Db, 4), nullptr);
    SetupItemDbFree(&Db);
  });
  // Items 5 to 11 have no name either, but the report stops at the first item past the end of the
  // list.
  EXPECT_EQ(Output, "Setup item 3: its name is longer than 63 characters\nSetup item 4 has no name\n");
}

// The flash tool's source: names and option records from sections 1 and 2, and the reserved entry 0 in
// the search.
TEST_F(SetupItemDbTest, SectionSourceAndTheReservedEntry) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  ASSERT_TRUE(SetupDbParseJson(kTestDatabase, &Description, &Error));
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  // Entry 0 carries the hash of "Mode" and points at Delay's bytes.
  std::vector<UINT8> Delay(Image.Tables.begin() + 8 + 3 * 104 + 12, Image.Tables.begin() + 8 + 3 * 104 + 24);
  // Copies the variable index, offset and length of Delay's record but not its hash, which the
  // next line sets to that of "Mode".
  std::copy(Delay.begin(), Delay.begin() + 8, Image.Tables.begin() + 8 + 3 * 104);
  WriteUnaligned<UINT32>(Image.Tables.data() + 8 + 3 * 104 + 8, ItemNameHash("Mode"));
  UseImage(Image);
  SETUP_ITEM_DB Db = {};
  InTool(this, [&]() {
    // These calls replace Load: the lists come from the sections, so there is no SmmInit and no
    // mailbox read.
    ASSERT_EQ(SetupItemDbReadTables(&Db), EFI_SUCCESS);
    ASSERT_EQ(SetupItemDbReadVariables(&Db), EFI_SUCCESS);
    ASSERT_EQ(SetupItemDbReadSectionLists(&Db), EFI_SUCCESS);
    EXPECT_EQ(std::vector<UINT8>(Db.Names.Data, Db.Names.Data + Db.Names.Size), Image.Names);
    EXPECT_EQ(std::vector<UINT8>(Db.Options.Data, Db.Options.Data + Db.Options.Size), Image.Options);
    UINT32 Item;
    // TRUE lets the search begin at entry 0, which now matches "Mode" before the real item 2.
    // FALSE begins at entry 1 and finds item 2.
    ASSERT_EQ(FindSetupItem(&Db, "Mode", TRUE, &Item), EFI_SUCCESS);
    EXPECT_EQ(Item, 0u);
    // Entry 0 is read like any other record: 5 is Delay's value, not Mode's 1.
    EXPECT_EQ(SetupItemDbReadValue(&Db, Item), 5u);
    ASSERT_EQ(FindSetupItem(&Db, "Mode", FALSE, &Item), EFI_SUCCESS);
    EXPECT_EQ(Item, 2u);
    SetupItemDbFree(&Db);
  });
}

// The ordered hash index finds what a scan from entry 1 finds, collisions and zero hashes included.
TEST_F(SetupItemDbTest, HashIndexKeepsTheFirstMatch) {
  std::mt19937 Random(7);
  const UINT32 Count = 3000;
  std::vector<UINT8> Tables(8 + 104 + 12 * (Count + 1), 0);
  WriteUnaligned<UINT32>(Tables.data(), 1);
  WriteUnaligned<UINT32>(Tables.data() + 4, Count);
  WriteUnaligned<UINT32>(Tables.data() + 8 + 16, 64);
  WriteUnaligned<UINT32>(Tables.data() + 8 + 20, 7);
  for (UINT32 Entry = 1; Entry <= Count; Entry++) {
    // Few distinct hashes: many collisions; 0 among them.
    WriteUnaligned<UINT32>(Tables.data() + 8 + 104 + 12 * Entry + 8, Random() % 128);
    WriteUnaligned<UINT16>(Tables.data() + 8 + 104 + 12 * Entry + 4, (UINT16)(Entry % 64));
  }
  SETUP_ITEM_DB Scan = {};
  Scan.VariableCount = 1;
  Scan.ItemCount = Count;
  Scan.Variables = (const SETUP_VARIABLE_RECORD *)(Tables.data() + 8);
  Scan.Items = (const SETUP_ITEM_RECORD *)(Tables.data() + 8 + 104);
  std::vector<UINT8> Data(64, 0);
  std::vector<UINT8 *> DataList = {Data.data()};
  Scan.VariableData = DataList.data();
  InTool(this, [&]() {
    SETUP_ITEM_DB Indexed = Scan;
    SetupItemDbIndexHashes(&Indexed);
    ASSERT_NE(Indexed.HashIndex, nullptr);
    for (UINT32 Hash = 0; Hash < 128; Hash++) {
      UINT32 Expected = 0;
      for (UINT32 Entry = 1; Entry <= Count && Expected == 0 && Hash != 0; Entry++) {
        if (ReadUnaligned<UINT32>(&Scan.Items[Entry].ItemNameHash) == Hash) {
          Expected = Entry;
        }
      }
      // Look up by hash: a one-character name has its byte as its hash.
      if (Hash >= 1) {
        CHAR8 Name[2] = {(CHAR8)Hash, 0};
        UINT32 Found = 0;
        EFI_STATUS Status = FindSetupItem(&Indexed, Name, FALSE, &Found);
        EXPECT_EQ(Status == EFI_SUCCESS ? Found : 0, Expected) << Hash;
      }
    }
    FreePool(Indexed.HashIndex);

    // Hashes over all 32 bits, a few of them repeated: the index is every entry once, by hash and then by
    // position.
    std::vector<UINT32> Spread(64);
    for (UINT32 &Hash : Spread) {
      Hash = (UINT32)Random();
    }
    for (UINT32 Entry = 1; Entry <= Count; Entry++) {
      WriteUnaligned<UINT32>(Tables.data() + 8 + 104 + 12 * Entry + 8,
                             Entry % 3 == 0 ? Spread[Random() % Spread.size()] : (UINT32)Random());
    }
    Indexed = Scan;
    SetupItemDbIndexHashes(&Indexed);
    ASSERT_NE(Indexed.HashIndex, nullptr);
    std::vector<UINT32> Order(Indexed.HashIndex, Indexed.HashIndex + Count);
    auto Key = [&](UINT32 Entry) {
      return std::make_pair(ReadUnaligned<UINT32>(&Scan.Items[Entry].ItemNameHash), Entry);
    };
    for (UINT32 Position = 0; Position + 1 < Count; Position++) {
      EXPECT_LT(Key(Order[Position]), Key(Order[Position + 1])) << Position;
    }
    std::sort(Order.begin(), Order.end());
    for (UINT32 Position = 0; Position < Count; Position++) {
      ASSERT_EQ(Order[Position], Position + 1);
    }
    FreePool(Indexed.HashIndex);
  });
}

}  // namespace
