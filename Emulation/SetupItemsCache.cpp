// The built setup items database in the machine directory: the five lists and the variables' defaults
// after a header with the builder's identity and the description's key, each as a 64-bit length and its
// bytes.
#include "SetupItemsCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "Machine.h"
#include "MachineFiles.h"

namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'S', 'D', 'B', '1'};
// The hash of the builder's sources, from the build: a cache of another builder is built again.
constexpr char kBuilderId[] = SETUP_ITEMS_BUILDER_ID;
constexpr UINTN kBuilderIdLength = sizeof(kBuilderId) - 1;
constexpr UINTN kKeyWords = sizeof(SETUP_ITEMS_CACHE_KEY) / sizeof(UINT64);
// Far larger than the database of any description (10,000 items make 0.5 MiB); a larger file is no cache.
constexpr off_t kMaxCacheSize = (off_t)256 << 20;
// More variables than a database can hold (its count is 16-bit) is no cache.
constexpr UINT64 kMaxDefaults = 0x10000;

VOID PutU64(std::vector<UINT8> *Bytes, UINT64 Value) {
  for (UINTN Shift = 0; Shift < 64; Shift += 8) {
    Bytes->push_back((UINT8)(Value >> Shift));
  }
}

VOID PutList(std::vector<UINT8> *Bytes, const std::vector<UINT8> &List) {
  PutU64(Bytes, List.size());
  Bytes->insert(Bytes->end(), List.begin(), List.end());
}

// A walk over the file that never reads past its end.
typedef struct {
  const UINT8 *Bytes;
  UINTN Size;
  UINTN Offset;
} CACHE_READER;

BOOLEAN TakeU64(CACHE_READER *Reader, UINT64 *Value) {
  if (Reader->Size - Reader->Offset < sizeof(UINT64)) {
    return FALSE;
  }
  *Value = 0;
  for (UINTN Index = 0; Index < sizeof(UINT64); Index++) {
    *Value |= (UINT64)Reader->Bytes[Reader->Offset + Index] << (8 * Index);
  }
  Reader->Offset += sizeof(UINT64);
  return TRUE;
}

BOOLEAN TakeList(CACHE_READER *Reader, std::vector<UINT8> *List) {
  UINT64 Length;
  if (!TakeU64(Reader, &Length) || Length > Reader->Size - Reader->Offset) {
    return FALSE;
  }
  const UINT8 *Start = Reader->Bytes + Reader->Offset;
  List->assign(Start, Start + Length);
  Reader->Offset += (UINTN)Length;
  return TRUE;
}

VOID KeyWords(const SETUP_ITEMS_CACHE_KEY *Key, UINT64 Words[kKeyWords]) {
  memcpy(Words, Key, sizeof(*Key));
}

// The decoding of Size bytes at Bytes (a file's bytes, or its mapping).
BOOLEAN DecodeBytes(const UINT8 *Bytes, UINTN Size, const SETUP_ITEMS_CACHE_KEY *Key, SETUP_DB_IMAGE *Image) {
  *Image = SETUP_DB_IMAGE();
  const UINTN Header = sizeof(kMagic) + kBuilderIdLength;
  if (Size < Header || memcmp(Bytes, kMagic, sizeof(kMagic)) != 0 ||
      memcmp(Bytes + sizeof(kMagic), kBuilderId, kBuilderIdLength) != 0) {
    return FALSE;
  }
  CACHE_READER Reader = {Bytes, Size, Header};
  UINT64 Words[kKeyWords];
  KeyWords(Key, Words);
  for (UINT64 Word : Words) {
    UINT64 Stored;
    if (!TakeU64(&Reader, &Stored) || Stored != Word) {
      return FALSE;
    }
  }
  SETUP_DB_IMAGE Read;
  UINT64 Count = 0;
  BOOLEAN Whole = TakeList(&Reader, &Read.Tables) && TakeList(&Reader, &Read.Names) &&
                  TakeList(&Reader, &Read.Options) && TakeList(&Reader, &Read.Comments) &&
                  TakeList(&Reader, &Read.OptionTexts) && TakeU64(&Reader, &Count) && Count <= kMaxDefaults;
  for (UINT64 Index = 0; Whole && Index < Count; Index++) {
    Read.Defaults.emplace_back();
    Whole = TakeList(&Reader, &Read.Defaults.back());
  }
  // Bytes after the last list are no file this builder wrote.
  if (!Whole || Reader.Offset != Size) {
    return FALSE;
  }
  *Image = std::move(Read);
  return TRUE;
}

}  // namespace

