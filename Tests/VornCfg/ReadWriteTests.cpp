// -r and -w on the test database: item texts and choices, value words, checks, writes and the checksum.
#include "CfgFixture.h"

#include "Crc32Lib.h"
#include "Guids.h"

namespace {

using CfgReadWriteTest = CfgFixture;

const std::string kStart = "Start Get value\n";
const std::string kProcessFailed = "Vorncfg process failed\n";

TEST_F(CfgReadWriteTest, ReadTexts) {
  struct CASE {
    const char *Name;
    std::string Text;
  } Cases[] = {
      {"Delay", "Delay = 0x5; ( 0x0 ~ 0xA ) Seconds\n"},
      // The repeated 0x1 and its text are passed over.
      {"Mode", "Mode = 0x1; ( 0x0 = Zero 0x1 = One 0x2 = Two ) Mode\n"},
      {"Flag", "Flag = 0x0; ( 0x0 0x1 )\n"},
      // Bytes 02h 01h.
      {"Word", "Word = 0x102; ( 0x0 ~ 0xFFFF )\n"},
      // Its own three bytes only: the byte after it (After, 1) is not part of it.
      {"Three", "Three = 0x30201; ( 0x0 ~ 0xFFFFFF )\n"},
      {"Order", "Order = 01 02 03;\n;Order01 = A;\n;Order02 = B;\n;Order03 = C;\n"},
      {"Order4", "Order4 = 01 02 03 04;\n"},
      {"Big", "Big = 0x0; ( 0x0 ~ 0xFFFFFFFFFFFFFFFF )\n"},
      // Elements of 8 bytes in full.
      {"Wide", "Wide = 0000000100000002 0000000000000003;\n"},
  };
  for (const CASE &Case : Cases) {
    TOOL_RESULT Result = Cfg({"-r", Case.Name});
    EXPECT_EQ(Result.Output, kStart + Case.Text) << Case.Name;
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Case.Name;
  }
}

TEST_F(CfgReadWriteTest, ReadFailuresGoOnAndMarkTheRun) {
  TOOL_RESULT Result = Cfg({"-r", "Nope", "Delay", "Hidden"});
  // Hidden's variable has attributes 3: refused without a word of its own.
  EXPECT_EQ(Result.Output, kStart + "Nope not exist\nDelay = 0x5; ( 0x0 ~ 0xA ) Seconds\n" + kProcessFailed);
  EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER);
  std::string Long(64, 'x');
  Result = Cfg({"-r", Long});
  EXPECT_EQ(Result.Output, kStart + Long + " not exist\n" + kProcessFailed);
  // The first failure is the run's status, whatever follows it.
  PutVariable(u"BootOrder", gEfiGlobalVariableGuid, {}, 0);
  EXPECT_EQ(Cfg({"-r", "Nope", "BootOrder"}).Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Cfg({"-r", "BootOrder", "Nope"}).Status, EFI_NOT_FOUND);
  PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {0, 1}, 7 | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS);
  EXPECT_EQ(Cfg({"-w", "Nope:1", "UefiBootGroupOrder:ODD", "HDD"}).Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Cfg({"-w", "UefiBootGroupOrder:ODD", "HDD", "Nope:1"}).Status, EFI_UNSUPPORTED);
}

TEST_F(CfgReadWriteTest, ValueWords) {
  struct CASE {
    const char *Word;
    BOOLEAN Accepted;
    UINT16 Value;
  } Cases[] = {
      {"Word:", TRUE, 0},        {"Word:16", TRUE, 16},      {"Word:0x10", TRUE, 16},
      // Hexadecimal only when the text begins with 0x: blanks before it make it a decimal text.
      {"Word:0X10", FALSE, 0},   {"Word: \t0x1f", FALSE, 0}, {"Word: \t16", TRUE, 16},
      {"Word:0x 1f", FALSE, 0},  {"Word: ", TRUE, 0},         {"Word:10 ", FALSE, 0},
      {"Word:0x", FALSE, 0},     {"Word:0x0x1", FALSE, 0},   {"Word:1a", FALSE, 0},
      {"Word:-1", FALSE, 0},     {"Word:18446744073709551616", FALSE, 0},
      {"Word:0x10000000000000000", FALSE, 0},
  };
  for (const CASE &Case : Cases) {
    Cfg({"-w", "Word:0x1234"});
    TOOL_RESULT Result = Cfg({"-w", Case.Word});
    std::vector<UINT8> Setup = VariableData(u"Setup");
    UINT16 Stored = (UINT16)(Setup[8] | (Setup[9] << 8));
    if (Case.Accepted) {
      char Expected[64];
      snprintf(Expected, sizeof(Expected), "Set Word:0x%X; ( 0x0 ~ 0xFFFF )\n", Case.Value);
      EXPECT_EQ(Result.Output, Expected) << Case.Word;
      EXPECT_EQ(Stored, Case.Value) << Case.Word;
    } else {
      EXPECT_EQ(Result.Output, "Input variable should be Decimal or Hex start with 0x\n" + kProcessFailed)
          << Case.Word;
      EXPECT_EQ(Stored, 0x1234) << Case.Word;
      EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER) << Case.Word;
    }
  }
}

