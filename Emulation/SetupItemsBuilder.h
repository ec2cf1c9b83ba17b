// The builder of a setup items database: from a description (read from JSON, or made in code) to the
// tables section, the four lists and the default contents of the variables it describes.
#pragma once

#include <string>
#include <vector>

#include "SetupItemsDbFormat.h"

typedef struct {
  std::u16string Name;  // at most 39 characters
  EFI_GUID Guid;
  UINT32 Attributes;    // 7 lets the tools read and write its items
  UINT32 Size;
  BOOLEAN Crc32;        // the first 4 bytes hold the CRC-32 of the data (computed with them zeroed)
} SETUP_DB_VARIABLE;

typedef struct {
  std::string Name;
  UINT32 Variable;      // index into the variables
  UINT32 Offset;
  UINT32 Length;
  UINT8 Kind;
  UINT8 WidthCode;
  std::vector<UINT64> Values;      // the option record's values: [0] the default (no part for an ordered list)
  BOOLEAN HasTexts;
  std::vector<std::string> Texts;  // one per Values[1] to Values[n - 1]; one-of and ordered list only
  BOOLEAN HasComment;
  std::string Comment;
} SETUP_DB_ITEM;

typedef struct {
  std::vector<SETUP_DB_VARIABLE> Variables;
  std::vector<SETUP_DB_ITEM> Items;
} SETUP_DB_DESCRIPTION;

// What the firmware carries: the three raw sections of the database file, the four mailbox lists and the
// variables with their defaults.
typedef struct {
  std::vector<UINT8> Tables;       // section instance 0
  std::vector<UINT8> Names;        // section instance 1, mailbox 43h
  std::vector<UINT8> Options;      // section instance 2, mailbox 44h
  std::vector<UINT8> Comments;     // mailbox 46h
  std::vector<UINT8> OptionTexts;  // mailbox 49h
  std::vector<std::vector<UINT8>> Defaults;  // per variable
} SETUP_DB_IMAGE;

// FALSE with a reason naming the variable or item when the description cannot be a database.
BOOLEAN SetupDbCheck(const SETUP_DB_DESCRIPTION *Description, std::string *Error);
// A checked description.
SETUP_DB_IMAGE SetupDbBuild(const SETUP_DB_DESCRIPTION *Description);
// The three raw sections as a firmware file's section stream (common section heads, 4-byte aligned).
std::vector<UINT8> SetupDbSectionStream(const SETUP_DB_IMAGE *Image);
// The four mailbox lists (names, options, comments, option texts) as raw sections in that order: what a
// firmware's service handler answers 43h, 44h, 46h and 49h from.
std::vector<UINT8> SetupDbListStream(const SETUP_DB_IMAGE *Image);

// The JSON description (SetupItemsJson.cpp); FALSE with "where: reason" when it is malformed or
// SetupDbCheck refuses it.
BOOLEAN SetupDbParseJson(const std::string &Text, SETUP_DB_DESCRIPTION *Description, std::string *Error);
// The description of the sample machine (SetupItemsSample.cpp).
const char *SetupDbSampleJson(VOID);
