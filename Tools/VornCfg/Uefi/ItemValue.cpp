// Checking and storing a new value, and writing the variable copies back to the firmware.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"
#include "StringLib.h"

namespace {

constexpr UINT8 TOOL_MODE_SETUP_CHECKSUM = 1;
constexpr UINTN kChecksumSize = sizeof(UINT32);

UINT64 CutToWidth(UINT64 Value, UINTN Width) {
  return Width >= sizeof(UINT64) ? Value : Value & ((1ULL << (8 * Width)) - 1);
}

BOOLEAN IsAllowed(const SETUP_ITEM_OPTIONS *Options, UINT64 Value) {
  for (UINTN Index = 1; Index < Options->Count; Index++) {
    if (SetupItemOptionValue(Options, Index) == Value) {
      return TRUE;
    }
  }
  return FALSE;
}

// Every value an allowed entry, none twice. Duplicates are compared as stored (cut to the width): two
// values that store the same entry would leave it twice in the list.
BOOLEAN OrderedListAllowed(const SETUP_ITEM_OPTIONS *Options, const UINT64 *Values, UINTN Count) {
  if (Count != (UINTN)Options->Count - 1 || Options->Count == 0) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    UINT64 Stored = CutToWidth(Values[Index], Options->Width);
    if (!IsAllowed(Options, Stored)) {
      return FALSE;
    }
    for (UINTN Earlier = 0; Earlier < Index; Earlier++) {
      if (CutToWidth(Values[Earlier], Options->Width) == Stored) {
        return FALSE;
      }
    }
  }
  return TRUE;
}

VOID PrintOrderedListRefusal(const VARIABLE_PARAM *Param, const SETUP_ITEM_OPTIONS *Options, UINTN Count) {
  Print(u"Set %a value failed(type orderedlist),Optional:(", Param->NameString);
  for (UINTN Index = 1; Index < Options->Count; Index++) {
    if (Options->Width <= 2) {
      Print(u" %x", (UINT32)SetupItemOptionValue(Options, Index));
    } else {
      Print(u" %llx", SetupItemOptionValue(Options, Index));
    }
  }
  Print(u" );\n");
  UINT32 Expected = Options->Count == 0 ? 0 : (UINT32)Options->Count - 1;
  if (Count != Expected) {
    Print(u"And This vaule num :%llx should be :%x\n", (UINT64)Count, Expected);
  }
}

