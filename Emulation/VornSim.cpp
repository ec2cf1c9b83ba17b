// vornsim: one table of commands, matched by their leading words.
#include "VornSim.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "HostPlatform.h"
#include "Machine.h"
#include "MachineFiles.h"

namespace {

constexpr VORNSIM_COMMAND mCommands[] = {
    {"init", "[--force]", "create the sample machine (--force replaces an existing one)", 0, 1, VornSimInit},
    {"reboot", "", "reset the machine: tables rebuilt from the base table and the flash change records", 0, 0,
     VornSimReboot},
    {"show", "", "show the configuration, the running SMBIOS structures, lock, passwords and variables", 0, 0,
     VornSimShow},
    {"smbios load", "FILE | --host [DIR]",
     "make a dump file (3.x, 2.x or legacy DMI), or this Linux machine's own tables (--host: in DIR, by default "
     "/sys/firmware/dmi/tables), the base SMBIOS table, then reboot",
     1, 2, VornSimSmbiosLoad},
    {"smbios dump", "FILE", "write the table the firmware publishes now as a dump file", 1, 1, VornSimSmbiosDump},
    {"smbios region", "", "list the change records the SMM driver keeps in flash for the next boot", 0, 0,
     VornSimSmbiosRegion},
    {"set tool-mode", "N", "tool mode of the ToolInfoRecord (0-15)", 1, 1, VornSimSet},
    {"set flash-version", "N", "interface version reported to the flash tool (0-255)", 1, 1, VornSimSet},
    {"set dmi-version", "N", "interface version reported to the SMBIOS tool (0-255)", 1, 1, VornSimSet},
    {"set cfg-version", "N", "interface version reported to the configuration tool (0-255)", 1, 1, VornSimSet},
    {"set smi-port", "N", "SMI command port of the ToolInfoRecord", 1, 1, VornSimSet},
    {"set legacy-copies", "on|off", "copies of the SMBIOS entry points and tables below 1 MiB", 1, 1, VornSimSet},
    {"set flash-locked", "on|off", "lock state of the firmware service", 1, 1, VornSimSet},
    {"set smbios-protocol", "on|off", "whether EFI_SMBIOS_PROTOCOL exists", 1, 1, VornSimSet},
    {"set password-protocol", "on|off", "whether SystemPasswordProtocol exists", 1, 1, VornSimSet},
    {"set flash-protocol", "on|off", "whether the AArch64 firmware's flash protocol exists", 1, 1, VornSimSet},
    {"set tool-info-record", "on|off", "whether the firmware produces the ToolInfoRecord", 1, 1, VornSimSet},
    {"set service-smi", "on|off", "whether the firmware answers SMI ECh at all", 1, 1, VornSimSet},
    {"ignore-subfunction", "HEX on|off", "the firmware leaves that ECh SubFunction unanswered", 2, 2,
     VornSimIgnoreSubFunction},
    {"setupdb build", "DESCRIPTION [--out FILE [--lists FILE]]",
     "build a setup items database from its JSON description and install it (variables at their defaults, then "
     "reboot), or write the firmware file's sections to FILE (and the four mailbox lists to the --lists FILE)",
     1, 5, VornSimSetupDbBuild},
    {"image build", "[--version XXXX] [--size N | --firmware FILE] [--board NAME] [--base ADDR] OUT",
     "write a firmware image for the AArch64 flash (BiosInfo table, volumes, BIOS id NAME.SIM1.XXXX.D00); with "
     "--firmware, one of FILE's size whose first part is FILE's bootable firmware and whose blocks lie in the "
     "padding after it",
     1, 11, VornSimImageBuild},
    {"image show", "[FILE]", "list the BiosInfo table and BIOS id of an image file, or of the machine's flash", 0, 1,
     VornSimImageShow},
    {"image install", "FILE", "make FILE the contents of the machine's AArch64 flash (its size the flash size), then reboot",
     1, 1, VornSimImageInstall},
    {"flash stats", "[--reset]", "the AArch64 flash part's reads, erases and bytes written (--reset: start again)", 0,
     1, VornSimFlashStats},
    {"flash dump", "FILE", "write the AArch64 flash contents to FILE", 1, 1, VornSimFlashDump},
    {"flash map", "[IMAGE]",
     "draw the AArch64 flash as its BiosInfo table's blocks to scale; with IMAGE, mark each 64 KiB block equal, "
     "different (an update writes it) or kept by -resvnvm / -resvsmbios",
     0, 1, VornSimFlashMap},
    {"eventlog", "", "list the records of the event log area in the AArch64 flash", 0, 0, VornSimEventLog},
    {"password set", "admin|poweron", "set a firmware password (one line from standard input)", 1, 1,
     VornSimPasswordSet},
    {"password clear", "admin|poweron", "clear a firmware password", 1, 1, VornSimPasswordClear},
    {"help", "", "this list (also --help and -h)", 0, 0, VornSimHelp},
};

// The version of the host programs and their machine.
constexpr const char *VORNSIM_VERSION = "1.0.0";

// What a newcomer types first means the command list.
constexpr const char *mHelpWords[] = {"--help", "-h"};

// Splits at white space, so "smbios load" becomes two words that can be compared with the command
// line one by one.
std::vector<std::string> SplitWords(const char *Text) {
  std::vector<std::string> Words;
  std::istringstream Stream(Text);
  std::string Word;
  while (Stream >> Word) {
    Words.push_back(Word);
  }
  return Words;
}

std::string UsageLine(const VORNSIM_COMMAND *Command) {
  std::string Line = std::string("vornsim ") + Command->Words;
  // Commands without arguments get no trailing space, which would also count towards the help
  // column width.
  if (Command->Arguments[0] != 0) {
    Line += std::string(" ") + Command->Arguments;
  }
  return Line;
}

}  // namespace

