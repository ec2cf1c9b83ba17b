// -dump, -rf and -wf: the dump as a configuration file, the file rules, the refresh into the console or a
// file, and a dump written back with -wf restoring every variable byte for byte.
#include "CfgFixture.h"

#include <unistd.h>

#include <map>

#include "Guids.h"
#include "SetupItemsService.h"
#include "TestFifo.h"

namespace {

using CfgFileTest = CfgFixture;

const std::string kProcessFailed = "Vorncfg process failed\n";
const std::string kApplied = "SetVariable by file success\n";
const std::string kNotApplied = "SetVariable by file failed\n" + kProcessFailed;
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

std::vector<UINT8> Ascii(const std::string &Text) {
  std::vector<UINT8> Data(Text.begin(), Text.end());
  Data.push_back(0);
  return Data;
}

std::string Utf16WithMark(const std::string &Text) {
  std::string Bytes = "\xFF\xFE";
  for (char Char : Text) {
    Bytes += Char;
    Bytes += '\0';
  }
  return Bytes;
}

UINT16 WordOf(const std::vector<UINT8> &Setup) { return (UINT16)(Setup[8] | (Setup[9] << 8)); }

// Every kind of item, lists of 1, 4 and 8 bytes (four 8-byte entries make a value of 67 characters).
const char kRoundTripDatabase[] = R"json({
  "variables": [
    {"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 32, "crc32": true},
    {"name": "Other", "guid": "66666666-7777-8888-9999-AAAAAAAAAAAA", "size": 64}
  ],
  "items": [
    {"name": "Delay", "variable": "Setup", "offset": 4, "kind": "numeric", "default": 5, "min": 0, "max": 10,
     "comment": "Seconds"},
    {"name": "Mode", "variable": "Setup", "offset": 5, "kind": "oneof", "default": 1, "values": [0, 1, 2],
     "texts": ["Zero", "One", "Two"]},
    {"name": "Flag", "variable": "Setup", "offset": 6, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "Word", "variable": "Setup", "offset": 8, "length": 2, "kind": "numeric", "default": "0x102",
     "min": 0, "max": "0xFFFF"},
    {"name": "Order", "variable": "Setup", "offset": 12, "kind": "orderedlist", "values": [1, 2, 3],
     "texts": ["A", "B", "C"], "comment": "Boot devices"},
    {"name": "Big", "variable": "Other", "offset": 0, "length": 8, "kind": "numeric", "default": 0, "min": 0,
     "max": "0xFFFFFFFFFFFFFFFF"},
    {"name": "Wide4", "variable": "Other", "offset": 8, "width": 8, "kind": "orderedlist",
     "values": [1, "0x100000002", 3, "0xFFFFFFFFFFFFFFFF"], "texts": ["One", "Far", "Three", "Last"]},
    {"name": "Pair", "variable": "Other", "offset": 40, "width": 4, "kind": "orderedlist", "values": [7, 9]},
    {"name": "Long", "variable": "Other", "offset": 48, "length": 16, "kind": "numeric", "default": 0, "min": 0,
     "max": "0xFFFFFFFFFFFFFFFF"}
  ]
})json";

struct SNAPSHOT_ENTRY {
  std::u16string Name;
  EFI_GUID Guid;
  STORED_VARIABLE Value;
};

// What -wf is to restore: the setup variables and everything of the boot and language settings.
std::vector<SNAPSHOT_ENTRY> Snapshot() {
  EFI_GUID Setup = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  EFI_GUID Other = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};
  std::vector<std::pair<std::u16string, EFI_GUID>> Names = {
      {u"Setup", Setup}, {u"Other", Other}, {u"BootOrder", gEfiGlobalVariableGuid},
      {u"Boot0000", gEfiGlobalVariableGuid}, {u"Boot0001", gEfiGlobalVariableGuid},
      {u"Boot0002", gEfiGlobalVariableGuid}, {u"Boot0004", gEfiGlobalVariableGuid},
      {u"UefiBootGroupOrder", gPlatformVariableGuid}, {u"LegacyBootGroupOrder", gPlatformVariableGuid},
      {u"PlatformLang", gEfiGlobalVariableGuid}};
  std::vector<SNAPSHOT_ENTRY> Entries;
  for (const auto &Name : Names) {
    Entries.push_back({Name.first, Name.second, StoredVariable(Name.first.c_str(), Name.second)});
  }
  return Entries;
}

void ExpectSame(const std::vector<SNAPSHOT_ENTRY> &Expected, const std::vector<SNAPSHOT_ENTRY> &Now) {
  ASSERT_EQ(Expected.size(), Now.size());
  for (UINTN Index = 0; Index < Expected.size(); Index++) {
    std::string Name(Expected[Index].Name.begin(), Expected[Index].Name.end());
    EXPECT_TRUE(Now[Index].Value.Exists) << Name;
    EXPECT_EQ(Now[Index].Value.Attributes, Expected[Index].Value.Attributes) << Name;
    EXPECT_EQ(Now[Index].Value.Data, Expected[Index].Value.Data) << Name;
  }
}

