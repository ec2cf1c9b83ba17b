// VornDmi -type on the simulated machine: the edit holds at once, in both published tables, and after
// the next boot, when the firmware rebuilds the tables from the base table and the change records.
#include "Dmidecode.h"
#include "EndToEndTables.h"
#include "MachineFixture.h"
#include "SmbiosTable.h"

#include <cstring>

#include "PasswordStore.h"
#include "PnpDmiSmm.h"
#include "PnpSmbios.h"
#include "Protocol/VornFirmware.h"
#include "SmmEnvironment.h"
#include "VornDmi.h"

namespace {

// Runs the VornDmi tool inside the test process against a simulated machine and reads back the two
// tables the firmware publishes. Dmi passes the words and keystrokes to the tool.
// ExpectTablesAgree then compares the two copies of a structure and checks the entry points with
// ChecksumsValid, which wants all bytes to add up to zero modulo 256. Most edits are checked again
// after Reboot, because an edit could show in the published tables and still be missing from the
// records the next boot applies.
BOOLEAN ChecksumsValid(const UINT8 *Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    // The cast keeps the low 8 bits: 0xF0 and 0x10 add up to 0x100, which becomes 0 and passes.
    Sum = (UINT8)(Sum + Bytes[Index]);
  }
  return Sum == 0;
}

class EditEndToEnd : public MachineFixture {
 protected:
  // The program name goes in front as the first word, as on a command line. Keys are the
  // keystrokes for a password prompt, ended by a carriage return, and stay empty for commands that
  // do not ask.
  TOOL_RESULT Dmi(std::vector<std::string> Words, std::u16string Keys = u"") {
    Words.insert(Words.begin(), "VornDmi.efi");
    return RunTool(VornDmiMain, Words, Keys);
  }

  // Both tables hold the same structure and both entry points are consistent.
  VOID ExpectTablesAgree(UINT8 Type, UINT8 Instance) {
    // Both tables are held in variables because the pointers found below point into them.
    std::vector<UINT8> Bytes3 = Table3();
    std::vector<UINT8> Bytes2 = Table2();
    const UINT8 *In3 = FindInTable(Bytes3, Type, Instance);
    const UINT8 *In2 = FindInTable(Bytes2, Type, Instance);
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next line.
    ASSERT_NE(In3, nullptr);
    ASSERT_NE(In2, nullptr);
    // Equal lengths come first, since the comparison below uses one length for both. It covers the
    // formatted part only, not the strings that follow it.
    EXPECT_EQ(In3[1], In2[1]);
    EXPECT_EQ(memcmp(In3, In2, In3[1]), 0);
    SMBIOS_TABLE_ENTRY_POINT *Entry2 = EntryPoint2();
    EXPECT_TRUE(ChecksumsValid((const UINT8 *)Entry2, Entry2->EntryPointLength));
    // The 2.x entry point has a second checksum over the part from offset 0x10 to its end, 15
    // bytes for the usual length of 0x1F. Both sums must be zero.
    EXPECT_TRUE(ChecksumsValid((const UINT8 *)Entry2 + 0x10, Entry2->EntryPointLength - 0x10));
    EXPECT_EQ(Entry2->TableLength, Table2().size());
    SMBIOS_TABLE_3_0_ENTRY_POINT *Entry3 = EntryPoint3();
    EXPECT_TRUE(ChecksumsValid((const UINT8 *)Entry3, Entry3->EntryPointLength));
  }
};

TEST_F(EditEndToEnd, ProductNameHoldsAtOnceAndAfterReboot) {
  // The numbers are type 1, instance 0 and field offset 5. That byte holds the number of the
  // product name string, 2 in this table, which is why string 2 is checked. The words after it are
  // joined with single spaces.
  TOOL_RESULT Result = Dmi({"-type", "1", "0", "5", "New", "Product", "Name"});
  EXPECT_EQ(Result.Status, EFI_SUCCESS);
  EXPECT_EQ(Result.Output, "UpdateSmbios Success!\n");
  EXPECT_EQ(StringOf(FindInTable(Table3(), 1), 2), "New Product Name");
  ExpectTablesAgree(1, 0);

  // A resume comes between the edit and the reboot, and the edit must survive it as well.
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
  // For type 11 the last number is the number of the string itself and not a field offset, so 1
  // selects the first string.
  EXPECT_EQ(Dmi({"-type", "11", "0", "1", "Line", "one"}).Output, "UpdateSmbios Success!\n");
  Reboot();
  SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = EntryPoint3();
  SMBIOS_TABLE_VERSION Version = {Entry->MajorVersion, Entry->MinorVersion, Entry->DocRev};
  std::vector<UINT8> Dump = SmbiosDumpBuild(&Version, Table3());
  std::string Path = Directory + "/edited.bin";
  FILE *File = fopen(Path.c_str(), "wb");
  ASSERT_NE(File, nullptr);
  fwrite(Dump.data(), 1, Dump.size(), File);
  // Closing writes out what is still buffered, so it must come before dmidecode opens the file.
  fclose(File);
  std::string Output = DmidecodeFromDump(Path);
  EXPECT_NE(Output.find("Product Name: New Product Name"), std::string::npos) << Output;
  EXPECT_NE(Output.find("String 1: Line one"), std::string::npos) << Output;
  EXPECT_EQ(DmidecodeComplaint(Output), "") << Output;
}