int VornSimUsage(const VORNSIM_COMMAND *Command) {
  fprintf(stderr, "usage: %s\n", UsageLine(Command).c_str());
  return 2;
}

int VornSimFail(const std::string &Text) {
  fprintf(stderr, "vornsim: %s\n", Text.c_str());
  return 1;
}

BOOLEAN VornSimWriteUserFile(const std::string &Path, const std::vector<UINT8> &Bytes) {
  int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) {
    VornSimFail(Path + ": " + strerror(errno));
    return FALSE;
  }
  int Error = MachineWriteAll(Fd, Bytes);
  if (Error != 0) {
    VornSimFail(Path + ": cannot be written: " + strerror(Error));
    close(Fd);
    return FALSE;
  }
  if (close(Fd) != 0) {
    VornSimFail(Path + ": cannot be written: " + strerror(errno));
    return FALSE;
  }
  return TRUE;
}

BOOLEAN VornSimOpen(VOID) { return !EFI_ERROR(MachineOpen(MachineDefaultDirectory())); }

BOOLEAN VornSimStart(VOID) {
  if (!VornSimOpen()) {
    return FALSE;
  }
  // Comes after the open, which selects the directory, and before MachineStart, so that the log is
  // in place when the machine starts.
  HostDebugLogOpen(MachineDirectory() + "/debug.log");
  return !EFI_ERROR(MachineStart());
}

namespace {

// Help lines fit a terminal of this many columns: a summary goes on at kSummaryColumn, below a usage that
// does not leave it room.
constexpr size_t kHelpColumns = 100;
constexpr size_t kSummaryColumn = 40;

// One command's usage and summary, the summary wrapped at word boundaries.
VOID PrintCommandHelp(const VORNSIM_COMMAND *Entry) {
  std::string Line = "  " + UsageLine(Entry);
  if (Line.size() + 2 > kSummaryColumn) {
    printf("%s\n", Line.c_str());
    Line.clear();
  }
  Line.resize(kSummaryColumn, ' ');
  size_t Start = kSummaryColumn;
  for (const std::string &Word : SplitWords(Entry->Summary)) {
    if (Line.size() > Start && Line.size() + 1 + Word.size() > kHelpColumns) {
      printf("%s\n", Line.c_str());
      Line.assign(kSummaryColumn, ' ');
    }
    Line += (Line.size() > Start ? " " : "") + Word;
  }
  printf("%s\n", Line.c_str());
}

}  // namespace

