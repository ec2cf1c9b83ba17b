// The readable description of a setup items database: JSON read with nlohmann-json, every key checked.
//
// {"variables": [{"name": "Setup", "guid": "…", "attributes": 7, "size": 256, "crc32": true}, …],
//  "items": [{"name": "BootDelay", "variable": "Setup", "offset": 4, "length": 1, "kind": "numeric",
//             "width": 1, "default": 5, "min": 0, "max": 30, "comment": "…"},
//            {"name": "…", "kind": "oneof" | "checkbox", "default": 1, "values": [0, 1, 2], "texts": […]},
//            {"name": "…", "kind": "orderedlist", "values": [1, 2, 3], "texts": […]}, …]}
// Numbers are JSON numbers or "0x…" strings. width defaults to the item's length (1, 2, 4 or 8) for values
// and to 1 for an ordered list; an ordered list's length defaults to its entries times its width.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>

#include "SetupItemsBuilder.h"
#include "HostPlatform.h"

namespace {

using JSON = nlohmann::json;

// A failed check: the message says where.
struct BAD_DESCRIPTION {
  // Already has the form "where: reason", such as "items[5] (SataMode) kind: a kind is oneof,
  // checkbox, numeric or orderedlist", and goes to the caller unchanged.
  std::string Reason;
};

// Leaves the parsers at once from any depth; SetupDbParseJson catches it. Being noreturn, it can
// end functions such as KindOf that have no value to return.
[[noreturn]] VOID Fail(const std::string &Where, const std::string &Reason) { throw BAD_DESCRIPTION{Where + ": " + Reason}; }

// Each parser calls this first. It proves that the value is an object, which the later key lookups
// rely on, and turns a misspelt optional key into an error where it would otherwise quietly take
// its default.
VOID OnlyKeys(const JSON &Object, const std::string &Where, std::initializer_list<const char *> Keys) {
  if (!Object.is_object()) {
    Fail(Where, "must be an object");
  }
  std::set<std::string> Known(Keys.begin(), Keys.end());
  for (auto Entry = Object.begin(); Entry != Object.end(); ++Entry) {
    if (Known.count(Entry.key()) == 0) {
      Fail(Where, "unknown key \"" + Entry.key() + "\"");
    }
  }
}

// The reference points into the parsed document and holds only as long as that does.
const JSON &Need(const JSON &Object, const std::string &Where, const char *Key) {
  if (!Object.contains(Key)) {
    Fail(Where, std::string("\"") + Key + "\" is missing");
  }
  return Object.at(Key);
}

// Max is the range of the field that receives the result, so the callers' casts to UINT32 lose
// nothing.
UINT64 Number(const JSON &Value, const std::string &Where, UINT64 Max) {
  UINT64 Result = 0;
  // This test must come first: the library stores non-negative integers as unsigned but counts
  // them as integers too, so the next branch is left with negative ones. A number with a fraction,
  // even 4.0, matches neither and ends in "must be a number".
  if (Value.is_number_unsigned()) {
    Result = Value.get<UINT64>();
  } else if (Value.is_number_integer()) {
    Fail(Where, "must not be negative");
  } else if (Value.is_string()) {
    std::string Text = Value.get<std::string>();
    // Between 3 and 18 characters means 1 to 16 digits after the prefix, at most 64 bits, so the
    // conversion below cannot overflow. The size tests also come before the characters are
    // indexed.
    if (Text.size() < 3 || Text.size() > 18 || Text[0] != '0' || (Text[1] != 'x' && Text[1] != 'X') ||
        Text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
      Fail(Where, "a number is a JSON number or \"0x\" and hexadecimal digits");
    }
    Result = std::stoull(Text.substr(2), nullptr, 16);
  } else {
    Fail(Where, "must be a number");
  }
  if (Result > Max) {
    Fail(Where, "at most " + std::to_string(Max));
  }
  return Result;
}

std::string Text(const JSON &Value, const std::string &Where) {
  if (!Value.is_string()) {
    Fail(Where, "must be a string");
  }
  return Value.get<std::string>();
}

// Walks the text once, checking its form and collecting the 32 digits without the dashes. The
// fields are then cut from the digits at fixed places.
EFI_GUID Guid(const std::string &Text, const std::string &Where) {
  // 8-4-4-4-12 hexadecimal digits.
  static const UINTN Groups[] = {8, 4, 4, 4, 12};
  UINTN Position = 0;
  std::string Digits;
  for (UINTN Group = 0; Group < 5; Group++) {
    // The increment steps over the dash as it is tested. The first group has none before it.
    if (Group > 0 && (Position >= Text.size() || Text[Position++] != '-')) {
      Fail(Where, "a GUID is written XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
    }
    for (UINTN Index = 0; Index < Groups[Group]; Index++, Position++) {
      // The cast is needed because isxdigit is undefined for negative values, which bytes of
      // non-ASCII text can be where char is signed.
      if (Position >= Text.size() || !isxdigit((unsigned char)Text[Position])) {
        Fail(Where, "a GUID is written XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
      }
      Digits.push_back(Text[Position]);
    }
  }
  // Refuses anything after the 36th character, such as a closing brace or a blank.
  if (Position != Text.size()) {
    Fail(Where, "a GUID is written XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
  }
  // Digits 0 to 7 form Data1, 8 to 11 Data2, 12 to 15 Data3, and the last 16 form Data4 two at a
  // time. The first three are read as numbers, the last as bytes in written order.
  auto Hex = [&](UINTN First, UINTN Count) { return std::stoull(Digits.substr(First, Count), nullptr, 16); };
  EFI_GUID Result;
  Result.Data1 = (UINT32)Hex(0, 8);
  Result.Data2 = (UINT16)Hex(8, 4);
  Result.Data3 = (UINT16)Hex(12, 4);
  for (UINTN Index = 0; Index < 8; Index++) {
    Result.Data4[Index] = (UINT8)Hex(16 + 2 * Index, 2);
  }
  return Result;
}

SETUP_DB_VARIABLE ParseVariable(const JSON &Object, const std::string &Where) {
  OnlyKeys(Object, Where, {"name", "guid", "attributes", "size", "crc32"});
  SETUP_DB_VARIABLE Variable;
  // The length limit applied later by SetupDbCheck therefore counts UTF-16 units, not bytes of the
  // JSON text.
  Variable.Name = HostUtf8ToUtf16(Text(Need(Object, Where, "name"), Where + " name"));
  Variable.Guid = Guid(Text(Need(Object, Where, "guid"), Where + " guid"), Where + " guid");
  Variable.Attributes = Object.contains("attributes")
                            ? (UINT32)Number(Object.at("attributes"), Where + " attributes", 0xFFFFFFFF)
                            : SETUP_VARIABLE_ATTRIBUTES;
  // Only the range of the field is enforced here; the real limit of 32768 bytes comes from
  // SetupDbCheck.
  Variable.Size = (UINT32)Number(Need(Object, Where, "size"), Where + " size", 0xFFFFFFFF);
  Variable.Crc32 = FALSE;
  if (Object.contains("crc32")) {
    if (!Object.at("crc32").is_boolean()) {
      Fail(Where + " crc32", "must be true or false");
    }
    Variable.Crc32 = Object.at("crc32").get<bool>();
  }
  return Variable;
}

// Words are matched exactly, so "OneOf" is refused.
UINT8 KindOf(const std::string &Word, const std::string &Where) {
  if (Word == "oneof") {
    return SETUP_ITEM_KIND_ONE_OF;
  }
  if (Word == "checkbox") {
    return SETUP_ITEM_KIND_CHECKBOX;
  }
  if (Word == "numeric") {
    return SETUP_ITEM_KIND_NUMERIC;
  }
  if (Word == "orderedlist") {
    return SETUP_ITEM_KIND_ORDERED_LIST;
  }
  Fail(Where, "a kind is oneof, checkbox, numeric or orderedlist");
}

UINT8 WidthCodeOf(UINT64 Width, const std::string &Where) {
  // Searches the codes for the one whose width matches, so SetupItemWidth remains the single
  // source of the mapping. A width such as 3 matches no code and fails.
  for (UINT8 Code = 0; Code <= SETUP_ITEM_WIDTH_CODE_MAX; Code++) {
    if (SetupItemWidth(Code) == Width) {
      return Code;
    }
  }
  Fail(Where, "a width is 1, 2, 4 or 8");
}

// Needs the variables parsed already, since the item names its variable and is stored with an
// index. Whether ranges, value widths and text counts agree is left to SetupDbCheck, which sees
// the finished item.
SETUP_DB_ITEM ParseItem(const JSON &Object, const std::string &Where, const std::vector<SETUP_DB_VARIABLE> &Variables) {
  OnlyKeys(Object, Where,
           {"name", "variable", "offset", "length", "kind", "width", "default", "min", "max", "values", "texts",
            "comment"});
  SETUP_DB_ITEM Item;
  Item.Name = Text(Need(Object, Where, "name"), Where + " name");
  // From here on messages carry the item's name as well as its position in the array.
  std::string Place = Where + " (" + Item.Name + ")";
  std::u16string Variable = HostUtf8ToUtf16(Text(Need(Object, Place, "variable"), Place + " variable"));
  // Serves as "not found" until the search succeeds. The match is by name alone and the first one
  // is taken.
  Item.Variable = 0xFFFFFFFF;
  for (UINTN Index = 0; Index < Variables.size(); Index++) {
    if (Variables[Index].Name == Variable) {
      Item.Variable = (UINT32)Index;
      break;
    }
  }
  if (Item.Variable == 0xFFFFFFFF) {
    Fail(Place + " variable", "no such variable");
  }
  Item.Offset = (UINT32)Number(Need(Object, Place, "offset"), Place + " offset", 0xFFFF);
  Item.Kind = KindOf(Text(Need(Object, Place, "kind"), Place + " kind"), Place + " kind");
  BOOLEAN List = Item.Kind == SETUP_ITEM_KIND_ORDERED_LIST;

  // Read before width and length because an ordered list's default length depends on how many
  // entries there are.
  std::vector<UINT64> Values;
  if (Object.contains("values")) {
    const JSON &Array = Object.at("values");
    if (!Array.is_array()) {
      Fail(Place + " values", "must be an array");
    }
    for (UINTN Index = 0; Index < Array.size(); Index++) {
      // Any 64-bit value is accepted here, as the width it must fit is not known yet.
      Values.push_back(Number(Array[Index], Place + " values[" + std::to_string(Index) + "]", ~0ULL));
    }
  }
  UINT64 Width = 0;
  if (Object.contains("width")) {
    Width = Number(Object.at("width"), Place + " width", 8);
  }
  UINT64 Length = 0;
  BOOLEAN HasLength = Object.contains("length");
  if (HasLength) {
    Length = Number(Object.at("length"), Place + " length", 0xFFFF);
  }
  // Takes the smallest width that covers the length: 2 gives 2, 3 gives 4, and 6 gives 8. Without
  // a length, or for an ordered list, it is 1. A width written as 0 counts as left out.
  if (Width == 0) {
    Width = List ? 1 : (!HasLength || Length <= 1) ? 1 : Length <= 2 ? 2 : Length <= 4 ? 4 : 8;
  }
  Item.WidthCode = WidthCodeOf(Width, Place + " width");
  if (!HasLength) {
    // Three list entries of width 2 give 6. For the other kinds the item is as long as one value.
    Length = List ? Values.size() * Width : Width;
  }
  Item.Length = (UINT32)Length;

  if (Item.Kind == SETUP_ITEM_KIND_NUMERIC) {
    if (Object.contains("values")) {
      Fail(Place, "a numeric item has default, min and max, no values");
    }
    // The order default, minimum, maximum is that of the option record. CheckItem insists on
    // exactly three values for this kind.
    Item.Values = {Number(Need(Object, Place, "default"), Place + " default", ~0ULL),
                   Number(Need(Object, Place, "min"), Place + " min", ~0ULL),
                   Number(Need(Object, Place, "max"), Place + " max", ~0ULL)};
  } else {
    // Keys that mean nothing for the kind are refused, so a description cannot appear to set a
    // limit that has no effect.
    if (Object.contains("min") || Object.contains("max")) {
      Fail(Place, "only a numeric item has min and max");
    }
    if (List && Object.contains("default")) {
      Fail(Place, "an ordered list's default is its values in their order");
    }
    // An ordered list gets a 0 in the first place, which keeps its entries starting at index 1
    // like the allowed values of the other kinds.
    UINT64 Default = List ? 0 : Number(Need(Object, Place, "default"), Place + " default", ~0ULL);
    // Called only for its failure when the key is missing. An empty array gets past this point.
    Need(Object, Place, "values");
    Item.Values.push_back(Default);
    Item.Values.insert(Item.Values.end(), Values.begin(), Values.end());
  }
  // Presence is kept apart from content: an empty "texts" array still counts as having texts and
  // must then match the number of allowed values.
  Item.HasTexts = Object.contains("texts");
  if (Item.HasTexts) {
    const JSON &Array = Object.at("texts");
    if (!Array.is_array()) {
      Fail(Place + " texts", "must be an array");
    }
    for (UINTN Index = 0; Index < Array.size(); Index++) {
      Item.Texts.push_back(Text(Array[Index], Place + " texts[" + std::to_string(Index) + "]"));
    }
  }
  Item.HasComment = Object.contains("comment");
  if (Item.HasComment) {
    Item.Comment = Text(Object.at("comment"), Place + " comment");
  }
  return Item;
}

}  // namespace

// Text that is not JSON fails in the first block with the library's own message. The second block
// catches BAD_DESCRIPTION alone, so a lookup or conversion in the parsers must follow its presence
// or type check. Description is assigned only after everything has passed; on failure the caller's
// copy is unchanged.
BOOLEAN SetupDbParseJson(const std::string &Source, SETUP_DB_DESCRIPTION *Description, std::string *Error) {
  JSON Document;
  try {
    Document = JSON::parse(Source);
  } catch (const JSON::exception &Problem) {
    *Error = Problem.what();
    return FALSE;
  }
  try {
    SETUP_DB_DESCRIPTION Result;
    OnlyKeys(Document, "description", {"variables", "items"});
    const JSON &Variables = Need(Document, "description", "variables");
    const JSON &Items = Need(Document, "description", "items");
    if (!Variables.is_array() || !Items.is_array()) {
      Fail("description", "variables and items are arrays");
    }
    // Variables are parsed before items whatever their order in the text, so items can refer to
    // them.
    for (UINTN Index = 0; Index < Variables.size(); Index++) {
      Result.Variables.push_back(ParseVariable(Variables[Index], "variables[" + std::to_string(Index) + "]"));
    }
    for (UINTN Index = 0; Index < Items.size(); Index++) {
      Result.Items.push_back(ParseItem(Items[Index], "items[" + std::to_string(Index) + "]", Result.Variables));
    }
    // The check has put its own message in Error, so nothing is added here.
    if (!SetupDbCheck(&Result, Error)) {
      return FALSE;
    }
    *Description = Result;
    return TRUE;
  } catch (const BAD_DESCRIPTION &Bad) {
    *Error = Bad.Reason;
    return FALSE;
  }
}
