// The machine's database builder: the JSON description's checks, the sample machine's database, and the
// section stream vornsim writes.
#include "CfgFixture.h"

#include "Crc32Lib.h"

namespace {

// Each description must be refused with a message that names the place. Two numberings occur in
// it: a path such as items[0] counts from 0, while item 1 counts from 1, so both mean the same
// entry.
TEST(SetupDbJson, MalformedDescriptionsAreRefusedWithTheirPlace) {
  // The variable has 16 bytes, so its last byte is at offset 15. The two-byte item placed at
  // offset 15 would also need byte 16 and runs over by just one.
  const std::string Variable = R"({"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 16})";
  auto With = [&](const std::string &Item) {
    return R"({"variables": [)" + Variable + R"(], "items": [)" + Item + "]}";
  };
  struct CASE {
    std::string Json;
    std::string Error;
  } Cases[] = {
      {"{", "parse error"},
      {R"({"variables": [], "items": [], "extra": 1})", "description: unknown key \"extra\""},
      {With(R"({"name": "A", "variable": "Nope", "offset": 0, "kind": "checkbox", "default": 0, "values": [0, 1]})"),
       "items[0] (A) variable: no such variable"},
      {With(R"({"name": "A", "variable": "Setup", "offset": 15, "length": 2, "kind": "numeric", "default": 0,
               "min": 0, "max": 1})"),
       "item 1 (A): its bytes lie outside its variable"},
      {With(R"({"name": "A", "variable": "Setup", "offset": 0, "kind": "flag", "default": 0, "values": [0]})"),
       "items[0] (A) kind: a kind is oneof, checkbox, numeric or orderedlist"},
      {With(R"({"name": "A", "variable": "Setup", "offset": 0, "kind": "oneof", "default": 0, "values": [0, 256]})"),
       "item 1 (A): a value does not fit its width"},
      {With(R"({"name": "A", "variable": "Setup", "offset": 0, "kind": "oneof", "default": 0, "values": [0, 1],
               "texts": ["one"]})"),
       "item 1 (A): texts belong to one-of and ordered-list items, one per allowed value"},
      {With(R"({"name": "A", "variable": "Setup", "offset": 0, "kind": "numeric", "default": -1, "min": 0,
               "max": 1})"),
       "items[0] (A) default: must not be negative"},
      {With(R"({"name": "A", "variable": "Setup", "offset": 0, "kind": "checkbox", "default": 0, "values": [0, 1]},
               {"name": "A", "variable": "Setup", "offset": 1, "kind": "checkbox", "default": 0, "values": [0, 1]})"),
       "item 2 (A): its name hash is that of an earlier item"},
      {With(R"({"name": ")" + std::string(64, 'x') +
            R"(", "variable": "Setup", "offset": 0, "kind": "checkbox", "default": 0, "values": [0, 1]})"),
       "a name has 1 to 63 characters"},
  };
  for (const CASE &Case : Cases) {
    SETUP_DB_DESCRIPTION Description;
    std::string Error;
    EXPECT_FALSE(SetupDbParseJson(Case.Json, &Description, &Error)) << Case.Json;
    EXPECT_NE(Error.find(Case.Error), std::string::npos) << Error;
  }
}

