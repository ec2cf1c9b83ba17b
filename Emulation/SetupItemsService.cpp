// The firmware's setup items: the volumes it publishes at boot and its answers to the setup-item requests.
#include "SetupItemsService.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "FirmwareVolumes.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "Machine.h"
#include "MachineFiles.h"
#include "ServiceSmi.h"
#include "SetupItemsCache.h"
#include "VariableStore.h"

namespace {

// Publishes the firmware volumes at boot and answers mailbox requests from one shared database
// image. The image is made on first need: both the lazy volume and the request handlers go through
// BuildPending, so whichever comes first does the work and the other finds it done.
// SetupItemsFirmwareStart must run first, as it resets this state and obtains the volume handle
// that SetupItemsFirmwareUse needs to swap in another image. SetupItemsInstall works on the stored
// side, writing variable defaults and the description file without touching the image in memory.
BOOLEAN mHasDatabase;
// Meaningful only while mHasDatabase is TRUE. ListOf hands out pointers into it, so they must not
// be kept across an assignment.
SETUP_DB_IMAGE mImage;
EFI_HANDLE mDatabaseVolume;
// The description is there and not built yet: most runs never ask for the database.
BOOLEAN mPending;

// Files of the first volume: a driver and a raw file that carry sections of their own.
const EFI_GUID mDriverFile = {0x3B8E1D5A, 0x74C2, 0x4F19, {0x9D, 0x06, 0x51, 0xE2, 0xA8, 0x3C, 0x7F, 0x14}};
const EFI_GUID mLogoFile = {0x8A6F2C41, 0x0B93, 0x4E7D, {0xB1, 0x5A, 0xC4, 0x27, 0x90, 0x6E, 0xD3, 0x88}};

std::vector<FV_FILE> MainVolumeFiles(VOID) {
  FV_FILE Driver = {mDriverFile, EFI_FV_FILETYPE_DRIVER, {{EFI_SECTION_PE32, {'M', 'Z', 0x90, 0x00}}}};
  FV_FILE Logo = {mLogoFile, EFI_FV_FILETYPE_FREEFORM, {{EFI_SECTION_RAW, {'B', 'M', 0, 0, 0, 0}}}};
  return {Driver, Logo};
}

// Gives little-endian UTF-16 with its terminator: "AB" becomes 41 00 42 00 00 00. The end is
// tested after the character is stored, so the zero is included.
std::vector<UINT8> UiName(const char16_t *Name) {
  std::vector<UINT8> Bytes;
  for (const char16_t *Char = Name;; Char++) {
    Bytes.push_back((UINT8)*Char);
    Bytes.push_back((UINT8)(*Char >> 8));
    if (*Char == 0) {
      return Bytes;
    }
  }
}

// Reads and builds the description the boot found; one that cannot be read or built leaves no database,
// with its message.
VOID BuildPending(VOID) {
  if (!mPending) {
    return;
  }
  mPending = FALSE;
  std::string Path = MachineFilePath(SETUP_ITEMS_FILE);
  // The key is taken before the description is read: a description changed meanwhile is built next time.
  SETUP_ITEMS_CACHE_KEY Key;
  BOOLEAN Keyed = SetupItemsCacheKey(Path, &Key);
  if (Keyed && SetupItemsCacheRead(&Key, &mImage)) {
    mHasDatabase = TRUE;
    return;
  }
  std::vector<UINT8> Bytes;
  if (EFI_ERROR(MachineReadFile(Path, &Bytes, TRUE))) {
    return;
  }
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  if (!SetupDbParseJson(std::string(Bytes.begin(), Bytes.end()), &Description, &Error)) {
    MachineFileError(Path, Error);
    return;
  }
  mImage = SetupDbBuild(&Description);
  mHasDatabase = TRUE;
  if (Keyed) {
    SetupItemsCacheWrite(&Key, &mImage);
  }
}

std::vector<FV_FILE> DatabaseVolumeFiles(VOID) {
  BuildPending();
  if (!mHasDatabase) {
    return {};
  }
  // Built in place: initializer lists would copy every section twice more.
  std::vector<FV_FILE> Files(1);
  FV_FILE *Database = &Files[0];
  Database->Name = gVornSetupItemsDBGuid;
  Database->Type = EFI_FV_FILETYPE_FREEFORM;
  Database->Sections.resize(4);
  Database->Sections[0] = {EFI_SECTION_USER_INTERFACE, UiName(u"SetupItemsDb")};
  Database->Sections[1].Type = EFI_SECTION_RAW;
  Database->Sections[1].Data = mImage.Tables;
  Database->Sections[2].Type = EFI_SECTION_RAW;
  Database->Sections[2].Data = mImage.Names;
  Database->Sections[3].Type = EFI_SECTION_RAW;
  Database->Sections[3].Data = mImage.Options;
  return Files;
}

// The size query and the read request for a list share one case, so the size a caller is told is
// that of the bytes it then reads. A null result means either no database or an unknown code, and
// both handlers answer it with EFI_NOT_FOUND.
const std::vector<UINT8> *ListOf(UINT32 Code) {
  BuildPending();
  if (!mHasDatabase) {
    return nullptr;
  }
  switch (Code) {
    case SETUP_ITEMS_QUERY_NAMES_SIZE:
    case SUBFN_READ_ITEM_NAMES:
      return &mImage.Names;
    case SETUP_ITEMS_QUERY_OPTIONS_SIZE:
    case SUBFN_READ_ITEM_OPTIONS:
      return &mImage.Options;
    case SETUP_ITEMS_QUERY_COMMENTS_SIZE:
    case SUBFN_READ_ITEM_COMMENTS:
      return &mImage.Comments;
    case SETUP_ITEMS_QUERY_OPTION_TEXTS_SIZE:
    case SUBFN_READ_OPTION_TEXTS:
      return &mImage.OptionTexts;
    default:
      return nullptr;
  }
}

EFI_STATUS QueryValue(SMI_FLASH_INFO *Mailbox) {
  UINT32 Selector;
  // The selector comes in at the start of the data and the size goes out at its own offset, so the
  // request stays readable. An empty list is a success with size 0.
  memcpy(&Selector, Mailbox->Data, sizeof(Selector));
  const std::vector<UINT8> *List = ListOf(Selector);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINT32 Size = (UINT32)List->size();
  memcpy(Mailbox->Data + SMI_FLASH_INFO_QUERY_RESULT_OFFSET, &Size, sizeof(Size));
  return EFI_SUCCESS;
}

// One chunk: at most Size and 4096 bytes from Offset.
EFI_STATUS ReadBlock(SMI_FLASH_INFO *Mailbox) {
  const std::vector<UINT8> *List = ListOf(Mailbox->SubFunction);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  UINT64 Offset = Mailbox->Offset;
  // Keeps the subtraction below from wrapping. Reading at the very end is an error, not an empty
  // chunk, so an empty list cannot be read at all and callers should ask for its size first.
  if (Offset >= List->size()) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Length = List->size() - Offset;
  // For a list of 10000 bytes, a request for 4096 at offset 8192 copies the remaining 1808. The
  // count is not written back, so the caller has to work it out from the list's size.
  UINT64 Limit = Mailbox->Size < SMI_FLASH_INFO_CHUNK_SIZE ? Mailbox->Size : SMI_FLASH_INFO_CHUNK_SIZE;
  memcpy(Mailbox->Data, List->data() + Offset, Length < Limit ? Length : Limit);
  return EFI_SUCCESS;
}

VOID RegisterRequests(VOID) {
  ServiceSmiRegister(SUBFN_QUERY_VALUE, QueryValue);
  // One handler serves the four reads and tells them apart by the mailbox's SubFunction.
  for (UINT32 Code : {SUBFN_READ_ITEM_NAMES, SUBFN_READ_ITEM_OPTIONS, SUBFN_READ_ITEM_COMMENTS, SUBFN_READ_OPTION_TEXTS}) {
    ServiceSmiRegister(Code, ReadBlock);
  }
}

}  // namespace

