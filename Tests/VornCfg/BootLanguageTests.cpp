// BootOrder, the boot group orders and the platform language through -r and -w: what is shown of the
// boot options (malformed ones too), new orders, group words, languages against the supported codes, and
// all of it without the setup items database.
#include "CfgFixture.h"

#include "Guids.h"
#include "SetupItemsService.h"

namespace {

using CfgBootLanguageTest = CfgFixture;

const std::string kStart = "Start Get value\n";
const std::string kProcessFailed = "Vorncfg process failed\n";
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

std::vector<UINT8> Bytes(const std::string &Text) { return std::vector<UINT8>(Text.begin(), Text.end()); }
std::vector<UINT8> Ascii(const std::string &Text) {
  std::vector<UINT8> Data = Bytes(Text);
  Data.push_back(0);
  return Data;
}

TEST_F(CfgBootLanguageTest, BootOrderShowsWhatABootMenuShows) {
  PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"One"));
  PutBootOption(2, LoadOption(0, u"Two, inactive"));
  PutBootOption(3, LoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, u"Three, hidden"));
  PutVariable(u"Boot0005", gEfiGlobalVariableGuid, {}, 0);
  struct CASE {
    const char *Name;
    std::vector<UINT16> Order;
    std::string Text;
    EFI_STATUS Status;
  } Cases[] = {
      {"hidden", {1, 3}, "BootOrder = 0001\n;Boot0001 = One\n", EFI_SUCCESS},
      {"inactive", {2, 1}, "BootOrder = 0001\n;Boot0001 = One\n", EFI_SUCCESS},
      // A boot manager skips a missing option: it is listed as missing in its place, wherever that is.
      {"missing first", {5, 1}, "BootOrder = 0001\n;Boot0005 missing\n;Boot0001 = One\n", EFI_SUCCESS},
      {"missing last", {1, 5}, "BootOrder = 0001\n;Boot0001 = One\n;Boot0005 missing\n", EFI_SUCCESS},
      {"numbers in upper case", {0xAB}, "BootOrder =\n;Boot00AB missing\n", EFI_SUCCESS},
      // An odd last byte is no option: the line says so and is a comment.
      {"odd size", {1, 0x0700},
       ";BootOrder = 0001 (cannot be written back: an odd last byte 0x07)\n;Boot0001 = One\n;Boot0700 missing\n",
       EFI_SUCCESS},
  };
  for (const CASE &Case : Cases) {
    PutBootOrder(Case.Order);
    if (std::string(Case.Name) == "odd size") {
      PutVariable(u"BootOrder", gEfiGlobalVariableGuid, {1, 0, 0, 7, 7});
    }
    TOOL_RESULT Result = Cfg({"-r", "BootOrder"});
    EXPECT_EQ(Result.Output, kStart + Case.Text) << Case.Name;
    EXPECT_EQ(Result.Status, Case.Status) << Case.Name;
  }
  PutBootOption(0xAB, LoadOption(LOAD_OPTION_ACTIVE, u"Lettered"));
  PutBootOrder({0xAB});
  EXPECT_EQ(Cfg({"-r", "BootOrder"}).Output, kStart + "BootOrder = 00AB\n;Boot00AB = Lettered\n");
  PutVariable(u"BootOrder", gEfiGlobalVariableGuid, {}, 0);
  EXPECT_EQ(Cfg({"-r", "BootOrder"}).Output, kStart + "ReadBootOrder fail\n" + kProcessFailed);
}

// Nothing of an option is read outside its variable; its description cannot start a line of its own.
TEST_F(CfgBootLanguageTest, MalformedBootOptionsAreShownSafely) {
  PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"One"));
  struct CASE {
    const char *Name;
    std::vector<UINT8> Option;
    std::string Shown;  // the option's line, or nothing when it is not listed
  } Cases[] = {
      {"too short for its attributes", {1, 0}, ""},
      {"attributes only", {1, 0, 0, 0, 0}, ";Boot0006 = \n"},
      {"description without its NUL", {1, 0, 0, 0, 4, 0, 'A', 0, 'B', 0}, ";Boot0006 = AB\n"},
      {"odd size", {1, 0, 0, 0, 4, 0, 'A', 0, 'B'}, ";Boot0006 = A\n"},
      {"file path list past the end", LoadOption(LOAD_OPTION_ACTIVE, u"Far", 0xFFFF, {}), ";Boot0006 = Far\n"},
      {"line ends in the description", LoadOption(LOAD_OPTION_ACTIVE, u"A\nDelay = 0x0;\rB\t"),
       ";Boot0006 = A?Delay = 0x0;?B?\n"},
  };
  for (const CASE &Case : Cases) {
    PutBootOption(6, Case.Option);
    PutBootOrder({1, 6});
    TOOL_RESULT Result = Cfg({"-r", "BootOrder"});
    std::string Head = Case.Shown.empty() ? "BootOrder = 0001\n" : "BootOrder = 0001 0006\n";
    EXPECT_EQ(Result.Output, kStart + Head + ";Boot0001 = One\n" + Case.Shown) << Case.Name;
    EXPECT_EQ(Result.Status, EFI_SUCCESS) << Case.Name;
  }
}

