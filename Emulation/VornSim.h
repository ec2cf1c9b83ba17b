// vornsim: the commands that create, reboot, inspect and change a simulated machine.
#pragma once

#include <string>
#include <vector>

#include "Uefi.h"

struct VORNSIM_COMMAND;
// A command's work; Args are the words after the command's own words. Returns the exit code.
typedef int (*VORNSIM_HANDLER)(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);

struct VORNSIM_COMMAND {
  const char *Words;      // the command words, "smbios load"
  const char *Arguments;  // what follows them, for usage and help
  const char *Summary;    // one line of help
  UINT8 MinArguments;
  UINT8 MaxArguments;
  VORNSIM_HANDLER Handler;
};

// Prints "usage: vornsim <words> <arguments>" on standard error; returns exit code 2.
int VornSimUsage(const VORNSIM_COMMAND *Command);
// Prints "vornsim: <text>" on standard error; returns exit code 1.
int VornSimFail(const std::string &Text);
// Writes Bytes as the whole of the user's file Path, in place: through a symbolic link to its target, into a
// pipe or a device as it is; only the machine's own files are written aside and renamed. A directory, or a
// file that cannot be opened or written, is refused with "vornsim: <Path>: <reason>". FALSE when it failed.
BOOLEAN VornSimWriteUserFile(const std::string &Path, const std::vector<UINT8> &Bytes);
// Opens the machine of this user (VORN_MACHINE or the default); FALSE when it has printed why.
BOOLEAN VornSimOpen(VOID);
// Opens and starts (resumes) it.
BOOLEAN VornSimStart(VOID);

int VornSimInit(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimReboot(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimShow(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimSmbiosLoad(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimSmbiosDump(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimSmbiosRegion(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
// "set <key>": the key is the command's second word.
int VornSimSet(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimIgnoreSubFunction(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
// Args: DESCRIPTION, optionally --out FILE.
int VornSimSetupDbBuild(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
// Args: options and OUT.
int VornSimImageBuild(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimImageShow(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimImageInstall(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
// Args: nothing or --reset.
int VornSimFlashStats(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
// Args: nothing or IMAGE.
int VornSimFlashMap(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimFlashDump(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimEventLog(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimPasswordSet(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimPasswordClear(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
int VornSimHelp(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args);
