// The main routine of every host tool: the machine around one run of the tool.
#include "HostProgram.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostPlatform.h"
#include "Machine.h"

namespace {

// ResetSystem ends the program here: the machine reboots before the process goes.
VOID ResetExit(EFI_RESET_TYPE ResetType) {
  (VOID)ResetType;
  HostConsoleFlush();
  int Code = EFI_ERROR(MachineSave()) ? 1 : 0;
  HostConsoleRestoreTerminal();
  fflush(stdout);
  exit(Code);
}

}  // namespace

int HostProgramMain(int Argc, char **Argv, EFI_IMAGE_ENTRY_POINT Entry) {
  std::string Directory = MachineDefaultDirectory();
  if (EFI_ERROR(MachineOpen(Directory))) {
    return 1;
  }
  HostDebugLogOpen(Directory + "/debug.log");
  if (EFI_ERROR(MachineStart())) {
    return 1;
  }
  HostSetResetExit(ResetExit);
  std::vector<std::string> Args;
  for (int Index = 0; Index < Argc; Index++) {
    Args.push_back(Argv[Index]);
  }
  EFI_STATUS Status = HostRunApplication(Entry, Args, NULL);
  HostConsoleFlush();
  // Standard output stays the tool's, byte for byte; what only the host knows goes to standard error.
  fflush(stdout);
  fputs(HostShellOpenFailures().c_str(), stderr);
  if (EFI_ERROR(MachineSave())) {
    return 1;
  }
  return HostExitCode(Status);
}