// A dump fed back by -wf writes the same values: items of every kind and width (in tool mode 1, with the
// checksum of "Setup"), BootOrder with its hidden and inactive options in their places, both group orders
// and the language. A file made by -rf from the dump does the same, and is the dump again.
TEST_F(CfgFileTest, ADumpWrittenBackRestoresEveryVariable) {
  UseDatabase(kRoundTripDatabase);
  SetToolMode(1);
  PutBootOption(0, LoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, u"Shell"));
  PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"Disk"));
  PutBootOption(2, LoadOption(LOAD_OPTION_ACTIVE, u"USB"));
  PutBootOption(4, LoadOption(0, u"Network"));
  PutBootOrder({1, 0, 2, 4});
  PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {2, 0, 1});
  PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {0x81, 0x80});
  ASSERT_EQ(Cfg({"-w", "Delay:7", "Mode:2", "Word:0x1234", "Order:3", "1", "2", "Big:0xFEDCBA9876543210", "Flag:1",
                 "Wide4:0xFFFFFFFFFFFFFFFF", "3", "0x100000002", "1", "Pair:9", "7", "PlatformLang:fr-FR"})
                .Status,
            EFI_SUCCESS);
  std::vector<SNAPSHOT_ENTRY> Saved = Snapshot();
  TOOL_RESULT Dump = Cfg({"-dump"});
  EXPECT_NE(Dump.Output.find("Wide4 = FFFFFFFFFFFFFFFF 0000000000000003 0000000100000002 0000000000000001;\n"),
            std::string::npos);
  EXPECT_NE(Dump.Output.find("BootOrder = 0001 0002\n;Boot0001 = Disk\n;Boot0002 = USB\n"), std::string::npos);
  std::string File = WriteTestFile(Directory, "all.cfg", Dump.Output);

  // Other values everywhere; the boot options the dump does not show stay in the order, in other places.
  auto Disturb = [this]() {
    ASSERT_EQ(Cfg({"-w", "Delay:1", "Mode:0", "Word:1", "Order:1", "2", "3", "Big:0", "Flag:0", "Wide4:1",
                   "0x100000002", "3", "0xFFFFFFFFFFFFFFFF", "Pair:7", "9", "BootOrder:2", "0", "1", "4",
                   "UefiBootGroupOrder:HDD",
                   "ODD", "USB_DISK", "LegacyBootGroupOrder:HDD", "ODD", "PlatformLang:en-US"})
                  .Status,
              EFI_SUCCESS);
  };
  Disturb();
  TOOL_RESULT Result = Cfg({"-wf", File});
  EXPECT_EQ(Result.Output, kApplied);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  ExpectSame(Saved, Snapshot());

  std::string Refreshed = Directory + "/out.cfg";
  Result = Cfg({"-rf", File, "-o", Refreshed});
  EXPECT_EQ(Result.Output, "GetVariableValueGroup success\n");
  EXPECT_EQ(ReadTestFile(Refreshed), Dump.Output);
  Disturb();
  EXPECT_EQ(Cfg({"-wf", Refreshed}).Output, kApplied);
  ExpectSame(Saved, Snapshot());
}

// Every variable of the store, by GUID and name.
std::map<std::pair<std::string, std::u16string>, std::pair<UINT32, std::vector<UINT8>>> WholeStore() {
  std::map<std::pair<std::string, std::u16string>, std::pair<UINT32, std::vector<UINT8>>> Store;
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    std::string Guid((const char *)&Entry.Guid, sizeof(Entry.Guid));
    Store[{Guid, Entry.Name}] = {Entry.Attributes, Entry.Data};
  }
  return Store;
}

const EFI_GUID kOtherGuid = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};

// The variable Other at its defaults, with Long holding 0x201 and a byte beyond its eighth.
std::vector<UINT8> LongOther() {
  std::vector<UINT8> Data(64, 0);
  auto Put = [&Data](UINTN Offset, UINT64 Value, UINTN Width) {
    for (UINTN Index = 0; Index < Width; Index++) {
      Data[Offset + Index] = (UINT8)(Value >> (8 * Index));
    }
  };
  Put(8, 1, 8);
  Put(16, 0x100000002, 8);
  Put(24, 3, 8);
  Put(32, ~0ULL, 8);
  Put(40, 7, 4);
  Put(44, 9, 4);
  Put(48, 0x201, 2);
  Data[63] = 5;
  return Data;
}