TEST_F(CfgReadWriteTest, WriteChecks) {
  struct CASE {
    std::vector<std::string> Words;
    std::string Output;
    EFI_STATUS Status;
  } Cases[] = {
      {{"Delay:11"}, "Set Delay = 0xB failed;The value should be optional: ( 0x0 ~ 0xA ) Seconds\n" + kProcessFailed,
       EFI_INVALID_PARAMETER},
      {{"Mode:3"},
       "Set Mode = 0x3 failed;The value should be optional: ( 0x0 = Zero 0x1 = One 0x2 = Two ) Mode\n" +
           kProcessFailed,
       EFI_INVALID_PARAMETER},
      {{"Mode:2"}, "Set Mode:0x2; ( 0x0 = Zero 0x1 = One 0x2 = Two ) Mode\n", EFI_SUCCESS},
      {{"Order:3", "1", "2"}, "Set Order = 0x3 0x1 0x2\n", EFI_SUCCESS},
      {{"Order4:1", "2", "3"},
       "Set Order4 value failed(type orderedlist),Optional:( 1 2 3 4 );\nAnd This vaule num :3 should be :4\n" +
           kProcessFailed,
       EFI_INVALID_PARAMETER},
      {{"Order:1", "1", "2"}, "Set Order value failed(type orderedlist),Optional:( 1 2 3 );\n" + kProcessFailed,
       EFI_INVALID_PARAMETER},
      {{"Order:1", "4", "2"}, "Set Order value failed(type orderedlist),Optional:( 1 2 3 );\n" + kProcessFailed,
       EFI_INVALID_PARAMETER},
      // 0x101 stores as 01h: with 1 beside it the list would hold entry 1 twice.
      {{"Order:1", "0x101", "2"}, "Set Order value failed(type orderedlist),Optional:( 1 2 3 );\n" + kProcessFailed,
       EFI_INVALID_PARAMETER},
      {{"Wide:3", "0x100000002"}, "Set Wide = 0x3 0x100000002\n", EFI_SUCCESS},
      // A bad value in a list writes nothing of it; the word after a bad later value stands on its own.
      {{"Order:x", "1", "2"}, "Input variable should be Decimal or Hex start with 0x\n" + kProcessFailed,
       EFI_INVALID_PARAMETER},
      {{"Order:3", "y", "1"},
       "Input variable should be Decimal or Hex start with 0x\ny format error\n1 format error\n" + kProcessFailed,
       EFI_INVALID_PARAMETER},
      {{"Hidden:1"}, kProcessFailed, EFI_INVALID_PARAMETER},
      // Further values are for an ordered list; a scalar item would take the first and drop the others.
      {{"Delay:5", "6"}, "Set Delay failed;The item takes one value, not 2\n" + kProcessFailed, EFI_INVALID_PARAMETER},
      {{"Nope:1"}, "Nope not exist\n" + kProcessFailed, EFI_INVALID_PARAMETER},
      {{"Delay"}, "Delay format error\n" + kProcessFailed, EFI_INVALID_PARAMETER},
      // A failure before a success still fails the run.
      {{"Delay:99", "Flag:1"},
       "Set Delay = 0x63 failed;The value should be optional: ( 0x0 ~ 0xA ) Seconds\nSet Flag:0x1; ( 0x0 0x1 )\n" +
           kProcessFailed,
       EFI_INVALID_PARAMETER},
  };
  for (const CASE &Case : Cases) {
    UseDatabase(kTestDatabase);
    std::vector<UINT8> Before = VariableData(u"Setup");
    std::vector<std::string> Words = {"-w"};
    Words.insert(Words.end(), Case.Words.begin(), Case.Words.end());
    TOOL_RESULT Result = Cfg(Words);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Words[0];
    EXPECT_EQ(Result.Status, Case.Status) << Case.Words[0];
    if (EFI_ERROR(Case.Status) && Case.Words[0].rfind("Delay:99", 0) != 0) {
      EXPECT_EQ(VariableData(u"Setup"), Before) << Case.Words[0];
    }
  }
  // What was written reads back.
  Cfg({"-w", "Order:3", "1", "2"});
  EXPECT_EQ(Cfg({"-r", "Order"}).Output, kStart + "Order = 03 01 02;\n;Order03 = C;\n;Order01 = A;\n;Order02 = B;\n");
}

