// A fresh sample machine per test, started in this process, with the tool runner around it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostPlatform.h"
#include "Machine.h"
#include "SetupItemsBuilder.h"
#include "SmiFlashInfo.h"
#include "ToolRunner.h"
#include "VariableStore.h"

class MachineFixture : public ::testing::Test {
 protected:
  // Creates the machine in a new temporary directory (VORN_MACHINE points at it), lets Configure
  // change its description, then starts it.
  void SetUp() override;
  void TearDown() override;
  // Override to set up the machine description before the first boot.
  virtual void Configure(MACHINE_CONFIG *Config) { (void)Config; }

  // One run of a tool as its host program does it: the run, then the machine saved (a reset
  // during the run reboots the machine).
  TOOL_RESULT RunTool(EFI_IMAGE_ENTRY_POINT Entry, std::vector<std::string> Args, std::u16string Keys = u"");
  // A reset of the machine (the description, changed through MachineConfig(), is kept).
  void Reboot();
  // What the next host program sees: the machine saved, opened again and resumed from its files.
  void Resume();

  // The published tables (3.0 and 2.x) as the firmware holds them now, up to their declared ends.
  std::vector<UINT8> Table3() const;
  std::vector<UINT8> Table2() const;
  SMBIOS_TABLE_ENTRY_POINT *EntryPoint2() const;
  SMBIOS_TABLE_3_0_ENTRY_POINT *EntryPoint3() const;
  SMI_FLASH_INFO *Mailbox() const;
  const std::vector<VARIABLE_ENTRY> &Variables() const;
  // Makes a setup items description the machine's database (variables at their defaults); the built
  // image, for a test to spoil.
  SETUP_DB_IMAGE InstallSetupDatabase(const std::string &Json);
  // Debug lines logged since the last call.
  std::string DebugLog();

  std::string Directory;
};
