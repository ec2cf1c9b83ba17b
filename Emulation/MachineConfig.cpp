// The machine description file, one table of keys for parsing, writing and vornsim's set.
#include "MachineConfig.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Each kind selects the parser in MachineConfigSet and the notation in MachineConfigFormat. A new
// kind needs a case in both, or its text would not survive being written and read back.
enum class KeyKind { Byte, Word, Switch, HexList };

// Max bounds the number, for a HexList each item of the list; Switch keys do not consult it. A
// member pointer the Kind does not use is null and must not be followed.
typedef struct {
  const char *Name;
  KeyKind Kind;
  UINT64 Max;
  UINT8 MACHINE_CONFIG::*Byte;  // Byte and Switch keys
  UINT32 MACHINE_CONFIG::*Word;  // Word keys
} CONFIG_KEY;

// A row added here is parsed and written at once, but the key also needs a field in MACHINE_CONFIG
// and a value in MachineConfigDefaults, which applies when a file omits it. Lines are written in
// row order. The HexList row has no member pointer because its cases use IgnoredSubFunctions
// directly.
constexpr CONFIG_KEY mKeys[] = {
    {"tool-mode", KeyKind::Byte, 0x0F, &MACHINE_CONFIG::ToolMode, nullptr},
    {"flash-version", KeyKind::Byte, 0xFF, &MACHINE_CONFIG::FlashToolVersion, nullptr},
    {"dmi-version", KeyKind::Byte, 0xFF, &MACHINE_CONFIG::DmiToolVersion, nullptr},
    {"cfg-version", KeyKind::Byte, 0xFF, &MACHINE_CONFIG::CfgToolVersion, nullptr},
    {"smi-port", KeyKind::Word, 0xFFFFFFFFULL, nullptr, &MACHINE_CONFIG::SmiCommandPort},
    {"legacy-copies", KeyKind::Switch, 1, &MACHINE_CONFIG::LegacySmbiosCopies, nullptr},
    {"flash-locked", KeyKind::Switch, 1, &MACHINE_CONFIG::FlashLocked, nullptr},
    {"ignore-subfunctions", KeyKind::HexList, 0xFFFFFFFFULL, nullptr, nullptr},
    {"smbios-protocol", KeyKind::Switch, 1, &MACHINE_CONFIG::SmbiosProtocol, nullptr},
    {"password-protocol", KeyKind::Switch, 1, &MACHINE_CONFIG::PasswordProtocol, nullptr},
    {"flash-protocol", KeyKind::Switch, 1, &MACHINE_CONFIG::FlashProtocol, nullptr},
    {"tool-info-record", KeyKind::Switch, 1, &MACHINE_CONFIG::ToolInfoRecord, nullptr},
    {"service-smi", KeyKind::Switch, 1, &MACHINE_CONFIG::ServiceSmi, nullptr},
};

// Stripping '\r' lets lines that end in CR LF parse like plain ones. Text of nothing but blanks
// gives "".
std::string Trim(const std::string &Text) {
  size_t First = Text.find_first_not_of(" \t\r");
  if (First == std::string::npos) {
    return "";
  }
  size_t Last = Text.find_last_not_of(" \t\r");
  return Text.substr(First, Last - First + 1);
}

