// BootOrder and its Boot#### options: the text of the order as a boot menu shows it, and a new order.
#include "VornCfg.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServicesLib.h"
#include "StringLib.h"

namespace {

// A BootOrder that does not exist yet gets the attributes every firmware gives it.
constexpr UINT32 kNewBootOrderAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINTN kBootOptionNumbers = 0x10000;

VOID BootOptionName(UINT16 Number, CHAR16 (&Name)[9]) { UnicodeSPrint(Name, sizeof(Name), u"Boot%04x", Number); }

// Boot#### for Number: *Listed when it is active and not hidden. With Description, its description as a
// pool string: from offset 6 to its NUL, or to the end of the variable when it has none, with control
// characters masked. Nothing of a malformed option (too short, a description or FilePathListLength
// running past its end) is read outside the variable; the file path list is never needed here.
EFI_STATUS ReadBootOption(UINT16 Number, BOOLEAN *Listed, CHAR16 **Description) {
  CHAR16 Name[9];
  BootOptionName(Number, Name);
  UINT8 *Data;
  UINTN Size;
  EFI_STATUS Status = ReadWholeVariable(Name, &gEfiGlobalVariableGuid, &Data, &Size, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // An option too short for its attributes is shown nowhere.
  UINT32 Attributes = Size >= sizeof(UINT32) ? ReadUnaligned<UINT32>(Data) : 0;
  *Listed = (Attributes & LOAD_OPTION_ACTIVE) != 0 && (Attributes & LOAD_OPTION_HIDDEN) == 0;
  if (Description != nullptr) {
    UINTN Units = Size > sizeof(EFI_LOAD_OPTION) ? (Size - sizeof(EFI_LOAD_OPTION)) / sizeof(CHAR16) : 0;
    CHAR16 *Text = (CHAR16 *)AllocateZeroPool((Units + 1) * sizeof(CHAR16));
    if (Text == nullptr) {
      FreePool(Data);
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINTN Index = 0; Index < Units; Index++) {
      CHAR16 Unit = ReadUnaligned<CHAR16>(Data + sizeof(EFI_LOAD_OPTION) + Index * sizeof(CHAR16));
      if (Unit == 0) {
        break;
      }
      Text[Index] = Unit;
    }
    // A description is outside input: a line end in it would become a line of a configuration file.
    MaskControlCharacters(Text);
    *Description = Text;
  }
  FreePool(Data);
  return EFI_SUCCESS;
}

UINT16 OrderEntry(const UINT8 *Order, UINTN Index) { return ReadUnaligned<UINT16>(Order + Index * sizeof(UINT16)); }

// The new order takes the places of the options the text showed, and of those it names itself; every
// other option of the current order (hidden, inactive, unreadable) stays where it is. Numbers left over
// go to the end. *Merged is a pool array the caller frees; NULL when there is no current order.
EFI_STATUS MergeUnlisted(const UINT16 *New, UINTN Count, UINT16 **Merged, UINTN *MergedCount) {
  *Merged = nullptr;
  UINT8 *Order;
  UINTN Size;
  if (EFI_ERROR(ReadWholeVariable(u"BootOrder", &gEfiGlobalVariableGuid, &Order, &Size, nullptr))) {
    return EFI_SUCCESS;
  }
  UINTN Current = Size / sizeof(UINT16);
  UINT8 *Named = (UINT8 *)AllocateZeroPool(kBootOptionNumbers / 8);
  UINT16 *Result = (UINT16 *)AllocateZeroPool((Current + Count) * sizeof(UINT16));
  if (Named == nullptr || Result == nullptr) {
    FreePool(Order);
    if (Named != nullptr) {
      FreePool(Named);
    }
    if (Result != nullptr) {
      FreePool(Result);
    }
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    Named[New[Index] / 8] |= (UINT8)(1U << (New[Index] % 8));
  }
  UINTN Taken = 0;
  UINTN Length = 0;
  for (UINTN Index = 0; Index < Current; Index++) {
    UINT16 Number = OrderEntry(Order, Index);
    BOOLEAN Listed = FALSE;
    BOOLEAN Shown = !EFI_ERROR(ReadBootOption(Number, &Listed, nullptr)) && Listed;
    BOOLEAN IsNamed = (Named[Number / 8] & (1U << (Number % 8))) != 0;
    if (!Shown && !IsNamed) {
      Result[Length++] = Number;
    } else if (Taken < Count) {
      Result[Length++] = New[Taken++];
    }
  }
  while (Taken < Count) {
    Result[Length++] = New[Taken++];
  }
  FreePool(Order);
  FreePool(Named);
  *Merged = Result;
  *MergedCount = Length;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ReadBootOrder(ITEM_TEXT *Text, BOOLEAN Show) {
  UINT8 *Order;
  UINTN Size;
  EFI_STATUS Status = ReadWholeVariable(u"BootOrder", &gEfiGlobalVariableGuid, &Order, &Size, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Count = Size / sizeof(UINT16);
  // An odd last byte is no option number: a line without it would write a shorter BootOrder back.
  BOOLEAN Whole = Size % sizeof(UINT16) == 0;
  ItemTextClear(Text);
  ItemTextAppend(Text, Whole ? u"BootOrder =" : u";BootOrder =");
  // A boot manager skips an option that is missing; one that cannot be read is a failure.
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN Index = 0; Index < Count; Index++) {
    BOOLEAN Listed;
    UINT16 Number = OrderEntry(Order, Index);
    Status = ReadBootOption(Number, &Listed, nullptr);
    if (Status == EFI_NOT_FOUND) {
      continue;
    }
    if (EFI_ERROR(Status)) {
      Print(u"Getvariable failed\n");
      Result = EFI_ERROR(Result) ? Result : Status;
      continue;
    }
    if (Listed) {
      ItemTextAppend(Text, u" %04x", Number);
    }
  }
  if (!Whole) {
    CHAR16 Reason[40];
    UnicodeSPrint(Reason, sizeof(Reason), u"an odd last byte 0x%02x", Order[Size - 1]);
    AppendNotWrittenBack(Text, Reason);
  }
  ItemTextAppend(Text, u"\n");
  if (Text->Text == nullptr) {
    FreePool(Order);
    return EFI_OUT_OF_RESOURCES;
  }
  if (Show) {
    Print(u"%s", Text->Text);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    BOOLEAN Listed;
    CHAR16 *Description;
    UINT16 Number = OrderEntry(Order, Index);
    UINTN Start = Text->Length;
    Status = ReadBootOption(Number, &Listed, &Description);
    if (Status == EFI_NOT_FOUND) {
      ItemTextAppend(Text, u";Boot%04x missing\n", Number);
    } else if (EFI_ERROR(Status)) {
      Print(u"Getvariable failed\n");
      continue;
    } else {
      if (Listed) {
        ItemTextAppend(Text, u";Boot%04x = %s\n", Number, Description);
      }
      FreePool(Description);
    }
    if (Show && Text->Length > Start) {
      Print(u"%s", Text->Text + Start);
    }
  }
  FreePool(Order);
  return Result;
}

EFI_STATUS WriteBootOrder(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN FromFile) {
  // An empty order would delete BootOrder.
  if (Count == 0) {
    return EFI_INVALID_PARAMETER;
  }
  PoolPtr<UINT16> New((UINT16 *)AllocateZeroPool(Count * sizeof(UINT16)));
  if (!New) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // Cut to 16 bits, a larger number would name another option than the one typed.
    UINT64 Number = StrHexToUint64(Values[Index]);
    if (Number > 0xFFFF) {
      Print(u"%s is not a boot option number\n", Values[Index]);
      return EFI_INVALID_PARAMETER;
    }
    New[Index] = (UINT16)Number;
  }
  UINT32 Attributes = 0;
  UINTN Probe = 0;
  if (gRT->GetVariable((CHAR16 *)u"BootOrder", &gEfiGlobalVariableGuid, &Attributes, &Probe, nullptr) !=
      EFI_BUFFER_TOO_SMALL) {
    Attributes = kNewBootOrderAttributes;
  }
  PoolPtr<UINT16> Merged;
  const UINT16 *Written = New.Get();
  UINTN WrittenCount = Count;
  if (FromFile) {
    UINT16 *Result;
    EFI_STATUS Status = MergeUnlisted(New.Get(), Count, &Result, &WrittenCount);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (Result != nullptr) {
      Merged.Reset(Result);
      Written = Result;
    } else {
      WrittenCount = Count;
    }
  }
  EFI_STATUS Status = gRT->SetVariable((CHAR16 *)u"BootOrder", &gEfiGlobalVariableGuid, Attributes,
                                       WrittenCount * sizeof(UINT16), (VOID *)Written);
  if (EFI_ERROR(Status)) {
    Print(u"WriteBootOrder failed\n");
  } else if (Show) {
    Print(u"Set BootOrder :");
    for (UINTN Index = 0; Index < WrittenCount; Index++) {
      Print(u" %04x", Written[Index]);
    }
    Print(u"\n");
  }
  return Status;
}
