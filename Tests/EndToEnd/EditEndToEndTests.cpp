// VornDmi -type on the simulated machine: the edit holds at once, in both published tables, and after
// the next boot, when the firmware rebuilds the tables from the base table and the change records.
#include "Dmidecode.h"
#include "MachineFixture.h"
#include "SmbiosTable.h"

#include <cstring>

#include "PasswordStore.h"
#include "Protocol/VornFirmware.h"
#include "VornDmi.h"

namespace {

// The Instance-th structure of Type in a raw table, or nullptr.
const UINT8 *FindInTable(const std::vector<UINT8> &Table, UINT8 Type, UINT8 Instance = 0) {
  UINTN Offset = 0;
  while (UINTN Size = SmbiosStructureSize(Table.data() + Offset, Table.size() - Offset)) {
    const UINT8 *Structure = Table.data() + Offset;
    if (Structure[0] == Type && Instance-- == 0) {
      return Structure;
    }
    if (Structure[0] == SMBIOS_TYPE_END_OF_TABLE) {
      break;
    }
    Offset += Size;
  }
  return nullptr;
}

std::string StringOf(const UINT8 *Structure, UINTN Number) {
  const char *Text = (const char *)Structure + Structure[1];
  for (UINTN Index = 1; Index < Number && *Text != 0; Index++) {
    Text += strlen(Text) + 1;
  }
  return Text;
}

BOOLEAN ChecksumsValid(const UINT8 *Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Bytes[Index]);
  }
  return Sum == 0;
}

class EditEndToEnd : public MachineFixture {
 protected:
  TOOL_RESULT Dmi(std::vector<std::string> Words, std::u16string Keys = u"") {
    Words.insert(Words.begin(), "VornDmi.efi");
    return RunTool(VornDmiMain, Words, Keys);
  }

  // Both tables hold the same structure and both entry points are consistent.
  VOID ExpectTablesAgree(UINT8 Type, UINT8 Instance) {
    std::vector<UINT8> Bytes3 = Table3();
    std::vector<UINT8> Bytes2 = Table2();
    const UINT8 *In3 = FindInTable(Bytes3, Type, Instance);
    const UINT8 *In2 = FindInTable(Bytes2, Type, Instance);
    ASSERT_NE(In3, nullptr);
    ASSERT_NE(In2, nullptr);
    EXPECT_EQ(In3[1], In2[1]);
    EXPECT_EQ(memcmp(In3, In2, In3[1]), 0);
    SMBIOS_TABLE_ENTRY_POINT *Entry2 = EntryPoint2();
    EXPECT_TRUE(ChecksumsValid((const UINT8 *)Entry2, Entry2->EntryPointLength));
    EXPECT_TRUE(ChecksumsValid((const UINT8 *)Entry2 + 0x10, Entry2->EntryPointLength - 0x10));
    EXPECT_EQ(Entry2->TableLength, Table2().size());
    SMBIOS_TABLE_3_0_ENTRY_POINT *Entry3 = EntryPoint3();
    EXPECT_TRUE(ChecksumsValid((const UINT8 *)Entry3, Entry3->EntryPointLength));
  }
};

TEST_F(EditEndToEnd, ProductNameHoldsAtOnceAndAfterReboot) {
  TOOL_RESULT Result = Dmi({"-type", "1", "0", "5", "New", "Product", "Name"});
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(StringOf(FindInTable(Table3(), 1), 2), "New Product Name");
  ExpectTablesAgree(1, 0);

  Resume();
  EXPECT_EQ(StringOf(FindInTable(Table3(), 1), 2), "New Product Name");
  Reboot();
  EXPECT_EQ(StringOf(FindInTable(Table3(), 1), 2), "New Product Name");
  EXPECT_EQ(StringOf(FindInTable(Table2(), 1), 2), "New Product Name");
  ExpectTablesAgree(1, 0);
}