// Signs, inner blanks and empty text are refused. Twenty characters suffice for the largest UINT64
// in decimal, and leading zeros count toward that limit. *Value is written only on success.
BOOLEAN ParseDigits(const std::string &Digits, UINT64 Base, UINT64 Max, UINT64 *Value) {
  if (Digits.empty() || Digits.size() > 20) {
    return FALSE;
  }
  UINT64 Result = 0;
  for (char Char : Digits) {
    UINT64 Digit;
    if (Char >= '0' && Char <= '9') {
      Digit = (UINT64)(Char - '0');
    } else if (Base == 16 && Char >= 'a' && Char <= 'f') {
      Digit = (UINT64)(Char - 'a' + 10);
    } else if (Base == 16 && Char >= 'A' && Char <= 'F') {
      Digit = (UINT64)(Char - 'A' + 10);
    } else {
      return FALSE;
    }
    // Testing before the multiplication keeps Result from wrapping or passing Max. With Max 255,
    // "256" reaches Result 25 and Digit 6, and 25 > (255 - 6) / 10 = 24 refuses it; "255" compares
    // 25 with 25 and passes. Digit > Max comes first because Max - Digit would wrap.
    if (Digit > Max || Result > (Max - Digit) / Base) {
      return FALSE;
    }
    Result = Result * Base + Digit;
  }
  *Value = Result;
  return TRUE;
}

// A bare "0x" does not count as a prefix, so both number parsers meet the 'x' as a digit and
// refuse it.
BOOLEAN HasHexPrefix(const std::string &Text) {
  return Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
}

std::string HexText(UINT64 Value) {
  char Buffer[24];
  snprintf(Buffer, sizeof(Buffer), "0x%llX", (unsigned long long)Value);
  return Buffer;
}

}  // namespace

BOOLEAN MachineParseNumber(const std::string &Text, UINT64 Max, UINT64 *Value) {
  if (HasHexPrefix(Text)) {
    return ParseDigits(Text.substr(2), 16, Max, Value);
  }
  return ParseDigits(Text, 10, Max, Value);
}

// The prefix changes nothing here: "10" is sixteen, while MachineParseNumber reads the same text
// as ten.
BOOLEAN MachineParseHex(const std::string &Text, UINT64 Max, UINT64 *Value) {
  return ParseDigits(HasHexPrefix(Text) ? Text.substr(2) : Text, 16, Max, Value);
}

BOOLEAN MachineParseSwitch(const std::string &Text, BOOLEAN *Value) {
  if (Text == "on") {
    *Value = TRUE;
    return TRUE;
  }
  if (Text == "off") {
    *Value = FALSE;
    return TRUE;
  }
  return FALSE;
}

// MachineConfigParse starts from an uninitialised structure, so every field must get its value
// here.
VOID MachineConfigDefaults(MACHINE_CONFIG *Config) {
  Config->ToolMode = 0;
  Config->FlashToolVersion = 1;
  Config->DmiToolVersion = 1;
  Config->CfgToolVersion = 1;
  Config->SmiCommandPort = 0xB2;
  Config->LegacySmbiosCopies = TRUE;
  Config->FlashLocked = FALSE;
  Config->IgnoredSubFunctions.clear();
  Config->SmbiosProtocol = TRUE;
  Config->PasswordProtocol = TRUE;
  Config->FlashProtocol = TRUE;
  Config->ToolInfoRecord = TRUE;
  Config->ServiceSmi = TRUE;
}

