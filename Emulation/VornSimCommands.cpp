// The vornsim commands that change the machine.
#include <termios.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "HostPlatform.h"
#include "Machine.h"
#include "MachineConfig.h"
#include "PasswordStore.h"
#include "SmbiosProducer.h"
#include "VornSim.h"

namespace {

int PasswordKind(const std::string &Word) {
  if (Word == "admin") {
    return PASSWORD_KIND_ADMIN;
  }
  if (Word == "poweron") {
    return PASSWORD_KIND_POWERON;
  }
  return -1;
}

// One line from standard input, without echo on a terminal.
BOOLEAN ReadSecretLine(const std::string &Prompt, std::string *Line) {
  BOOLEAN Terminal = isatty(STDIN_FILENO);
  struct termios Saved;
  if (Terminal) {
    fprintf(stderr, "%s", Prompt.c_str());
    fflush(stderr);
    if (tcgetattr(STDIN_FILENO, &Saved) == 0) {
      struct termios Quiet = Saved;
      Quiet.c_lflag &= ~(tcflag_t)ECHO;
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &Quiet);
    } else {
      // Without saved settings there is nothing to put back, so the restore below is skipped and
      // Saved is not read unset.
      Terminal = FALSE;
    }
  }
  // End of input with nothing read gives FALSE; a last line without a newline still counts, and an
  // empty line gives TRUE with an empty Line.
  BOOLEAN Read = (BOOLEAN)(bool)std::getline(std::cin, *Line);
  if (Terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved);
    fprintf(stderr, "\n");
  }
  if (!Line->empty() && Line->back() == '\r') {
    Line->pop_back();
  }
  return Read;
}

}  // namespace

int VornSimInit(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  BOOLEAN Force = FALSE;
  if (!Args.empty()) {
    if (Args[0] != "--force") {
      return VornSimUsage(Command);
    }
    Force = TRUE;
  }
  std::string Directory = MachineDefaultDirectory();
  if (EFI_ERROR(MachineCreate(Directory, Force))) {
    return 1;
  }
  printf("vornsim: new sample machine in %s\n", Directory.c_str());
  return 0;
}

int VornSimReboot(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  (VOID)Args;
  if (!VornSimOpen()) {
    return 1;
  }
  HostDebugLogOpen(MachineDirectory() + "/debug.log");
  if (EFI_ERROR(MachineReboot())) {
    return 1;
  }
  printf("vornsim: machine rebooted\n");
  return 0;
}

int VornSimSmbiosDump(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  if (!VornSimStart()) {
    return 1;
  }
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint3 == NULL) {
    return VornSimFail("the machine publishes no SMBIOS table");
  }
  const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = Publication.EntryPoint3;
  const UINT8 *Start = (const UINT8 *)(UINTN)Entry->TableAddress;
  std::vector<UINT8> Table(Start, Start + Entry->TableMaximumSize);
  SMBIOS_TABLE_VERSION Version = {Entry->MajorVersion, Entry->MinorVersion, Entry->DocRev};
  BOOLEAN Written = VornSimWriteUserFile(Args[0], SmbiosDumpBuild(&Version, Table));
  if (EFI_ERROR(MachineSave()) || !Written) {
    return 1;
  }
  return 0;
}

int VornSimSet(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  // Words starts with a four-character prefix and the rest is the key, so one handler can serve
  // several settings.
  std::string Key = std::string(Command->Words).substr(4);
  // The value is checked before the machine is touched (or created).
  MACHINE_CONFIG Scratch;
  MachineConfigDefaults(&Scratch);
  std::string Error;
  if (!MachineConfigSet(&Scratch, Key, Args[0], &Error)) {
    fprintf(stderr, "vornsim: %s\n", Error.c_str());
    return VornSimUsage(Command);
  }
  if (!VornSimOpen() || !MachineConfigSet(MachineConfig(), Key, Args[0], &Error)) {
    return 1;
  }
  return EFI_ERROR(MachineSaveConfig()) ? 1 : 0;
}

int VornSimIgnoreSubFunction(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  UINT64 Code;
  BOOLEAN On;
  if (!MachineParseHex(Args[0], 0xFFFFFFFFULL, &Code) || !MachineParseSwitch(Args[1], &On)) {
    return VornSimUsage(Command);
  }
  if (!VornSimOpen()) {
    return 1;
  }
  std::vector<UINT32> &Ignored = MachineConfig()->IgnoredSubFunctions;
  // Code is dropped from the list and then added back when On, so switching on twice leaves one
  // entry: {1, 2, 3} with 2 on gives {1, 3, 2}, with 2 off {1, 3}.
  std::vector<UINT32> Kept;
  for (UINT32 Known : Ignored) {
    if (Known != Code) {
      Kept.push_back(Known);
    }
  }
  if (On) {
    Kept.push_back((UINT32)Code);
  }
  Ignored = Kept;
  return EFI_ERROR(MachineSaveConfig()) ? 1 : 0;
}

int VornSimPasswordSet(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  int Kind = PasswordKind(Args[0]);
  if (Kind < 0) {
    return VornSimUsage(Command);
  }
  if (!VornSimOpen()) {
    return 1;
  }
  std::string Line;
  if (!ReadSecretLine("New " + Args[0] + " password: ", &Line)) {
    return VornSimFail("no password given on standard input");
  }
  std::u16string Password = HostUtf8ToUtf16(Line);
  // The typed text is wiped as soon as it is converted, with OPENSSL_cleanse because a compiler
  // may drop a plain memset of memory about to be freed.
  OPENSSL_cleanse(Line.data(), Line.size());
  // The outcome is held in Code instead of returned at once, so every branch below reaches the
  // wipe of Password.
  int Code = 0;
  if (Password.empty()) {
    Code = VornSimFail("an empty password is not set (vornsim password clear " + Args[0] + " clears it)");
  } else if (EFI_ERROR(PasswordSet((UINTN)Kind, Password))) {
    Code = VornSimFail("the password is too long (at most 4095 characters)");
  } else if (EFI_ERROR(MachineSavePasswords())) {
    Code = 1;
  }
  OPENSSL_cleanse(Password.data(), Password.size() * sizeof(CHAR16));
  return Code;
}

int VornSimPasswordClear(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  int Kind = PasswordKind(Args[0]);
  if (Kind < 0) {
    return VornSimUsage(Command);
  }
  if (!VornSimOpen()) {
    return 1;
  }
  // An empty password is how the store is told to clear the kind, which is why VornSimPasswordSet
  // refuses one.
  PasswordSet((UINTN)Kind, std::u16string());
  return EFI_ERROR(MachineSavePasswords()) ? 1 : 0;
}
