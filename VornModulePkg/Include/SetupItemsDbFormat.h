// The setup items database: the raw sections of the firmware file gVornSetupItemsDBGuid and the lists
// the firmware service hands out through the mailbox. The tools read it, the machine builds it.
#pragma once

#include "Uefi.h"

// Raw section instances of the firmware file.
#define SETUP_ITEMS_DB_SECTION_TABLES 0   // counts, variable records, item records
#define SETUP_ITEMS_DB_SECTION_NAMES 1    // ItemNames
#define SETUP_ITEMS_DB_SECTION_OPTIONS 2  // ItemOptions

typedef struct PACKED {
  UINT32 VariableCount;
  UINT32 ItemCount;
} SETUP_ITEMS_DB_HEADER;
static_assert(sizeof(SETUP_ITEMS_DB_HEADER) == 8, "setup items database header");

// UTF-16 units of a variable name, its NUL included.
#define SETUP_VARIABLE_NAME_SIZE 40

typedef struct PACKED {
  EFI_GUID VendorGuid;
  UINT32 DataSize;
  UINT32 Attributes;
  CHAR16 VariableName[SETUP_VARIABLE_NAME_SIZE];
} SETUP_VARIABLE_RECORD;
static_assert(offsetof(SETUP_VARIABLE_RECORD, DataSize) == 16, "setup variable record");
static_assert(offsetof(SETUP_VARIABLE_RECORD, Attributes) == 20, "setup variable record");
static_assert(offsetof(SETUP_VARIABLE_RECORD, VariableName) == 24, "setup variable record");
static_assert(sizeof(SETUP_VARIABLE_RECORD) == 104, "setup variable record");

// Items of a variable are read and written only when its record carries exactly these attributes.
#define SETUP_VARIABLE_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

// Entry 0 of the item table is reserved; entries 1 to N are the items.
typedef struct PACKED {
  UINT32 VariableIndex;
  UINT16 ItemOffset;
  UINT16 ItemLength;
  UINT32 ItemNameHash;
} SETUP_ITEM_RECORD;
static_assert(offsetof(SETUP_ITEM_RECORD, ItemOffset) == 4, "setup item record");
static_assert(offsetof(SETUP_ITEM_RECORD, ItemNameHash) == 8, "setup item record");
static_assert(sizeof(SETUP_ITEM_RECORD) == 12, "setup item record");

// ItemOptions record: this head, then Count values of the width WidthCode names, little-endian.
typedef struct PACKED {
  UINT8 Kind;
  UINT8 Count;
  UINT8 WidthCode;
} SETUP_ITEM_OPTION_HEAD;
static_assert(sizeof(SETUP_ITEM_OPTION_HEAD) == 3, "setup item option record");

// Kinds: the HII IFR opcode of the question.
#define SETUP_ITEM_KIND_ONE_OF 0x05
#define SETUP_ITEM_KIND_CHECKBOX 0x06
#define SETUP_ITEM_KIND_NUMERIC 0x07
#define SETUP_ITEM_KIND_ORDERED_LIST 0x23

// Width codes 0 to 3: 1, 2, 4 or 8 bytes. A larger code gives a record no length.
#define SETUP_ITEM_WIDTH_CODE_MAX 3
static inline UINTN SetupItemWidth(UINT8 WidthCode) { return (UINTN)1 << WidthCode; }

// Kinds that contribute Count - 1 strings to OptionTexts.
static inline BOOLEAN SetupItemHasOptionTexts(UINT8 Kind) {
  return Kind == SETUP_ITEM_KIND_ONE_OF || Kind == SETUP_ITEM_KIND_ORDERED_LIST;
}

// A name has 1 to 63 ASCII characters.
#define SETUP_ITEM_NAME_MAX_LENGTH 63

// The names the configuration tool keeps for the boot order, the boot group orders and the platform
// language: a word or a file line of one of them never reaches the database.
constexpr const CHAR8 *kSetupReservedNames[] = {"BootOrder", "UefiBootGroupOrder", "LegacyBootGroupOrder",
                                                "PlatformLang", "PlatformLangCodes"};

// Why the configuration tool cannot address an item by its name in every command: -w ends a name at its
// first ':', a file line at a ';' before " =", a line end or a blank inside a name breaks a file line.
#define SETUP_NAME_FAULT_NONE 0
#define SETUP_NAME_FAULT_LENGTH 1     // none, or more than 63 characters
#define SETUP_NAME_FAULT_COLON 2      // holds ':'
#define SETUP_NAME_FAULT_SEMICOLON 3  // holds ';'
#define SETUP_NAME_FAULT_CHARACTER 4  // a blank, a control character or a byte beyond ASCII
#define SETUP_NAME_FAULT_RESERVED 5   // one of kSetupReservedNames

constexpr BOOLEAN SetupNamesEqual(const CHAR8 *Left, const CHAR8 *Right) {
  for (; *Left != 0 && *Left == *Right; Left++, Right++) {
  }
  return *Left == *Right;
}

constexpr UINT8 SetupItemNameFault(const CHAR8 *Name) {
  UINTN Length = 0;
  for (; Name[Length] != 0; Length++) {
    UINT8 Char = (UINT8)Name[Length];
    if (Char == ':') {
      return SETUP_NAME_FAULT_COLON;
    }
    if (Char == ';') {
      return SETUP_NAME_FAULT_SEMICOLON;
    }
    if (Char <= ' ' || Char >= 0x7F) {
      return SETUP_NAME_FAULT_CHARACTER;
    }
  }
  if (Length == 0 || Length > SETUP_ITEM_NAME_MAX_LENGTH) {
    return SETUP_NAME_FAULT_LENGTH;
  }
  for (const CHAR8 *Reserved : kSetupReservedNames) {
    if (SetupNamesEqual(Name, Reserved)) {
      return SETUP_NAME_FAULT_RESERVED;
    }
  }
  return SETUP_NAME_FAULT_NONE;
}
static_assert(SetupItemNameFault("BootDelay") == SETUP_NAME_FAULT_NONE, "item name fault");
static_assert(SetupItemNameFault("BootOrder") == SETUP_NAME_FAULT_RESERVED, "item name fault");
static_assert(SetupItemNameFault("BootOrderTimeout") == SETUP_NAME_FAULT_NONE, "item name fault");

// ItemNameHash: h = h * 131 + c over the ASCII bytes, in 32 bits.
constexpr UINT32 SetupItemNameHash(const CHAR8 *Name) {
  UINT32 Hash = 0;
  for (; *Name != 0; Name++) {
    Hash = Hash * 131U + (UINT8)*Name;
  }
  return Hash;
}
static_assert(SetupItemNameHash("abc") == 1677554, "item name hash");

// Size queries (SUBFN_QUERY_VALUE selectors) of the four mailbox lists, and their block reads.
#define SETUP_ITEMS_QUERY_NAMES_SIZE 0x0E
#define SETUP_ITEMS_QUERY_OPTIONS_SIZE 0x10
#define SETUP_ITEMS_QUERY_COMMENTS_SIZE 0x11
#define SETUP_ITEMS_QUERY_OPTION_TEXTS_SIZE 0x17