// A dump fed back by -wf changes no variable it did not mean to, also where a variable holds what its line
// cannot show: such a line is a comment that says why, and a line that shows the value as it is writes
// nothing new.
TEST_F(CfgFileTest, MalformedVariablesSurviveARoundTrip) {
  UseDatabase(kRoundTripDatabase);
  struct CASE {
    const char *Name;
    const char16_t *Variable;
    const EFI_GUID *Guid;
    std::vector<UINT8> Data;
    std::string Shown;  // in the dump
  } Cases[] = {
      {"a language with a line end and a ';'", u"PlatformLang", &gEfiGlobalVariableGuid, Ascii("en-US\n;x"),
       ";PlatformLang = en-US?;x;(en-US;fr-FR) (cannot be written back: characters its line cannot carry)\n"},
      {"an empty language", u"PlatformLang", &gEfiGlobalVariableGuid, Ascii(""),
       ";PlatformLang = ;(en-US;fr-FR) (cannot be written back: characters its line cannot carry)\n"},
      {"a language without its NUL", u"PlatformLang", &gEfiGlobalVariableGuid, {'f', 'r', '-', 'F', 'R'},
       "\nPlatformLang = fr-FR;(en-US;fr-FR)\n"},
      {"a language with bytes after its NUL", u"PlatformLang", &gEfiGlobalVariableGuid,
       {'f', 'r', '-', 'F', 'R', 0, 'x'}, "\nPlatformLang = fr-FR;(en-US;fr-FR)\n"},
      {"a language the codes do not hold", u"PlatformLang", &gEfiGlobalVariableGuid, Ascii("xx-XX"),
       "\nPlatformLang = xx-XX;(en-US;fr-FR)\n"},
      {"a BootOrder of 11 bytes", u"BootOrder", &gEfiGlobalVariableGuid, {2, 0, 1, 0, 0, 0, 1, 0, 2, 0, 7},
       ";BootOrder = 0002 0001 0001 0002 (cannot be written back: an odd last byte 0x07)\n"},
      {"a BootOrder naming a missing option", u"BootOrder", &gEfiGlobalVariableGuid, {2, 0, 0xEF, 0xBE, 1, 0},
       "\nBootOrder = 0002 0001\n;Boot0002 = USB\n;BootBEEF missing\n;Boot0001 = Disk?Delay = 0x0;\n"},
      {"a group order holding 07h", u"UefiBootGroupOrder", &gPlatformVariableGuid, {2, 7, 0},
       ";UefiBootGroupOrder = USB_DISK HDD; (cannot be written back: byte 0x07 is no group)\n"},
      {"a legacy order holding a UEFI byte", u"LegacyBootGroupOrder", &gPlatformVariableGuid, {0x81, 0x00},
       ";LegacyBootGroupOrder = ODD; (cannot be written back: byte 0x00 is no group)\n"},
      {"a group order of no bytes the store keeps", u"UefiBootGroupOrder", &gPlatformVariableGuid, {0x02},
       "\nUefiBootGroupOrder = USB_DISK;\n"},
      {"an item of 16 bytes holding more than 8", u"Other", &kOtherGuid, LongOther(),
       "\n;Long = 0x201; (cannot be written back: its bytes beyond the eighth are not shown) ( 0x0 ~ "},
  };
  for (const CASE &Case : Cases) {
    PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Ascii("en-US;fr-FR"), kVolatile);
    PutVariable(u"PlatformLang", gEfiGlobalVariableGuid, Ascii("en-US"));
    // A description that would start a line of its own is masked: its line is a comment anyway.
    PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"Disk\nDelay = 0x0;"));
    PutBootOption(2, LoadOption(LOAD_OPTION_ACTIVE, u"USB"));
    PutBootOrder({2, 1});
    PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {0, 1, 2});
    PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {0x80, 0x81});
    PutVariable(Case.Variable, *Case.Guid, Case.Data);
    auto Before = WholeStore();
    TOOL_RESULT Dump = Cfg({"-dump"});
    EXPECT_NE(Dump.Output.find(Case.Shown), std::string::npos) << Case.Name << "\n" << Dump.Output;
    TOOL_RESULT Result = Cfg({"-wf", WriteTestFile(Directory, "all.cfg", Dump.Output)});
    EXPECT_EQ(Result.Output, kApplied) << Case.Name;
    EXPECT_TRUE(WholeStore() == Before) << Case.Name;
  }
}

// Names of a firmware's own database that no word or file line can carry: the dump shows the item as a
// comment that says why, so that feeding it back neither skips it silently nor writes another setting.
// Comments and option texts that hold line ends are masked.
TEST_F(CfgFileTest, ItemsWhoseNamesNoLineCanCarry) {
  SETUP_DB_IMAGE Image = UseDatabase(kRoundTripDatabase);
  RenameItem(&Image, 1, "BootOrder");
  RenameItem(&Image, 2, "Semi;Name");
  RenameItem(&Image, 3, ";Lead");
  RenameItem(&Image, 4, "Colon:Name");
  RenameItem(&Image, 5, "Line\nEnd");
  std::string Comments = std::string("Sec\nBig = 0x7;") + '\0' + '\0' + '\0' + '\0' + "Boot devices" + '\0';
  Image.Comments.assign(Comments.begin(), Comments.end());
  std::string Texts = std::string("Zero\nBig = 0x7;") + '\0' + "One" + '\0' + "Two" + '\0' + "A" + '\0' + "B" + '\0' +
                      "C" + '\0';
  Image.OptionTexts.assign(Texts.begin(), Texts.end());
  UseImage(Image);
  PutBootOrder({1});
  auto Before = WholeStore();
  TOOL_RESULT Dump = Cfg({"-dump"});
  const std::string Note = " (cannot be written back: ";
  EXPECT_EQ(Dump.Output.substr(0, Dump.Output.find("Big = ")),
            ";BootOrder = 0x5;" + Note + "its name is that of a boot or language setting)\n"
            ";Semi;Name = 0x1;" + Note + "a ';' in its name)\n"
            ";;Lead = 0x0;" + Note + "a ';' in its name)\n"
            ";Colon:Name = 0x102;" + Note + "a ':' in its name)\n"
            ";Line?End = 01 02 03;Boot devices" + Note + "a blank or a character beyond printable ASCII in its name)\n"
            ";Line?End01 = A;\n;Line?End02 = B;\n;Line?End03 = C;\n");
  // The firmware's texts keep to their lines.
  EXPECT_EQ(Dump.Output.find("\nBig = 0x7;"), std::string::npos);
  TOOL_RESULT Result = Cfg({"-wf", WriteTestFile(Directory, "all.cfg", Dump.Output)});
  EXPECT_EQ(Result.Output, kApplied);
  EXPECT_TRUE(WholeStore() == Before);
  EXPECT_EQ(StoredBootOrder(), std::vector<UINT16>({1}));
  // What a word can name is still written by it.
  EXPECT_EQ(Cfg({"-w", "Semi;Name:2"}).Status, EFI_SUCCESS);
  EXPECT_EQ(VariableData(u"Setup")[5], 2);
}

