// VornDmi on machines whose base table came from real firmware, quirks and all.
#include <cstring>
#include <fstream>
#include <iterator>

#include "MachineFixture.h"
#include "SmbiosProducer.h"
#include "SmbiosQuirkTables.h"
#include "VornDmi.h"

namespace {

std::vector<UINT8> ReadFile(const std::string &Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
}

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

TEST_F(RealTableEndToEnd, RepeatedHandlesShowEveryStructureOnceAndEditOnlyTheUniqueOnes) {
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

  // 41h is its own: edited. 40h names two structures, and the protocol and the driver would change the
  // first whichever was chosen: neither is changed.
  std::vector<std::string> Before = Strings(4, 1);
  ASSERT_EQ(Before.size(), 3u);
  EXPECT_EQ(Dmi({"-type", "4", "1", "4", "Second"}).Output, "UpdateSmbios Success!\n");
  for (const char *Number : {"0", "2"}) {
    TOOL_RESULT Refused = Dmi({"-type", "4", Number, "4", "First"});
    EXPECT_EQ(Refused.Output, "Handle 0040 belongs to more than one structure: not changed\n");
    EXPECT_EQ(Refused.Status, EFI_UNSUPPORTED);
  }
  std::vector<std::string> After = {Before[0], "Second", Before[2]};
  EXPECT_EQ(Strings(4, 1), After);
  Reboot();
  EXPECT_EQ(Strings(4, 1), After);
}

}  // namespace

namespace {

// A server table with its system structure near the start and thousands of memory devices after it: an
// edit of the system structure moves nearly all of the table, at once and at every boot.
TEST_F(RealTableEndToEnd, AnEditNearTheStartOfATableOfNearly1MiBHolds) {
  std::vector<UINT8> Large = SmbiosSampleTable();
  std::vector<UINT8> End(Large.end() - 6, Large.end());
  Large.resize(Large.size() - 6);
  for (UINT16 Handle = 0x4000; Large.size() < 900 * 1024; Handle++) {
    std::vector<UINT8> Dimm = SmbiosSampleStructure(17, Handle);
    Large.insert(Large.end(), Dimm.begin(), Dimm.end());
  }
  Large.insert(Large.end(), End.begin(), End.end());
  ASSERT_EQ(MachineStoreBaseTable(Large, &gSmbiosSampleVersion), EFI_SUCCESS);
  Reboot();
  TOOL_RESULT Edit = Dmi({"-type", "1", "0", "5", "Big Server"});
  EXPECT_EQ(Edit.Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(Edit.Status, EFI_SUCCESS);
  EXPECT_EQ(Dmi({"-type", "1", "0", "7", "SERIAL-0002"}).Output, "UpdateSmbios Success!\n");
  std::vector<UINT8> Edited = Table3();
  Reboot();
  EXPECT_TRUE(Table3() == Edited);
  EXPECT_EQ(Strings(1, 2), (std::vector<std::string>{"Big Server"}));
  EXPECT_EQ(Strings(1, 4), (std::vector<std::string>{"SERIAL-0002"}));
}

TEST_F(RealTableEndToEnd, ALargeServerTableRunsOnThe30EntryPointAlone) {
  std::vector<UINT8> Large = SmbiosLargeTable(70 * 1024);
  ASSERT_EQ(MachineStoreBaseTable(Large, &gSmbiosSampleVersion), EFI_SUCCESS);
  Reboot();
  EXPECT_EQ(EntryPoint2(), nullptr);
  EXPECT_EQ(Table3().size(), Large.size());
  EXPECT_EQ(Dmi({"-type", "1", "0", "5", "Big Server"}).Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(Strings(1, 2), (std::vector<std::string>{"Big Server"}));
  // The next program resumes the machine as this one left it, still without a 2.x entry point.
  Resume();
  EXPECT_EQ(EntryPoint2(), nullptr);
  EXPECT_EQ(Strings(1, 2), (std::vector<std::string>{"Big Server"}));
  Reboot();
  EXPECT_EQ(Strings(1, 2), (std::vector<std::string>{"Big Server"}));
  EXPECT_EQ(Dmi({"-viewall", "4"}).Status, EFI_SUCCESS);

  // A table beyond the machine's limit is refused before anything changes.
  std::vector<UINT8> Before = Table3();
  UINTN Length = 0;
  EXPECT_EQ(MachineStoreBaseTable(SmbiosLargeTable(SMBIOS_PRODUCER_TABLE_MAX + 1), &gSmbiosSampleVersion, &Length),
            EFI_BAD_BUFFER_SIZE);
  EXPECT_GT(Length, (UINTN)SMBIOS_PRODUCER_TABLE_MAX);
  Resume();
  EXPECT_EQ(Table3(), Before);
  TOOL_RESULT View = Dmi({"-viewall", "4"});
  EXPECT_EQ(View.Status, EFI_SUCCESS);
  EXPECT_NE(View.Output.find("Type4 message"), std::string::npos);
  Reboot();
  EXPECT_EQ(Table3(), Before);
}

TEST_F(RealTableEndToEnd, ATableTheMachineCannotBootReplacesNothing) {
  std::vector<UINT8> Before = Table3();
  std::vector<UINT8> File = ReadFile(Directory + "/smbios-base.bin");
  // A handle the producer cannot take: the table reads, but no firmware could publish it.
  std::vector<UINT8> Table = SmbiosSampleTable();
  Table[2] = 0xFE;
  Table[3] = 0xFF;
  EXPECT_NE(MachineStoreBaseTable(Table, &gSmbiosSampleVersion), EFI_SUCCESS);
  EXPECT_EQ(ReadFile(Directory + "/smbios-base.bin"), File);
  Reboot();
  EXPECT_EQ(Table3(), Before);
}

}  // namespace