TEST_F(CfgBootLanguageTest, WriteBootOrder) {
  struct CASE {
    std::vector<std::string> Words;
    std::string Output;
    std::vector<UINT16> Order;
  } Cases[] = {
      {{"BootOrder:3", "1", "000A"}, "Set BootOrder : 0003 0001 000A\n", {3, 1, 0xA}},
      // Lenient hexadecimal: blanks, 0x and zeros skipped, stop at the first other character.
      {{"BootOrder: 0x00b", "12g4", "FfFf"}, "Set BootOrder : 000B 0012 FFFF\n", {0xB, 0x12, 0xFFFF}},
      // Neither existence nor repetition is checked.
      {{"BootOrder:7", "7"}, "Set BootOrder : 0007 0007\n", {7, 7}},
      // The group ends before the next word with a colon.
      {{"BootOrder:2", "1", "Delay:3"}, "Set BootOrder : 0002 0001\nSet Delay:0x3; ( 0x0 ~ 0xA ) Seconds\n", {2, 1}},
      // A number of more than 16 bits would name another option than the one typed.
      {{"BootOrder:1", "10002"}, "10002 is not a boot option number\n" + kProcessFailed, {9}},
  };
  for (const CASE &Case : Cases) {
    PutBootOrder({9});
    std::vector<std::string> Words = {"-w"};
    Words.insert(Words.end(), Case.Words.begin(), Case.Words.end());
    TOOL_RESULT Result = Cfg(Words);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Words[0];
    EXPECT_EQ(StoredBootOrder(), Case.Order) << Case.Words[0];
  }
  // The attributes stay those of the current BootOrder; a new one gets 7.
  PutVariable(u"BootOrder", gEfiGlobalVariableGuid, {1, 0}, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(Cfg({"-w", "BootOrder:2"}).Status, EFI_SUCCESS);
  EXPECT_EQ(StoredVariable(u"BootOrder", gEfiGlobalVariableGuid).Attributes, 3u);
  PutVariable(u"BootOrder", gEfiGlobalVariableGuid, {}, 0);
  TOOL_RESULT Result = Cfg({"-w", "BootOrder:2", "1"});
  EXPECT_EQ(Result.Output, "Set BootOrder : 0002 0001\n");
  STORED_VARIABLE Order = StoredVariable(u"BootOrder", gEfiGlobalVariableGuid);
  EXPECT_EQ(Order.Attributes, 7u);
  EXPECT_EQ(Order.Data, std::vector<UINT8>({2, 0, 1, 0}));
}

TEST_F(CfgBootLanguageTest, GroupOrders) {
  // Bytes of no group of that boot are left out, and the line says so as a comment.
  PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {0x02, 0x07, 0x00, 0x85});
  PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {0x84, 0x00, 0x80});
  EXPECT_EQ(Cfg({"-r", "UefiBootGroupOrder", "LegacyBootGroupOrder"}).Output,
            kStart + ";UefiBootGroupOrder = USB_DISK HDD; (cannot be written back: byte 0x07 is no group)\n"
                     ";LegacyBootGroupOrder = PXE HDD; (cannot be written back: byte 0x00 is no group)\n");
  PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {0x84, 0x80});
  EXPECT_EQ(Cfg({"-r", "LegacyBootGroupOrder"}).Output, kStart + "LegacyBootGroupOrder = PXE HDD;\n");

  struct CASE {
    std::vector<std::string> Words;
    std::string Output;
    std::vector<UINT8> Stored;
  } Cases[] = {
      {{"UefiBootGroupOrder:USB_DISK", "HDD", "ODD"}, "Set UefiBootGroupOrder : USB_DISK HDD ODD\n", {2, 0, 1}},
      // Only the count is compared: groups the current order lacks are taken.
      {{"UefiBootGroupOrder:PXE", "OTHERS", "USB_ODD"}, "Set UefiBootGroupOrder : PXE OTHERS USB_ODD\n", {4, 5, 3}},
      {{"UefiBootGroupOrder:HDD", "ODD"}, "Input GroupOrder must be equal with the current\n" + kProcessFailed,
       {0, 1, 2}},
      {{"UefiBootGroupOrder:HDD", "ODD", "PXE", "OTHERS"},
       "Input GroupOrder must be equal with the current\n" + kProcessFailed, {0, 1, 2}},
      {{"UefiBootGroupOrder:HDD", "ODD", "HDD"}, "Input GroupOrder can not repeat\n" + kProcessFailed, {0, 1, 2}},
      {{"UefiBootGroupOrder:HDD", "odd", "PXE"}, "odd Invalid parameter\n" + kProcessFailed, {0, 1, 2}},
      {{"UefiBootGroupOrder:", "ODD", "PXE"}, " Invalid parameter\n" + kProcessFailed, {0, 1, 2}},
  };
  for (const CASE &Case : Cases) {
    PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {0, 1, 2});
    std::vector<std::string> Words = {"-w"};
    Words.insert(Words.end(), Case.Words.begin(), Case.Words.end());
    TOOL_RESULT Result = Cfg(Words);
    EXPECT_EQ(Result.Output, Case.Output) << Case.Words[1];
    EXPECT_EQ(StoredVariable(u"UefiBootGroupOrder", gPlatformVariableGuid).Data, Case.Stored) << Case.Words[1];
  }

  PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {0x80, 0x81});
  EXPECT_EQ(Cfg({"-w", "LegacyBootGroupOrder:ODD", "HDD"}).Output, "Set LegacyBootGroupOrder : ODD HDD\n");
  EXPECT_EQ(StoredVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid).Data, std::vector<UINT8>({0x81, 0x80}));

  // A platform without the order: reported, no error.
  PutVariable(u"LegacyBootGroupOrder", gPlatformVariableGuid, {}, 0);
  TOOL_RESULT Result = Cfg({"-w", "LegacyBootGroupOrder:HDD"});
  EXPECT_EQ(Result.Output, "LegacyBootGroupOrder not exist\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Cfg({"-r", "LegacyBootGroupOrder"}).Output, kStart + "ReadLegacyBootGroupOrder fail\n" + kProcessFailed);

  // A write the firmware refuses is a failure, not a success after its message.
  PutVariable(u"UefiBootGroupOrder", gPlatformVariableGuid, {0, 1}, 7 | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS);
  Result = Cfg({"-w", "UefiBootGroupOrder:ODD", "HDD"});
  EXPECT_EQ(Result.Output, "WriteUefiGroupOrder failed\n" + kProcessFailed);
  EXPECT_EQ(Result.Status, EFI_UNSUPPORTED);
}

