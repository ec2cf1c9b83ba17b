// vornsim smbios load: a dump file, or the tables of the Linux machine vornsim runs on, becomes the
// machine's base SMBIOS table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "HostPlatform.h"
#include "Machine.h"
#include "SmbiosProducer.h"
#include "SmmEnvironment.h"
#include "SmbiosTable.h"
#include "VornSim.h"

namespace {

// Where Linux offers the firmware's SMBIOS entry point and table.
constexpr const char *kHostTables = "/sys/firmware/dmi/tables";
constexpr const char *kHostEntryPoint = "smbios_entry_point";
constexpr const char *kHostTable = "DMI";
// A dump is at most a 4 GiB table; anything this large is not one.
constexpr size_t kMaxDumpSize = 64 * 1024 * 1024;

// What a path names when it is not a regular file.
const char *KindOf(mode_t Mode) {
  return S_ISFIFO(Mode)   ? "a FIFO"
         : S_ISDIR(Mode)  ? "a directory"
         : S_ISCHR(Mode)  ? "a character device"
         : S_ISBLK(Mode)  ? "a block device"
         : S_ISSOCK(Mode) ? "a socket"
                          : "a special file";
}

// Reads a whole regular file the user names. FALSE with the reason in *Error and the errno in *Errno
// (0 when the reason is not one).
BOOLEAN ReadUserFile(const std::string &Path, std::vector<UINT8> *Bytes, int *Errno, std::string *Error) {
  *Errno = 0;
  // Without O_NONBLOCK opening a FIFO waits for a writer that may never come.
  int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    *Errno = errno;
    *Error = strerror(*Errno);
    return FALSE;
  }
  struct stat Info;
  if (fstat(Fd, &Info) != 0) {
    *Errno = errno;
    *Error = strerror(*Errno);
    close(Fd);
    return FALSE;
  }
  if (!S_ISREG(Info.st_mode)) {
    *Error = std::string("not a regular file (") + KindOf(Info.st_mode) + "): only a dump file is loaded";
    close(Fd);
    return FALSE;
  }
  Bytes->clear();
  UINT8 Buffer[65536];
  for (;;) {
    ssize_t Count = read(Fd, Buffer, sizeof(Buffer));
    if (Count < 0 && errno == EINTR) {
      continue;
    }
    if (Count < 0) {
      *Errno = errno;
      *Error = std::string("cannot be read: ") + strerror(*Errno);
      close(Fd);
      return FALSE;
    }
    if (Count == 0) {
      break;
    }
    Bytes->insert(Bytes->end(), Buffer, Buffer + Count);
    if (Bytes->size() > kMaxDumpSize) {
      close(Fd);
      *Error = "too large for an SMBIOS dump";
      return FALSE;
    }
  }
  close(Fd);
  return TRUE;
}

// The two sysfs files of Directory. FALSE when it has printed why.
BOOLEAN ReadHostTables(const std::string &Directory, std::vector<UINT8> *EntryPoint, std::vector<UINT8> *Table) {
  const struct {
    const char *Name;
    std::vector<UINT8> *Bytes;
  } Files[] = {{kHostEntryPoint, EntryPoint}, {kHostTable, Table}};
  for (const auto &File : Files) {
    const char *Name = File.Name;
    std::string Path = Directory + "/" + Name;
    int Errno;
    std::string Error;
    if (ReadUserFile(Path, File.Bytes, &Errno, &Error)) {
      continue;
    }
    if (Errno == ENOENT || Errno == ENOTDIR) {
      VornSimFail("no SMBIOS tables in " + Directory + " (" + Name +
                  " is missing): this Linux machine offers none, as in containers and some virtual machines");
    } else if (Errno == EACCES || Errno == EPERM) {
      VornSimFail(Path + ": " + Error + ": only root can read the machine's SMBIOS tables (try sudo)");
    } else {
      VornSimFail(Path + ": " + Error);
    }
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int VornSimSmbiosLoad(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  BOOLEAN Host = Args[0] == "--host";
  if (Args.size() > 1 && !Host) {
    return VornSimUsage(Command);
  }
  std::string Source = Host ? (Args.size() > 1 ? Args[1] : kHostTables) : Args[0];
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  std::string Error;
  std::vector<std::string> Warnings;
  BOOLEAN Parsed;
  if (Host) {
    std::vector<UINT8> EntryPoint;
    std::vector<UINT8> Bytes;
    if (!ReadHostTables(Source, &EntryPoint, &Bytes)) {
      return 1;
    }
    Parsed = SmbiosTablesParse(EntryPoint, Bytes, &Table, &Version, &Error, &Warnings);
  } else {
    std::vector<UINT8> File;
    int Errno;
    if (!ReadUserFile(Source, &File, &Errno, &Error)) {
      return VornSimFail(Source + ": " + Error);
    }
    Parsed = SmbiosDumpParse(File, &Table, &Version, &Error, &Warnings);
  }
  if (!Parsed) {
    return VornSimFail(Source + ": not loaded: " + Error);
  }
  for (const std::string &Warning : Warnings) {
    fprintf(stderr, "vornsim: warning: %s: %s\n", Source.c_str(), Warning.c_str());
  }
  if (!VornSimOpen()) {
    return 1;
  }
  HostDebugLogOpen(MachineDirectory() + "/debug.log");
  UINTN Length = 0;
  EFI_STATUS Status = MachineStoreBaseTable(Table, &Version, &Length);
  if (Status == EFI_BAD_BUFFER_SIZE) {
    return VornSimFail(Source + ": not loaded: the table is " + std::to_string(Length) +
                       " bytes with the firmware's records; the machine holds tables of at most " +
                       std::to_string(SMBIOS_PRODUCER_TABLE_MAX) + " bytes");
  }
  if (EFI_ERROR(Status)) {
    return VornSimFail(Source + ": not loaded: the machine cannot boot this table; it keeps the one it has");
  }
  if (EFI_ERROR(MachineReboot())) {
    return 1;
  }
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint2 == NULL) {
    fprintf(stderr,
            "vornsim: warning: %s: the table is %llu bytes, more than the %u a 2.x entry point can describe: "
            "the machine publishes it through the 3.0 entry point alone\n",
            Source.c_str(), (unsigned long long)Publication.EntryPoint3->TableMaximumSize, SMBIOS_TABLE2_MAX);
  }
  printf("vornsim: %s is the base SMBIOS table (version %u.%u); machine rebooted\n", Source.c_str(),
         Version.MajorVersion, Version.MinorVersion);
  // Edits made before the load stay in flash and apply to the new table where they can.
  std::string Skipped;
  SMBIOS_CHANGE_APPLY_COUNTS Counts;
  SmbiosChangeRegionBootTable(Table, &Skipped, &Counts);
  if (Counts.Records != 0) {
    printf("vornsim: %llu of the %llu change records in flash apply to this table\n",
           (unsigned long long)Counts.Applied, (unsigned long long)Counts.Records);
  }
  return 0;
}