TEST_F(EditEndToEnd, EditedTableDecodesUnderDmidecodeAfterReboot) {
  ASSERT_TRUE(DmidecodeAvailable()) << "scripts/install-deps installs dmidecode";
  EXPECT_EQ(Dmi({"-type", "1", "0", "5", "New", "Product", "Name"}).Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(Dmi({"-type", "11", "0", "1", "Line", "one"}).Output, "UpdateSmbios Success!\n");
  Reboot();
  SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = EntryPoint3();
  SMBIOS_TABLE_VERSION Version = {Entry->MajorVersion, Entry->MinorVersion, Entry->DocRev};
  std::vector<UINT8> Dump = SmbiosDumpBuild(&Version, Table3());
  std::string Path = Directory + "/edited.bin";
  FILE *File = fopen(Path.c_str(), "wb");
  ASSERT_NE(File, nullptr);
  fwrite(Dump.data(), 1, Dump.size(), File);
  fclose(File);
  std::string Output = DmidecodeFromDump(Path);
  EXPECT_NE(Output.find("Product Name: New Product Name"), std::string::npos) << Output;
  EXPECT_NE(Output.find("String 1: Line one"), std::string::npos) << Output;
  EXPECT_EQ(DmidecodeComplaint(Output), "") << Output;
}

TEST_F(EditEndToEnd, SecondEditOfTheSameFieldReplacesTheFirst) {
  EXPECT_EQ(Dmi({"-type", "1", "0", "5", "First"}).Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(Dmi({"-type", "1", "0", "7", "SN-42"}).Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(Dmi({"-type", "1", "0", "5", "Second"}).Output, "UpdateSmbios Success!\n");
  Reboot();
  std::vector<UINT8> Table = Table3();
  const UINT8 *System = FindInTable(Table, 1);
  EXPECT_EQ(StringOf(System, 2), "Second");
  EXPECT_EQ(StringOf(System, 4), "SN-42");
}

TEST_F(EditEndToEnd, UuidFromBytesAndAuto) {
  EXPECT_EQ(Dmi({"-type", "1", "0", "8", "11", "22", "33", "44", "55", "66", "77", "88", "99", "00", "11", "22",
                 "33", "44", "55", "66"})
                .Output,
            "UpdateSmbios Success!\n");
  const UINT8 Expected[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                              0x99, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(memcmp(FindInTable(Table3(), 1) + 8, Expected, 16), 0);
  ExpectTablesAgree(1, 0);
  Reboot();
  EXPECT_EQ(memcmp(FindInTable(Table3(), 1) + 8, Expected, 16), 0);

  EXPECT_EQ(Dmi({"-type", "1", "0", "8", "auto"}).Output, "UpdateSmbios Success!\n");
  std::vector<UINT8> Table = Table3();
  const UINT8 *System = FindInTable(Table, 1);
  std::vector<UINT8> Auto(System + 8, System + 24);
  EXPECT_NE(memcmp(Auto.data(), Expected, 16), 0);
  Reboot();
  EXPECT_EQ(memcmp(FindInTable(Table3(), 1) + 8, Auto.data(), 16), 0);
  ExpectTablesAgree(1, 0);
}

TEST_F(EditEndToEnd, OemStringAndRefusedStringNumber) {
  EXPECT_EQ(Dmi({"-type", "11", "0", "2", "OemString"}).Output, "UpdateSmbios Success!\n");
  Reboot();
  EXPECT_EQ(StringOf(FindInTable(Table3(), 11), 2), "OemString");
  // The first type-11 structure has fewer strings: the firmware refuses the persistent change.
  std::vector<UINT8> Table = Table3();
  const UINT8 *Oem = FindInTable(Table, 11);
  std::string Number = std::to_string(Oem[4] + 1);
  EXPECT_EQ(Dmi({"-type", "11", "0", Number, "Extra"}).Output, "UpdateSmbios failed!\n");
}

TEST_F(EditEndToEnd, LockedFlashRefusesEditsUntilUnlocked) {
  ASSERT_EQ(PasswordSet(SYSTEM_PASSWORD_ADMIN, u"secret"), EFI_SUCCESS);
  TOOL_RESULT Lock = Dmi({"-lock"}, u"secret\r");
  EXPECT_EQ(Lock.Output, "Please input password:* ** *** **** ***** ****** \nFlash Locked\n");
  EXPECT_EQ(Dmi({"-type", "1", "0", "5", "x"}).Output, "Flash is locked, please unlock first\n");
  TOOL_RESULT Wrong = Dmi({"-unlock"}, u"nope\r");
  EXPECT_EQ(Wrong.Status, EFI_ACCESS_DENIED);
  EXPECT_EQ(Wrong.Output, "Please input password:* ** *** **** \nAdmin password is invalid\nUnlock flash failed\n");
  EXPECT_EQ(Dmi({"-unlock"}, u"secret\r").Output,
            "Please input password:* ** *** **** ***** ****** \nFlash UnLocked\n");
  EXPECT_EQ(Dmi({"-type", "1", "0", "5", "x"}).Output, "UpdateSmbios Success!\n");
}

TEST_F(EditEndToEnd, TooLongStringIsRefusedByTheFirmwareAndNothingIsRecorded) {
  std::string Long(65, 'L');
  TOOL_RESULT Result = Dmi({"-type", "1", "0", "5", Long});
  EXPECT_EQ(Result.Output, "UpdateSmbios failed!\n");
  Reboot();
  EXPECT_NE(StringOf(FindInTable(Table3(), 1), 2), Long);
}

}  // namespace
