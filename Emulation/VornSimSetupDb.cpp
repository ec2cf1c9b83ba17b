// vornsim setupdb build: a setup items description (JSON) built into the database and installed in the
// machine, or written as the firmware file's sections for a firmware build (and the mailbox lists the
// firmware's service handler answers from).
#include <fstream>
#include <iterator>

#include "HostPlatform.h"
#include "Machine.h"
#include "SetupItemsService.h"
#include "VornSim.h"

int VornSimSetupDbBuild(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  std::string Output;
  std::string Lists;
  if ((Args.size() == 3 || Args.size() == 5) && Args[1] == "--out") {
    Output = Args[2];
    if (Args.size() == 5) {
      if (Args[3] != "--lists") {
        return VornSimUsage(Command);
      }
      Lists = Args[4];
    }
  } else if (Args.size() != 1) {
    return VornSimUsage(Command);
  }
  std::ifstream Input(Args[0], std::ios::binary);
  if (!Input.is_open()) {
    return VornSimFail(Args[0] + ": cannot be opened");
  }
  std::string Text((std::istreambuf_iterator<char>(Input)), std::istreambuf_iterator<char>());
  if (Input.bad()) {
    return VornSimFail(Args[0] + ": cannot be read");
  }
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  if (!SetupDbParseJson(Text, &Description, &Error)) {
    return VornSimFail(Args[0] + ": " + Error);
  }
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  if (!Output.empty()) {
    std::vector<UINT8> Stream = SetupDbSectionStream(&Image);
    if (!VornSimWriteUserFile(Output, Stream) ||
        (!Lists.empty() && !VornSimWriteUserFile(Lists, SetupDbListStream(&Image)))) {
      return 1;
    }
    printf("vornsim: %s: the three raw sections of the database file (%zu variables, %zu items)\n", Output.c_str(),
           Description.Variables.size(), Description.Items.size());
    return 0;
  }
  // The variables get their defaults in the running store; the reboot keeps them and builds the volumes anew.
  if (!VornSimStart()) {
    return 1;
  }
  if (EFI_ERROR(SetupItemsInstall(Text)) || EFI_ERROR(MachineReboot())) {
    return 1;
  }
  printf("vornsim: setup items database of %zu variables and %zu items installed, variables at their defaults; "
         "machine rebooted\n",
         Description.Variables.size(), Description.Items.size());
  return 0;
}