TEST_F(CfgBootLanguageTest, LanguagesAgainstTheSupportedCodes) {
  std::string Long = "en-US" + std::string(506, 'x');  // 511 characters
  struct CASE {
    std::string Language;
    BOOLEAN Accepted;
  } Cases[] = {
      {"fr-FR", TRUE}, {"en-US", TRUE},
      // The first entry is compared over its own length only; the last one takes in the NUL.
      {"en-USx", TRUE}, {"fr-FRx", FALSE},
      {"en", FALSE}, {"", FALSE}, {"de-DE", FALSE}, {"EN-US", FALSE},
      // No language holds the code separator, blanks or control characters.
      {"en-US;fr-FR", FALSE}, {"en-US x", FALSE}, {"en-US\t", FALSE},
      {Long, TRUE}, {Long + "x", FALSE},
  };
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Ascii("en-US;fr-FR"), kVolatile);
  for (const CASE &Case : Cases) {
    PutVariable(u"PlatformLang", gEfiGlobalVariableGuid, Ascii("de-DE"));
    TOOL_RESULT Result = Cfg({"-w", "PlatformLang:" + Case.Language});
    STORED_VARIABLE Stored = StoredVariable(u"PlatformLang", gEfiGlobalVariableGuid);
    if (Case.Accepted) {
      EXPECT_EQ(Result.Output, "Set PlatformLang = " + Case.Language + ";(en-US;fr-FR)\n") << Case.Language;
      EXPECT_EQ(Stored.Data, Ascii(Case.Language)) << Case.Language;
      EXPECT_EQ(Stored.Attributes, 7u);
      EXPECT_EQ(Result.Status, EFI_SUCCESS);
    } else {
      EXPECT_EQ(Result.Output, "Input Language format error or not support\n" + kProcessFailed) << Case.Language;
      EXPECT_EQ(Stored.Data, Ascii("de-DE")) << Case.Language;
      EXPECT_EQ(Result.Status, EFI_INVALID_PARAMETER);
    }
  }
  // A word that begins with PlatformLang is a language write, PlatformLangCodes too.
  EXPECT_EQ(Cfg({"-w", "PlatformLangCodes:fr-FR"}).Output, "Set PlatformLang = fr-FR;(en-US;fr-FR)\n");
  // An empty entry accepts any language; codes without their NUL compare the last entry as a prefix.
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Ascii("en-US;;fr-FR"), kVolatile);
  EXPECT_EQ(Cfg({"-w", "PlatformLang:xx-YY"}).Status, EFI_SUCCESS);
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Bytes("en-US;fr-FR"), kVolatile);
  EXPECT_EQ(Cfg({"-w", "PlatformLang:fr-FRx"}).Output, "Set PlatformLang = fr-FRx;(en-US;fr-FR)\n");
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, {}, 0);
  TOOL_RESULT Result = Cfg({"-w", "PlatformLang:fr-FR"});
  EXPECT_EQ(Result.Output, "get PlatformLangCodes failed\n" + kProcessFailed);
  EXPECT_EQ(Result.Status, EFI_NOT_FOUND);
}

