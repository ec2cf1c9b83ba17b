// A setup items database of any shape, loaded as VornCfg loads it (tables section from a firmware volume,
// variables, the four mailbox lists) or as the flash tool does (lists from sections 1 and 2), then every
// item read and written through the configuration tool's routines; the mailbox lists read item by item
// must give every item what the whole lists give it. Nothing may be read outside what the
// firmware handed over, and a run frees all it took.
//
// Input: flags (u8: bit 0 lists from the sections, bit 1 the 39-character name limit, bit 2 the hash index,
// bit 3 tool mode 1), a value (u64 as two u32), then five blobs, each a u16 length and its bytes: tables,
// names, options, comments, option texts (length FFFFh: that size query fails). Then per variable record
// of the tables (at most 8) a u16 size of the variable the firmware holds (0: none) and its bytes.
#include <cstring>

#include "CfgFuzzSupport.h"
#include "FirmwareVolumes.h"
#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "MemoryLib.h"
#include "ServiceClient.h"
#include "StringLib.h"
#include "VariableStore.h"
#include "VornCfg.h"

namespace {

constexpr UINT16 kQueryFails = 0xFFFF;

FUZZ_SETUP_LISTS mLists;

// The firmware's answers: sizes and chunks of the lists, nothing else.
VOID Service(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx) {
  (VOID)Port;
  (VOID)Rax;
  SMI_FLASH_INFO *Box = (SMI_FLASH_INFO *)(UINTN)Rbx;
  FUZZ_CHECK(Value == SW_SMI_SERVICE && Box == mSmiFlashInfo);
  FUZZ_CHECK(FuzzAnswerListRequest(&mLists, Box));
}

std::vector<UINT8> TakeBlob(FUZZ_INPUT *Input, BOOLEAN *Fails) {
  UINT16 Length = FuzzTakeU16(Input);
  *Fails = Length == kQueryFails;
  return *Fails ? std::vector<UINT8>() : FuzzTakeBytes(Input, Length);
}

EFI_HANDLE mVolume;
SMI_FLASH_INFO *mMailbox;

VOID StartOnce(VOID) {
  if (mVolume != nullptr) {
    return;
  }
  FuzzHostStart();
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFF;
  FUZZ_CHECK(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 2, &Address) == EFI_SUCCESS);
  mMailbox = (SMI_FLASH_INFO *)(UINTN)Address;
  FUZZ_CHECK(FirmwareVolumePublish({}, &mVolume) == EFI_SUCCESS);
  HOST_RUNTIME_BACKEND Backend;
  VariableStoreBackend(&Backend);
  Backend.OnReset = nullptr;
  HostSetRuntimeBackend(&Backend);
  HostSetIoWriteHandler(Service);
}

// Every item: found by its listed name (and by a name of no item), read, listed and written.
VOID UseEveryItem(UINT64 Value) {
  std::string Output;
  HostConsoleCapture(&Output);
  ITEM_TEXT Text = {};
  UINT32 Items = mSetupItemDb.ItemCount < 2048 ? mSetupItemDb.ItemCount : 2048;
  for (UINT32 Item = 0; Item <= Items + 1; Item++) {
    const CHAR8 *Name = SetupItemDbItemName(&mSetupItemDb, Item);
    VARIABLE_PARAM Param = {};
    if (Name != nullptr) {
      FUZZ_CHECK(AsciiStrLen(Name) <= mSetupItemDb.NameLimit);
      memcpy(Param.NameString, Name, AsciiStrLen(Name) + 1);
    } else {
      memcpy(Param.NameString, "NoSuchItem", 11);
    }
    UINT32 Found;
    BOOLEAN OrderedList;
    FindSetupItem(&mSetupItemDb, Param.NameString, TRUE, &Found);
    if (GetItemText(&Param, &Found, &Text, &OrderedList) == EFI_SUCCESS) {
      PrintItemChoices(Found);
    }
    UINT64 Values[4] = {Value, Value >> 8, Value >> 16, Value >> 24};
    Param.ModifyValue = Value;
    SetItemValue(&Param, Values, 1 + Value % 4, (Value & 0x100) != 0, &Found);
  }
  ItemTextFree(&Text);
  WriteAllSetupVariables();
  HostConsoleCapture(nullptr);
}

