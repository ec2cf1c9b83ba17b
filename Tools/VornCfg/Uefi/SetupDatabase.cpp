// Loading the setup items database for a run, and the other start-up steps before the first command word.
#include "VornCfg.h"

#include "Guids.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"
#include "ShellLib.h"

namespace {

// Comments and option texts end up in lines of configuration files: a line end in one would start a
// line of its own, which -wf would apply.
VOID MaskControlBytes(SETUP_ITEM_LIST *List) {
  // The list's pointer and size held apart: a store through the bytes could otherwise change them.
  UINT8 *Data = List->Data;
  const UINT32 Size = Data != nullptr ? List->Size : 0;
  for (UINT32 Index = 0; Index < Size; Index++) {
    UINT8 Byte = Data[Index];
    if ((Byte != 0 && Byte < 0x20) || Byte == 0x7F) {
      Data[Index] = '?';
    }
  }
}

}  // namespace

EFI_STATUS LocatSetupItemsDb(VOID) {
  EFI_STATUS Status = SmmInit();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = SetupItemDbReadTables(&mSetupItemDb);
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadVariables(&mSetupItemDb);
  }
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadMailboxLists(&mSetupItemDb);
  }
  MaskControlBytes(&mSetupItemDb.Comments);
  MaskControlBytes(&mSetupItemDb.OptionTexts);
  return Status;
}

VOID RunStartupSteps(VOID) {
  EFI_STATUS Status = LocatSetupItemsDb();
  if (EFI_ERROR(Status)) {
    Print(u"LocatSetupItemsDb failed\n");
    mShellInitFailed = TRUE;
    mStartupStatus = Status;
    return;
  }
  SetupItemDbBuildTables(&mSetupItemDb, SETUP_ITEM_NAME_MAX_LENGTH);
  SetupItemDbIndexHashes(&mSetupItemDb);
  if (ShellProtocol() == nullptr) {
    Print(u"Locate Protocol failed\n");
  }
  VOID *Password;
  Status = gBS->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, &Password);
  if (EFI_ERROR(Status)) {
    Print(u"LocateProtocol error!\n");
    mShellInitFailed = TRUE;
    mStartupStatus = Status;
  }
}

VOID ReleaseSetupItemsDb(VOID) { SetupItemDbFree(&mSetupItemDb); }