// An item of a kind without choices still ends its line, so the item after it is read back.
TEST_F(CfgFileTest, AnItemOfUnknownKindKeepsToItsLine) {
  SETUP_DB_IMAGE Image = UseDatabase(kTestDatabase);
  Image.Options[OptionRecordOffset(Image, 3)] = 0x99;  // Flag
  UseImage(Image);
  TOOL_RESULT Dump = Cfg({"-dump"});
  EXPECT_NE(Dump.Output.find("\nFlag = 0x0;\nWord = 0x102; ( 0x0 ~ 0xFFFF )\n"), std::string::npos);
  EXPECT_EQ(Cfg({"-r", "Flag", "Word"}).Output, "Start Get value\nFlag = 0x0;\nWord = 0x102; ( 0x0 ~ 0xFFFF )\n");
  std::string File = WriteTestFile(Directory, "all.cfg", Dump.Output);
  ASSERT_EQ(Cfg({"-w", "Word:7"}).Status, EFI_SUCCESS);
  TOOL_RESULT Result = Cfg({"-wf", File});
  EXPECT_EQ(WordOf(VariableData(u"Setup")), 0x102);
  // The item of that kind takes no value at all: the refusal is a line of its own, and a failed run.
  EXPECT_EQ(Result.Output, "Set Flag = 0x0 failed;The value should be optional:\n" + kNotApplied);
}

// BootOrder of the file names the options a boot menu shows; hidden, inactive and unreadable options of the
// current order keep their places unless the file names them.
TEST_F(CfgFileTest, BootOrderLinesKeepTheOptionsTheyDoNotShow) {
  PutBootOption(0, LoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, u"Shell"));
  PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"Disk"));
  PutBootOption(2, LoadOption(LOAD_OPTION_ACTIVE, u"USB"));
  PutBootOption(3, LoadOption(LOAD_OPTION_ACTIVE, u"DVD"));
  PutBootOption(4, LoadOption(0, u"Network"));
  PutVariable(u"Boot0007", gEfiGlobalVariableGuid, {}, 0);
  struct CASE {
    const char *Line;
    std::vector<UINT16> Order;
  } Cases[] = {
      {"BootOrder = 0001 0002", {1, 0, 2, 4, 7}},
      {"BootOrder = 0002 0001", {2, 0, 1, 4, 7}},
      {"BootOrder = 0001", {1, 0, 4, 7}},
      {"BootOrder = 0003 0002 0001", {3, 0, 2, 4, 7, 1}},
      // Named, a hidden option takes the place the file gives it.
      {"BootOrder = 0000 0001 0002", {0, 1, 2, 4, 7}},
      {"BootOrder = 0004 0002", {4, 0, 2, 7}},
      // Nothing to write: the order stays.
      {"BootOrder =", {1, 0, 2, 4, 7}},
      {"BootOrder = 1 2", {1, 0, 2, 4, 7}},
  };
  for (const CASE &Case : Cases) {
    PutBootOrder({1, 0, 2, 4, 7});
    TOOL_RESULT Result = Cfg({"-wf", WriteTestFile(Directory, "boot.cfg", std::string(Case.Line) + "\n")});
    EXPECT_EQ(Result.Output, kApplied) << Case.Line;
    EXPECT_EQ(StoredBootOrder(), Case.Order) << Case.Line;
  }
  // Without a current order the file's is taken as it is, with attributes 7.
  PutVariable(u"BootOrder", gEfiGlobalVariableGuid, {}, 0);
  Cfg({"-wf", WriteTestFile(Directory, "boot.cfg", "BootOrder = 0002 0001\n")});
  EXPECT_EQ(StoredBootOrder(), std::vector<UINT16>({2, 1}));
  EXPECT_EQ(StoredVariable(u"BootOrder", gEfiGlobalVariableGuid).Attributes, 7u);
}

