// The reduced machine of the configuration tool's fuzz targets.
#include "CfgFuzzSupport.h"

#include <cstring>

#include "FirmwareVolumes.h"
#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "MemoryLib.h"
#include "ServiceClient.h"
#include "VariableStore.h"
#include "VornCfg.h"

namespace {

SETUP_DB_DESCRIPTION mDescription;
SETUP_DB_IMAGE mImage;
FUZZ_SETUP_LISTS mLists;
// Null until FuzzCfgStart has run, which uses it to tell whether the set-up is done.
SMI_FLASH_INFO *mMailbox;

// Takes either the code of a size query or the subfunction of a chunk read; both lead to the same
// list. An unknown code gives null with Fails set. A failing list still gives its pointer, and a
// chunk read, which does not look at Fails, would serve it.
const std::vector<UINT8> *ListFor(const FUZZ_SETUP_LISTS *Lists, UINT32 Code, BOOLEAN *Fails) {
  *Fails = FALSE;
  switch (Code) {
    case SETUP_ITEMS_QUERY_NAMES_SIZE:
    case SUBFN_READ_ITEM_NAMES:
      return &Lists->Names;
    case SETUP_ITEMS_QUERY_OPTIONS_SIZE:
    case SUBFN_READ_ITEM_OPTIONS:
      return &Lists->Options;
    case SETUP_ITEMS_QUERY_COMMENTS_SIZE:
    case SUBFN_READ_ITEM_COMMENTS:
      *Fails = Lists->CommentsFail;
      return &Lists->Comments;
    case SETUP_ITEMS_QUERY_OPTION_TEXTS_SIZE:
    case SUBFN_READ_OPTION_TEXTS:
      *Fails = Lists->TextsFail;
      return &Lists->Texts;
    default:
      *Fails = TRUE;
      return nullptr;
  }
}

// The lists, and a flash that is not locked; no password is set.
VOID Service(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx) {
  (VOID)Port;
  (VOID)Rax;
  SMI_FLASH_INFO *Box = (SMI_FLASH_INFO *)(UINTN)Rbx;
  FUZZ_CHECK(Value == SW_SMI_SERVICE && Box == mMailbox);
  if (!FuzzAnswerListRequest(&mLists, Box)) {
    Box->Status = Box->SubFunction == SUBFN_GET_LOCK_STATUS ? EFI_SUCCESS : EFI_NOT_FOUND;
    WriteUnaligned<UINT32>(Box->Data, 0);
  }
}

}  // namespace

BOOLEAN FuzzAnswerListRequest(const FUZZ_SETUP_LISTS *Lists, SMI_FLASH_INFO *Box) {
  BOOLEAN Fails;
  // The list asked for is named by a code in Data, and its byte count goes back at the result
  // offset. A code for no list gets EFI_NOT_FOUND, but the request still counts as answered.
  if (Box->SubFunction == SUBFN_QUERY_VALUE) {
    const std::vector<UINT8> *List = ListFor(Lists, ReadUnaligned<UINT32>(Box->Data), &Fails);
    Box->Status = Fails ? EFI_NOT_FOUND : EFI_SUCCESS;
    if (!Fails) {
      WriteUnaligned<UINT32>(Box->Data + SMI_FLASH_INFO_QUERY_RESULT_OFFSET, (UINT32)List->size());
    }
    return TRUE;
  }
  const std::vector<UINT8> *List = ListFor(Lists, Box->SubFunction, &Fails);
  if (List == nullptr) {
    return FALSE;
  }
  FUZZ_CHECK(Box->Size == SMI_FLASH_INFO_CHUNK_SIZE && Box->Offset < List->size());
  // Cannot go below zero, as the check above keeps Offset inside the list. With 5000 bytes, a read
  // at 0 copies 4096 and a read at 4096 copies the last 904.
  UINTN Length = List->size() - Box->Offset;
  memcpy(Box->Data, List->data() + Box->Offset, Length < SMI_FLASH_INFO_CHUNK_SIZE ? Length : SMI_FLASH_INFO_CHUNK_SIZE);
  Box->Status = EFI_SUCCESS;
  return TRUE;
}

