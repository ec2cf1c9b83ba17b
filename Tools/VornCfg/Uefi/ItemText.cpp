// How one item reads: its text (value or list elements, comment, element texts) and its allowed values.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"

namespace {

// Builds the text of a setup item in a buffer that grows on demand, and prints the values an item
// accepts straight to the console. Lookup by name yields the item number and its options, and the
// option kind then decides between a list text and a scalar text. A scalar text is left without a
// line end so that its choices and comment can follow on the same line. An ITEM_TEXT must start
// zeroed, can be cleared and reused for many items, and must be freed at the end.
constexpr UINTN kItemTextStart = 4096 / sizeof(CHAR16);

// Element formats by width code: the head line, the element lines of the texts.
constexpr const CHAR16 *mElementFormats[] = {u" %02x", u" %04x", u" %08x", u" %016lx"};
// The leading semicolon makes these lines comments, which ConfigLineCarriesItem rejects when the
// file is read back.
constexpr const CHAR16 *mElementLineFormats[] = {u";%a%02x ", u";%a%04x ", u";%a%08x ", u";%a%016lx "};

// Any width other than 1, 2 or 4 selects the 8-byte formats.
UINTN WidthCode(UINTN Width) { return Width == 1 ? 0 : Width == 2 ? 1 : Width == 4 ? 2 : 3; }

}  // namespace

// Prints at the end of the text, doubling the buffer and printing again until the result fits.
// Failure is not returned: the text stays null if the first allocation fails, and is cut short if
// a later one does.
VOID ItemTextAppend(ITEM_TEXT *Text, const CHAR16 *Format, ...) {
  if (Text->Text == nullptr) {
    Text->Text = (CHAR16 *)AllocateZeroPool(kItemTextStart * sizeof(CHAR16));
    if (Text->Text == nullptr) {
      return;
    }
    Text->Capacity = kItemTextStart;
    Text->Length = 0;
  }
  for (;;) {
    UINTN Room = Text->Capacity - Text->Length;
    va_list Marker;
    // Restarted in each round, because a print uses up the argument list.
    va_start(Marker, Format);
    // The print cuts off silently at Room. With Room 8, six characters are accepted (7 < 8), but
    // seven trigger a retry, since a full buffer looks the same as a cut one.
    UINTN Written = UnicodeVSPrint(Text->Text + Text->Length, Room * sizeof(CHAR16), Format, Marker);
    va_end(Marker);
    // Only a print that left the last slot free surely fitted.
    if (Written + 1 < Room) {
      Text->Length += Written;
      return;
    }
    // On success the old buffer is copied and freed; on failure it stays valid.
    CHAR16 *Larger = (CHAR16 *)ReallocatePool(Text->Capacity * sizeof(CHAR16), 2 * Text->Capacity * sizeof(CHAR16),
                                              Text->Text);
    if (Larger == nullptr) {
      // Out of memory: the text keeps what fitted.
      Text->Length += Written;
      return;
    }
    Text->Text = Larger;
    Text->Capacity *= 2;
    // Drops the partial print, so the next round starts at the old end.
    Text->Text[Text->Length] = 0;
  }
}

namespace {

UINT64 ElementAt(const UINT8 *Bytes, UINTN Index, UINTN Width) {
  UINT64 Value = 0;
  // Copying the low bytes into a zeroed value needs no alignment: bytes 34 12 with width 2 give
  // 0x1234. Width must not exceed 8.
  CopyMem(&Value, Bytes + Index * Width, Width);
  return Value;
}

VOID AppendOrderedList(const CHAR8 *Shown, UINT32 Item, const SETUP_ITEM_OPTIONS *Options, ITEM_TEXT *Text) {
  const UINT8 *Bytes = SetupItemDbItemBytes(&mSetupItemDb, Item);
  // Whole elements only: a last partial one would reach past the item.
  UINTN Elements = ReadUnaligned<UINT16>(&SetupItemDbRecord(&mSetupItemDb, Item)->ItemLength) / Options->Width;
  UINTN Code = WidthCode(Options->Width);
  ItemTextAppend(Text, u"%a =", Shown);
  for (UINTN Index = 0; Index < Elements; Index++) {
    ItemTextAppend(Text, mElementFormats[Code], ElementAt(Bytes, Index, Options->Width));
  }
  ItemTextAppend(Text, u";");
  const CHAR8 *Comment = SetupItemDbComment(&mSetupItemDb, Item);
  if (Comment != nullptr) {
    ItemTextAppend(Text, u"%a\n", Comment);
  } else {
    ItemTextAppend(Text, u"\n");
  }
  if (SetupItemDbOptionText(&mSetupItemDb, Item, 1) == nullptr) {
    return;
  }
  for (UINTN Position = 1; Position < Options->Count && Position - 1 < Elements; Position++) {
    UINT64 Element = ElementAt(Bytes, Position - 1, Options->Width);
    const CHAR8 *ElementText = "";
    for (UINTN Value = 1; Value < Options->Count; Value++) {
      if (SetupItemOptionValue(Options, Value) == Element) {
        const CHAR8 *Found = SetupItemDbOptionText(&mSetupItemDb, Item, Value);
        ElementText = Found != nullptr ? Found : "";
        break;
      }
    }
    ItemTextAppend(Text, mElementLineFormats[Code], Shown, Element);
    ItemTextAppend(Text, u"= %a;\n", ElementText);
  }
}

}  // namespace