int VornSimHelp(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  (VOID)Args;
  printf("vornsim: the simulated machine of the Vorn host tools.\n"
         "The machine lives in $VORN_MACHINE, else $XDG_STATE_HOME/vorn/machine or\n"
         "~/.local/state/vorn/machine; a missing machine is created from the sample.\n"
         "Numbers are decimal or 0x hex. 'vornsim COMMAND --help' shows one command.\n\n");
  for (const VORNSIM_COMMAND &Entry : mCommands) {
    PrintCommandHelp(&Entry);
  }
  return 0;
}

int main(int Argc, char **Argv) {
  std::vector<std::string> Words(Argv + 1, Argv + Argc);
  if (Words.size() == 1 && Words[0] == "--version") {
    printf("vornsim %s\n", VORNSIM_VERSION);
    return 0;
  }
  if (!Words.empty() &&
      std::find(std::begin(mHelpWords), std::end(mHelpWords), Words[0]) != std::end(mHelpWords)) {
    Words[0] = "help";
  }
  // "COMMAND --help": the help of the commands these words begin, and nothing run.
  if (Words.size() > 1 &&
      std::find(std::begin(mHelpWords), std::end(mHelpWords), Words.back()) != std::end(mHelpWords)) {
    Words.pop_back();
    BOOLEAN Shown = FALSE;
    for (const VORNSIM_COMMAND &Entry : mCommands) {
      std::vector<std::string> Own = SplitWords(Entry.Words);
      BOOLEAN Match = TRUE;
      for (size_t Index = 0; Index < Words.size() && Index < Own.size(); Index++) {
        Match = Match && Own[Index] == Words[Index];
      }
      if (Match && Words.size() <= Own.size() + Entry.MaxArguments) {
        PrintCommandHelp(&Entry);
        Shown = TRUE;
      }
    }
    if (Shown) {
      return 0;
    }
    fprintf(stderr, "vornsim: unknown command '%s'\n", Words[0].c_str());
    return 2;
  }
  const VORNSIM_COMMAND *Best = nullptr;
  size_t BestLength = 0;
  for (const VORNSIM_COMMAND &Entry : mCommands) {
    std::vector<std::string> Own = SplitWords(Entry.Words);
    if (Own.size() > Words.size() || Own.size() <= BestLength) {
      continue;
    }
    BOOLEAN Match = TRUE;
    for (size_t Index = 0; Index < Own.size(); Index++) {
      Match = Match && Own[Index] == Words[Index];
    }
    if (Match) {
      Best = &Entry;
      BestLength = Own.size();
    }
  }
  if (Best == nullptr) {
    // A known first word gets the usage lines of its commands.
    BOOLEAN Known = FALSE;
    for (const VORNSIM_COMMAND &Entry : mCommands) {
      if (!Words.empty() && SplitWords(Entry.Words)[0] == Words[0]) {
        VornSimUsage(&Entry);
        Known = TRUE;
      }
    }
    if (!Known) {
      if (!Words.empty()) {
        fprintf(stderr, "vornsim: unknown command '%s'\n", Words[0].c_str());
      }
      fprintf(stderr, "usage: vornsim COMMAND [ARGUMENTS] ('vornsim help' lists the commands)\n");
    }
    return 2;
  }
  std::vector<std::string> Args(Words.begin() + (std::ptrdiff_t)BestLength, Words.end());
  if (Args.size() < Best->MinArguments || Args.size() > Best->MaxArguments) {
    return VornSimUsage(Best);
  }
  int Code = Best->Handler(Best, Args);
  fflush(stdout);
  return Code;
}
