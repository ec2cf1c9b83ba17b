// Description to database: the checks a firmware build would make, then the bytes in the tools' format.
#include "SetupItemsBuilder.h"

#include <cstring>
#include <set>

#include "Crc32Lib.h"

namespace {

// Checks a setup database description and turns it into byte lists. SetupDbCheck goes through the
// variables first, then the items, whose ranges are measured against variables already found
// valid. SetupDbBuild reports no errors and relies on that check having passed: it indexes, casts
// and copies without testing again. In one pass over the items it extends the lists in parallel,
// so an item's position ties its record, name and options together, and it lays the defaults into
// one buffer per variable. SetupDbSectionStream then wraps three of the lists as firmware
// sections.
typedef std::vector<UINT8> BYTES;

// Writes the low Width bytes, lowest first, whatever the host's byte order: 0x1234 with width 2
// gives 34 12. Width may be at most 8, since a shift by 64 bits or more is undefined.
VOID Put(BYTES *Bytes, UINT64 Value, UINTN Width) {
  for (UINTN Index = 0; Index < Width; Index++) {
    Bytes->push_back((UINT8)(Value >> (8 * Index)));
  }
}

// The closing zero is the only separator in the string lists, so an empty string still takes one
// byte and keeps its place in the count.
VOID PutString(BYTES *Bytes, const std::string &Text) {
  Bytes->insert(Bytes->end(), Text.begin(), Text.end());
  Bytes->push_back(0);
}

BOOLEAN KnownKind(UINT8 Kind) {
  return Kind == SETUP_ITEM_KIND_ONE_OF || Kind == SETUP_ITEM_KIND_CHECKBOX || Kind == SETUP_ITEM_KIND_NUMERIC ||
         Kind == SETUP_ITEM_KIND_ORDERED_LIST;
}

// Counts from 1, which matches the item's index in the tables, where entry 0 is reserved.
// Variables are reported from 0.
std::string ItemWhere(const SETUP_DB_ITEM &Item, UINTN Index) {
  return "item " + std::to_string(Index + 1) + " (" + Item.Name + ")";
}

BOOLEAN CheckItem(const SETUP_DB_DESCRIPTION *Description, const SETUP_DB_ITEM &Item, UINTN Index,
                  std::string *Error) {
  std::string Where = ItemWhere(Item, Index);
  // Names the configuration tool could not address in every command (-r, -w, -dump, -rf, -wf).
  switch (Item.Name.find('\0') != std::string::npos ? SETUP_NAME_FAULT_CHARACTER : SetupItemNameFault(Item.Name.c_str())) {
    case SETUP_NAME_FAULT_NONE:
      break;
    case SETUP_NAME_FAULT_LENGTH:
      *Error = Where + ": a name has 1 to 63 characters";
      return FALSE;
    case SETUP_NAME_FAULT_COLON:
    case SETUP_NAME_FAULT_SEMICOLON:
      *Error = Where + ": a name holds no ':' or ';' (-w ends a name at ':', a file line at ';')";
      return FALSE;
    case SETUP_NAME_FAULT_RESERVED:
      *Error = Where + ": the name of a boot or language setting the configuration tool reads and writes itself";
      return FALSE;
    default:
      *Error = Where + ": a name is printable ASCII without blanks";
      return FALSE;
  }
  if (Item.Variable >= Description->Variables.size()) {
    *Error = Where + ": no such variable";
    return FALSE;
  }
  const SETUP_DB_VARIABLE &Variable = Description->Variables[Item.Variable];
  if (Item.Offset > 0xFFFF || Item.Length > 0xFFFF || Item.Offset + Item.Length > Variable.Size) {
    *Error = Where + ": its bytes lie outside its variable";
    return FALSE;
  }
  if (Item.Length == 0) {
    *Error = Where + ": an item has 1 byte at least";
    return FALSE;
  }
  if (Variable.Crc32 && Item.Length != 0 && Item.Offset < 4) {
    *Error = Where + ": its bytes overlap the checksum of its variable";
    return FALSE;
  }
  if (!KnownKind(Item.Kind)) {
    *Error = Where + ": unknown kind";
    return FALSE;
  }
  if (Item.WidthCode > SETUP_ITEM_WIDTH_CODE_MAX || Item.Values.empty() || Item.Values.size() > 255) {
    *Error = Where + ": an option record has a width of 1, 2, 4 or 8 bytes and 1 to 255 values";
    return FALSE;
  }
  UINTN Width = SetupItemWidth(Item.WidthCode);
  for (UINT64 Value : Item.Values) {
    if (Width < 8 && (Value >> (8 * Width)) != 0) {
      *Error = Where + ": a value does not fit its width";
      return FALSE;
    }
  }
  // A value of more bytes than the item has would be stored cut, as another value.
  for (UINT64 Value : Item.Values) {
    if (Item.Kind != SETUP_ITEM_KIND_ORDERED_LIST && Item.Length < 8 && (Value >> (8 * Item.Length)) != 0) {
      *Error = Where + ": a value does not fit its " + std::to_string(Item.Length) + " bytes";
      return FALSE;
    }
  }
  if (Item.Kind == SETUP_ITEM_KIND_NUMERIC && Item.Values.size() != 3) {
    *Error = Where + ": a numeric item has a default, a minimum and a maximum";
    return FALSE;
  }
  if (Item.Kind == SETUP_ITEM_KIND_ORDERED_LIST && (Item.Values.size() - 1) * Width != Item.Length) {
    *Error = Where + ": an ordered list's length is its entry count times its width";
    return FALSE;
  }
  if (Item.HasTexts && (!SetupItemHasOptionTexts(Item.Kind) || Item.Texts.size() != Item.Values.size() - 1)) {
    *Error = Where + ": texts belong to one-of and ordered-list items, one per allowed value";
    return FALSE;
  }
  return TRUE;
}

// An item without a comment (or texts) before one that has it gets empty strings; after the last
// one that has it, the list ends.
template <typename HAS>
UINTN LastWith(const SETUP_DB_DESCRIPTION *Description, HAS Has) {
  UINTN Last = 0;
  for (UINTN Index = 0; Index < Description->Items.size(); Index++) {
    if (Has(Description->Items[Index])) {
      Last = Index + 1;
    }
  }
  return Last;
}

}  // namespace

