// The main routine of every host program: open and start the machine, run the tool with its own
// command line, keep what the machine holds, and turn the status into the exit code.
#pragma once

#include "Uefi.h"

int HostProgramMain(int Argc, char **Argv, EFI_IMAGE_ENTRY_POINT Entry);