// Every value fits the bytes it goes into: an item's own (a value of more bytes than the item has would
// be stored cut, as another value), or an ordered-list entry's.
EFI_STATUS CheckValueFits(const VARIABLE_PARAM *Param, const SETUP_ITEM_OPTIONS *Options, UINTN Length,
                          const UINT64 *Values, UINTN Count) {
  if (Options->Kind != SETUP_ITEM_KIND_ORDERED_LIST) {
    if (CutToWidth(Param->ModifyValue, Length) != Param->ModifyValue) {
      Print(u"Set %a = 0x%llx failed;The item's %u bytes cannot hold it\n", Param->NameString, Param->ModifyValue,
            (UINT32)Length);
      return EFI_INVALID_PARAMETER;
    }
    return EFI_SUCCESS;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    if (CutToWidth(Values[Index], Options->Width) != Values[Index]) {
      Print(u"Set %a failed;0x%llx does not fit in an entry of %u bytes\n", Param->NameString, Values[Index],
            (UINT32)Options->Width);
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS CheckValueCount(const VARIABLE_PARAM *Param, UINTN Count) {
  UINT32 Item;
  SETUP_ITEM_OPTIONS Options;
  EFI_STATUS Status = FindItemOptions(Param, &Item, &Options);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Count > 1 && Options.Kind != SETUP_ITEM_KIND_ORDERED_LIST) {
    // The list form would store the first value and drop the others without a word.
    Print(u"Set %a failed;The item takes one value, not %u\n", Param->NameString, (UINT32)Count);
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS CheckItemValue(const VARIABLE_PARAM *Param, UINT32 Item, const UINT64 *Values, UINTN Count) {
  SETUP_ITEM_OPTIONS Options;
  EFI_STATUS Status = SetupItemDbItemOptions(&mSetupItemDb, Item, Param->NameString, &Options);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN Accepted;
  switch (Options.Kind) {
    case SETUP_ITEM_KIND_NUMERIC:
      Accepted = SetupItemOptionValue(&Options, 1) <= Param->ModifyValue &&
                 Param->ModifyValue <= SetupItemOptionValue(&Options, 2);
      break;
    case SETUP_ITEM_KIND_ONE_OF:
    case SETUP_ITEM_KIND_CHECKBOX:
      Accepted = IsAllowed(&Options, Param->ModifyValue);
      break;
    case SETUP_ITEM_KIND_ORDERED_LIST:
      if (OrderedListAllowed(&Options, Values, Count)) {
        return EFI_SUCCESS;
      }
      PrintOrderedListRefusal(Param, &Options, Count);
      return EFI_INVALID_PARAMETER;
    default:
      Accepted = FALSE;
      break;
  }
  if (Accepted) {
    return EFI_SUCCESS;
  }
  Print(u"Set %a = 0x%llx failed;The value should be optional:", Param->NameString, Param->ModifyValue);
  PrintItemChoices(Item);
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS SetItemValue(VARIABLE_PARAM *Param, const UINT64 *Values, UINTN Count, BOOLEAN WriteThrough,
                        UINT32 *Item) {
  UINT32 Found;
  SETUP_ITEM_OPTIONS Options;
  EFI_STATUS Status = FindItemOptions(Param, &Found, &Options);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Item = Found;
  BOOLEAN OrderedList = Options.Kind == SETUP_ITEM_KIND_ORDERED_LIST;
  if (OrderedList && (Values == nullptr || Count == 0)) {
    return EFI_INVALID_PARAMETER;
  }
  Status = CheckItemValue(Param, Found, Values, Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const SETUP_ITEM_RECORD *Record = SetupItemDbRecord(&mSetupItemDb, Found);
  UINTN Length = ReadUnaligned<UINT16>(&Record->ItemLength);
  Status = CheckValueFits(Param, &Options, Length, Values, Count);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *Bytes = SetupItemDbItemBytes(&mSetupItemDb, Found);
  if (OrderedList) {
    // The list goes into the item's own bytes only, whatever its record claims.
    if (Count * Options.Width > Length) {
      Print(u"%a: its %u bytes cannot hold %u entries\n", Param->NameString, (UINT32)Length, (UINT32)Count);
      return EFI_VOLUME_CORRUPTED;
    }
    for (UINTN Index = 0; Index < Count; Index++) {
      UINT64 Value = Values[Index];
      CopyMem(Bytes + Index * Options.Width, &Value, Options.Width);
    }
  } else {
    // Zero-extended: an item longer than 8 bytes gets zeros above the value.
    UINT64 Value = Param->ModifyValue;
    ZeroMem(Bytes, Length);
    CopyMem(Bytes, &Value, Length < sizeof(Value) ? Length : sizeof(Value));
  }
  if (!WriteThrough) {
    return EFI_SUCCESS;
  }
  return WriteSetupVariable(ReadUnaligned<UINT32>(&Record->VariableIndex));
}

EFI_STATUS WriteSetupVariable(UINT32 VariableIndex) {
  const SETUP_VARIABLE_RECORD *Record = &mSetupItemDb.Variables[VariableIndex];
  UINT8 *Data = mSetupItemDb.VariableData[VariableIndex];
  CHAR16 Name[SETUP_VARIABLE_NAME_SIZE];
  CopyMem(Name, Record->VariableName, sizeof(Name));
  EFI_GUID Guid;
  CopyMem(&Guid, &Record->VendorGuid, sizeof(Guid));
  UINT32 DataSize = ReadUnaligned<UINT32>(&Record->DataSize);
  // A variable too short for the checksum keeps its bytes.
  if (mToolMode == TOOL_MODE_SETUP_CHECKSUM && StrCmp(Name, u"Setup") == 0 && DataSize >= kChecksumSize) {
    ZeroMem(Data, kChecksumSize);
    UINT32 Crc = 0;
    gBS->CalculateCrc32(Data, DataSize, &Crc);
    WriteUnaligned<UINT32>(Data, Crc);
  }
  return gRT->SetVariable(Name, &Guid, SETUP_VARIABLE_ATTRIBUTES, DataSize, Data);
}

EFI_STATUS WriteAllSetupVariables(VOID) {
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINT32 Index = 0; Index < mSetupItemDb.VariableCount; Index++) {
    // A variable the tools may not change is left as the firmware has it: its copy never changes, and
    // writing it with attributes 7 would be refused (or would change what kind of variable it is).
    if (ReadUnaligned<UINT32>(&mSetupItemDb.Variables[Index].Attributes) != SETUP_VARIABLE_ATTRIBUTES) {
      continue;
    }
    // An earlier failure is not hidden by a later success.
    EFI_STATUS Status = WriteSetupVariable(Index);
    if (EFI_ERROR(Status)) {
      Result = Status;
    }
  }
  return Result;
}