BOOLEAN SetupDbCheck(const SETUP_DB_DESCRIPTION *Description, std::string *Error) {
  for (UINTN Index = 0; Index < Description->Variables.size(); Index++) {
    const SETUP_DB_VARIABLE &Variable = Description->Variables[Index];
    std::string Where = "variable " + std::to_string(Index);
    // The name must stay below the record's array size so that a terminating zero remains after
    // it.
    if (Variable.Name.empty() || Variable.Name.size() >= SETUP_VARIABLE_NAME_SIZE) {
      *Error = Where + ": a name has 1 to 39 characters";
      return FALSE;
    }
    if (Variable.Size == 0 || Variable.Size > 0x8000 || (Variable.Crc32 && Variable.Size < 4)) {
      *Error = Where + ": a size of 1 to 32768 bytes (4 at least with a checksum)";
      return FALSE;
    }
    for (UINTN Earlier = 0; Earlier < Index; Earlier++) {
      const SETUP_DB_VARIABLE &Other = Description->Variables[Earlier];
      // Name and GUID together identify a variable; the same name under another GUID is accepted.
      if (Other.Name == Variable.Name && memcmp(&Other.Guid, &Variable.Guid, sizeof(EFI_GUID)) == 0) {
        *Error = Where + ": the same variable as variable " + std::to_string(Earlier);
        return FALSE;
      }
    }
    // Attributes 3 passes, while 5 is refused because it lacks the boot-service bit, and 8 or
    // above because of a bit outside the mask.
    if ((Variable.Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0 ||
        (Variable.Attributes & ~SETUP_VARIABLE_ATTRIBUTES) != 0) {
      *Error = Where + ": attributes are non-volatile (1), boot-service (2, always) and runtime (4) access";
      return FALSE;
    }
  }
  std::set<UINT32> Hashes;
  for (UINTN Index = 0; Index < Description->Items.size(); Index++) {
    const SETUP_DB_ITEM &Item = Description->Items[Index];
    if (!CheckItem(Description, Item, Index, Error)) {
      return FALSE;
    }
    // The tools find items by hash alone: a second name with the same hash could never be reached.
    if (!Hashes.insert(SetupItemNameHash(Item.Name.c_str())).second) {
      *Error = ItemWhere(Item, Index) + ": its name hash is that of an earlier item";
      return FALSE;
    }
  }
  return TRUE;
}

// The tables are two 4-byte counts, the variable records, the reserved item entry and the item
// records, in that order. The item count leaves the reserved entry out.
SETUP_DB_IMAGE SetupDbBuild(const SETUP_DB_DESCRIPTION *Description) {
  SETUP_DB_IMAGE Image;
  const std::vector<SETUP_DB_ITEM> &Items = Description->Items;
  Put(&Image.Tables, Description->Variables.size(), 4);
  Put(&Image.Tables, Items.size(), 4);
  for (const SETUP_DB_VARIABLE &Variable : Description->Variables) {
    SETUP_VARIABLE_RECORD Record;
    // Clearing the record first supplies the name's terminator and zeroes the unused rest of its
    // array, so equal descriptions give equal bytes.
    memset(&Record, 0, sizeof(Record));
    Record.VendorGuid = Variable.Guid;
    Record.DataSize = Variable.Size;
    Record.Attributes = Variable.Attributes;
    memcpy(Record.VariableName, Variable.Name.data(), Variable.Name.size() * sizeof(CHAR16));
    Image.Tables.insert(Image.Tables.end(), (const UINT8 *)&Record, (const UINT8 *)&Record + sizeof(Record));
    // Defaults keeps the order of the variables, so an item's variable index works for both.
    Image.Defaults.push_back(BYTES(Variable.Size, 0));
  }
  // Entry 0 is reserved.
  Image.Tables.insert(Image.Tables.end(), sizeof(SETUP_ITEM_RECORD), 0);

  UINTN LastComment = LastWith(Description, [](const SETUP_DB_ITEM &Item) { return Item.HasComment; });
  UINTN LastTexts = LastWith(Description, [](const SETUP_DB_ITEM &Item) { return Item.HasTexts; });
  for (UINTN Index = 0; Index < Items.size(); Index++) {
    const SETUP_DB_ITEM &Item = Items[Index];
    Put(&Image.Tables, Item.Variable, 4);
    Put(&Image.Tables, Item.Offset, 2);
    Put(&Image.Tables, Item.Length, 2);
    Put(&Image.Tables, SetupItemNameHash(Item.Name.c_str()), 4);
    PutString(&Image.Names, Item.Name);

    UINTN Width = SetupItemWidth(Item.WidthCode);
    Image.Options.push_back(Item.Kind);
    Image.Options.push_back((UINT8)Item.Values.size());
    Image.Options.push_back(Item.WidthCode);
    for (UINT64 Value : Item.Values) {
      Put(&Image.Options, Value, Width);
    }
    if (Index < LastComment) {
      PutString(&Image.Comments, Item.HasComment ? Item.Comment : "");
    }
    // Kinds that cannot have texts are skipped altogether. An item that could have them but has
    // none gets one empty string per allowed value, which keeps the later strings in step.
    if (Index < LastTexts && SetupItemHasOptionTexts(Item.Kind)) {
      for (UINTN Text = 1; Text < Item.Values.size(); Text++) {
        PutString(&Image.OptionTexts, Item.HasTexts ? Item.Texts[Text - 1] : "");
      }
    }

    // Defaults: the first value, or an ordered list's entries in their stored order.
    BYTES Bytes;
    if (Item.Kind == SETUP_ITEM_KIND_ORDERED_LIST) {
      for (UINTN Entry = 1; Entry < Item.Values.size(); Entry++) {
        Put(&Bytes, Item.Values[Entry], Width);
      }
    } else {
      // Eight bytes are written first and then fitted to the item's length. 115200 is 0x1C200, so
      // an item of length 4 keeps 00 C2 01 00.
      Put(&Bytes, Item.Values[0], 8);
    }
    Bytes.resize(Item.Length, 0);
    BYTES &Data = Image.Defaults[Item.Variable];
    std::copy(Bytes.begin(), Bytes.end(), Data.begin() + Item.Offset);
  }
  // This waits until all items have written their defaults. The first four bytes are still zero
  // here, as the checksum's definition requires, and the result is stored over them.
  for (UINTN Index = 0; Index < Description->Variables.size(); Index++) {
    if (Description->Variables[Index].Crc32) {
      BYTES &Data = Image.Defaults[Index];
      UINT32 Crc = CalculateCrc32(Data.data(), Data.size());
      memcpy(Data.data(), &Crc, sizeof(Crc));
    }
  }
  return Image;
}

namespace {

BYTES RawSectionStream(std::initializer_list<const BYTES *> Sections) {
  BYTES Stream;
  for (const BYTES *Section : Sections) {
    while (Stream.size() % 4 != 0) {
      Stream.push_back(0);
    }
    Put(&Stream, Section->size() + 4, 3);
    Stream.push_back(0x19);  // EFI_SECTION_RAW
    Stream.insert(Stream.end(), Section->begin(), Section->end());
  }
  return Stream;
}

}  // namespace

std::vector<UINT8> SetupDbSectionStream(const SETUP_DB_IMAGE *Image) {
  return RawSectionStream({&Image->Tables, &Image->Names, &Image->Options});
}

std::vector<UINT8> SetupDbListStream(const SETUP_DB_IMAGE *Image) {
  return RawSectionStream({&Image->Names, &Image->Options, &Image->Comments, &Image->OptionTexts});
}