TEST(SetupDbJson, TheSampleDatabase) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  ASSERT_TRUE(SetupDbParseJson(SetupDbSampleJson(), &Description, &Error)) << Error;
  EXPECT_GE(Description.Items.size(), 40u);
  std::set<UINT8> Kinds;
  std::set<std::string> Names;
  UINTN WithTexts = 0, WithComments = 0, Textable = 0;
  for (const SETUP_DB_ITEM &Item : Description.Items) {
    Kinds.insert(Item.Kind);
    Names.insert(Item.Name);
    // The flags are summed as 0 or 1. Textable counts the items whose kind may have texts, the
    // upper bound WithTexts is held against below.
    Textable += SetupItemHasOptionTexts(Item.Kind);
    WithTexts += Item.HasTexts;
    WithComments += Item.HasComment;
  }
  EXPECT_EQ(Kinds.size(), 4u);
  EXPECT_EQ(Names.count("UpdataBiosNeedSVP") + Names.count("PreventBiosRollBack") + Names.count("BootDelay"), 3u);
  // Items with texts and items without must both occur, and likewise for comments; a sample with
  // all or none would lack one of the two forms.
  EXPECT_GT(WithTexts, 0u);
  EXPECT_LT(WithTexts, Textable);
  EXPECT_GT(WithComments, 0u);
  EXPECT_LT(WithComments, Description.Items.size());
  BOOLEAN OtherAttributes = FALSE;
  for (const SETUP_DB_VARIABLE &Variable : Description.Variables) {
    OtherAttributes |= Variable.Attributes != SETUP_VARIABLE_ATTRIBUTES;
  }
  EXPECT_TRUE(OtherAttributes);
  ASSERT_EQ(Description.Variables[0].Name, u"Setup");
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  // The checksum sits in the variable's first four bytes and covers the whole variable with those
  // bytes zero. It is therefore read before the memset, and the work is done on a copy so that
  // Image keeps its bytes.
  std::vector<UINT8> Setup = Image.Defaults[0];
  UINT32 Stored = ReadUnaligned<UINT32>(Setup.data());
  memset(Setup.data(), 0, 4);
  EXPECT_EQ(Stored, CalculateCrc32(Setup.data(), Setup.size()));
}

TEST(SetupDbJson, SectionStreamHoldsTheThreeRawSections) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  ASSERT_TRUE(SetupDbParseJson(kTestDatabase, &Description, &Error));
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  std::vector<UINT8> Stream = SetupDbSectionStream(&Image);
  UINTN Offset = 0;
  for (const std::vector<UINT8> *Section : {&Image.Tables, &Image.Names, &Image.Options}) {
    // Sections start on 4-byte boundaries: after one that ends at 9, (9 + 3) & ~3 gives 12, while
    // an end at 12 stays 12.
    Offset = (Offset + 3) & ~(UINTN)3;
    ASSERT_LE(Offset + 4, Stream.size());
    // The header is four bytes: a 24-bit little-endian size that counts the header too, then the
    // type, 0x19 for a raw section. Five bytes of content thus give a size of 9.
    UINT32 Size = Stream[Offset] | (Stream[Offset + 1] << 8) | (Stream[Offset + 2] << 16);
    EXPECT_EQ(Stream[Offset + 3], 0x19);
    ASSERT_EQ(Size, Section->size() + 4);
    EXPECT_TRUE(std::equal(Section->begin(), Section->end(), Stream.begin() + (std::ptrdiff_t)Offset + 4));
    Offset += Size;
  }
  // Offset is not rounded up after the last section, so the stream must end right there, without
  // padding.
  EXPECT_EQ(Offset, Stream.size());
}

// The sample machine as a user meets it: the database in the firmware volumes, its items readable.
class SampleMachineTest : public MachineFixture {};

// Names are matched with case, so the spelling ending in SVp is reported as missing. The names
// after it are still read, but the run ends with the failure line. FirstBootDone leaves no line of
// its own in the expected output.
TEST_F(SampleMachineTest, ItsItemsRead) {
  TOOL_RESULT Result = RunTool(VornCfgMain, {"VornCfg.efi", "-r", "UpdataBiosNeedSVP", "UpdataBiosNeedSVp",
                                             "FirstBootDone", "BootOptionPriority"});
  EXPECT_EQ(Result.Output,
            "Start Get value\n"
            "UpdataBiosNeedSVP = 0x0; ( 0x0 0x1 ) A firmware update asks for the administrator password\n"
            "UpdataBiosNeedSVp not exist\n"
            "BootOptionPriority = 01 02 03 04;\n"
            ";BootOptionPriority01 = Hard disk;\n;BootOptionPriority02 = Optical drive;\n"
            ";BootOptionPriority03 = USB;\n;BootOptionPriority04 = Network;\n"
            "Vorncfg process failed\n");
}

}  // namespace
