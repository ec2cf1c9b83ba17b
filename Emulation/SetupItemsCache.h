// The built setup items database kept in the machine directory beside its description, so that a run
// does not parse and build the description again. The cache is taken only while the description is the
// file it was built from (its size, times and inode) and the builder is the one that built it; else the
// description is built as before and the cache written anew.
#pragma once

#include <string>
#include <vector>

#include "SetupItemsBuilder.h"

#define SETUP_ITEMS_CACHE_FILE "setup-items.db"

// What the description file is now; a cache built from another file (or another builder) is not taken.
typedef struct {
  UINT64 Size;
  UINT64 ModifiedSeconds;
  UINT64 ModifiedNanoseconds;
  UINT64 ChangedSeconds;
  UINT64 ChangedNanoseconds;
  UINT64 Device;
  UINT64 Inode;
} SETUP_ITEMS_CACHE_KEY;

// The key of the description at Path; FALSE when it cannot be looked at.
BOOLEAN SetupItemsCacheKey(const std::string &Path, SETUP_ITEMS_CACHE_KEY *Key);
// The cache file's bytes for Image built from the description of Key.
std::vector<UINT8> SetupItemsCacheEncode(const SETUP_ITEMS_CACHE_KEY *Key, const SETUP_DB_IMAGE *Image);
// TRUE with *Image when Bytes are a whole cache file of this builder for Key; FALSE for anything else
// (another key or builder, a file cut short or malformed), *Image then left empty.
BOOLEAN SetupItemsCacheDecode(const std::vector<UINT8> &Bytes, const SETUP_ITEMS_CACHE_KEY *Key,
                              SETUP_DB_IMAGE *Image);
// The cache of the machine directory for Key, read without a word when it is missing or not taken.
BOOLEAN SetupItemsCacheRead(const SETUP_ITEMS_CACHE_KEY *Key, SETUP_DB_IMAGE *Image);
// Writes the cache (aside, then renamed over the old one); a failure has printed its message and only
// costs the next run a build.
VOID SetupItemsCacheWrite(const SETUP_ITEMS_CACHE_KEY *Key, const SETUP_DB_IMAGE *Image);