TEST_F(CfgFileTest, InputFileRules) {
  struct CASE {
    const char *Name;
    std::string Bytes;
    UINT16 Word;
    UINT8 Delay = 5;
    std::string Output = kApplied;
  } Cases[] = {
      {"a hexadecimal value", "Word = 0x1f;\n", 0x1F},
      {"always hexadecimal", "Word = 10;\n", 0x10},
      {"lenient", "Word = 0X00aBz; rest\n", 0xAB},
      {"the first character lost without its blank", "Word =12;\n", 2},
      {"a one-digit value lost entirely", "Word =5;\n", 0},
      {"empty value", "Word = ;\n", 0},
      {"blanks around the value", "Word =  0x7 ;\n", 7},
      {"LF, CR and CR LF", "Delay = 0x2\n;\rWord = 0x3;\r\nDelay = 0x4;", 3, 4},
      {"UTF-16LE with its mark", Utf16WithMark("Delay = 0x2;\r\nWord = 0x3;\r\n"), 3, 2},
      {"comments and short lines", ";Word = 0x7;\nW =;\nW=0;\n", 0x102},
      {"no separator before a ';'", "Word;x = 0x8;\nWord=0x7;\nWordish text;\n", 0x102},
      {"no ';' after the value", "Word = 0x7\n", 0x102},
      {"ends in a comment without its line end", "Word = 0x9;\n;Word = 0x7;", 9},
      {"the last line without its line end", "Delay = 0x1;\nWord = 0x9;", 9, 1},
      {"named twice", "Word = 0x1;\nWord = 0x2;\n", 2},
      // Refused lines are reported and passed over; the other lines are applied; the run fails.
      {"no such item", "Nope = 0x1;\nWord = 0x4;\n", 4, 5, "Nope not exist\n" + kNotApplied},
      {"leading blanks belong to the name", " Word = 0x1;\n", 0x102, 5, " Word not exist\n" + kNotApplied},
      {"out of range", "Word = 0x10000;\n", 0x102, 5,
       "Set Word = 0x10000 failed;The value should be optional: ( 0x0 ~ 0xFFFF )\n" + kNotApplied},
      {"a list for an item of one value", "Word = 1 2;\n", 0x102, 5,
       "Set Word failed;The item takes one value, not 2\n" + kNotApplied},
  };
  for (const CASE &Case : Cases) {
    Cfg({"-w", "Word:0x102", "Delay:5"});
    TOOL_RESULT Result = Cfg({"-wf", WriteTestFile(Directory, "in.cfg", Case.Bytes)});
    std::vector<UINT8> Setup = VariableData(u"Setup");
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
    EXPECT_EQ(WordOf(Setup), Case.Word) << Case.Name;
    EXPECT_EQ(Setup[4], Case.Delay) << Case.Name;
  }
}

TEST_F(CfgFileTest, OrderedListLines) {
  struct CASE {
    const char *Line;
    std::vector<UINT8> Order;
    std::string Output;
  } Cases[] = {
      {"Order = 03 01 02;\n", {3, 1, 2}, kApplied},
      {"Order = 3 1 2; whatever\n", {3, 1, 2}, kApplied},
      // Every piece counts, an empty one as 0.
      {"Order = 03  01 02;\n", {1, 2, 3},
       "Set Order value failed(type orderedlist),Optional:( 1 2 3 );\nAnd This vaule num :4 should be :3\n" +
           kNotApplied},
      {"Order = 03 01;\n", {1, 2, 3},
       "Set Order value failed(type orderedlist),Optional:( 1 2 3 );\nAnd This vaule num :2 should be :3\n" +
           kNotApplied},
      // A list of one value for an ordered list is checked like any other.
      {"Order = 01;\n", {1, 2, 3},
       "Set Order value failed(type orderedlist),Optional:( 1 2 3 );\nAnd This vaule num :1 should be :3\n" +
           kNotApplied},
  };
  for (const CASE &Case : Cases) {
    Cfg({"-w", "Order:1", "2", "3"});
    TOOL_RESULT Result = Cfg({"-wf", WriteTestFile(Directory, "in.cfg", Case.Line)});
    std::vector<UINT8> Setup = VariableData(u"Setup");
    EXPECT_EQ(Result.Output, Case.Output) << Case.Line;
    EXPECT_EQ(std::vector<UINT8>(Setup.begin() + 16, Setup.begin() + 19), Case.Order) << Case.Line;
  }
}

