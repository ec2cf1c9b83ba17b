// vornsim smbios load: a dump file, or the tables of the Linux machine vornsim runs on, becomes the
// machine's base SMBIOS table.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "HostPlatform.h"
#include "Machine.h"
#include "SmbiosProducer.h"
#include "SmbiosTable.h"
#include "VornSim.h"

namespace {

// Where Linux offers the firmware's SMBIOS entry point and table.
constexpr const char *kHostTables = "/sys/firmware/dmi/tables";
constexpr const char *kHostEntryPoint = "smbios_entry_point";
constexpr const char *kHostTable = "DMI";
// A dump is at most a 4 GiB table; anything this large is not one.
constexpr size_t kMaxDumpSize = 64 * 1024 * 1024;

// Reads a whole file the user names. FALSE with the reason in *Error and the errno in *Errno (0
// when the reason is not one).
BOOLEAN ReadUserFile(const std::string &Path, std::vector<UINT8> *Bytes, int *Errno, std::string *Error) {
  *Errno = 0;
  FILE *File = fopen(Path.c_str(), "rb");
  if (File == NULL) {
    *Errno = errno;
    *Error = strerror(*Errno);
    return FALSE;
  }
  Bytes->clear();
  UINT8 Buffer[65536];
  size_t Count;
  while ((Count = fread(Buffer, 1, sizeof(Buffer), File)) > 0) {
    Bytes->insert(Bytes->end(), Buffer, Buffer + Count);
    if (Bytes->size() > kMaxDumpSize) {
      fclose(File);
      *Error = "too large for an SMBIOS dump";
      return FALSE;
    }
  }
  if (ferror(File) != 0) {
    *Errno = errno;
    *Error = std::string("cannot be read: ") + strerror(*Errno);
    fclose(File);
    return FALSE;
  }
  fclose(File);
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
  return 0;
}
