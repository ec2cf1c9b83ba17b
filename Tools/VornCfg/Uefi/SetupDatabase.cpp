// Loading the setup items database for a run, and the other start-up steps before the first command word.
#include "VornCfg.h"

#include "Guids.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"
#include "ShellLib.h"

// Each read runs only if the step before it succeeded, so the first error is what the caller gets.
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
  return Status;
}

VOID RunStartupSteps(VOID) {
  EFI_STATUS Status = LocatSetupItemsDb();
  if (EFI_ERROR(Status)) {
    Print(u"LocatSetupItemsDb failed\n");
    mShellInitFailed = TRUE;
    mStartupStatus = Status;
    // Leaves before the tables and hashes are built from a database that did not load.
    return;
  }
  SetupItemDbBuildTables(&mSetupItemDb, SETUP_ITEM_NAME_MAX_LENGTH);
  SetupItemDbIndexHashes(&mSetupItemDb);
  // A missing shell protocol is only reported; the run is not marked as failed.
  if (ShellProtocol() == nullptr) {
    Print(u"Locate Protocol failed\n");
  }
  // Only the protocol's presence matters; the pointer is dropped.
  VOID *Password;
  Status = gBS->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, &Password);
  if (EFI_ERROR(Status)) {
    Print(u"LocateProtocol error!\n");
    mShellInitFailed = TRUE;
    mStartupStatus = Status;
  }
}

// Also reached after -h or a failed load, with the database still zeroed or partly read.
VOID ReleaseSetupItemsDb(VOID) { SetupItemDbFree(&mSetupItemDb); }
