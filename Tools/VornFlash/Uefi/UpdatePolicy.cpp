// The update policy of tool mode 1: two setup items of the running firmware's database, read once at start.
#include "FlashUpdate.h"

#include "DebugLib.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"

UPDATE_POLICY_ENTRY mUpdatePolicy[UPDATE_POLICY_COUNT] = {{"UpdataBiosNeedSVP", 0}, {"PreventBiosRollBack", 0}};
BOOLEAN mUpdatePolicyLoaded;

namespace {

// The database as this tool reads it: names limited to 39 characters (a 40-byte buffer with its NUL).
constexpr UINTN POLICY_NAME_LIMIT = 39;

SETUP_ITEM_DB mPolicyDb;

// Every name of the database in section order; the last successful lookup of a policy name wins.
VOID LookUpPolicyNames(VOID) {
  for (UINT32 Item = 1; mPolicyDb.Entries != nullptr && Item <= mPolicyDb.ItemCount; Item++) {
    const SETUP_ITEM_ENTRY *Entry = &mPolicyDb.Entries[Item - 1];
    if (Entry->NameFault == SETUP_ITEM_FAULT_TOO_LONG) {
      // No policy name is this long; the configuration tool's longer names are no fault of the database.
      DEBUG((DEBUG_INFO, "Setup item %u: a name of 40 characters or more is skipped\n", Item));
      continue;
    }
    if (Entry->Name == nullptr) {
      // The names list ends here (or its memory ran out).
      break;
    }
    VARIABLE_PARAM Param;
    ZeroMem(&Param, sizeof(Param));
    CopyMem(Param.NameString, Entry->Name, AsciiStrLen(Entry->Name) + 1);
    if (EFI_ERROR(GetValue(&Param))) {
      continue;
    }
    for (UPDATE_POLICY_ENTRY &Policy : mUpdatePolicy) {
      if (AsciiStrCmp(Param.NameString, Policy.Name) == 0) {
        Policy.Value = Param.ModifyValue;
      }
    }
  }
}

}  // namespace

EFI_STATUS LocatSetupItemsDb(VOID) {
  EFI_STATUS Status = SetupItemDbReadTables(&mPolicyDb);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINT32 Index = 0; Index < mPolicyDb.VariableCount; Index++) {
    Status = SetupItemDbReadVariable(&mPolicyDb, Index);
    DEBUG((DEBUG_INFO, "GetVariable:%r\n", Status));
    if (Status == EFI_OUT_OF_RESOURCES) {
      return Status;
    }
    if (EFI_ERROR(Status)) {
      return EFI_INVALID_PARAMETER;
    }
    DEBUG((DEBUG_INFO, "Allocate Address_%d: %p\n", Index, mPolicyDb.VariableData[Index]));
  }
  return SetupItemDbReadSectionLists(&mPolicyDb);
}

EFI_STATUS GetValue(VARIABLE_PARAM *Param) {
  UINT32 Hash = ItemNameHash(Param->NameString);
  DEBUG((DEBUG_INFO, "VariableParam->NameString:%a\n", Param->NameString));
  DEBUG((DEBUG_INFO, "VariableParam->ModifyValue:%lx\n", Param->ModifyValue));
  DEBUG((DEBUG_INFO, "ItemNameHash:%x\n", Hash));
  if (mPolicyDb.Items == nullptr) {
    DEBUG((DEBUG_ERROR, "%a() L%d, Not Found SetupItemDbInCurrentBIOS\n", "GetValue", __LINE__));
    return EFI_UNSUPPORTED;
  }
  // Entries 0 to N: the reserved entry takes part as any other when its hash is not 0.
  UINT32 Item;
  EFI_STATUS Status = FindSetupItem(&mPolicyDb, Param->NameString, TRUE, &Item);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const SETUP_ITEM_RECORD *Record = SetupItemDbRecord(&mPolicyDb, Item);
  Param->ModifyValue = SetupItemDbReadValue(&mPolicyDb, Item);
  DEBUG((DEBUG_INFO, "%a() L%d, Patch setup ItemOffset: %X\n", "GetValue", __LINE__,
         (UINT32)ReadUnaligned<UINT16>(&Record->ItemOffset)));
  DEBUG((DEBUG_INFO, "%a() L%d, Patch setup ItemLength: %X\n", "GetValue", __LINE__,
         (UINT32)ReadUnaligned<UINT16>(&Record->ItemLength)));
  return EFI_SUCCESS;
}

UPDATE_POLICY_ENTRY *LoadUpdatePolicy(VOID) {
  EFI_STATUS Status = LocatSetupItemsDb();
  if (EFI_ERROR(Status)) {
    Print(u"LocatSetupItemsDb failed\n");
    return mUpdatePolicy;
  }
  SetupItemDbBuildTables(&mPolicyDb, POLICY_NAME_LIMIT);
  SetupItemDbIndexHashes(&mPolicyDb);
  LookUpPolicyNames();
  // Without memory for the names no value was read: nothing counts as loaded then.
  mUpdatePolicyLoaded = mPolicyDb.ItemCount == 0 || (mPolicyDb.Entries != nullptr && mPolicyDb.NameSlots != nullptr);
  return mUpdatePolicy;
}

VOID ForgetUpdatePolicy(VOID) {
  ZeroMem(&mPolicyDb, sizeof(mPolicyDb));
  mUpdatePolicyLoaded = FALSE;
  for (UPDATE_POLICY_ENTRY &Policy : mUpdatePolicy) {
    Policy.Value = 0;
  }
}

VOID ReleaseUpdatePolicy(VOID) {
  SetupItemDbFree(&mPolicyDb);
  ForgetUpdatePolicy();
}