BOOLEAN SetupItemsCacheKey(const std::string &Path, SETUP_ITEMS_CACHE_KEY *Key) {
  struct stat Info;
  if (stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
    return FALSE;
  }
  Key->Size = (UINT64)Info.st_size;
  Key->ModifiedSeconds = (UINT64)Info.st_mtim.tv_sec;
  Key->ModifiedNanoseconds = (UINT64)Info.st_mtim.tv_nsec;
  Key->ChangedSeconds = (UINT64)Info.st_ctim.tv_sec;
  Key->ChangedNanoseconds = (UINT64)Info.st_ctim.tv_nsec;
  Key->Device = (UINT64)Info.st_dev;
  Key->Inode = (UINT64)Info.st_ino;
  return TRUE;
}

std::vector<UINT8> SetupItemsCacheEncode(const SETUP_ITEMS_CACHE_KEY *Key, const SETUP_DB_IMAGE *Image) {
  std::vector<UINT8> Bytes;
  for (char Char : kMagic) {
    Bytes.push_back((UINT8)Char);
  }
  for (UINTN Index = 0; Index < kBuilderIdLength; Index++) {
    Bytes.push_back((UINT8)kBuilderId[Index]);
  }
  UINT64 Words[kKeyWords];
  KeyWords(Key, Words);
  for (UINT64 Word : Words) {
    PutU64(&Bytes, Word);
  }
  for (const std::vector<UINT8> *List :
       {&Image->Tables, &Image->Names, &Image->Options, &Image->Comments, &Image->OptionTexts}) {
    PutList(&Bytes, *List);
  }
  PutU64(&Bytes, Image->Defaults.size());
  for (const std::vector<UINT8> &Defaults : Image->Defaults) {
    PutList(&Bytes, Defaults);
  }
  return Bytes;
}

BOOLEAN SetupItemsCacheDecode(const std::vector<UINT8> &Bytes, const SETUP_ITEMS_CACHE_KEY *Key,
                              SETUP_DB_IMAGE *Image) {
  return DecodeBytes(Bytes.data(), Bytes.size(), Key, Image);
}

BOOLEAN SetupItemsCacheRead(const SETUP_ITEMS_CACHE_KEY *Key, SETUP_DB_IMAGE *Image) {
  *Image = SETUP_DB_IMAGE();
  // A missing cache, or something else in its place, is built again without a word. The bytes go into a
  // buffer that is not cleared first, so that they are copied once more only, into the lists.
  int Fd = open(MachineFilePath(SETUP_ITEMS_CACHE_FILE).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    return FALSE;
  }
  struct stat Info;
  if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode) || Info.st_size <= 0 || Info.st_size > kMaxCacheSize) {
    close(Fd);
    return FALSE;
  }
  const UINTN Size = (UINTN)Info.st_size;
  std::unique_ptr<UINT8[]> Bytes(new (std::nothrow) UINT8[Size]);
  UINTN Done = 0;
  while (Bytes && Done < Size) {
    ssize_t Count = read(Fd, Bytes.get() + Done, Size - Done);
    if (Count < 0 && errno == EINTR) {
      continue;
    }
    if (Count <= 0) {
      break;
    }
    Done += (UINTN)Count;
  }
  close(Fd);
  return Done == Size && DecodeBytes(Bytes.get(), Size, Key, Image);
}

VOID SetupItemsCacheWrite(const SETUP_ITEMS_CACHE_KEY *Key, const SETUP_DB_IMAGE *Image) {
  MachineWriteFile(MachineFilePath(SETUP_ITEMS_CACHE_FILE), SetupItemsCacheEncode(Key, Image));
}