VOID FuzzCfgStart(const char *Json) {
  // A later call returns here, even with another Json.
  if (mMailbox != nullptr) {
    return;
  }
  FuzzHostStart();
  std::string Error;
  FUZZ_CHECK(SetupDbParseJson(Json, &mDescription, &Error));
  mImage = SetupDbBuild(&mDescription);
  mLists = {mImage.Names, mImage.Options, mImage.Comments, mImage.OptionTexts, FALSE, FALSE};
  // The upper limit for the allocation, which replaces it with the address found, so the mailbox
  // lies below 4 GB.
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFF;
  FUZZ_CHECK(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 2, &Address) == EFI_SUCCESS);
  mMailbox = (SMI_FLASH_INFO *)(UINTN)Address;
  // Sections of one type are told apart by their order, so tables, names and options must stay in
  // this sequence. Comments and option texts are not in the volume; the mailbox serves them.
  FUZZ_CHECK(FirmwareVolumePublish({{gVornSetupItemsDBGuid, EFI_FV_FILETYPE_FREEFORM,
                                     {{EFI_SECTION_RAW, mImage.Tables},
                                      {EFI_SECTION_RAW, mImage.Names},
                                      {EFI_SECTION_RAW, mImage.Options}}}},
                                   nullptr) == EFI_SUCCESS);
  HOST_RUNTIME_BACKEND Backend;
  VariableStoreBackend(&Backend);
  Backend.OnReset = nullptr;
  HostSetRuntimeBackend(&Backend);
  HostSetIoWriteHandler(Service);
}

VOID FuzzCfgResetVariables(VOID) {
  VariableStoreClear();
  for (UINTN Index = 0; Index < mDescription.Variables.size(); Index++) {
    const SETUP_DB_VARIABLE &Variable = mDescription.Variables[Index];
    // Defaults runs parallel to Variables, index by index.
    VariableStorePut({Variable.Name, Variable.Guid, Variable.Attributes, mImage.Defaults[Index]});
  }
}

BOOLEAN FuzzCfgLoad(UINT8 ToolMode) {
  // The mailbox and the globals below outlive a run, so they are set back before each load.
  memset(mMailbox, 0, sizeof(*mMailbox));
  mSmiFlashInfo = mMailbox;
  mToolMode = ToolMode;
  ZeroMem(&mSetupItemDb, sizeof(mSetupItemDb));
  mShellInitFailed = FALSE;
  mStartupStatus = EFI_SUCCESS;
  std::string Output;
  HostConsoleCapture(&Output);
  EFI_STATUS Status = SetupItemDbReadTables(&mSetupItemDb);
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadVariables(&mSetupItemDb);
  }
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadMailboxLists(&mSetupItemDb);
  }
  // Output is a local, so the capture must end before the function returns; this line is reached
  // on failure as well.
  HostConsoleCapture(nullptr);
  if (EFI_ERROR(Status)) {
    SetupItemDbFree(&mSetupItemDb);
    return FALSE;
  }
  SetupItemDbBuildTables(&mSetupItemDb, SETUP_ITEM_NAME_MAX_LENGTH);
  SetupItemDbIndexHashes(&mSetupItemDb);
  return TRUE;
}

VOID FuzzCfgUnload(VOID) {
  SetupItemDbFree(&mSetupItemDb);
  mSmiFlashInfo = nullptr;
}

std::vector<std::vector<UINT8>> FuzzCfgVariables(VOID) {
  std::vector<std::vector<UINT8>> Variables;
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    // A record is the name in UTF-16 little-endian, the low byte of the attributes and the data. A
    // variable "A" with attributes 7 and data 01 becomes 41 00 07 01.
    std::vector<UINT8> Record;
    for (char16_t Char : Entry.Name) {
      Record.push_back((UINT8)Char);
      Record.push_back((UINT8)(Char >> 8));
    }
    Record.push_back((UINT8)Entry.Attributes);
    Record.insert(Record.end(), Entry.Data.begin(), Entry.Data.end());
    Variables.push_back(Record);
  }
  return Variables;
}