// *Config changes only once the whole value has parsed, and *Error is written only on failure.
BOOLEAN MachineConfigSet(MACHINE_CONFIG *Config, const std::string &Key, const std::string &Value,
                         std::string *Error) {
  const CONFIG_KEY *Found = nullptr;
  for (const CONFIG_KEY &Candidate : mKeys) {
    if (Key == Candidate.Name) {
      Found = &Candidate;
    }
  }
  if (Found == nullptr) {
    *Error = "unknown key '" + Key + "'";
    return FALSE;
  }
  std::string Bad = "bad value '" + Value + "' for " + Key;
  UINT64 Number;
  switch (Found->Kind) {
    case KeyKind::Byte:
      if (!MachineParseNumber(Value, Found->Max, &Number)) {
        *Error = Bad;
        return FALSE;
      }
      // The Max of each Byte row is at most 0xFF, so the cast drops nothing.
      Config->*(Found->Byte) = (UINT8)Number;
      return TRUE;
    case KeyKind::Word:
      if (!MachineParseNumber(Value, Found->Max, &Number)) {
        *Error = Bad;
        return FALSE;
      }
      Config->*(Found->Word) = (UINT32)Number;
      return TRUE;
    case KeyKind::Switch: {
      BOOLEAN Switch;
      if (!MachineParseSwitch(Value, &Switch)) {
        *Error = Bad + " (on or off)";
        return FALSE;
      }
      Config->*(Found->Byte) = Switch;
      return TRUE;
    }
    case KeyKind::HexList: {
      std::vector<UINT32> List;
      std::stringstream Items(Value);
      std::string Item;
      // An empty value yields no items and so clears the list. An empty item between two commas
      // fails in MachineParseHex.
      while (std::getline(Items, Item, ',')) {
        Item = Trim(Item);
        if (!MachineParseHex(Item, Found->Max, &Number)) {
          *Error = Bad + " (hex codes separated by commas)";
          return FALSE;
        }
        // Duplicates are dropped by number, not by spelling: "10, 0x10, B" stores 0x10 and 0x0B.
        if (std::find(List.begin(), List.end(), (UINT32)Number) == List.end()) {
          List.push_back((UINT32)Number);
        }
      }
      Config->IgnoredSubFunctions = List;
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN MachineConfigParse(const std::string &Text, MACHINE_CONFIG *Config, std::string *Error) {
  // Parsing fills a local copy, so a bad line anywhere leaves the caller's *Config as it was.
  MACHINE_CONFIG Parsed;
  MachineConfigDefaults(&Parsed);
  std::vector<std::string> Seen;
  std::istringstream Lines(Text);
  std::string Line;
  UINTN Number = 0;
  while (std::getline(Lines, Line)) {
    // Blank and comment lines count too, so that the number in a message matches the line in an
    // editor.
    Number++;
    std::string Where = "line " + std::to_string(Number) + ": ";
    Line = Trim(Line);
    // '#' starts a comment only at the beginning of a line; after a value it becomes part of that
    // value.
    if (Line.empty() || Line[0] == '#') {
      continue;
    }
    size_t Equals = Line.find('=');
    if (Equals == std::string::npos) {
      *Error = Where + "expected 'key = value'";
      return FALSE;
    }
    std::string Key = Trim(Line.substr(0, Equals));
    std::string Value = Trim(Line.substr(Equals + 1));
    if (std::find(Seen.begin(), Seen.end(), Key) != Seen.end()) {
      *Error = Where + "key '" + Key + "' given twice";
      return FALSE;
    }
    std::string Reason;
    if (!MachineConfigSet(&Parsed, Key, Value, &Reason)) {
      *Error = Where + Reason;
      return FALSE;
    }
    Seen.push_back(Key);
  }
  *Config = Parsed;
  return TRUE;
}

// The result has to pass MachineConfigParse again: an empty list is written as
// "ignore-subfunctions = ", which reads back as an empty list.
std::string MachineConfigFormat(const MACHINE_CONFIG *Config) {
  std::string Text =
      "# Vorn simulated machine. Numbers: decimal or 0x hex; switches: on or off;\n"
      "# ignore-subfunctions: hex SubFunction codes of SMI ECh the firmware leaves unanswered.\n";
  for (const CONFIG_KEY &Key : mKeys) {
    std::string Value;
    switch (Key.Kind) {
      case KeyKind::Byte:
        Value = std::to_string(Config->*(Key.Byte));
        break;
      case KeyKind::Word:
        Value = HexText(Config->*(Key.Word));
        break;
      case KeyKind::Switch:
        Value = Config->*(Key.Byte) ? "on" : "off";
        break;
      case KeyKind::HexList:
        for (UINT32 Code : Config->IgnoredSubFunctions) {
          // MachineConfigSet trims each item, so the blank after the comma does no harm.
          Value += (Value.empty() ? "" : ", ") + HexText(Code);
        }
        break;
    }
    Text += std::string(Key.Name) + " = " + Value + "\n";
  }
  return Text;
}
