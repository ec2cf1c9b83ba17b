// Machine directory files. Writes go through a temporary file and a rename, so that a crash
// leaves either the old or the new file, never a torn one.
#include "MachineFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Files of the machine stay well below this; a bigger one is not ours.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

// Callers hand over the error number, often saved beforehand, because close and unlink may change
// errno before the message is built.
std::string ErrnoText(int Error) { return strerror(Error); }

// TRUE when Path is a regular file that holds exactly Bytes.
BOOLEAN FileHolds(const std::string &Path, const std::vector<UINT8> &Bytes) {
  // Failures here print nothing. They count as "differs", and MachineWriteFile then goes on to
  // write the file and reports what goes wrong there.
  int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    return FALSE;
  }
  struct stat Info;
  // Comparing sizes first spares reading a file of another length. With empty Bytes the loop is
  // skipped and an empty regular file matches.
  BOOLEAN Same = fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && (UINT64)Info.st_size == Bytes.size();
  UINT8 Chunk[16 * 1024];
  size_t Done = 0;
  while (Same && Done < Bytes.size()) {
    size_t Wanted = Bytes.size() - Done < sizeof(Chunk) ? Bytes.size() - Done : sizeof(Chunk);
    ssize_t Count = read(Fd, Chunk, Wanted);
    if (Count < 0 && errno == EINTR) {
      continue;
    }
    // A read of 0 bytes means that the file shrank after fstat, which also counts as different.
    Same = Count > 0 && memcmp(Chunk, Bytes.data() + Done, (size_t)Count) == 0;
    Done += Count > 0 ? (size_t)Count : 0;
  }
  close(Fd);
  return Same;
}

// Opens a file a reader may take whole: a regular file of at most kMaxFileSize bytes.
EFI_STATUS OpenReadable(const std::string &Path, BOOLEAN Required, int *Fd, UINT64 *Size) {
  // O_NONBLOCK: a FIFO put in the machine's place must not hang the open; fstat refuses it.
  *Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (*Fd < 0) {
    int Error = errno;
    // Only an optional file may be missing silently; other errors, such as denied access, are
    // reported even when the file is not required.
    if (Error == ENOENT && !Required) {
      return EFI_NOT_FOUND;
    }
    MachineFileError(Path, Error == ENOENT ? "missing" : ErrnoText(Error));
    return Error == ENOENT ? EFI_NOT_FOUND : EFI_DEVICE_ERROR;
  }
  struct stat Info;
  // fstat looks at the file that was opened, so a path replaced in the meantime cannot slip past
  // the checks.
  if (fstat(*Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    MachineFileError(Path, "not a regular file");
    close(*Fd);
    return EFI_DEVICE_ERROR;
  }
  if (Info.st_size > kMaxFileSize) {
    MachineFileError(Path, "too large");
    close(*Fd);
    return EFI_DEVICE_ERROR;
  }
  *Size = (UINT64)Info.st_size;
  // The descriptor now belongs to the caller, who must close it. The failing paths above leave
  // none open.
  return EFI_SUCCESS;
}

}  // namespace

VOID MachineFileError(const std::string &Path, const std::string &Reason) {
  fprintf(stderr, "vorn: machine file %s: %s\n", Path.c_str(), Reason.c_str());
}