// Lines are read where they lie: nothing is copied into a fixed buffer, so a long line is taken or refused
// as a whole. Names, numbers, languages and group words that no setting can have are refused by name.
TEST_F(CfgFileTest, OverLongPartsAreRefusedNeverCut) {
  PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"Disk"));
  PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {0, 1, 2});
  std::string Many;
  for (int Index = 0; Index < 600; Index++) {
    Many += " 0001";
  }
  std::string HugeList = "Order = ";
  for (int Index = 0; Index < 40000; Index++) {
    HugeList += "01 ";
  }
  struct CASE {
    const char *Name;
    std::string Line;
    std::string Output;
  } Cases[] = {
      {"a name of 64 characters", std::string(64, 'n') + " = 0x1;", std::string(64, 'n') + " not exist\n" + kNotApplied},
      {"a number of 17 digits", "Big = 0x10000000000000000;",
       "Set Big failed;0x10000000000000000 does not fit in 64 bits\n" + kNotApplied},
      {"16 digits after many zeros", "Big = 0x" + std::string(40, '0') + "FFFFFFFFFFFFFFFF;", kApplied},
      {"a list of 40001 pieces", HugeList + "02;",
       "Set Order value failed(type orderedlist),Optional:( 1 2 3 );\nAnd This vaule num :9C41 should be :3\n" +
           kNotApplied},
      {"a comment of 200000 characters", ";" + std::string(200000, 'x'), kApplied},
      {"a BootOrder of 600 options", "BootOrder =" + Many, kApplied},
      {"a language of 600 characters", "PlatformLang = en-US" + std::string(595, 'x') + ";",
       "Input Language format error or not support\n" + kNotApplied},
      {"a group word of 20 characters", "UefiBootGroupOrder = HDD ODD " + std::string(20, 'X') + ";",
       std::string(20, 'X') + " Invalid parameter\n" + kNotApplied},
      {"a boot number of 17 bits", "BootOrder = 0001 10001", "10001 is not a boot option number\n" + kNotApplied},
  };
  for (const CASE &Case : Cases) {
    PutBootOrder({1});
    TOOL_RESULT Result = Cfg({"-wf", WriteTestFile(Directory, "in.cfg", Case.Line + "\n")});
    EXPECT_EQ(Result.Output, Case.Output) << Case.Name;
  }
  EXPECT_EQ(StoredBootOrder(), std::vector<UINT16>({1}));
  Cfg({"-wf", WriteTestFile(Directory, "in.cfg", "BootOrder =" + Many + "\n")});
  EXPECT_EQ(StoredBootOrder().size(), 600u);
  EXPECT_EQ(ReadUnaligned<UINT64>(VariableData(u"Other").data()), ~0ULL);
}

TEST_F(CfgFileTest, BootGroupAndLanguageLines) {
  PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {0, 1, 2});
  PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {0x80, 0x81});
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Ascii("en-US;fr-FR"), kVolatile);
  struct CASE {
    const char *Line;
    std::vector<UINT8> Uefi;
    std::vector<UINT8> Legacy;
    std::string Language;
    std::string Output = kApplied;
  } Cases[] = {
      {"UefiBootGroupOrder = PXE HDD ODD;", {4, 0, 1}, {0x80, 0x81}, "en-US"},
      {"UefiBootGroupOrder = PXE HDD ODD", {4, 0, 1}, {0x80, 0x81}, "en-US"},
      {"UefiBootGroupOrder = PXE HDD ODD ;", {4, 0, 1}, {0x80, 0x81}, "en-US"},
      {"LegacyBootGroupOrder = ODD HDD;", {0, 1, 2}, {0x81, 0x80}, "en-US"},
      {"UefiBootGroupOrder = PXE;", {0, 1, 2}, {0x80, 0x81}, "en-US",
       "Input GroupOrder must be equal with the current\n" + kNotApplied},
      {"UefiBootGroupOrder =PXE;", {0, 1, 2}, {0x80, 0x81}, "en-US"},
      {"PlatformLang = fr-FR;(en-US;fr-FR)", {0, 1, 2}, {0x80, 0x81}, "fr-FR"},
      {"PlatformLang = fr-FR more", {0, 1, 2}, {0x80, 0x81}, "fr-FR"},
      {"PlatformLang =fr-FR;", {0, 1, 2}, {0x80, 0x81}, "en-US",
       "Input Language format error or not support\n" + kNotApplied},
  };
  for (const CASE &Case : Cases) {
    PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {0, 1, 2});
    PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {0x80, 0x81});
    PutVariable(u"PlatformLang", gEfiGlobalVariableGuid, Ascii("en-US"));
    TOOL_RESULT Result = Cfg({"-wf", WriteTestFile(Directory, "in.cfg", std::string(Case.Line) + "\n")});
    EXPECT_EQ(Result.Output, Case.Output) << Case.Line;
    EXPECT_EQ(StoredVariable(u"UefiBootGroupOrder", gPlatformVariableGuid).Data, Case.Uefi) << Case.Line;
    EXPECT_EQ(StoredVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid).Data, Case.Legacy) << Case.Line;
    EXPECT_EQ(StoredVariable(u"PlatformLang", gEfiGlobalVariableGuid).Data, Ascii(Case.Language)) << Case.Line;
  }
  // A NUL in a word does not make a shorter word of it, nor an empty one.
  std::string Nul("UefiBootGroupOrder = PXE HDD OD\0D\nUefiBootGroupOrder = PXE HDD \0\0;\nPlatformLang = fr-FR\0x;\n", 91);
  TOOL_RESULT Result = Cfg({"-wf", WriteTestFile(Directory, "in.cfg", Nul)});
  EXPECT_EQ(Result.Output, "OD\xEF\xBF\xBD" "D Invalid parameter\n\xEF\xBF\xBD\xEF\xBF\xBD Invalid parameter\n"
                           "Input Language format error or not support\n" + kNotApplied);
  EXPECT_EQ(StoredVariable(u"UefiBootGroupOrder", gPlatformVariableGuid).Data, std::vector<UINT8>({0, 1, 2}));
}