TEST_F(EditEndToEnd, SecondEditOfTheSameFieldReplacesTheFirst) {
  EXPECT_EQ(Dmi({"-type", "1", "0", "5", "First"}).Output, "UpdateSmbios Success!\n");
  // An edit of another field sits between the two product names, so replacing the first must not
  // disturb a record made after it.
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
  // The UUID lies at offset 8 of the structure, and its 16 bytes must appear in the order they
  // were typed, with no group swapped.
  EXPECT_EQ(memcmp(FindInTable(Table3(), 1) + 8, Expected, 16), 0);
  ExpectTablesAgree(1, 0);
  Reboot();
  EXPECT_EQ(memcmp(FindInTable(Table3(), 1) + 8, Expected, 16), 0);

  EXPECT_EQ(Dmi({"-type", "1", "0", "8", "auto"}).Output, "UpdateSmbios Success!\n");
  std::vector<UINT8> Table = Table3();
  const UINT8 *System = FindInTable(Table, 1);
  // The generated value cannot be predicted, so it is copied here and compared after the boot. A
  // boot that generated a new one instead of applying the recorded value would fail.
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
  // Byte 4 of a type 11 structure is its string count, so one more is the first number it does not
  // have: with 3 strings this asks for string 4.
  std::string Number = std::to_string(Oem[4] + 1);
  EXPECT_EQ(Dmi({"-type", "11", "0", Number, "Extra"}).Output, "UpdateSmbios failed!\n");
}

// A change the firmware cannot record (here: a change region full of other records) shows in the running
// table until the next boot only, and the run ends with a warning.
TEST_F(EditEndToEnd, AnEditTheFirmwareCannotRecordEndsWithAWarning) {
  std::vector<UINT8> Full = {0xAA, 0x55, 0xF8, 0x0F, DMI_BLOCK_CHANGE, 0x05, 0, 0, 0, 0, 0, 0, 0, 0,
                             0xE4, 0x0F, 150, 0x28, 0x00, 0x03};
  Full.resize(0xFF8, 0x5A);
  ASSERT_EQ(NorFlashWrite(SmmEnvironmentFlash(), SMBIOS_CHANGE_REGION_ADDRESS, Full.data(), Full.size()), EFI_SUCCESS);
  TOOL_RESULT Result = Dmi({"-type", "1", "0", "5", "Not", "recorded"});
  EXPECT_EQ(Result.Output, "UpdateSmbios failed!\n");
  EXPECT_EQ(Result.Status, EFI_WARN_WRITE_FAILURE);
  EXPECT_EQ(StringOf(FindInTable(Table3(), 1), 2), "Not recorded");
  Reboot();
  EXPECT_NE(StringOf(FindInTable(Table3(), 1), 2), "Not recorded");
}

// While the lock is set the flash takes no write, even when the tool could not learn the lock state: the
// change is not recorded and the run ends with a warning.
TEST_F(EditEndToEnd, ALockedFlashTakesNoRecordEvenWhenTheLockQueryFails) {
  MachineConfig()->FlashLocked = TRUE;
  MachineConfig()->IgnoredSubFunctions.push_back(0x12);
  std::vector<UINT8> Region(SMBIOS_CHANGE_REGION_SIZE);
  ASSERT_EQ(NorFlashRead(SmmEnvironmentFlash(), SMBIOS_CHANGE_REGION_ADDRESS, Region.data(), Region.size()),
            EFI_SUCCESS);
  TOOL_RESULT Result = Dmi({"-type", "1", "0", "5", "Locked", "out"});
  EXPECT_EQ(Result.Output, "Query flash Lock Status failed\nGet lock status failed\nUpdateSmbios failed!\n");
  EXPECT_EQ(Result.Status, EFI_WARN_WRITE_FAILURE);
  std::vector<UINT8> After(SMBIOS_CHANGE_REGION_SIZE);
  ASSERT_EQ(NorFlashRead(SmmEnvironmentFlash(), SMBIOS_CHANGE_REGION_ADDRESS, After.data(), After.size()),
            EFI_SUCCESS);
  EXPECT_EQ(After, Region);
  MachineConfig()->IgnoredSubFunctions.clear();
  MachineConfig()->FlashLocked = FALSE;
  Reboot();
  EXPECT_NE(StringOf(FindInTable(Table3(), 1), 2), "Locked out");
}