namespace {

EFI_STATUS ReadOpened(int Fd, const std::string &Path, UINT8 *Bytes, UINTN Size) {
  size_t Done = 0;
  while (Done < Size) {
    ssize_t Count = read(Fd, Bytes + Done, Size - Done);
    if (Count < 0 && errno == EINTR) {
      continue;
    }
    if (Count <= 0) {
      MachineFileError(Path, Count < 0 ? ErrnoText(errno) : "changed while being read");
      close(Fd);
      return EFI_DEVICE_ERROR;
    }
    Done += (size_t)Count;
  }
  close(Fd);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS MachineReadFile(const std::string &Path, std::vector<UINT8> *Bytes, BOOLEAN Required) {
  int Fd;
  UINT64 Size;
  EFI_STATUS Status = OpenReadable(Path, Required, &Fd, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Bytes->assign((size_t)Size, 0);
  return ReadOpened(Fd, Path, Bytes->data(), Bytes->size());
}

EFI_STATUS MachineReadFileBuffer(const std::string &Path, std::unique_ptr<UINT8[]> *Bytes, UINTN *Size,
                                 BOOLEAN Required) {
  int Fd;
  UINT64 FileSize;
  EFI_STATUS Status = OpenReadable(Path, Required, &Fd, &FileSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // One byte more than the file, so that an empty one still has a buffer.
  Bytes->reset(new UINT8[(size_t)FileSize + 1]);
  *Size = (UINTN)FileSize;
  return ReadOpened(Fd, Path, Bytes->get(), *Size);
}

EFI_STATUS MachineFileSize(const std::string &Path, UINT64 *Size, BOOLEAN Required) {
  int Fd;
  EFI_STATUS Status = OpenReadable(Path, Required, &Fd, Size);
  if (!EFI_ERROR(Status)) {
    close(Fd);
  }
  return Status;
}

int MachineWriteAll(int Fd, const std::vector<UINT8> &Bytes) {
  size_t Done = 0;
  while (Done < Bytes.size()) {
    ssize_t Count = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (Count < 0 && errno == EINTR) {
      continue;
    }
    if (Count <= 0) {
      return Count < 0 ? errno : ENOSPC;
    }
    Done += (size_t)Count;
  }
  return 0;
}

EFI_STATUS MachineWriteFile(const std::string &Path, const std::vector<UINT8> &Bytes) {
  // Most runs change nothing: a file that holds the bytes already stays, without a rewrite to disk.
  if (FileHolds(Path, Bytes)) {
    return EFI_SUCCESS;
  }
  std::string Temporary = Path + ".tmp-XXXXXX";
  std::vector<char> Name(Temporary.begin(), Temporary.end());
  Name.push_back(0);
  int Fd = mkstemp(Name.data());
  if (Fd < 0) {
    MachineFileError(Path, "cannot write: " + ErrnoText(errno));
    return EFI_DEVICE_ERROR;
  }
  int WriteError = MachineWriteAll(Fd, Bytes);
  if (WriteError != 0) {
    close(Fd);
    unlink(Name.data());
    MachineFileError(Path, "cannot write: " + ErrnoText(WriteError));
    return EFI_DEVICE_ERROR;
  }
  fchmod(Fd, 0600);
  if (fsync(Fd) != 0 || close(Fd) != 0) {
    int Error = errno;
    unlink(Name.data());
    MachineFileError(Path, "cannot write: " + ErrnoText(Error));
    return EFI_DEVICE_ERROR;
  }
  if (rename(Name.data(), Path.c_str()) != 0) {
    int Error = errno;
    unlink(Name.data());
    MachineFileError(Path, "cannot replace: " + ErrnoText(Error));
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

// The text is stored byte for byte, without a terminating zero or an added newline.
EFI_STATUS MachineWriteText(const std::string &Path, const std::string &Text) {
  return MachineWriteFile(Path, std::vector<UINT8>(Text.begin(), Text.end()));
}

EFI_STATUS MachineRemoveFile(const std::string &Path) {
  if (unlink(Path.c_str()) != 0 && errno != ENOENT) {
    MachineFileError(Path, "cannot remove: " + ErrnoText(errno));
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

// lstat does not follow links, so a dangling symbolic link counts as existing, as does a
// directory.
BOOLEAN MachineFileExists(const std::string &Path) {
  struct stat Info;
  return lstat(Path.c_str(), &Info) == 0;
}

EFI_STATUS MachineMakeDirectory(const std::string &Path) {
  std::string Partial;
  size_t Position = 0;
  while (Position != std::string::npos) {
    // Searching from Position + 1 skips a leading slash. "/a/b" gives "/a" and then, with npos,
    // the whole path, which also ends the loop.
    Position = Path.find('/', Position + 1);
    Partial = Path.substr(0, Position);
    if (Partial.empty()) {
      continue;
    }
    // Directories that exist already keep their mode; new ones are open to the owner only.
    if (mkdir(Partial.c_str(), 0700) != 0 && errno != EEXIST) {
      fprintf(stderr, "vorn: machine directory %s: %s\n", Partial.c_str(), strerror(errno));
      return EFI_DEVICE_ERROR;
    }
  }
  // EEXIST is also what mkdir returns for a plain file of that name, so the final path is checked.
  // stat follows links, so a link to a directory is accepted.
  struct stat Info;
  if (stat(Path.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) {
    fprintf(stderr, "vorn: machine directory %s: not a directory\n", Path.c_str());
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}