const char kRefreshInput[] =
    "; made by hand\n"
    "Delay = 0x1; ( old choices ) old comment\n"
    "Order = 03 02 01;\n"
    ";Order03 = C;\n"
    "Word = 0x0;\n"
    "Word = 0x0;rest\n"
    "Word = 0x0\n"
    "BootOrder = 0009\n"
    "UefiBootGroupOrder = PXE;\n"
    "PlatformLang = xx-XX;\n";

const char kRefreshed[] =
    "Delay = 0x5; ( old choices ) old comment\n"
    "Order = 01 02 03;\n;Order01 = A;\n;Order02 = B;\n;Order03 = C;\n"
    "Word = 0x102;\n"
    "Word = 0x102;rest\n"
    "Word = 0x102;\n"
    "BootOrder = 0001\n;Boot0001 = Disk\n"
    "UefiBootGroupOrder = USB_DISK HDD;\n"
    "PlatformLang = fr-FR;(en-US;fr-FR)\n";

TEST_F(CfgFileTest, RefreshToTheConsoleAndIntoAFile) {
  PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"Disk"));
  PutBootOrder({1});
  PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {2, 0});
  PutVariable(u"PlatformLang", gEfiGlobalVariableGuid, Ascii("fr-FR"));
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Ascii("en-US;fr-FR"), kVolatile);
  std::string Input = WriteTestFile(Directory, "in.cfg", kRefreshInput);
  TOOL_RESULT Result = Cfg({"-rf", Input});
  EXPECT_EQ(Result.Output, kRefreshed);
  EXPECT_EQ(Result.Status, EFI_SUCCESS);

  // The output is cut first; it gets LF line ends and 8-bit text. Words after the output name are ignored.
  std::string Output = WriteTestFile(Directory, "out.cfg", std::string(5000, 'x'));
  Result = Cfg({"-rf", Input, "-o", Output, "more"});
  EXPECT_EQ(Result.Output, "GetVariableValueGroup success\n");
  EXPECT_EQ(ReadTestFile(Output), kRefreshed);
  EXPECT_EQ(ReadTestFile(Input), kRefreshInput);

  // A line that cannot be refreshed produces nothing and fails the run; the others are still written.
  PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {}, 0);
  WriteTestFile(Directory, "in.cfg", "Nope = 0x1;\nDelay = 0x1;\nLegacyBootGroupOrder = HDD;\n");
  Result = Cfg({"-rf", Input, "-o", Output});
  EXPECT_EQ(Result.Output, "Nope not exist\nReadLegacyBootGroupOrder fail\nGetVariableValueGroup failed\n");
  EXPECT_EQ(Result.Status, EFI_NOT_FOUND);
  EXPECT_EQ(ReadTestFile(Output), "Delay = 0x5;\n");
  Result = Cfg({"-rf", Input});
  EXPECT_EQ(Result.Output, "Nope not exist\nDelay = 0x5;\nReadLegacyBootGroupOrder fail\n");

  // Non-ASCII text of a boot description cannot become another character, nor a line end, in the file.
  PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"Disk \u010A\u00E9"));
  WriteTestFile(Directory, "in.cfg", "BootOrder = 0001\n");
  Cfg({"-rf", Input, "-o", Output});
  EXPECT_EQ(ReadTestFile(Output), "BootOrder = 0001\n;Boot0001 = Disk ?\xE9\n");
}

// The output would be emptied before anything is written: the input named as output is refused first,
// by any name that leads to it.
TEST_F(CfgFileTest, TheInputIsNeverTheOutput) {
  ASSERT_EQ(mkdir((Directory + "/sub").c_str(), 0755), 0);
  std::string Input = WriteTestFile(Directory + "/sub", "in.cfg", kRefreshInput);
  ASSERT_EQ(symlink(Input.c_str(), (Directory + "/link.cfg").c_str()), 0);
  for (std::string Name : {Input, Directory + "/sub/./in.cfg", Directory + "/sub/../sub/in.cfg",
                           Directory + "/link.cfg", Directory + "/sub/IN.CFG", Directory + "\\sub\\in.cfg"}) {
    TOOL_RESULT Result = Cfg({"-rf", Input, "-o", Name});
    EXPECT_EQ(Result.Output, "The output file is the input file\nGetVariableValueGroup failed\n") << Name;
    EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER) << Name;
    EXPECT_EQ(ReadTestFile(Input), kRefreshInput) << Name;
  }
}

