// Raw tables as the end-to-end tests read them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "SmbiosLib.h"

// The Instance-th structure of Type in a raw table, or nullptr.
inline const UINT8 *FindInTable(const std::vector<UINT8> &Table, UINT8 Type, UINT8 Instance = 0) {
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    if (Walk.Structure[0] == Type && Instance-- == 0) {
      return Walk.Structure;
    }
  }
  return nullptr;
}

// The string at Number (1 = first) of a structure; empty when the set holds fewer.
inline std::string StringOf(const UINT8 *Structure, UINTN Number) {
  const char *Text = (const char *)Structure + Structure[1];
  for (UINTN Index = 1; Index < Number && *Text != 0; Index++) {
    Text += strlen(Text) + 1;
  }
  return Text;
}

// One structure of a raw table.
struct RAW {
  const UINT8 *Bytes;
  UINT8 Type;
  UINT8 Length;
  UINT16 Handle;
};

inline std::vector<RAW> Structures(const std::vector<UINT8> &Table) {
  std::vector<RAW> All;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    const UINT8 *Bytes = Walk.Structure;
    All.push_back({Bytes, Bytes[0], Bytes[1], (UINT16)(Bytes[2] | (Bytes[3] << 8))});
  }
  return All;
}

// The string at Position of the set (the views' order), or "NULL".
inline std::string StringAt(const RAW &Raw, UINTN Position) {
  std::string Text = Position == 0 ? std::string() : StringOf(Raw.Bytes, Position);
  return Text.empty() ? "NULL" : Text;
}
