// The machine directory and the life of the machine: open, create, boot or resume, save, reboot.
#include "Machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BootManager.h"
#include "FirmwareFlash.h"
#include "HostPlatform.h"
#include "MachineConfig.h"
#include "MachineFiles.h"
#include "MachineMemory.h"
#include "PasswordStore.h"
#include "ServiceSmi.h"
#include "SetupItemsService.h"
#include "SmbiosProducer.h"
#include "SmiFlashInfo.h"
#include "SmmEnvironment.h"
#include "VariableStore.h"

namespace {

constexpr const char *kConfigFile = "machine.conf";
constexpr const char *kBaseTableFile = "smbios-base.bin";
constexpr const char *kVariablesFile = "variables.bin";
constexpr const char *kPasswordsFile = "passwords";
constexpr const char *kLockFile = "machine.lock";
// The running state; running-memory.bin present means the machine was left running.
constexpr const char *kRunningMemoryFile = "running-memory.bin";
constexpr const char *kRunningVariablesFile = "running-variables.bin";
// The marker and records of earlier builds, dropped with the running state.
constexpr const char *kOldRunningTableFile = "running-smbios.bin";

std::string mDirectory;
MACHINE_CONFIG mConfig;
BOOLEAN mOpen;
BOOLEAN mRunning;
int mLockFd = -1;
// A base table MachineStoreBaseTable boots before it replaces the file.
const std::vector<UINT8> *mTrialTable;
SMBIOS_TABLE_VERSION mTrialVersion;
std::vector<MACHINE_SAVE_HOOK> mSaveHooks;
// What running-memory.bin holds while the machine runs (after a resume or a save), so that a run
// that changed no memory does not encode and write it again. Its blocks point into the file's bytes.
MACHINE_MEMORY mFileMemory;
BOOLEAN mFileMemoryKnown;
std::unique_ptr<UINT8[]> mFileRead;
std::vector<UINT8> mFileWritten;

std::string PathOf(const char *Name) { return mDirectory + "/" + Name; }

// One program at a time works on a machine: wait for the other to finish, and say so, since the other may
// be waiting itself (for a password typed at its prompt). The holder's pid is in the lock file.
EFI_STATUS LockDirectory(const std::string &Directory) {
  if (mLockFd >= 0) {
    close(mLockFd);
    mLockFd = -1;
  }
  std::string Path = Directory + "/" + kLockFile;
  int Fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  int Locked = Fd < 0 ? -1 : flock(Fd, LOCK_EX | LOCK_NB);
  if (Locked != 0 && Fd >= 0 && errno == EWOULDBLOCK) {
    char Holder[24] = {};
    ssize_t Got = pread(Fd, Holder, sizeof(Holder) - 1, 0);
    long Pid = Got > 0 ? strtol(Holder, NULL, 10) : 0;
    if (Pid > 0) {
      fprintf(stderr, "vorn: waiting for the machine (in use by pid %ld)\n", Pid);
    } else {
      fprintf(stderr, "vorn: waiting for the machine (in use by another program)\n");
    }
    do {
      Locked = flock(Fd, LOCK_EX);
    } while (Locked != 0 && errno == EINTR);
  }
  if (Locked != 0) {
    MachineFileError(Path, strerror(errno));
    if (Fd >= 0) {
      close(Fd);
    }
    return EFI_DEVICE_ERROR;
  }
  // The holder's pid for the note of a program that waits; without it the note names no pid, and the
  // lock holds all the same.
  char Pid[24];
  int Length = snprintf(Pid, sizeof(Pid), "%ld\n", (long)getpid());
  if (ftruncate(Fd, 0) == 0) {
    (VOID)!pwrite(Fd, Pid, (size_t)Length, 0);
  }
  mLockFd = Fd;
  return EFI_SUCCESS;
}

EFI_STATUS ReadText(const std::string &Path, std::string *Text, BOOLEAN Required) {
  std::vector<UINT8> Bytes;
  EFI_STATUS Status = MachineReadFile(Path, &Bytes, Required);
  if (!EFI_ERROR(Status)) {
    Text->assign(Bytes.begin(), Bytes.end());
  }
  return Status;
}

EFI_STATUS LoadConfig(VOID) {
  std::string Path = PathOf(kConfigFile);
  std::string Text;
  EFI_STATUS Status = ReadText(Path, &Text, TRUE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  std::string Error;
  if (!MachineConfigParse(Text, &mConfig, &Error)) {
    MachineFileError(Path, Error);
    return EFI_VOLUME_CORRUPTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS LoadPasswords(VOID) {
  std::string Path = PathOf(kPasswordsFile);
  std::string Text;
  PasswordStoreClear();
  EFI_STATUS Status = ReadText(Path, &Text, FALSE);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  std::string Error;
  if (!PasswordStoreDecode(Text, &Error)) {
    MachineFileError(Path, Error);
    return EFI_VOLUME_CORRUPTED;
  }
  return EFI_SUCCESS;
}

// A running state that cannot be resumed is dropped, and the machine boots as after a power cycle.
VOID RunningStateDamaged(const std::string &Path, const std::string &Reason) {
  MachineFileError(Path, Reason + "; the machine boots again from its base tables");
}

EFI_STATUS LoadVariables(const char *Name, BOOLEAN Running) {
  std::string Path = PathOf(Name);
  std::vector<UINT8> Bytes;
  EFI_STATUS Status = MachineReadFile(Path, &Bytes, FALSE);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  std::string Error;
  if (!VariableStoreDecode(Bytes, &Error)) {
    if (Running) {
      RunningStateDamaged(Path, Error);
    } else {
      MachineFileError(Path, Error);
    }
    return EFI_VOLUME_CORRUPTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadTableFile(const std::string &Path, std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version) {
  std::vector<UINT8> Bytes;
  EFI_STATUS Status = MachineReadFile(Path, &Bytes, TRUE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  std::string Error;
  if (!SmbiosDumpParse(Bytes, Table, Version, &Error)) {
    MachineFileError(Path, Error);
    return EFI_VOLUME_CORRUPTED;
  }
  return EFI_SUCCESS;
}

// Drops every structure of Type from a checked raw table.
VOID RemoveType(std::vector<UINT8> *Table, UINT8 Type) {
  std::vector<UINT8> Kept;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table->data(), Table->size());
  while (SmbiosWalkNext(&Walk)) {
    if (Walk.Structure[0] != Type) {
      Kept.insert(Kept.end(), Walk.Structure, Walk.Structure + Walk.Size);
    }
  }
  *Table = Kept;
}

// Adds a ToolInfoRecord before the end of a checked raw table that lacks one, or makes a short one full.
VOID EnsureToolInfo(std::vector<UINT8> *Table) {
  UINTN EndOffset = Table->size();
  UINT32 Highest = 0;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table->data(), Table->size());
  while (SmbiosWalkNext(&Walk)) {
    UINT8 Type = Walk.Structure[0];
    UINT32 Handle = (UINT32)(Walk.Structure[2] | (Walk.Structure[3] << 8));
    if (Type == TOOL_INFO_RECORD_TYPE) {
      // A short one becomes a full one now, as the firmware makes it at every boot, so that the
      // table stored is as long as the table the machine publishes.
      UINT8 Length = Walk.Structure[1];
      if (Length < sizeof(TOOL_INFO_RECORD)) {
        UINTN At = Walk.Offset + Length;
        Table->insert(Table->begin() + (std::ptrdiff_t)At, sizeof(TOOL_INFO_RECORD) - Length, 0);
        (*Table)[Walk.Offset + 1] = sizeof(TOOL_INFO_RECORD);
      }
      return;
    }
    if (Handle > Highest) {
      Highest = Handle;
    }
    if (Type == SMBIOS_TYPE_END_OF_TABLE) {
      EndOffset = Walk.Offset;
    }
  }
  if (!Walk.EndOfTable && Walk.Offset != Table->size()) {
    return;
  }
  UINT32 Handle = Highest + 1;
  if (Handle >= SMBIOS_HANDLE_PI_RESERVED) {
    return;
  }
  TOOL_INFO_RECORD Record;
  memset(&Record, 0, sizeof(Record));
  Record.Type = TOOL_INFO_RECORD_TYPE;
  Record.Length = sizeof(Record);
  Record.Handle = (UINT16)Handle;
  Record.ToolModeFlags = (UINT8)(mConfig.ToolMode << 4);
  Record.FlashToolInterfaceVersion = mConfig.FlashToolVersion;
  Record.DmiToolInterfaceVersion = mConfig.DmiToolVersion;
  Record.CfgToolInterfaceVersion = mConfig.CfgToolVersion;
  Record.SmiCommandPort = mConfig.SmiCommandPort;
  std::vector<UINT8> Bytes((const UINT8 *)&Record, (const UINT8 *)&Record + sizeof(Record));
  Bytes.push_back(0);
  Bytes.push_back(0);
  Table->insert(Table->begin() + (std::ptrdiff_t)EndOffset, Bytes.begin(), Bytes.end());
}

EFI_STATUS SavePersistent(VOID) {
  EFI_STATUS Status = MachineSaveConfig();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = MachineSavePasswords();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (mRunning) {
    Status = MachineWriteFile(PathOf(kVariablesFile), VariableStoreEncode(TRUE));
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  for (MACHINE_SAVE_HOOK Hook : mSaveHooks) {
    Status = Hook();
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS RemoveRunningState(VOID) {
  mFileMemoryKnown = FALSE;
  // The marker goes first: without it the rest is never read.
  EFI_STATUS Status = MachineRemoveFile(PathOf(kRunningMemoryFile));
  if (!EFI_ERROR(Status)) {
    Status = MachineRemoveFile(PathOf(kRunningVariablesFile));
  }
  if (!EFI_ERROR(Status)) {
    Status = MachineRemoveFile(PathOf(kOldRunningTableFile));
  }
  return Status;
}

// Reads running-memory.bin whole into mFileMemory; EFI_VOLUME_CORRUPTED, after the message, when it is
// damaged or of another version.
EFI_STATUS ReadRunningMemory(VOID) {
  std::string Path = PathOf(kRunningMemoryFile);
  UINTN Size;
  mFileWritten.clear();
  EFI_STATUS Status = MachineReadFileBuffer(Path, &mFileRead, &Size, TRUE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  std::string Error;
  if (!MachineMemoryDecode(mFileRead.get(), Size, &mFileMemory, &Error)) {
    RunningStateDamaged(Path, Error);
    return EFI_VOLUME_CORRUPTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS RestoreMailbox(const MACHINE_MEMORY *Memory) {
  if (Memory->Mailbox.Length == 0) {
    return EFI_SUCCESS;
  }
  EFI_PHYSICAL_ADDRESS Address = Memory->Mailbox.Address;
  EFI_STATUS Status = HostAllocatePages(AllocateAddress, EfiReservedMemoryType, SMI_FLASH_INFO_SIZE / 0x1000, &Address);
  if (EFI_ERROR(Status)) {
    RunningStateDamaged(PathOf(kRunningMemoryFile), "mailbox address cannot be restored");
    return EFI_VOLUME_CORRUPTED;
  }
  memcpy((VOID *)(UINTN)Address, Memory->Mailbox.Bytes, SMI_FLASH_INFO_SIZE);
  return EFI_SUCCESS;
}

VOID OnReset(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus) {
  // The host keeps the request; MachineSave turns it into a reboot of the machine state.
  (VOID)ResetType;
  (VOID)ResetStatus;
}

// A new sample machine in Directory, whose lock this program holds.
EFI_STATUS CreateLocked(const std::string &Directory, BOOLEAN Force) {
  EFI_STATUS Status;
  mDirectory = Directory;
  mOpen = FALSE;
  mRunning = FALSE;
  if (MachineFileExists(PathOf(kConfigFile)) || MachineFileExists(PathOf(kBaseTableFile))) {
    if (!Force) {
      fprintf(stderr, "vorn: machine %s already exists (vornsim init --force replaces it)\n", Directory.c_str());
      return EFI_ALREADY_STARTED;
    }
  }
  if (Force) {
    // Everything of the old machine goes, also what other parts (the flash) kept here.
    DIR *Listing = opendir(Directory.c_str());
    if (Listing != NULL) {
      while (struct dirent *Entry = readdir(Listing)) {
        std::string Name = Entry->d_name;
        if (Entry->d_type == DT_REG && Name != kLockFile) {
          MachineRemoveFile(Directory + "/" + Name);
        }
      }
      closedir(Listing);
    }
  }
  MachineConfigDefaults(&mConfig);
  VariableStoreClear();
  PasswordStoreClear();
  // The flash of an earlier machine in this process is not this one's.
  FirmwareFlashForget();
  // The setup items database, with its variables at their defaults.
  Status = SetupItemsInstall(SetupDbSampleJson());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = MachineWriteFile(PathOf(kBaseTableFile), SmbiosDumpBuild(&gSmbiosSampleVersion, SmbiosSampleTable()));
  if (!EFI_ERROR(Status)) {
    Status = MachineWriteFile(PathOf(kVariablesFile), VariableStoreEncode(TRUE));
  }
  if (!EFI_ERROR(Status)) {
    Status = MachineWriteText(PathOf(kPasswordsFile), PasswordStoreEncode());
  }
  if (!EFI_ERROR(Status)) {
    Status = RemoveRunningState();
  }
  // The description goes last: a machine without it is not a machine yet.
  if (!EFI_ERROR(Status)) {
    Status = MachineWriteText(PathOf(kConfigFile), MachineConfigFormat(&mConfig));
  }
  if (!EFI_ERROR(Status)) {
    mOpen = TRUE;
  }
  return Status;
}

}  // namespace

std::string MachineDefaultDirectory(VOID) {
  const char *Machine = getenv("VORN_MACHINE");
  if (Machine != NULL && Machine[0] != 0) {
    return Machine;
  }
  // A relative XDG_STATE_HOME is invalid and ignored.
  const char *State = getenv("XDG_STATE_HOME");
  if (State != NULL && State[0] == '/') {
    return std::string(State) + "/vorn/machine";
  }
  const char *Home = getenv("HOME");
  if (Home == NULL || Home[0] == 0) {
    struct passwd *Entry = getpwuid(getuid());
    Home = Entry != NULL ? Entry->pw_dir : "/tmp";
  }
  return std::string(Home) + "/.local/state/vorn/machine";
}

EFI_STATUS MachineCreate(const std::string &Directory, BOOLEAN Force) {
  EFI_STATUS Status = MachineMakeDirectory(Directory);
  if (!EFI_ERROR(Status)) {
    Status = LockDirectory(Directory);
  }
  return EFI_ERROR(Status) ? Status : CreateLocked(Directory, Force);
}

EFI_STATUS MachineOpen(const std::string &Directory) {
  EFI_STATUS Status;
  mRunning = FALSE;
  mOpen = FALSE;
  mFileMemoryKnown = FALSE;
  mDirectory = Directory;
  // Whether there is a machine is asked under the lock: programs started together on a missing
  // directory create it once, and the others open what the first made.
  Status = MachineMakeDirectory(Directory);
  if (!EFI_ERROR(Status)) {
    Status = LockDirectory(Directory);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!MachineFileExists(PathOf(kConfigFile))) {
    // Only an empty place gets a new machine; a damaged one is reported, never overwritten.
    if (MachineFileExists(PathOf(kBaseTableFile)) || MachineFileExists(PathOf(kVariablesFile)) ||
        MachineFileExists(PathOf(kPasswordsFile))) {
      MachineFileError(PathOf(kConfigFile), "missing");
      return EFI_NOT_FOUND;
    }
    Status = CreateLocked(Directory, FALSE);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  Status = LoadConfig();
  if (!EFI_ERROR(Status)) {
    Status = LoadPasswords();
  }
  if (!EFI_ERROR(Status)) {
    // Read and checked where a boot builds the tables from it; a resume does not need it.
    UINT64 Size;
    Status = MachineFileSize(PathOf(kBaseTableFile), &Size, TRUE);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  mOpen = TRUE;
  return EFI_SUCCESS;
}

const std::string &MachineDirectory(VOID) { return mDirectory; }

std::string MachineFilePath(const char *Name) { return PathOf(Name); }

MACHINE_CONFIG *MachineConfig(VOID) { return &mConfig; }

BOOLEAN MachineRunning(VOID) { return mRunning; }

EFI_STATUS MachineSaveConfig(VOID) {
  if (!mOpen) {
    return EFI_SUCCESS;
  }
  return MachineWriteText(PathOf(kConfigFile), MachineConfigFormat(&mConfig));
}

EFI_STATUS MachineSavePasswords(VOID) {
  if (!mOpen) {
    return EFI_SUCCESS;
  }
  return MachineWriteText(PathOf(kPasswordsFile), PasswordStoreEncode());
}

VOID MachineAddSaveHook(MACHINE_SAVE_HOOK Hook) {
  for (MACHINE_SAVE_HOOK Known : mSaveHooks) {
    if (Known == Hook) {
      return;
    }
  }
  mSaveHooks.push_back(Hook);
}

EFI_STATUS MachineLoadBaseTable(std::vector<UINT8> *Table, SMBIOS_TABLE_VERSION *Version) {
  return ReadTableFile(PathOf(kBaseTableFile), Table, Version);
}

EFI_STATUS MachineStoreBaseTable(const std::vector<UINT8> &Table, const SMBIOS_TABLE_VERSION *Version,
                                 UINTN *StoredLength) {
  std::vector<UINT8> WithToolInfo = Table;
  EnsureToolInfo(&WithToolInfo);
  if (StoredLength != NULL) {
    *StoredLength = WithToolInfo.size();
  }
  if (WithToolInfo.size() > SMBIOS_PRODUCER_TABLE_MAX) {
    return EFI_BAD_BUFFER_SIZE;
  }
  // The machine boots the table in memory before the file changes: one it cannot build and publish
  // replaces nothing. The file is written aside and renamed over the old one.
  mTrialTable = &WithToolInfo;
  mTrialVersion = *Version;
  EFI_STATUS Status = MachineStart();
  mTrialTable = NULL;
  mRunning = FALSE;
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return MachineWriteFile(PathOf(kBaseTableFile), SmbiosDumpBuild(Version, WithToolInfo));
}

namespace {

// The published tables and the legacy segment of the running state.
EFI_STATUS ResumeTables(const MACHINE_MEMORY *Memory, BOOLEAN *Damaged) {
  if (Memory->EntryPoint3.Length == 0) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = SmbiosProducerResumePublished(&Memory->EntryPoint2, &Memory->Table2, &Memory->EntryPoint3,
                                                    &Memory->Table3, Memory->HasLegacy);
  if (EFI_ERROR(Status)) {
    RunningStateDamaged(PathOf(kRunningMemoryFile), "the saved SMBIOS tables are damaged");
    *Damaged = TRUE;
    return Status;
  }
  // The segment is zero after the reset but for what the blocks hold.
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  for (const MACHINE_MEMORY_BLOCK &Block : Memory->Legacy) {
    if (Publication.LegacyCopies && Block.Length != 0) {
      memcpy((VOID *)(UINTN)Block.Address, Block.Bytes, Block.Length);
    }
  }
  return EFI_SUCCESS;
}

// Boots the machine, or resumes the running state a previous run left. *Damaged: that state cannot be
// resumed (the message is out); the caller drops it and boots.
EFI_STATUS StartMachine(BOOLEAN Resume, BOOLEAN *Damaged) {
  *Damaged = FALSE;
  mRunning = FALSE;
  mFileMemoryKnown = FALSE;

  HostMemoryInit();
  HostMemoryReset();
  HostSystemTableInit();
  HostResetClear();

  // The running state is read and checked whole before anything is taken from it.
  mFileMemory = MACHINE_MEMORY();
  EFI_STATUS Status = Resume ? ReadRunningMemory() : EFI_SUCCESS;
  if (!EFI_ERROR(Status)) {
    VariableStoreClear();
    Status = LoadVariables(kVariablesFile, FALSE);
  }
  if (!EFI_ERROR(Status) && Resume) {
    Status = LoadVariables(kRunningVariablesFile, TRUE);
  }
  if (EFI_ERROR(Status)) {
    *Damaged = Resume && Status == EFI_VOLUME_CORRUPTED;
    return Status;
  }
  HOST_RUNTIME_BACKEND Backend;
  VariableStoreBackend(&Backend);
  Backend.OnReset = OnReset;
  HostSetRuntimeBackend(&Backend);
  if (!Resume) {
    BootManagerStart();
  }

  const MACHINE_MEMORY &Memory = mFileMemory;
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  if (Resume) {
    // The mailbox keeps its address: the records and the SMM side know it.
    Status = RestoreMailbox(&Memory);
    if (EFI_ERROR(Status)) {
      *Damaged = Status == EFI_VOLUME_CORRUPTED;
      return Status;
    }
    Version = Memory.Version;
  } else {
    if (mTrialTable != NULL) {
      Table = *mTrialTable;
      Version = mTrialVersion;
    } else {
      Status = ReadTableFile(PathOf(kBaseTableFile), &Table, &Version);
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // The boot-time consumer applies the change records the SMM side left in flash; a record that
    // does not apply is skipped, and records that leave no sound table boot the base table.
    std::string Warning;
    Table = SmbiosChangeRegionBootTable(Table, &Warning);
    if (!Warning.empty()) {
      fprintf(stderr, "vorn: machine %s: %s\n", mDirectory.c_str(), Warning.c_str());
    }
    if (!mConfig.ToolInfoRecord) {
      RemoveType(&Table, TOOL_INFO_RECORD_TYPE);
    }
  }

  Status = SmbiosProducerStart(&Version, mConfig.LegacySmbiosCopies, mConfig.SmbiosProtocol);
  if (!EFI_ERROR(Status) && Resume) {
    // The tables as the last run left them, with what the SMM side changed in place, where they were;
    // then the records as it left them, taken without building them again from a table.
    Status = ResumeTables(&Memory, Damaged);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Status = SmbiosProducerResumeRecords(Memory.Records.Bytes, Memory.Records.Length);
    if (Status == EFI_VOLUME_CORRUPTED) {
      RunningStateDamaged(PathOf(kRunningMemoryFile), "the saved SMBIOS records are damaged");
      *Damaged = TRUE;
      return Status;
    }
    if (!EFI_ERROR(Status) && !mConfig.ToolInfoRecord) {
      // Turned off while the machine ran: the firmware no longer produces it.
      SmbiosProducerRemoveType(TOOL_INFO_RECORD_TYPE);
    }
  } else if (!EFI_ERROR(Status)) {
    Status = SmbiosProducerLoadTable(Table);
    if (!EFI_ERROR(Status)) {
      Status = SmbiosProducerPublish();
    }
  }
  if (EFI_ERROR(Status)) {
    fprintf(stderr, "vorn: machine %s: the SMBIOS tables cannot be built (%s)\n", mDirectory.c_str(),
            Resume ? kRunningMemoryFile : mTrialTable != NULL ? "the table being loaded" : kBaseTableFile);
    return Status;
  }

  Status = SmmEnvironmentStart((UINT32)Memory.Mailbox.Address);
  if (EFI_ERROR(Status)) {
    fprintf(stderr, "vorn: machine %s: the SMM environment does not start\n", mDirectory.c_str());
    return Status;
  }
  if (mConfig.ToolInfoRecord) {
    Status = SmbiosProducerSetToolInfo(mConfig.ToolMode, mConfig.FlashToolVersion, mConfig.DmiToolVersion,
                                       mConfig.CfgToolVersion, mConfig.SmiCommandPort, SmmEnvironmentMailbox());
    if (EFI_ERROR(Status)) {
      fprintf(stderr, "vorn: machine %s: the tool information record cannot be added\n", mDirectory.c_str());
      return Status;
    }
  }
  if (Resume) {
    Status = SmbiosProducerResumeFinish();
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }

  if (mConfig.PasswordProtocol) {
    Status = SystemPasswordInstall();
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  ServiceSmiInstall();
  Status = FirmwareFlashStart();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = SetupItemsFirmwareStart();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!Resume) {
    SetupItemsCreateMissingVariables();
  }
  SmmEnvironmentReadyToLock();
  mFileMemoryKnown = Resume;
  mRunning = TRUE;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS MachineStart(VOID) {
  if (!mOpen) {
    fprintf(stderr, "vorn: no machine is open\n");
    return EFI_NOT_STARTED;
  }
  BOOLEAN Resume = mTrialTable == NULL && MachineFileExists(PathOf(kRunningMemoryFile));
  BOOLEAN Damaged;
  EFI_STATUS Status = StartMachine(Resume, &Damaged);
  if (Damaged) {
    Status = RemoveRunningState();
    if (!EFI_ERROR(Status)) {
      Status = StartMachine(FALSE, &Damaged);
    }
  }
  return Status;
}

EFI_STATUS MachineSave(VOID) {
  if (!mOpen) {
    return EFI_NOT_STARTED;
  }
  EFI_RESET_TYPE ResetType;
  EFI_STATUS ResetStatus;
  if (mRunning && HostResetRequested(&ResetType, &ResetStatus)) {
    return MachineReboot();
  }
  EFI_STATUS Status = SavePersistent();
  if (EFI_ERROR(Status) || !mRunning) {
    return Status;
  }
  Status = MachineWriteFile(PathOf(kRunningVariablesFile), VariableStoreEncode(FALSE));
  // The memory file last: it is the marker, so that a resume never reads a half-written state. A run
  // that changed nothing in memory or in the records writes nothing.
  if (!EFI_ERROR(Status) && !(mFileMemoryKnown && MachineMemoryMatches(&mFileMemory))) {
    mFileMemoryKnown = FALSE;
    MACHINE_MEMORY Memory;
    MachineMemoryCapture(&Memory);
    std::vector<UINT8> Bytes = MachineMemoryEncode(&Memory);
    Status = MachineWriteFile(PathOf(kRunningMemoryFile), Bytes);
    std::string Error;
    if (!EFI_ERROR(Status)) {
      mFileWritten = std::move(Bytes);
      mFileRead.reset();
      mFileMemoryKnown = MachineMemoryDecode(mFileWritten.data(), mFileWritten.size(), &mFileMemory, &Error);
    }
  }
  return Status;
}

EFI_STATUS MachineReboot(VOID) {
  if (!mOpen) {
    return EFI_NOT_STARTED;
  }
  // What a power cycle keeps is written before the RAM goes.
  EFI_STATUS Status = SavePersistent();
  if (!EFI_ERROR(Status)) {
    Status = RemoveRunningState();
  }
  if (!EFI_ERROR(Status)) {
    Status = MachineStart();
  }
  if (!EFI_ERROR(Status)) {
    Status = MachineSave();
  }
  return Status;
}