// `printf 'Delay = 0x3;' | VornCfg -wf /proc/self/fd/0`: a pipe is read to its end, never taken for an empty
// file; and -rf writes its output into a pipe in place.
TEST_F(CfgFileTest, PipesAreReadToTheirEndAndWrittenInPlace) {
  {
    TestFifo Input(Directory + "/in.pipe");
    Input.Feed("Delay = 0x3;\n", 5);
    TOOL_RESULT Result = Cfg({"-wf", Input.Path()});
    EXPECT_EQ(Result.Output, kApplied);
    EXPECT_EQ(VariableData(u"Setup")[4], 3);
  }
  TestFifo Input(Directory + "/in.pipe");
  TestFifo Output(Directory + "/out.pipe");
  Input.Feed(kRefreshInput, 7);
  Output.Drain();
  TOOL_RESULT Result = Cfg({"-rf", Input.Path(), "-o", Output.Path()});
  EXPECT_EQ(Result.Status, EFI_SUCCESS) << Result.Output;
  EXPECT_EQ(Output.Received(), Cfg({"-rf", WriteTestFile(Directory, "in.cfg", kRefreshInput)}).Output);
}

TEST_F(CfgFileTest, FileCommandFailures) {
  std::string Input = WriteTestFile(Directory, "in.cfg", "Delay = 0x1;\n");
  std::string Missing = Directory + "/none.cfg";
  struct CASE {
    std::vector<std::string> Words;
    std::string Output;  // "usage" for the usage text and the failure line
    EFI_STATUS Status;
  } Cases[] = {
      {{"-rf"}, "usage", EFI_INVALID_PARAMETER},
      {{"-rf", Input, "-o"}, "usage", EFI_INVALID_PARAMETER},
      // Three words whose second is no "-o" are a mistyped command, not one that does nothing.
      {{"-rf", Input, "-O", Directory + "/out.cfg"}, "usage", EFI_INVALID_PARAMETER},
      {{"-rf", Missing}, "Open file failed\n", EFI_NOT_FOUND},
      {{"-rf", Missing, "-o", Directory + "/out.cfg"}, "Open file failed\nGetVariableValueGroup failed\n", EFI_NOT_FOUND},
      {{"-rf", Input, "-o", Directory + "/no/such/out.cfg"}, "Open file failed\nGetVariableValueGroup failed\n",
       EFI_NOT_FOUND},
      {{"-rf", Input, "-o", "/dev/full"}, "WriteFile failed\nGetVariableValueGroup failed\n", EFI_VOLUME_FULL},
      {{"-wf"}, kProcessFailed, EFI_INVALID_PARAMETER},
      {{"-wf", Missing}, "Open file failed\n" + kNotApplied, EFI_NOT_FOUND},
      {{"-wf", Directory}, "ReadFile failed\n" + kNotApplied, EFI_UNSUPPORTED},
  };
  for (const CASE &Case : Cases) {
    TOOL_RESULT Result = Cfg(Case.Words);
    if (Case.Output == "usage") {
      EXPECT_EQ(Result.Output.rfind("**************************************************************\n", 0), 0u);
      EXPECT_EQ(Result.Output.substr(Result.Output.size() - kProcessFailed.size()), kProcessFailed);
    } else {
      EXPECT_EQ(Result.Output, Case.Output) << Case.Words.back();
    }
    EXPECT_EQ(Result.Status, Case.Status) << Case.Words.back();
  }
  EXPECT_FALSE(access((Directory + "/out.cfg").c_str(), F_OK) == 0);

  // The variables cannot be written: no success, though every line was fine.
  EFI_GUID Setup = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  PutVariable(u"Setup", Setup, VariableData(u"Setup"), EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  TOOL_RESULT Result = Cfg({"-wf", Input});
  EXPECT_EQ(Result.Output, kNotApplied);
  EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER);
}

TEST_F(CfgFileTest, PreconditionsOfTheFileCommands) {
  std::string Input = WriteTestFile(Directory, "in.cfg", "Delay = 0x1;\n");
  MachineConfig()->FlashLocked = TRUE;
  TOOL_RESULT Result = Cfg({"-wf", Input});
  EXPECT_EQ(Result.Output, "Flash is locked, please unlock first\n");
  EXPECT_EQ(Result.Status, EFI_WRITE_PROTECTED);
  EXPECT_EQ(VariableData(u"Setup")[4], 5);
  // Reading needs no unlocked flash.
  EXPECT_EQ(Cfg({"-rf", Input}).Output, "Delay = 0x5;\n");
  EXPECT_EQ(Cfg({"-dump"}).Output.rfind("Delay = 0x5; ( 0x0 ~ 0xA ) Seconds\n", 0), 0u);
  MachineConfig()->FlashLocked = FALSE;

  SetupItemsFirmwareUse(nullptr);
  const std::string Failed = "Get section gVornSetupItemsDBGuid failed\nLocatSetupItemsDb failed\nShellInit failed\n";
  struct CASE {
    const char *Command;
    std::string Output;
  } Cases[] = {
      {"-dump", Failed}, {"-rf", Failed + kProcessFailed}, {"-wf", Failed + kProcessFailed}, {"-setdefault", Failed},
  };
  for (const CASE &Case : Cases) {
    Result = Cfg({Case.Command, Input});
    EXPECT_EQ(Result.Output, Case.Output) << Case.Command;
    EXPECT_EQ(Result.Status, EFI_NOT_FOUND) << Case.Command;
  }
}

}  // namespace