TEST_F(CfgReadWriteTest, SetupChecksumInToolModeOne) {
  auto CrcOk = [](std::vector<UINT8> Data) {
    UINT32 Stored = Data[0] | (Data[1] << 8) | (Data[2] << 16) | ((UINT32)Data[3] << 24);
    memset(Data.data(), 0, 4);
    return Stored == CalculateCrc32(Data.data(), Data.size());
  };
  ASSERT_TRUE(CrcOk(VariableData(u"Setup")));
  // Tool mode 0 leaves the first four bytes alone: the old checksum stays.
  Cfg({"-w", "Delay:7"});
  std::vector<UINT8> Setup = VariableData(u"Setup");
  EXPECT_EQ(Setup[4], 7);
  EXPECT_FALSE(CrcOk(Setup));
  SetToolMode(1);
  for (const char *Word : {"Delay:8", "Delay:8", "Big:5"}) {
    Cfg({"-w", Word});
    EXPECT_TRUE(CrcOk(VariableData(u"Setup"))) << Word;
  }
  EXPECT_EQ(VariableData(u"Setup")[4], 8);
  // Other variables carry no checksum.
  EXPECT_EQ(VariableData(u"Other")[0], 5);
}

// A word is a special name only when its name, up to the ':', is one of the five: items whose names begin
// with one are read and written as items, and the boot order stays as it is.
TEST_F(CfgReadWriteTest, NamesThatBeginWithASpecialNameAreItems) {
  UseDatabase(R"json({
    "variables": [{"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 16}],
    "items": [
      {"name": "BootOrderTimeout", "variable": "Setup", "offset": 0, "kind": "numeric", "default": 5, "min": 0,
       "max": 30},
      {"name": "UefiBootGroupOrderX", "variable": "Setup", "offset": 1, "kind": "oneof", "default": 0,
       "values": [0, 3]},
      {"name": "PlatformLangSel", "variable": "Setup", "offset": 2, "kind": "oneof", "default": 0, "values": [0, 3]}
    ]})json");
  PutBootOrder({1, 2});
  struct CASE {
    std::vector<std::string> Words;
    std::string Output;
    std::vector<UINT8> Stored;
  } Cases[] = {
      {{"-w", "BootOrderTimeout:7"}, "Set BootOrderTimeout:0x7; ( 0x0 ~ 0x1E )\n", {7, 0, 0}},
      {{"-w", "UefiBootGroupOrderX:3"}, "Set UefiBootGroupOrderX:0x3; ( 0x0 0x3 )\n", {5, 3, 0}},
      {{"-w", "PlatformLangSel:3"}, "Set PlatformLangSel:0x3; ( 0x0 0x3 )\n", {5, 0, 3}},
      {{"-r", "BootOrderTimeout", "PlatformLangSel"},
       kStart + "BootOrderTimeout = 0x5; ( 0x0 ~ 0x1E )\nPlatformLangSel = 0x0; ( 0x0 0x3 )\n", {5, 0, 0}},
      {{"-w", "BootOrderTimeout:7", "8"}, "Set BootOrderTimeout failed;The item takes one value, not 2\n" +
                                              kProcessFailed, {5, 0, 0}},
      {{"-w", "PlatformLangX:1"}, "PlatformLangX not exist\n" + kProcessFailed, {5, 0, 0}},
  };
  for (const CASE &Case : Cases) {
    Cfg({"-w", "BootOrderTimeout:5", "UefiBootGroupOrderX:0", "PlatformLangSel:0"});
    TOOL_RESULT Result = Cfg(Case.Words);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Words[1];
    std::vector<UINT8> Setup = VariableData(u"Setup");
    EXPECT_EQ(std::vector<UINT8>(Setup.begin(), Setup.begin() + 3), Case.Stored) << Case.Words[1];
    EXPECT_EQ(StoredBootOrder(), std::vector<UINT16>({1, 2})) << Case.Words[1];
  }
  std::string File = WriteTestFile(Directory, "in.cfg", "BootOrderTimeout = 0x9;\nPlatformLangSel = 0x3;\n");
  EXPECT_EQ(Cfg({"-wf", File}).Output, "SetVariable by file success\n");
  std::vector<UINT8> Setup = VariableData(u"Setup");
  EXPECT_EQ(std::vector<UINT8>(Setup.begin(), Setup.begin() + 3), std::vector<UINT8>({9, 0, 3}));
  EXPECT_EQ(StoredBootOrder(), std::vector<UINT16>({1, 2}));
}

// A firmware database can give an item fewer bytes than its values need: such a value is refused, never
// stored cut to another one; an ordered list refuses an entry wider than its entries.
TEST_F(CfgReadWriteTest, ValuesTheItemsBytesCannotHold) {
  SETUP_DB_IMAGE Image = UseDatabase(R"json({
    "variables": [{"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 16}],
    "items": [
      {"name": "Narrow", "variable": "Setup", "offset": 0, "length": 2, "kind": "oneof", "default": 0,
       "values": [0, 256, 255]},
      {"name": "Three", "variable": "Setup", "offset": 2, "length": 4, "kind": "numeric", "default": 0, "min": 0,
       "max": "0x1FFFFFF"},
      {"name": "Empty", "variable": "Setup", "offset": 6, "kind": "numeric", "default": 0, "min": 0, "max": 5},
      {"name": "Order", "variable": "Setup", "offset": 8, "kind": "orderedlist", "values": [1, 2, 3]}
    ]})json");
  SetItemLength(&Image, 1, 1);
  SetItemLength(&Image, 2, 3);
  SetItemLength(&Image, 3, 0);
  UseImage(Image);
  const std::string Failed = kProcessFailed;
  struct CASE {
    std::vector<std::string> Words;
    std::string Output;
  } Cases[] = {
      {{"Narrow:256"}, "Set Narrow = 0x100 failed;The item's 1 bytes cannot hold it\n" + Failed},
      {{"Narrow:255"}, "Set Narrow:0xFF; ( 0x0 0x100 0xFF )\n"},
      {{"Three:0x1FFFFFF"}, "Set Three = 0x1FFFFFF failed;The item's 3 bytes cannot hold it\n" + Failed},
      {{"Three:0xFFFFFF"}, "Set Three:0xFFFFFF; ( 0x0 ~ 0x1FFFFFF )\n"},
      {{"Empty:1"}, "Set Empty = 0x1 failed;The item's 0 bytes cannot hold it\n" + Failed},
      {{"Empty:0"}, "Set Empty:0x0; ( 0x0 ~ 0x5 )\n"},
      {{"Order:3", "1", "0x102"}, "Set Order failed;0x102 does not fit in an entry of 1 bytes\n" + Failed},
  };
  for (const CASE &Case : Cases) {
    std::vector<UINT8> Before = VariableData(u"Setup");
    std::vector<std::string> Words = {"-w"};
    Words.insert(Words.end(), Case.Words.begin(), Case.Words.end());
    TOOL_RESULT Result = Cfg(Words);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Words[0];
    std::vector<UINT8> After = VariableData(u"Setup");
    if (Case.Output.find("failed") != std::string::npos) {
      EXPECT_EQ(After, Before) << Case.Words[0];
      EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER) << Case.Words[0];
    }
    // Nothing beyond the item's own bytes changes.
    EXPECT_EQ(After[1], 0) << Case.Words[0];
    EXPECT_EQ(After[5], 0) << Case.Words[0];
  }
  EXPECT_EQ(VariableData(u"Setup")[0], 0xFF);
  // A file meets the same check.
  std::string File = WriteTestFile(Directory, "in.cfg", "Narrow = 0x100;\n");
  EXPECT_EQ(Cfg({"-wf", File}).Output, "Set Narrow = 0x100 failed;The item's 1 bytes cannot hold it\n"
                                       "SetVariable by file failed\n" + Failed);
  EXPECT_EQ(VariableData(u"Setup")[0], 0xFF);
}

}  // namespace