TEST_F(EditEndToEnd, LockedFlashRefusesEditsUntilUnlocked) {
  ASSERT_EQ(PasswordSet(SYSTEM_PASSWORD_ADMIN, u"secret"), EFI_SUCCESS);
  TOOL_RESULT Lock = Dmi({"-lock"}, u"secret\r");
  EXPECT_EQ(Lock.Output, "Please input password:* ** *** **** ***** ****** \nFlash Locked\n");
  TOOL_RESULT Refused = Dmi({"-type", "1", "0", "5", "x"});
  EXPECT_EQ(Refused.Output, "Flash is locked, please unlock first\n");
  EXPECT_EQ(Refused.Status, EFI_WRITE_PROTECTED);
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
  // The tool's message alone would not reveal a record left in flash. The boot applies the
  // records, so it would bring the long name out.
  Reboot();
  EXPECT_NE(StringOf(FindInTable(Table3(), 1), 2), Long);
}

// A change that only the 3.0 table can take (it may grow to the end of its last page, 65 536 bytes;
// the 2.x table and the boot stop at 65 535) is refused everywhere, and a record that asks for it
// anyway boots the base table: the machine always boots.
TEST_F(EditEndToEnd, AnEditPastTheLimitOfOneTableIsRefusedAndTheMachineAlwaysBoots) {
  std::vector<UINT8> Base;
  SMBIOS_TABLE_VERSION Version;
  ASSERT_EQ(MachineLoadBaseTable(&Base, &Version), EFI_SUCCESS);
  const UINT8 *Oem = FindInTable(Base, 11);
  ASSERT_NE(Oem, nullptr);
  const std::string Value(30, 'O');
  UINTN Grown = 0x10000 - Value.size() + StringOf(Oem, 1).size();
  // One filler structure before the OEM strings, with one long string, makes the table that size.
  UINTN Filler = Grown - Base.size();
  std::vector<UINT8> Pad = {0xC2, 4, 0x7E, 0x7E};
  Pad.insert(Pad.end(), Filler - 6, 'p');
  Pad.insert(Pad.end(), {0, 0});
  Base.insert(Base.begin() + (Oem - Base.data()), Pad.begin(), Pad.end());
  ASSERT_EQ(MachineStoreBaseTable(Base, &Version), EFI_SUCCESS);
  Reboot();
  std::vector<UINT8> Before3 = Table3();
  std::vector<UINT8> Before2 = Table2();
  ASSERT_EQ(Before3.size(), Grown);

  EXPECT_EQ(Dmi({"-type", "11", "0", "1", Value}).Output, "UpdateSmbios failed!\n");
  EXPECT_TRUE(Table3() == Before3);
  EXPECT_TRUE(Table2() == Before2);
  std::vector<UINT8> Region(SMBIOS_CHANGE_REGION_SIZE);
  ASSERT_EQ(NorFlashRead(SmmEnvironmentFlash(), SMBIOS_CHANGE_REGION_ADDRESS, Region.data(), Region.size()),
            EFI_SUCCESS);
  EXPECT_EQ(Region, std::vector<UINT8>(SMBIOS_CHANGE_REGION_SIZE, 0xFF));
  Reboot();
  EXPECT_TRUE(Table3() == Before3);

  // The record an older driver would have left, or one made before a new base table: the next boot skips
  // it with a warning, and an edit made on that boot's table holds at the one after.
  const UINT8 *OemNow = FindInTable(Before3, 11);
  DMI_CHANGE_HEADER Change = {};
  Change.Command = DMI_STRING_CHANGE;
  Change.FieldOffset = 1;
  Change.DataLength = (UINT16)(Value.size() + 1);
  memcpy(&Change.StructureType, OemNow, sizeof(SMBIOS_STRUCTURE));
  SMBIOS_CHANGE_RECORD_HEADER Header = {SMBIOS_CHANGE_RECORD_SIGNATURE,
                                        (UINT16)(SMBIOS_CHANGE_RECORD_MIN_LENGTH + Change.DataLength)};
  std::vector<UINT8> Record((const UINT8 *)&Header, (const UINT8 *)(&Header + 1));
  Record.insert(Record.end(), (const UINT8 *)&Change, (const UINT8 *)(&Change + 1));
  Record.insert(Record.end(), Value.begin(), Value.end());
  Record.push_back(0);
  ASSERT_EQ(NorFlashWrite(SmmEnvironmentFlash(), SMBIOS_CHANGE_REGION_ADDRESS, Record.data(), Record.size()),
            EFI_SUCCESS);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MachineReboot(), EFI_SUCCESS);
  std::string Errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(Errors.find(": 1 of 1 flash change records do not apply to the base table and are skipped\n"),
            std::string::npos)
      << Errors;
  EXPECT_TRUE(Table3() == Before3);
  EXPECT_EQ(Dmi({"-type", "11", "0", "1", "Short"}).Output, "UpdateSmbios Success!\n");
  std::vector<UINT8> Edited = Table3();
  Reboot();
  EXPECT_TRUE(Table3() == Edited);
  const UINT8 *OemAfter = FindInTable(Edited, 11);
  EXPECT_EQ(std::string((const char *)OemAfter + OemAfter[1]), "Short");
}

}  // namespace
