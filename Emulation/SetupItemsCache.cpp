// The built setup items database in the machine directory: the five lists and the variables' defaults
// after a header with the builder's identity and the description's key, each as a 64-bit length and its
// bytes.
#include "SetupItemsCache.h"

#include <sys/stat.h>

#include <cstring>

#include "Machine.h"
#include "MachineFiles.h"

namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'S', 'D', 'B', '1'};
// The hash of the builder's sources, from the build: a cache of another builder is built again.
constexpr char kBuilderId[] = SETUP_ITEMS_BUILDER_ID;
constexpr UINTN kBuilderIdLength = sizeof(kBuilderId) - 1;
constexpr UINTN kKeyWords = sizeof(SETUP_ITEMS_CACHE_KEY) / sizeof(UINT64);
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
  const std::vector<UINT8> *Bytes;
  UINTN Offset;
} CACHE_READER;

BOOLEAN TakeU64(CACHE_READER *Reader, UINT64 *Value) {
  if (Reader->Bytes->size() - Reader->Offset < sizeof(UINT64)) {
    return FALSE;
  }
  *Value = 0;
  for (UINTN Index = 0; Index < sizeof(UINT64); Index++) {
    *Value |= (UINT64)(*Reader->Bytes)[Reader->Offset + Index] << (8 * Index);
  }
  Reader->Offset += sizeof(UINT64);
  return TRUE;
}

BOOLEAN TakeList(CACHE_READER *Reader, std::vector<UINT8> *List) {
  UINT64 Length;
  if (!TakeU64(Reader, &Length) || Length > Reader->Bytes->size() - Reader->Offset) {
    return FALSE;
  }
  const UINT8 *Start = Reader->Bytes->data() + Reader->Offset;
  List->assign(Start, Start + Length);
  Reader->Offset += (UINTN)Length;
  return TRUE;
}

VOID KeyWords(const SETUP_ITEMS_CACHE_KEY *Key, UINT64 Words[kKeyWords]) {
  memcpy(Words, Key, sizeof(*Key));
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
  *Image = SETUP_DB_IMAGE();
  const UINTN Header = sizeof(kMagic) + kBuilderIdLength;
  if (Bytes.size() < Header || memcmp(Bytes.data(), kMagic, sizeof(kMagic)) != 0 ||
      memcmp(Bytes.data() + sizeof(kMagic), kBuilderId, kBuilderIdLength) != 0) {
    return FALSE;
  }
  CACHE_READER Reader = {&Bytes, Header};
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
  if (!Whole || Reader.Offset != Bytes.size()) {
    return FALSE;
  }
  *Image = std::move(Read);
  return TRUE;
}

BOOLEAN SetupItemsCacheRead(const SETUP_ITEMS_CACHE_KEY *Key, SETUP_DB_IMAGE *Image) {
  std::string Path = MachineFilePath(SETUP_ITEMS_CACHE_FILE);
  std::vector<UINT8> Bytes;
  // A missing cache, or something else in its place, is built again without a word.
  struct stat Info;
  if (stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode) || EFI_ERROR(MachineReadFile(Path, &Bytes, FALSE))) {
    return FALSE;
  }
  return SetupItemsCacheDecode(Bytes, Key, Image);
}

VOID SetupItemsCacheWrite(const SETUP_ITEMS_CACHE_KEY *Key, const SETUP_DB_IMAGE *Image) {
  MachineWriteFile(MachineFilePath(SETUP_ITEMS_CACHE_FILE), SetupItemsCacheEncode(Key, Image));
}
