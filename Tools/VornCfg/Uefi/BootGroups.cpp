// The boot device group orders of the UEFI and the legacy boot: one byte per group in boot priority order.
#include "VornCfg.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServicesLib.h"
#include "StringLib.h"

namespace {

struct BOOT_GROUP {
  const CHAR16 *Word;
  UINT8 UefiByte;
  UINT8 LegacyByte;
};

// Serves both directions: bytes become words when an order is read, and words become bytes when it
// is written. The legacy byte is the UEFI byte plus 0x80, so USB_DISK is 0x02 in one order and
// 0x82 in the other.
constexpr BOOT_GROUP mBootGroups[] = {
    {u"HDD", 0x00, 0x80},     {u"ODD", 0x01, 0x81}, {u"USB_DISK", 0x02, 0x82},
    {u"USB_ODD", 0x03, 0x83}, {u"PXE", 0x04, 0x84}, {u"OTHERS", 0x05, 0x85},
};
constexpr UINTN kGroupCount = sizeof(mBootGroups) / sizeof(mBootGroups[0]);

// Holds what differs between the two orders, so that one read and one write function serve both.
struct GROUP_ORDER {
  const CHAR16 *Name;  // the variable, also the head of its text
  BOOLEAN Legacy;
  // This line and the two below are passed to Print as the format itself, so a percent sign in
  // them would be taken as a conversion.
  const CHAR16 *NotExistLine;
  const CHAR16 *WriteFailedLine;
  const CHAR16 *SetHead;
};

constexpr GROUP_ORDER mUefiOrder = {u"UefiBootGroupOrder", FALSE, u"UefiBootGroupOrder not exist\n",
                                    u"WriteUefiGroupOrder failed\n", u"Set UefiBootGroupOrder :"};
constexpr GROUP_ORDER mLegacyOrder = {u"LegacyBootGroupOrder", TRUE, u"LegacyBootGroupOrder not exist\n",
                                      u"WriteLegacyGroupOrder failed\n", u"Set LegacyBootGroupOrder :"};

UINT8 GroupByte(const GROUP_ORDER *Order, UINTN Group) {
  return Order->Legacy ? mBootGroups[Group].LegacyByte : mBootGroups[Group].UefiByte;
}

// The group of Byte in this boot; kGroupCount when there is none.
UINTN GroupOfByte(const GROUP_ORDER *Order, UINT8 Byte) {
  for (UINTN Group = 0; Group < kGroupCount; Group++) {
    if (GroupByte(Order, Group) == Byte) {
      return Group;
    }
  }
  return kGroupCount;
}

EFI_STATUS ReadGroupOrder(const GROUP_ORDER *Order, ITEM_TEXT *Text, BOOLEAN Show) {
  UINT8 *Data;
  UINTN Size;
  EFI_STATUS Status = ReadWholeVariable(Order->Name, &gPlatformVariableGuid, &Data, &Size, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A byte of no known group is left out; a line without it would be refused, or write fewer groups back.
  UINTN Unknown = Size;
  for (UINTN Index = 0; Index < Size && Unknown == Size; Index++) {
    Unknown = GroupOfByte(Order, Data[Index]) == kGroupCount ? Index : Size;
  }
  ItemTextClear(Text);
  ItemTextAppend(Text, Unknown == Size ? u"%s =" : u";%s =", Order->Name);
  for (UINTN Index = 0; Index < Size; Index++) {
    UINTN Group = GroupOfByte(Order, Data[Index]);
    if (Group < kGroupCount) {
      ItemTextAppend(Text, u" %s", mBootGroups[Group].Word);
    }
  }
  ItemTextAppend(Text, u";");
  if (Unknown < Size) {
    CHAR16 Reason[40];
    UnicodeSPrint(Reason, sizeof(Reason), u"byte 0x%02x is no group", Data[Unknown]);
    AppendNotWrittenBack(Text, Reason);
  }
  ItemTextAppend(Text, u"\n");
  FreePool(Data);
  if (Text->Text == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Show) {
    Print(u"%s", Text->Text);
  }
  return EFI_SUCCESS;
}

// The group of Word (exact, case-sensitive); kGroupCount when there is none.
UINTN FindGroup(const CHAR16 *Word) {
  for (UINTN Group = 0; Group < kGroupCount; Group++) {
    if (StrCmp(Word, mBootGroups[Group].Word) == 0) {
      return Group;
    }
  }
  return kGroupCount;
}

// Checks the words one by one while building the new order in memory; the variable is set only
// after the last one passed, so a bad word leaves the stored order as it was.
EFI_STATUS WriteGroupOrder(const GROUP_ORDER *Order, UINTN Count, const CHAR16 *const *Values, BOOLEAN Show) {
  UINT8 *Current;
  UINTN Size;
  UINT32 Attributes;
  if (EFI_ERROR(ReadWholeVariable(Order->Name, &gPlatformVariableGuid, &Current, &Size, &Attributes))) {
    // A platform without this boot has nothing to order: not an error.
    Print(Order->NotExistLine);
    return EFI_SUCCESS;
  }
  // Takes over the pool buffer, so the returns below need no FreePool. The same buffer then
  // receives the new order.
  PoolPtr<UINT8> Bytes(Current);
  // One byte per group makes the variable's size the number of words required. Only the number is
  // compared: an order of three groups may be replaced by three others.
  if (Count != Size) {
    Print(u"Input GroupOrder must be equal with the current\n");
    return EFI_INVALID_PARAMETER;
  }
  BOOLEAN Given[kGroupCount] = {};
  for (UINTN Index = 0; Index < Count; Index++) {
    UINTN Group = FindGroup(Values[Index]);
    if (Group == kGroupCount) {
      Print(u"%s Invalid parameter\n", Values[Index]);
      return EFI_INVALID_PARAMETER;
    }
    // For HDD PXE HDD the third word finds its flag already set and ends the call.
    if (Given[Group]) {
      Print(u"Input GroupOrder can not repeat\n");
      return EFI_INVALID_PARAMETER;
    }
    Given[Group] = TRUE;
    Bytes[Index] = GroupByte(Order, Group);
  }
  // Passes back the attributes just read, since UEFI refuses to set an existing variable with
  // different ones.
  EFI_STATUS Status = gRT->SetVariable((CHAR16 *)Order->Name, &gPlatformVariableGuid, Attributes, Size, Bytes.Get());
  if (EFI_ERROR(Status)) {
    // Reported as what it is: the order was not written.
    Print(Order->WriteFailedLine);
    return Status;
  }
  if (Show) {
    Print(Order->SetHead);
    for (UINTN Index = 0; Index < Count; Index++) {
      Print(u" %s", Values[Index]);
    }
    Print(u"\n");
  }
  return EFI_SUCCESS;
}

}  // namespace

// With Show FALSE nothing is printed and the caller finds the line in Text.
EFI_STATUS ReadUefiBootGroupOrder(ITEM_TEXT *Text, BOOLEAN Show) { return ReadGroupOrder(&mUefiOrder, Text, Show); }
EFI_STATUS ReadLegacyBootGroupOrder(ITEM_TEXT *Text, BOOLEAN Show) { return ReadGroupOrder(&mLegacyOrder, Text, Show); }

EFI_STATUS WriteUefiGroupOrder(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN) {
  return WriteGroupOrder(&mUefiOrder, Count, Values, Show);
}

EFI_STATUS WriteLegacyGroupOrder(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show, BOOLEAN) {
  return WriteGroupOrder(&mLegacyOrder, Count, Values, Show);
}
