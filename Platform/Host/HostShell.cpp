// EFI_SHELL_PROTOCOL over host files: what the tools use of the shell (files and the execution
// break). File names are UTF-16 as the shell passes them; backslashes separate directories.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <set>

#include "Guids.h"
#include "HostInternal.h"

namespace {

// Implements the shell protocol on top of POSIX file calls, so that tools written for the shell
// work on host files. An open produces a HOST_FILE that is registered in mFiles and passed out as
// an opaque handle; the file functions turn the handle back through FileFrom, and closing or
// deleting goes through ForgetFile. Names are converted by HostPathFor on the way in, and errno
// values by StatusFromErrno on the way out. HostShellInstall closes leftover files, fills the
// single mShell table and publishes it, and has to run before the table's functions can be called.
constexpr UINT64 HOST_FILE_SIGNATURE = SIGNATURE_64('h', 'o', 's', 't', 'f', 'i', 'l', 'e');
// The position that means "go to the end" in ShellSetFilePosition, not an offset.
constexpr UINT64 POSITION_END_OF_FILE = ~0ULL;

struct HOST_FILE {
  UINT64 Signature;
  int Descriptor;
  std::string Path;
  UINT64 OpenMode;
  BOOLEAN Directory;
  // A pipe, socket or terminal: no position to choose, so the bytes passed so far stand for it.
  BOOLEAN Stream;
  UINT64 StreamPosition;
};

EFI_SHELL_PROTOCOL mShell;
EFI_HANDLE mShellHandle = nullptr;
std::set<HOST_FILE *> mFiles;
std::string mOpenFailures;

// The name and the host's reason for a failed open: the tool can only say "Open file failed".
EFI_STATUS OpenFailed(const std::string &Path, const std::string &Reason, EFI_STATUS Status) {
  mOpenFailures += "vorn: cannot open " + Path + ": " + Reason + "\n";
  return Status;
}

HOST_FILE *FileFrom(SHELL_FILE_HANDLE Handle) {
  HOST_FILE *File = (HOST_FILE *)Handle;
  // The order counts: the set is asked before the object is touched, so a closed or foreign handle
  // is turned away without reading memory that may be freed.
  if (File == nullptr || mFiles.count(File) == 0 || File->Signature != HOST_FILE_SIGNATURE) {
    return nullptr;
  }
  return File;
}

// Folds host errors into the few statuses a shell caller knows. A missing file and a missing
// directory on the way to it look the same, and an exceeded quota or file size limit counts as a
// full volume.
EFI_STATUS StatusFromErrno(int Error) {
  switch (Error) {
    case ENOENT:
    case ENOTDIR:
      return EFI_NOT_FOUND;
    case EACCES:
    case EPERM:
      return EFI_ACCESS_DENIED;
    case EROFS:
    case ETXTBSY:
      return EFI_WRITE_PROTECTED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return EFI_VOLUME_FULL;
    case ENAMETOOLONG:
    case EINVAL:
      return EFI_INVALID_PARAMETER;
    case EISDIR:
      return EFI_UNSUPPORTED;
    case ENOMEM:
      return EFI_OUT_OF_RESOURCES;
    default:
      return EFI_DEVICE_ERROR;
  }
}

// The host path for a shell file name: valid UTF-16, not empty, not longer than a host path.
BOOLEAN HostPathFor(const CHAR16 *FileName, std::string *Path) {
  // PATH_MAX includes the terminator, so one less is left for the name itself.
  if (!HostUtf16ToUtf8Strict(FileName, PATH_MAX - 1, Path) || Path->empty()) {
    return FALSE;
  }
  // Works on single bytes, which is fine in UTF-8: no byte of a longer sequence equals a
  // backslash. "logs\a.txt" becomes "logs/a.txt".
  for (char &Character : *Path) {
    if (Character == '\\') {
      Character = '/';
    }
  }
  return TRUE;
}

EFI_STATUS OpenHostFile(const CHAR16 *FileName, UINT64 OpenMode, BOOLEAN Truncate, SHELL_FILE_HANDLE *FileHandle) {
  if (FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *FileHandle = nullptr;
  std::string Path;
  if (!HostPathFor(FileName, &Path)) {
    return FileName == nullptr ? EFI_INVALID_PARAMETER
                               : OpenFailed(HostUtf16ToUtf8(FileName), "not a valid file name", EFI_INVALID_PARAMETER);
  }
  int Flags = O_CLOEXEC;
  if (OpenMode == EFI_FILE_MODE_READ) {
    Flags |= O_RDONLY;
  } else if (OpenMode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE)) {
    Flags |= O_RDWR;
  } else if (OpenMode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE)) {
    Flags |= O_RDWR | O_CREAT;
  } else {
    return EFI_INVALID_PARAMETER;
  }
  if (Truncate) {
    Flags |= O_TRUNC;
  }
  // A FIFO opened for writing is opened for writing only: read and write, it would be its own reader and
  // a write past the pipe's room would wait for ever.
  struct stat Before;
  if ((Flags & O_ACCMODE) == O_RDWR && stat(Path.c_str(), &Before) == 0 && S_ISFIFO(Before.st_mode)) {
    Flags = (Flags & ~O_ACCMODE) | O_WRONLY;
  }
  int Descriptor = open(Path.c_str(), Flags, 0644);
  BOOLEAN Directory = FALSE;
  if (Descriptor < 0 && errno == EISDIR && OpenMode != EFI_FILE_MODE_READ) {
    // A directory can be opened, though only for reading.
    return OpenFailed(Path, strerror(errno), EFI_ACCESS_DENIED);
  }
  if (Descriptor < 0) {
    int Error = errno;
    return OpenFailed(Path, strerror(Error), StatusFromErrno(Error));
  }
  struct stat Info;
  if (fstat(Descriptor, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    Directory = TRUE;
  }
  BOOLEAN Stream = !Directory && lseek(Descriptor, 0, SEEK_CUR) < 0 && errno == ESPIPE;
  HOST_FILE *File = new HOST_FILE{HOST_FILE_SIGNATURE, Descriptor, Path, OpenMode, Directory, Stream, 0};
  mFiles.insert(File);
  *FileHandle = (SHELL_FILE_HANDLE)File;
  return EFI_SUCCESS;
}

// Ends the life of a handle: File and each copy of its pointer are invalid afterwards. Callers
// must take what they still need from it beforehand.
VOID ForgetFile(HOST_FILE *File) {
  close(File->Descriptor);
  mFiles.erase(File);
  File->Signature = 0;
  delete File;
}

// ---- The implemented functions ----

EFI_STATUS EFIAPI ShellOpenFileByName(const CHAR16 *FileName, SHELL_FILE_HANDLE *FileHandle, UINT64 OpenMode) {
  return OpenHostFile(FileName, OpenMode, FALSE, FileHandle);
}

// Two ways to one kind of result: the directory attribute makes a directory and opens it for
// reading, while without it a file is opened for reading and writing. The other attribute bits
// have no effect.
EFI_STATUS EFIAPI ShellCreateFile(const CHAR16 *FileName, UINT64 FileAttribs, SHELL_FILE_HANDLE *FileHandle) {
  if ((FileAttribs & EFI_FILE_DIRECTORY) != 0) {
    std::string Path;
    if (FileHandle == nullptr || !HostPathFor(FileName, &Path)) {
      return EFI_INVALID_PARAMETER;
    }
    // EEXIST is let through, so asking for a directory that is already there opens it.
    if (mkdir(Path.c_str(), 0755) != 0 && errno != EEXIST) {
      return StatusFromErrno(errno);
    }
    return OpenHostFile(FileName, EFI_FILE_MODE_READ, FALSE, FileHandle);
  }
  // A file that already exists is emptied: its new contents are all that will be in it.
  return OpenHostFile(FileName, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, TRUE, FileHandle);
}

EFI_STATUS EFIAPI ShellCloseFile(SHELL_FILE_HANDLE FileHandle) {
  HOST_FILE *File = FileFrom(FileHandle);
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ForgetFile(File);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellReadFile(SHELL_FILE_HANDLE FileHandle, UINTN *ReadSize, VOID *Buffer) {
  HOST_FILE *File = FileFrom(FileHandle);
  if (File == nullptr || ReadSize == nullptr || (*ReadSize != 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (File->Directory) {
    *ReadSize = 0;
    return EFI_UNSUPPORTED;
  }
  UINTN Done = 0;
  while (Done < *ReadSize) {
    ssize_t Got = read(File->Descriptor, (UINT8 *)Buffer + Done, *ReadSize - Done);
    if (Got < 0 && errno == EINTR) {
      continue;
    }
    if (Got < 0) {
      *ReadSize = Done;
      File->StreamPosition += Done;
      return EFI_DEVICE_ERROR;
    }
    if (Got == 0) {
      break;
    }
    Done += (UINTN)Got;
  }
  *ReadSize = Done;
  File->StreamPosition += Done;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellWriteFile(SHELL_FILE_HANDLE FileHandle, UINTN *BufferSize, VOID *Buffer) {
  HOST_FILE *File = FileFrom(FileHandle);
  if (File == nullptr || BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (File->Directory) {
    *BufferSize = 0;
    return EFI_UNSUPPORTED;
  }
  if ((File->OpenMode & EFI_FILE_MODE_WRITE) == 0) {
    *BufferSize = 0;
    return EFI_ACCESS_DENIED;
  }
  UINTN Done = 0;
  while (Done < *BufferSize) {
    ssize_t Put = write(File->Descriptor, (const UINT8 *)Buffer + Done, *BufferSize - Done);
    if (Put < 0 && errno == EINTR) {
      continue;
    }
    if (Put <= 0) {
      int Error = Put < 0 ? errno : ENOSPC;
      *BufferSize = Done;
      File->StreamPosition += Done;
      return StatusFromErrno(Error) == EFI_VOLUME_FULL ? EFI_VOLUME_FULL : EFI_DEVICE_ERROR;
    }
    Done += (UINTN)Put;
  }
  *BufferSize = Done;
  File->StreamPosition += Done;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellDeleteFile(SHELL_FILE_HANDLE FileHandle) {
  HOST_FILE *File = FileFrom(FileHandle);
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The handle is closed either way; a file opened read-only is not deleted.
  BOOLEAN Deleted = FALSE;
  if ((File->OpenMode & EFI_FILE_MODE_WRITE) != 0) {
    Deleted = (File->Directory ? rmdir(File->Path.c_str()) : unlink(File->Path.c_str())) == 0;
  }
  // Only after the removal, since the path is read from File. FileHandle must not be used or
  // closed again, even when the result is a warning.
  ForgetFile(File);
  // The failure is a warning, which EFI_ERROR does not catch; callers that care must compare the
  // status itself.
  return Deleted ? EFI_SUCCESS : EFI_WARN_DELETE_FAILURE;
}

EFI_STATUS EFIAPI ShellDeleteFileByName(const CHAR16 *FileName) {
  SHELL_FILE_HANDLE Handle;
  // Opened for writing because ShellDeleteFile refuses a read-only handle, and without the create
  // mode so that a missing name gives EFI_NOT_FOUND instead of a new file. A directory stops here
  // with EFI_ACCESS_DENIED.
  EFI_STATUS Status = OpenHostFile(FileName, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, FALSE, &Handle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return ShellDeleteFile(Handle);
}

EFI_STATUS EFIAPI ShellGetFileSize(SHELL_FILE_HANDLE FileHandle, UINT64 *Size) {
  HOST_FILE *File = FileFrom(FileHandle);
  if (File == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  struct stat Info;
  // Asks the host each time, so growth through another handle shows as well. Directories report 0
  // whatever the host stores for them.
  if (fstat(File->Descriptor, &Info) != 0) {
    return EFI_DEVICE_ERROR;
  }
  *Size = File->Directory ? 0 : (UINT64)Info.st_size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellGetFilePosition(SHELL_FILE_HANDLE FileHandle, UINT64 *Position) {
  HOST_FILE *File = FileFrom(FileHandle);
  if (File == nullptr || Position == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (File->Directory) {
    return EFI_UNSUPPORTED;
  }
  if (File->Stream) {
    *Position = File->StreamPosition;
    return EFI_SUCCESS;
  }
  off_t Offset = lseek(File->Descriptor, 0, SEEK_CUR);
  if (Offset < 0) {
    return EFI_DEVICE_ERROR;
  }
  *Position = (UINT64)Offset;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellSetFilePosition(SHELL_FILE_HANDLE FileHandle, UINT64 Position) {
  HOST_FILE *File = FileFrom(FileHandle);
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (File->Directory) {
    // Only the start of a directory can be chosen.
    return Position == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }
  if (File->Stream) {
    // Where the stream already is is the one position it can be set to: a writer that places each piece
    // after the one before writes a pipe as it writes a file.
    return Position == File->StreamPosition ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }
  off_t Offset;
  if (Position == POSITION_END_OF_FILE) {
    Offset = lseek(File->Descriptor, 0, SEEK_END);
  } else if (Position > (UINT64)INT64_MAX) {
    return EFI_INVALID_PARAMETER;
  } else {
    Offset = lseek(File->Descriptor, (off_t)Position, SEEK_SET);
  }
  return Offset < 0 ? StatusFromErrno(errno) : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellFlushFile(SHELL_FILE_HANDLE FileHandle) {
  HOST_FILE *File = FileFrom(FileHandle);
  if (File == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (File->Directory || File->Stream || (File->OpenMode & EFI_FILE_MODE_WRITE) == 0) {
    return EFI_SUCCESS;
  }
  return fsync(File->Descriptor) == 0 ? EFI_SUCCESS : StatusFromErrno(errno);
}

// Returns one pool block holding the fixed part and the name, which the caller has to free. Null
// stands for a bad handle as well as for failed memory or a failed query.
EFI_FILE_INFO *EFIAPI ShellGetFileInfo(SHELL_FILE_HANDLE FileHandle) {
  HOST_FILE *File = FileFrom(FileHandle);
  struct stat Info;
  if (File == nullptr || fstat(File->Descriptor, &Info) != 0) {
    return nullptr;
  }
  size_t Slash = File->Path.find_last_of('/');
  // Only the last part of the path is reported: "logs/a.txt" gives "a.txt", and a path without a
  // slash is used whole.
  std::u16string Name = HostUtf8ToUtf16(Slash == std::string::npos ? File->Path : File->Path.substr(Slash + 1));
  // The fixed part ends where the name begins, so the name is added with its terminator: "a.txt"
  // adds 6 units, 12 bytes.
  UINTN Size = SIZE_OF_EFI_FILE_INFO + (Name.size() + 1) * sizeof(CHAR16);
  VOID *Buffer;
  if (EFI_ERROR(HostAllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return nullptr;
  }
  memset(Buffer, 0, Size);
  EFI_FILE_INFO *FileInfo = (EFI_FILE_INFO *)Buffer;
  FileInfo->Size = Size;
  FileInfo->FileSize = File->Directory ? 0 : (UINT64)Info.st_size;
  // The host counts blocks of 512 bytes whatever the file system uses: 8 blocks are 4096 bytes. A
  // sparse file can therefore have less here than in FileSize.
  FileInfo->PhysicalSize = (UINT64)Info.st_blocks * 512;
  HostTimeFromSeconds(Info.st_ctim.tv_sec, Info.st_ctim.tv_nsec, &FileInfo->CreateTime);
  // Goes through the same conversion as the runtime clock, so file times and GetTime are both
  // local time and can be compared.
  HostTimeFromSeconds(Info.st_atim.tv_sec, Info.st_atim.tv_nsec, &FileInfo->LastAccessTime);
  HostTimeFromSeconds(Info.st_mtim.tv_sec, Info.st_mtim.tv_nsec, &FileInfo->ModificationTime);
  FileInfo->Attribute = File->Directory ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE;
  // Looks at the owner's write bit alone, not at how this handle was opened: a file with mode 0444
  // is marked read-only.
  if ((Info.st_mode & S_IWUSR) == 0) {
    FileInfo->Attribute |= EFI_FILE_READ_ONLY;
  }
  memcpy(FileInfo->FileName, Name.c_str(), (Name.size() + 1) * sizeof(CHAR16));
  return FileInfo;
}

// Only the size changes here (a file emptied or cut); a new name is not taken, times and attributes are
// left as the host keeps them.
EFI_STATUS EFIAPI ShellSetFileInfo(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO *FileInfo) {
  HOST_FILE *File = FileFrom(FileHandle);
  // The structure has to have room for at least one name unit, or there would be no name to
  // compare.
  if (File == nullptr || FileInfo == nullptr || FileInfo->Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)) {
    return EFI_INVALID_PARAMETER;
  }
  size_t Slash = File->Path.find_last_of('/');
  std::u16string Name = HostUtf8ToUtf16(Slash == std::string::npos ? File->Path : File->Path.substr(Slash + 1));
  UINTN Units = (FileInfo->Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16);
  std::u16string Given;
  // Bounded by the stated size as well as by the terminator, so a name without a NUL is not read
  // past the structure.
  for (UINTN Index = 0; Index < Units && FileInfo->FileName[Index] != 0; Index++) {
    Given.push_back(FileInfo->FileName[Index]);
  }
  // Decided before the size is touched, so a refused rename leaves the file unchanged.
  if (Given != Name) {
    return EFI_UNSUPPORTED;
  }
  struct stat Info;
  if (fstat(File->Descriptor, &Info) != 0) {
    return EFI_DEVICE_ERROR;
  }
  UINT64 Size = File->Directory ? 0 : (UINT64)Info.st_size;
  // Comes before the write check on purpose of order: information read from a read-only handle can
  // be handed back unchanged and still succeeds.
  if (FileInfo->FileSize == Size) {
    return EFI_SUCCESS;
  }
  if (File->Directory || (File->OpenMode & EFI_FILE_MODE_WRITE) == 0) {
    return EFI_ACCESS_DENIED;
  }
  if (FileInfo->FileSize > (UINT64)INT64_MAX) {
    return EFI_INVALID_PARAMETER;
  }
  // Also grows a file, filling with zeros. The file position does not move: after cutting 100
  // bytes to 0 with the position at 100, the next write still lands at 100.
  return ftruncate(File->Descriptor, (off_t)FileInfo->FileSize) == 0 ? EFI_SUCCESS : StatusFromErrno(errno);
}

// The host path with every link resolved; a file that does not exist yet by its resolved directory.
// Empty when the directory does not exist either.
std::string CanonicalPath(const std::string &Path) {
  char Resolved[PATH_MAX];
  // Succeeds only for something that exists; otherwise the directory is resolved alone and the
  // last part is put back on it.
  if (realpath(Path.c_str(), Resolved) != nullptr) {
    return Resolved;
  }
  size_t Slash = Path.find_last_of('/');
  // Three cases: "new.bin" is looked up in ".", "/new.bin" in "/", and "logs/new.bin" in "logs".
  std::string Directory = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  std::string Leaf = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  if (realpath(Directory.c_str(), Resolved) == nullptr) {
    return "";
  }
  std::string Canonical = Resolved;
  // The root already ends in a slash, so none is added: "/" and "new.bin" give "/new.bin", not
  // "//new.bin".
  return Canonical + (Canonical == "/" ? "" : "/") + Leaf;
}

// A media file path node with the canonical host path, then the end node: two names of one file get
// one device path.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromFilePath(const CHAR16 *FilePath) {
  std::string Path;
  if (!HostPathFor(FilePath, &Path)) {
    return nullptr;
  }
  std::u16string Canonical = HostUtf8ToUtf16(CanonicalPath(Path));
  UINTN NodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL) + (Canonical.size() + 1) * sizeof(CHAR16);
  // An empty name means the directory could not be resolved. The node's length field has 16 bits,
  // so a longer node could not be described.
  if (Canonical.empty() || NodeSize > 0xFFFF) {
    return nullptr;
  }
  VOID *Buffer;
  // One block for both nodes; the caller receives it and has to free it.
  if (EFI_ERROR(HostAllocatePool(EfiBootServicesData, NodeSize + sizeof(EFI_DEVICE_PATH_PROTOCOL), &Buffer))) {
    return nullptr;
  }
  UINT8 *Node = (UINT8 *)Buffer;
  Node[0] = 0x04;  // media
  Node[1] = 0x04;  // file path
  // The length is stored low byte first and includes the 4-byte header: "/a.txt" needs 4 + 7 * 2 =
  // 18 bytes, stored as 0x12, 0x00.
  Node[2] = (UINT8)NodeSize;
  Node[3] = (UINT8)(NodeSize >> 8);
  memcpy(Node + 4, Canonical.c_str(), (Canonical.size() + 1) * sizeof(CHAR16));
  UINT8 *End = Node + NodeSize;
  // Type and subtype of the node that ends an entire device path; a walker adding up node lengths
  // stops here.
  End[0] = 0x7F;
  End[1] = 0xFF;
  End[2] = sizeof(EFI_DEVICE_PATH_PROTOCOL);
  End[3] = 0;
  return (EFI_DEVICE_PATH_PROTOCOL *)Buffer;
}

// ---- What the tools do not use ----

EFI_STATUS EFIAPI ShellExecute(EFI_HANDLE *, CHAR16 *, CHAR16 **, EFI_STATUS *) { return EFI_UNSUPPORTED; }
// Among these placeholders the lookups that return a pointer answer null, as for a name that is
// not set, and those that return a status answer EFI_UNSUPPORTED.
const CHAR16 *EFIAPI ShellGetEnv(const CHAR16 *) { return nullptr; }
EFI_STATUS EFIAPI ShellSetEnv(const CHAR16 *, const CHAR16 *, BOOLEAN) { return EFI_UNSUPPORTED; }
const CHAR16 *EFIAPI ShellGetAlias(const CHAR16 *, BOOLEAN *) { return nullptr; }
EFI_STATUS EFIAPI ShellSetAlias(const CHAR16 *, const CHAR16 *, BOOLEAN, BOOLEAN) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellGetHelpText(const CHAR16 *, const CHAR16 *, CHAR16 **) { return EFI_UNSUPPORTED; }
const EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromMap(const CHAR16 *) { return nullptr; }
const CHAR16 *EFIAPI ShellGetMapFromDevicePath(EFI_DEVICE_PATH_PROTOCOL **) { return nullptr; }
CHAR16 *EFIAPI ShellGetFilePathFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL *) { return nullptr; }
EFI_STATUS EFIAPI ShellSetMap(const EFI_DEVICE_PATH_PROTOCOL *, const CHAR16 *) { return EFI_UNSUPPORTED; }
const CHAR16 *EFIAPI ShellGetCurDir(const CHAR16 *) { return nullptr; }
EFI_STATUS EFIAPI ShellSetCurDir(const CHAR16 *, const CHAR16 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellOpenFileList(CHAR16 *, UINT64, EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellFreeFileList(EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellRemoveDupInFileList(EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
BOOLEAN EFIAPI ShellBatchIsActive(VOID) { return FALSE; }
// Fixed answers for a tool that asks about its surroundings: no batch script is running, and there
// is no outer shell.
BOOLEAN EFIAPI ShellIsRootShell(VOID) { return TRUE; }
VOID EFIAPI ShellEnablePageBreak(VOID) {}
VOID EFIAPI ShellDisablePageBreak(VOID) {}
BOOLEAN EFIAPI ShellGetPageBreak(VOID) { return FALSE; }
EFI_STATUS EFIAPI ShellGetDeviceName(EFI_HANDLE, EFI_SHELL_DEVICE_NAME_FLAGS, CHAR8 *, CHAR16 **) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ShellFindFiles(const CHAR16 *, EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellFindFilesInDir(SHELL_FILE_HANDLE, EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellOpenRoot(EFI_DEVICE_PATH_PROTOCOL *, SHELL_FILE_HANDLE *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellOpenRootByHandle(EFI_HANDLE, SHELL_FILE_HANDLE *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellRegisterGuidName(const EFI_GUID *, const CHAR16 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellGetGuidName(const EFI_GUID *, const CHAR16 **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI ShellGetGuidFromName(const CHAR16 *, EFI_GUID *) { return EFI_UNSUPPORTED; }
const CHAR16 *EFIAPI ShellGetEnvEx(const CHAR16 *, UINT32 *) { return nullptr; }

}  // namespace

EFI_STATUS HostShellInstall(VOID) {
  mOpenFailures.clear();
  // Files left open by an earlier machine are closed with it.
  while (!mFiles.empty()) {
    ForgetFile(*mFiles.begin());
  }
  mShell = {};
  mShell.Execute = ShellExecute;
  mShell.GetEnv = ShellGetEnv;
  mShell.SetEnv = ShellSetEnv;
  mShell.GetAlias = ShellGetAlias;
  mShell.SetAlias = ShellSetAlias;
  mShell.GetHelpText = ShellGetHelpText;
  mShell.GetDevicePathFromMap = ShellGetDevicePathFromMap;
  mShell.GetMapFromDevicePath = ShellGetMapFromDevicePath;
  mShell.GetDevicePathFromFilePath = ShellGetDevicePathFromFilePath;
  mShell.GetFilePathFromDevicePath = ShellGetFilePathFromDevicePath;
  mShell.SetMap = ShellSetMap;
  mShell.GetCurDir = ShellGetCurDir;
  mShell.SetCurDir = ShellSetCurDir;
  mShell.OpenFileList = ShellOpenFileList;
  mShell.FreeFileList = ShellFreeFileList;
  mShell.RemoveDupInFileList = ShellRemoveDupInFileList;
  mShell.BatchIsActive = ShellBatchIsActive;
  mShell.IsRootShell = ShellIsRootShell;
  mShell.EnablePageBreak = ShellEnablePageBreak;
  mShell.DisablePageBreak = ShellDisablePageBreak;
  mShell.GetPageBreak = ShellGetPageBreak;
  mShell.GetDeviceName = ShellGetDeviceName;
  mShell.GetFileInfo = ShellGetFileInfo;
  mShell.SetFileInfo = ShellSetFileInfo;
  mShell.OpenFileByName = ShellOpenFileByName;
  mShell.CloseFile = ShellCloseFile;
  mShell.CreateFile = ShellCreateFile;
  mShell.ReadFile = ShellReadFile;
  mShell.WriteFile = ShellWriteFile;
  mShell.DeleteFile = ShellDeleteFile;
  mShell.DeleteFileByName = ShellDeleteFileByName;
  mShell.GetFilePosition = ShellGetFilePosition;
  mShell.SetFilePosition = ShellSetFilePosition;
  mShell.FlushFile = ShellFlushFile;
  mShell.FindFiles = ShellFindFiles;
  mShell.FindFilesInDir = ShellFindFilesInDir;
  mShell.GetFileSize = ShellGetFileSize;
  mShell.OpenRoot = ShellOpenRoot;
  mShell.OpenRootByHandle = ShellOpenRootByHandle;
  mShell.MajorVersion = 2;
  mShell.MinorVersion = 2;
  mShell.RegisterGuidName = ShellRegisterGuidName;
  mShell.GetGuidName = ShellGetGuidName;
  mShell.GetGuidFromName = ShellGetGuidFromName;
  mShell.GetEnvEx = ShellGetEnvEx;
  EFI_STATUS Status = HostCreateEvent(0, TPL_APPLICATION, nullptr, nullptr, &mShell.ExecutionBreak);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  mShellHandle = nullptr;
  return HostInstallProtocol(&mShellHandle, &gEfiShellProtocolGuid, &mShell);
}

// The address is that of a static object and stays the same across installations, but the function
// pointers in it are null until HostShellInstall has run.
EFI_SHELL_PROTOCOL *HostShellProtocol(VOID) { return &mShell; }
EFI_SHELL_PROTOCOL *HostShell(VOID) { return &mShell; }

std::string HostShellOpenFailures(VOID) { return mOpenFailures; }

VOID HostSignalExecutionBreak(VOID) {
  // Null until the shell has been installed, so a break that comes earlier is dropped.
  if (mShell.ExecutionBreak != nullptr) {
    HostSignalEvent(mShell.ExecutionBreak);
  }
}
