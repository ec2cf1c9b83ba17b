// -setdefault: every setup item back to its default, the language to the first supported one, and the
// boot variables deleted so that the firmware builds them anew.
#include "VornCfg.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServicesLib.h"
#include "StringLib.h"

namespace {

constexpr const CHAR16 *PROCESS_FAILED = u"Vorncfg process failed\n";

// An error becomes the result; the procedure goes on.
VOID Record(EFI_STATUS *Result, EFI_STATUS Status) {
  if (EFI_ERROR(Status)) {
    *Result = Status;
  }
}

VOID RecordUnlessNotFound(EFI_STATUS *Result, EFI_STATUS Status) {
  if (Status != EFI_NOT_FOUND) {
    Record(Result, Status);
  }
}

// An item of a variable the database keeps from the tools (attributes other than 7) is not the tool's to
// reset: skipped, as reading and writing it are refused.
BOOLEAN ItemIsToolsToChange(UINT32 Item) {
  UINT32 Variable = ReadUnaligned<UINT32>(&mSetupItemDb.Items[Item].VariableIndex);
  return Variable >= mSetupItemDb.VariableCount ||
         ReadUnaligned<UINT32>(&mSetupItemDb.Variables[Variable].Attributes) == SETUP_VARIABLE_ATTRIBUTES;
}

VOID ResetItems(EFI_STATUS *Result) {
  for (UINT32 Item = 1; Item <= mSetupItemDb.ItemCount; Item++) {
    if (mSetupItemDb.Entries != nullptr && mSetupItemDb.Entries[Item - 1].OptionFault == SETUP_ITEM_FAULT_WIDTH) {
      continue;
    }
    if (!ItemIsToolsToChange(Item)) {
      continue;
    }
    const CHAR8 *Name = SetupItemDbItemName(&mSetupItemDb, Item);
    if (Name == nullptr) {
      Record(Result, EFI_VOLUME_CORRUPTED);
      continue;
    }
    VARIABLE_PARAM Param = {};
    CopyMem(Param.NameString, Name, AsciiStrLen(Name) + 1);
    SETUP_ITEM_OPTIONS Options;
    EFI_STATUS Status = SetupItemDbItemOptions(&mSetupItemDb, Item, Name, &Options);
    if (EFI_ERROR(Status)) {
      Record(Result, Status);
      continue;
    }
    // Values[0] is the default of a scalar; Values[1] to Values[n - 1] are an ordered list's entries in
    // their default order.
    UINTN Count = Options.Count > 0 ? Options.Count - 1U : 0;
    PoolPtr<UINT64> Values((UINT64 *)AllocateZeroPool((Count + 1) * sizeof(UINT64)));
    if (!Values) {
      Record(Result, EFI_OUT_OF_RESOURCES);
      continue;
    }
    for (UINTN Index = 0; Index < Count; Index++) {
      Values[Index] = SetupItemOptionValue(&Options, Index + 1);
    }
    Param.ModifyValue = SetupItemOptionValue(&Options, 0);
    UINT32 Found;
    Record(Result, SetItemValue(&Param, Count > 0 ? Values.Get() : nullptr, Count, FALSE, &Found));
  }
}

VOID ResetLanguage(EFI_STATUS *Result) {
  CHAR8 *Codes;
  EFI_STATUS Status = ReadPlatformLangCodes(&Codes);
  if (EFI_ERROR(Status)) {
    Print(u"get PlatformLangCodes failed\n");
    RecordUnlessNotFound(Result, Status);
    return;
  }
  UINTN Length = 0;
  while (Codes[Length] != 0 && Codes[Length] != ';') {
    Length++;
  }
  PoolPtr<CHAR16> First((CHAR16 *)AllocateZeroPool((Length + 1) * sizeof(CHAR16)));
  if (!First) {
    FreePool(Codes);
    Record(Result, EFI_OUT_OF_RESOURCES);
    return;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    First[Index] = (CHAR16)(UINT8)Codes[Index];
  }
  FreePool(Codes);
  RecordUnlessNotFound(Result, SetPlatformLang(First.Get(), FALSE));
}

// Deletes a variable with the attributes it has now.
EFI_STATUS DeleteVariable(const CHAR16 *Name, const EFI_GUID *Guid) {
  UINT32 Attributes = 0;
  UINTN Size = 0;
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, &Attributes, &Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  return gRT->SetVariable((CHAR16 *)Name, (EFI_GUID *)Guid, Attributes, 0, nullptr);
}

VOID DeleteBootOptions(EFI_STATUS *Result) {
  UINT8 *Order;
  UINTN Size;
  EFI_STATUS Status = ReadWholeVariable(u"BootOrder", &gEfiGlobalVariableGuid, &Order, &Size, nullptr);
  if (EFI_ERROR(Status)) {
    RecordUnlessNotFound(Result, Status);
    return;
  }
  for (UINTN Index = 0; Index < Size / sizeof(UINT16); Index++) {
    CHAR16 Name[9];
    UnicodeSPrint(Name, sizeof(Name), u"Boot%04x", ReadUnaligned<UINT16>(Order + Index * sizeof(UINT16)));
    // The single options are not recorded: one listed twice, or already gone, is no failure.
    DeleteVariable(Name, &gEfiGlobalVariableGuid);
  }
  FreePool(Order);
  RecordUnlessNotFound(Result, DeleteVariable(u"BootOrder", &gEfiGlobalVariableGuid));
}

}  // namespace

EFI_STATUS SetdefaultAllVariable(VOID) {
  EFI_STATUS Result = EFI_SUCCESS;
  ResetItems(&Result);
  Record(&Result, WriteAllSetupVariables());
  ResetLanguage(&Result);
  DeleteBootOptions(&Result);
  RecordUnlessNotFound(&Result, DeleteVariable(u"UefiBootGroupOrder", &gPlatformVariableGuid));
  RecordUnlessNotFound(&Result, DeleteVariable(u"LegacyBootGroupOrder", &gPlatformVariableGuid));
  return Result;
}

EFI_STATUS SetdefaultCommand(UINTN, CHAR16 **, EFI_STATUS) {
  EFI_STATUS Status = SetdefaultAllVariable();
  if (EFI_ERROR(Status)) {
    Print(u"SetdefaultAllVariable failed\n");
    Print(PROCESS_FAILED);
  } else {
    Print(u"SetdefaultAllVariable success\n");
  }
  return Status;
}