TEST_F(CfgBootLanguageTest, ReadLanguage) {
  PutVariable(u"PlatformLang", gEfiGlobalVariableGuid, Ascii("fr-FR"));
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Ascii("en-US;fr-FR"), kVolatile);
  TOOL_RESULT Result = Cfg({"-r", "PlatformLang", "PlatformLangCodes"});
  EXPECT_EQ(Result.Output, kStart + "PlatformLang = fr-FR;(en-US;fr-FR)\nPlatformLangCodes = en-US;fr-FR;\n");
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  // A language written at runtime by anyone: its line ends stay inside its line, which says it is not the
  // language as it is.
  const std::string Note = " (cannot be written back: characters its line cannot carry)\n";
  PutVariable(u"PlatformLang", gEfiGlobalVariableGuid, Bytes("fr\nDelay = 0x0;"));
  EXPECT_EQ(Cfg({"-r", "PlatformLang"}).Output, kStart + ";PlatformLang = fr?Delay = 0x0;;(en-US;fr-FR)" + Note);
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, {}, 0);
  Result = Cfg({"-r", "PlatformLang", "PlatformLangCodes"});
  EXPECT_EQ(Result.Output, kStart + ";PlatformLang = fr?Delay = 0x0;;" + Note + "ReadPlatformLang fail\n"
                                    "get PlatformLangCodes failed\nReadPlatformLangSupport fail\n" + kProcessFailed);
  EXPECT_EQ(Result.Status, EFI_NOT_FOUND);
  PutVariable(u"PlatformLang", gEfiGlobalVariableGuid, {}, 0);
  EXPECT_EQ(Cfg({"-r", "PlatformLang"}).Output,
            kStart + "get PlatformLang failed\nReadPlatformLang fail\n" + kProcessFailed);
}

// The five names need no database: they work after the database load failed, before and after the
// database items that are passed over.
TEST_F(CfgBootLanguageTest, SpecialNamesWithoutTheDatabase) {
  PutBootOption(1, LoadOption(LOAD_OPTION_ACTIVE, u"One"));
  PutBootOrder({1});
  PutVariable(u"PlatformLangCodes", gEfiGlobalVariableGuid, Ascii("en-US;fr-FR"), kVolatile);
  SetupItemsFirmwareUse(nullptr);
  const std::string Failed = "Get section gVornSetupItemsDBGuid failed\nLocatSetupItemsDb failed\n";
  TOOL_RESULT Result = Cfg({"-r", "Delay", "BootOrder"});
  EXPECT_EQ(Result.Output, Failed + kStart + "ShellInit failed\nBootOrder = 0001\n;Boot0001 = One\n");
  Result = Cfg({"-w", "Delay:1", "PlatformLang:fr-FR", "BootOrder:1", "1"});
  EXPECT_EQ(Result.Output, Failed + "ShellInit failed\nSet PlatformLang = fr-FR;(en-US;fr-FR)\nSet BootOrder : 0001 0001\n");
  EXPECT_EQ(StoredVariable(u"PlatformLang", gEfiGlobalVariableGuid).Data, Ascii("fr-FR"));
  EXPECT_EQ(StoredBootOrder(), std::vector<UINT16>({1, 1}));

  // Without a ToolInfoRecord there is no mailbox either; the variables are still there (the reboot made
  // the firmware's own language codes again).
  MachineConfig()->ToolInfoRecord = FALSE;
  RebootKeepingView();
  Result = Cfg({"-w", "PlatformLang:de-DE"});
  EXPECT_EQ(Result.Output, "SmmInit failed\nLocatSetupItemsDb failed\nShellInit failed\nGet lock status failed\n"
                           "Set PlatformLang = de-DE;(en-US;fr-FR;de-DE;ja-JP;zh-CN)\n");
}

}  // namespace
