// VornDmi on machines whose base table came from real firmware, quirks and all.
#include <cstring>

#include "MachineFixture.h"
#include "SmbiosQuirkTables.h"
#include "VornDmi.h"

namespace {

class RealTableEndToEnd : public MachineFixture {
 protected:
  TOOL_RESULT Dmi(std::vector<std::string> Words) {
    Words.insert(Words.begin(), "VornDmi.efi");
    return RunTool(VornDmiMain, Words);
  }

  VOID Load(const SMBIOS_QUIRK_TABLE &Quirk) {
    std::vector<UINT8> Table;
    SMBIOS_TABLE_VERSION Version;
    std::string Error;
    ASSERT_TRUE(SmbiosDumpParse(Quirk.Dump, &Table, &Version, &Error)) << Error;
    ASSERT_EQ(MachineStoreBaseTable(Table, &Version), EFI_SUCCESS);
    Reboot();
  }

  // String Number of every structure of Type in the published 3.0 table, in table order.
  std::vector<std::string> Strings(UINT8 Type, UINTN Number) {
    std::vector<std::string> Found;
    std::vector<UINT8> Table = Table3();
    SMBIOS_WALK Walk;
    SmbiosWalkStart(&Walk, Table.data(), Table.size());
    while (SmbiosWalkNext(&Walk)) {
      const char *Text = (const char *)Walk.Structure + Walk.Structure[1];
      for (UINTN Index = 1; Index < Number && *Text != 0; Index++) {
        Text += strlen(Text) + 1;
      }
      if (Walk.Structure[0] == Type) {
        Found.push_back(Text);
      }
    }
    return Found;
  }
};

TEST_F(RealTableEndToEnd, AnEditOfEveryQuirkTableHoldsAfterTheReboot) {
  // The flash keeps the change records across the loads: each table gets its own name.
  for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
    SCOPED_TRACE(Quirk.Name);
    Load(Quirk);
    std::string Vendor = std::string("Vendor of ") + Quirk.Name;
    EXPECT_EQ(Dmi({"-type", "0", "0", "4", Vendor}).Output, "UpdateSmbios Success!\n");
    EXPECT_EQ(Strings(0, 1), (std::vector<std::string>{Vendor}));
    Reboot();
    EXPECT_EQ(Strings(0, 1), (std::vector<std::string>{Vendor}));
  }
}

TEST_F(RealTableEndToEnd, RepeatedHandlesShowEveryStructureOnceAndEditTheFirst) {
  for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
    if (Quirk.Name == std::string("repeated handles")) {
      Load(Quirk);
    }
  }
  // Processors 40h, 41h, 40h: the walk used to turn back to the first 40h for ever.
  TOOL_RESULT View = Dmi({"-viewall", "4"});
  EXPECT_EQ(View.Status, EFI_SUCCESS);
  size_t Count = 0;
  for (size_t At = View.Output.find("Type4 message"); At != std::string::npos;
       At = View.Output.find("Type4 message", At + 1)) {
    Count++;
  }
  EXPECT_EQ(Count, 3u) << View.Output;

  EXPECT_EQ(Dmi({"-type", "4", "1", "4", "Second"}).Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(Dmi({"-type", "4", "0", "4", "First"}).Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(Strings(4, 1), (std::vector<std::string>{"First", "Second", "CPU0"}));
  Reboot();
  EXPECT_EQ(Strings(4, 1), (std::vector<std::string>{"First", "Second", "CPU0"}));
}

}  // namespace
