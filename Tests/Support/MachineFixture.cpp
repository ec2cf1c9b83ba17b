// The machine fixture of the tests.
#include "MachineFixture.h"

#include <cstdlib>
#include <filesystem>

#include <cstring>

#include "Guids.h"
#include "SetupItemsService.h"
#include "SmmEnvironment.h"

namespace {

// Compares GUIDs byte for byte and gives the first match. Without a system table, or without a
// matching entry, the result is nullptr, which Table2 and Table3 turn into an empty vector.
VOID *FindConfigurationTable(const EFI_GUID *Guid) {
  EFI_SYSTEM_TABLE *System = HostSystemTable();
  for (UINTN Index = 0; System != nullptr && Index < System->NumberOfTableEntries; Index++) {
    if (memcmp(&System->ConfigurationTable[Index].VendorGuid, Guid, sizeof(EFI_GUID)) == 0) {
      return System->ConfigurationTable[Index].VendorTable;
    }
  }
  return nullptr;
}

}  // namespace

void MachineFixture::SetUp() {
  const char *Temp = getenv("TMPDIR");
  std::string Template = std::string(Temp != nullptr && Temp[0] != 0 ? Temp : "/tmp") + "/vorn-machine-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy of the
  // template.
  std::vector<char> Name(Template.begin(), Template.end());
  Name.push_back(0);
  ASSERT_NE(mkdtemp(Name.data()), nullptr);
  Directory = Name.data();
  setenv("VORN_MACHINE", Directory.c_str(), 1);
  ASSERT_EQ(MachineCreate(Directory, FALSE), EFI_SUCCESS);
  // The description must be changed and saved before MachineOpen and MachineStart, so that the
  // first boot already sees what Configure set.
  Configure(MachineConfig());
  ASSERT_EQ(MachineSaveConfig(), EFI_SUCCESS);
  ASSERT_EQ(MachineOpen(Directory), EFI_SUCCESS);
  HostDebugLogOpen(Directory + "/debug.log");
  ASSERT_EQ(MachineStart(), EFI_SUCCESS);
  // Drops the lines of the first boot, so a test's first DebugLog() holds only what came after
  // SetUp.
  HostDebugLogTake();
}

void MachineFixture::TearDown() {
  std::error_code Error;
  // With an error_code the removal reports failure there instead of throwing out of TearDown.
  std::filesystem::remove_all(Directory, Error);
}

TOOL_RESULT MachineFixture::RunTool(EFI_IMAGE_ENTRY_POINT Entry, std::vector<std::string> Args, std::u16string Keys) {
  TOOL_RESULT Result = ::RunTool(Entry, std::move(Args), std::move(Keys));
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function with a
  // result cannot do.
  EXPECT_EQ(MachineSave(), EFI_SUCCESS);
  return Result;
}

void MachineFixture::Reboot() { ASSERT_EQ(MachineReboot(), EFI_SUCCESS); }

// Unlike Reboot, this goes through the files: the save must come first, or opening the directory
// again would lose the changes held in memory.
void MachineFixture::Resume() {
  ASSERT_EQ(MachineSave(), EFI_SUCCESS);
  ASSERT_EQ(MachineOpen(Directory), EFI_SUCCESS);
  ASSERT_EQ(MachineStart(), EFI_SUCCESS);
}

SMBIOS_TABLE_ENTRY_POINT *MachineFixture::EntryPoint2() const {
  return (SMBIOS_TABLE_ENTRY_POINT *)FindConfigurationTable(&gEfiSmbiosTableGuid);
}

SMBIOS_TABLE_3_0_ENTRY_POINT *MachineFixture::EntryPoint3() const {
  return (SMBIOS_TABLE_3_0_ENTRY_POINT *)FindConfigurationTable(&gEfiSmbios3TableGuid);
}

std::vector<UINT8> MachineFixture::Table3() const {
  SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = EntryPoint3();
  if (Entry == nullptr) {
    return {};
  }
  const UINT8 *Start = (const UINT8 *)(UINTN)Entry->TableAddress;
  // The 3.0 size is a maximum, so the copy may hold bytes after the end-of-table structure.
  return std::vector<UINT8>(Start, Start + Entry->TableMaximumSize);
}

std::vector<UINT8> MachineFixture::Table2() const {
  SMBIOS_TABLE_ENTRY_POINT *Entry = EntryPoint2();
  if (Entry == nullptr) {
    return {};
  }
  const UINT8 *Start = (const UINT8 *)(UINTN)Entry->TableAddress;
  return std::vector<UINT8>(Start, Start + Entry->TableLength);
}

SMI_FLASH_INFO *MachineFixture::Mailbox() const { return (SMI_FLASH_INFO *)(UINTN)SmmEnvironmentMailbox(); }

const std::vector<VARIABLE_ENTRY> &MachineFixture::Variables() const { return VariableStoreEntries(); }

SETUP_DB_IMAGE MachineFixture::InstallSetupDatabase(const std::string &Json) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  // Parsed here for the description SetupDbBuild needs; SetupItemsInstall takes the JSON text
  // itself. A failed check marks the test failed but does not stop this function.
  EXPECT_TRUE(SetupDbParseJson(Json, &Description, &Error)) << Error;
  EXPECT_EQ(SetupItemsInstall(Json), EFI_SUCCESS);
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  SetupItemsFirmwareUse(&Image);
  return Image;
}

std::string MachineFixture::DebugLog() { return HostDebugLogTake(); }