EFI_STATUS SetupItemsFirmwareStart(VOID) {
  mHasDatabase = FALSE;
  mImage = SETUP_DB_IMAGE();
  // A description the machine cannot read stops the boot; it is read and built on first use.
  UINT64 Size;
  // Only the size is asked for, to learn whether the description exists. A missing file is normal
  // and boots without a database; any other error is returned before the volumes are reset.
  EFI_STATUS Status = MachineFileSize(MachineFilePath(SETUP_ITEMS_FILE), &Size, FALSE);
  mPending = !EFI_ERROR(Status);
  if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
    return Status;
  }
  FirmwareVolumesReset();
  Status = FirmwareVolumePublish(MainVolumeFiles(), nullptr);
  // The database volume is published only after the main one has succeeded. It is given a function
  // in place of files, which puts off reading the description.
  if (!EFI_ERROR(Status)) {
    Status = FirmwareVolumePublishLazy(DatabaseVolumeFiles, &mDatabaseVolume);
  }
  RegisterRequests();
  return Status;
}

// Replaces the database after the start; null removes it. The pending flag must be cleared first,
// or DatabaseVolumeFiles would build the file's description over the image given here. The
// volume's files are set again because they hold the lists of the earlier image.
VOID SetupItemsFirmwareUse(const SETUP_DB_IMAGE *Image) {
  mPending = FALSE;
  mHasDatabase = Image != nullptr;
  mImage = Image != nullptr ? *Image : SETUP_DB_IMAGE();
  FirmwareVolumeSetFiles(mDatabaseVolume, DatabaseVolumeFiles());
}