// The same lists read item by item (the walk brought to item LastItem first) give every item the view and
// the messages the whole tables give it, in an order that makes the walks start again.
VOID CompareItemByItem(UINT64 Value) {
  SETUP_ITEM_DB Lazy = {};
  Lazy.ItemCount = mSetupItemDb.ItemCount;
  std::string Output;
  HostConsoleCapture(&Output);
  FUZZ_CHECK(SetupItemDbOpenMailboxLists(&Lazy, (UINT32)(Value % ((UINT64)Lazy.ItemCount + 1))) == EFI_SUCCESS);
  UINT32 Items = Lazy.ItemCount < 512 ? Lazy.ItemCount : 512;
  for (UINT32 Step = 0; Step <= 2 * Items + 1; Step++) {
    UINT32 Item = Step <= Items ? Step : 2 * Items + 1 - Step;
    std::string Whole;
    std::string ByItem;
    SETUP_ITEM_OPTIONS WholeOptions = {};
    SETUP_ITEM_OPTIONS ItemOptions = {};
    HostConsoleCapture(&Whole);
    EFI_STATUS WholeStatus = SetupItemDbItemOptions(&mSetupItemDb, Item, "Item", &WholeOptions);
    HostConsoleCapture(&ByItem);
    EFI_STATUS ItemStatus = SetupItemDbItemOptions(&Lazy, Item, "Item", &ItemOptions);
    HostConsoleCapture(nullptr);
    FUZZ_CHECK(WholeStatus == ItemStatus && Whole == ByItem);
    if (!EFI_ERROR(WholeStatus)) {
      FUZZ_CHECK(WholeOptions.Kind == ItemOptions.Kind && WholeOptions.Count == ItemOptions.Count &&
                 WholeOptions.Width == ItemOptions.Width &&
                 memcmp(WholeOptions.Values, ItemOptions.Values, WholeOptions.Count * WholeOptions.Width) == 0);
    }
    const CHAR8 *WholeComment = SetupItemDbComment(&mSetupItemDb, Item);
    const CHAR8 *ItemComment = SetupItemDbComment(&Lazy, Item);
    FUZZ_CHECK((WholeComment == nullptr) == (ItemComment == nullptr));
    FUZZ_CHECK(WholeComment == nullptr || strcmp(WholeComment, ItemComment) == 0);
    for (UINTN Index = 0; Index <= WholeOptions.Count; Index++) {
      const CHAR8 *WholeText = SetupItemDbOptionText(&mSetupItemDb, Item, Index);
      const CHAR8 *ItemText = SetupItemDbOptionText(&Lazy, Item, Index);
      FUZZ_CHECK((WholeText == nullptr) == (ItemText == nullptr));
      FUZZ_CHECK(WholeText == nullptr || strcmp(WholeText, ItemText) == 0);
    }
  }
  HostConsoleCapture(nullptr);
  SetupItemDbFree(&Lazy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  StartOnce();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  UINT64 Value = FuzzTakeU32(&Input) | ((UINT64)FuzzTakeU32(&Input) << 32);
  BOOLEAN Fails;
  std::vector<UINT8> Tables = TakeBlob(&Input, &Fails);
  mLists.Names = TakeBlob(&Input, &Fails);
  mLists.Options = TakeBlob(&Input, &Fails);
  mLists.Comments = TakeBlob(&Input, &mLists.CommentsFail);
  mLists.Texts = TakeBlob(&Input, &mLists.TextsFail);
  FUZZ_CHECK(FirmwareVolumeSetFiles(mVolume, {{gVornSetupItemsDBGuid, EFI_FV_FILETYPE_FREEFORM,
                                               {{EFI_SECTION_RAW, Tables},
                                                {EFI_SECTION_RAW, mLists.Names},
                                                {EFI_SECTION_RAW, mLists.Options}}}}) == EFI_SUCCESS);
  // The variables the records name, as the firmware holds them (shorter, longer or missing).
  FuzzPutSetupVariables(Tables, &Input);

  UINTN PoolBefore = HostPoolBuffersInUse();
  memset(mMailbox, 0, sizeof(*mMailbox));
  mSmiFlashInfo = mMailbox;
  mToolMode = (Flags & 8) != 0 ? 1 : 0;
  ZeroMem(&mSetupItemDb, sizeof(mSetupItemDb));
  std::string Output;
  HostConsoleCapture(&Output);
  EFI_STATUS Status = SetupItemDbReadTables(&mSetupItemDb);
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadVariables(&mSetupItemDb);
  }
  if (!EFI_ERROR(Status)) {
    Status = (Flags & 1) != 0 ? SetupItemDbReadSectionLists(&mSetupItemDb) : SetupItemDbReadMailboxLists(&mSetupItemDb);
  }
  HostConsoleCapture(nullptr);
  if (!EFI_ERROR(Status)) {
    SetupItemDbBuildTables(&mSetupItemDb, (Flags & 2) != 0 ? 39 : SETUP_ITEM_NAME_MAX_LENGTH);
    if ((Flags & 4) != 0) {
      SetupItemDbIndexHashes(&mSetupItemDb);
    }
    if ((Flags & 1) == 0 && mSetupItemDb.Entries != nullptr) {
      CompareItemByItem(Value);
    }
    UseEveryItem(Value);
  }
  SetupItemDbFree(&mSetupItemDb);
  FUZZ_CHECK(HostPoolBuffersInUse() == PoolBefore);
  mSmiFlashInfo = nullptr;
  return 0;
}