VOID AppendNotWrittenBack(ITEM_TEXT *Text, const CHAR16 *Reason) {
  ItemTextAppend(Text, u" (cannot be written back: %s)", Reason);
}

// Keeps the buffer and its capacity for the next item; a text never allocated stays null.
VOID ItemTextClear(ITEM_TEXT *Text) {
  if (Text->Text != nullptr) {
    Text->Length = 0;
    Text->Text[0] = 0;
  }
}

VOID ItemTextFree(ITEM_TEXT *Text) {
  if (Text->Text != nullptr) {
    FreePool(Text->Text);
  }
  Text->Text = nullptr;
  Text->Length = 0;
  Text->Capacity = 0;
}

// GetItemText and SetItemValue both look up through here, so reading and writing resolve a name
// alike.
EFI_STATUS FindItemOptions(const VARIABLE_PARAM *Param, UINT32 *Item, SETUP_ITEM_OPTIONS *Options) {
  EFI_STATUS Status = FindSetupItem(&mSetupItemDb, Param->NameString, FALSE, Item);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return SetupItemDbItemOptions(&mSetupItemDb, *Item, Param->NameString, Options);
}

EFI_STATUS GetItemText(VARIABLE_PARAM *Param, UINT32 *Item, ITEM_TEXT *Text, BOOLEAN *OrderedList) {
  return GetItemTextAs(Param, Param->NameString, Item, Text, OrderedList);
}

EFI_STATUS GetItemTextAs(VARIABLE_PARAM *Param, const CHAR8 *Shown, UINT32 *Item, ITEM_TEXT *Text,
                         BOOLEAN *OrderedList) {
  UINT32 Found;
  SETUP_ITEM_OPTIONS Options;
  EFI_STATUS Status = FindItemOptions(Param, &Found, &Options);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ItemTextClear(Text);
  *OrderedList = Options.Kind == SETUP_ITEM_KIND_ORDERED_LIST;
  if (*OrderedList) {
    AppendOrderedList(Shown, Found, &Options, Text);
  } else {
    Param->ModifyValue = SetupItemDbReadValue(&mSetupItemDb, Found);
    // A value has 8 bytes: written back, an item's bytes beyond them become 0.
    const UINT8 *Bytes = SetupItemDbItemBytes(&mSetupItemDb, Found);
    UINTN Length = ReadUnaligned<UINT16>(&SetupItemDbRecord(&mSetupItemDb, Found)->ItemLength);
    BOOLEAN Whole = TRUE;
    for (UINTN Index = sizeof(UINT64); Index < Length; Index++) {
      Whole = Whole && Bytes[Index] == 0;
    }
    ItemTextAppend(Text, Whole ? u"%a = 0x%llx;" : u";%a = 0x%llx;", Shown, Param->ModifyValue);
    if (!Whole) {
      AppendNotWrittenBack(Text, u"its bytes beyond the eighth are not shown");
    }
  }
  *Item = Found;
  return EFI_SUCCESS;
}

VOID PrintItemChoices(UINT32 Item) {
  SETUP_ITEM_OPTIONS Options;
  if (SetupItemDbItemOptions(&mSetupItemDb, Item, "", &Options) != EFI_SUCCESS) {
    return;
  }
  BOOLEAN Wide = Options.Width == sizeof(UINT64);
  if (Options.Kind == SETUP_ITEM_KIND_NUMERIC) {
    Print(u" ( ");
    // For a numeric item entries 1 and 2 are the bounds, the same ones CheckItemValue tests
    // against.
    UINT64 Minimum = SetupItemOptionValue(&Options, 1);
    UINT64 Maximum = SetupItemOptionValue(&Options, 2);
    if (Wide) {
      Print(u"0x%llx ~ 0x%llx ", Minimum, Maximum);
    } else {
      Print(u"0x%x ~ 0x%x ", (UINT32)Minimum, (UINT32)Maximum);
    }
  } else if (Options.Kind == SETUP_ITEM_KIND_ONE_OF || Options.Kind == SETUP_ITEM_KIND_CHECKBOX) {
    Print(u" ( ");
    // Starts at 1 because entry 0 is the default, not a choice. Only neighbours are compared: 1,
    // 1, 2, 1 is shown as 1, 2, 1.
    for (UINTN Index = 1; Index < Options.Count; Index++) {
      UINT64 Value = SetupItemOptionValue(&Options, Index);
      // A value repeated right after itself is shown once, and its text with it.
      if (Index >= 2 && Value == SetupItemOptionValue(&Options, Index - 1)) {
        continue;
      }
      if (Wide) {
        Print(u"0x%llx ", Value);
      } else {
        Print(u"0x%x ", (UINT32)Value);
      }
      const CHAR8 *ValueText = SetupItemDbOptionText(&mSetupItemDb, Item, Index);
      if (Options.Kind == SETUP_ITEM_KIND_ONE_OF && ValueText != nullptr) {
        Print(u"= %a ", ValueText);
      }
    }
  } else if (Options.Kind == SETUP_ITEM_KIND_ORDERED_LIST) {
    // Its text ends with its own line ends.
    return;
  } else {
    // A kind without choices still ends its line: the next item would share it, and a file read back
    // would lose that item.
    Print(u"\n");
    return;
  }
  // Reached only by the kinds that opened a parenthesis above, which is closed here together with
  // the line.
  const CHAR8 *Comment = SetupItemDbComment(&mSetupItemDb, Item);
  if (Comment != nullptr) {
    Print(u") %a\n", Comment);
  } else {
    Print(u")\n");
  }
}