VOID SetupItemsCreateMissingVariables(VOID) {
  BuildPending();
  if (!mHasDatabase || mImage.Tables.size() < sizeof(SETUP_ITEMS_DB_HEADER)) {
    return;
  }
  SETUP_ITEMS_DB_HEADER Header;
  memcpy(&Header, mImage.Tables.data(), sizeof(Header));
  for (UINT32 Index = 0; Index < Header.VariableCount && Index < mImage.Defaults.size(); Index++) {
    UINTN Offset = sizeof(Header) + Index * sizeof(SETUP_VARIABLE_RECORD);
    if (Offset + sizeof(SETUP_VARIABLE_RECORD) > mImage.Tables.size()) {
      return;
    }
    const UINT8 *Record = mImage.Tables.data() + Offset;
    EFI_GUID Guid;
    UINT32 Attributes;
    CHAR16 Units[SETUP_VARIABLE_NAME_SIZE];
    memcpy(&Guid, Record + offsetof(SETUP_VARIABLE_RECORD, VendorGuid), sizeof(Guid));
    memcpy(&Attributes, Record + offsetof(SETUP_VARIABLE_RECORD, Attributes), sizeof(Attributes));
    memcpy(Units, Record + offsetof(SETUP_VARIABLE_RECORD, VariableName), sizeof(Units));
    std::u16string Name(Units, SETUP_VARIABLE_NAME_SIZE);
    Name.resize(std::min(Name.find(u'\0'), Name.size()));
    BOOLEAN Exists = FALSE;
    for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
      Exists = Exists || (Entry.Name == Name && memcmp(&Entry.Guid, &Guid, sizeof(EFI_GUID)) == 0);
    }
    if (!Exists) {
      VariableStorePut({Name, Guid, Attributes, mImage.Defaults[Index]});
    }
  }
}

// Image must have been built from this same Description, as the defaults are matched to the
// variables by index alone.
VOID SetupItemsPutDefaults(const SETUP_DB_DESCRIPTION *Description, const SETUP_DB_IMAGE *Image) {
  for (UINTN Index = 0; Index < Description->Variables.size(); Index++) {
    const SETUP_DB_VARIABLE &Variable = Description->Variables[Index];
    VariableStorePut({Variable.Name, Variable.Guid, Variable.Attributes, Image->Defaults[Index]});
  }
}

// A description that is refused changes nothing, and its message is dropped in favour of the
// status. Otherwise the defaults go into the variable store before the text is saved as it was
// given, and the result is that of the file write.
EFI_STATUS SetupItemsInstall(const std::string &Text) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  if (!SetupDbParseJson(Text, &Description, &Error)) {
    return EFI_INVALID_PARAMETER;
  }
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  SetupItemsPutDefaults(&Description, &Image);
  return MachineWriteText(MachineFilePath(SETUP_ITEMS_FILE), Text);
}
