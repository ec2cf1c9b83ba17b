// The run every view benchmark makes: a table of records, each in its full view and in the field
// views of some keys, into a captured console that is emptied after each record.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FakeSmbios.h"
#include "HostPlatform.h"
#include "SmbiosView.h"
#include "VornDmi.h"

// The formatted area of a record of Type at Length, its bytes after the header varied by Index.
inline std::vector<UINT8> VariedRecord(UINT8 Type, UINT8 Length, UINT32 Index) {
  std::vector<UINT8> Bytes(Length, 0);
  Bytes[0] = Type;
  for (UINT32 Offset = 4; Offset < Length; Offset++) {
    Bytes[Offset] = (UINT8)(Index * 7 + Offset * 13);
  }
  return Bytes;
}

// Every record of Records in its full view and at the keys KeysOf gives its type, with the number
// Index / Kinds (the records cycle through Kinds types).
template <typename KEYS>
VOID ViewTable(benchmark::State &State, const std::vector<std::vector<UINT8>> &Records, UINTN Kinds, KEYS KeysOf) {
  FakeSmbios Smbios;
  Smbios.Boot();
  mSmbiosProtocol = &Smbios.mProtocol;
  mSmbiosVersionCode = 0;
  Smbios.Publish(Records, 3, 3);
  std::string Console;
  Console.reserve(1 << 16);
  HostConsoleCapture(&Console);
  UINT64 Bytes = 0;
  UINT64 Structures = 0;
  for (auto _ : State) {
    for (UINTN Index = 0; Index < Smbios.RecordCount(); Index++) {
      SMBIOS_STRUCTURE *Record = Smbios.Record(Index);
      UINT8 Number = (UINT8)(Index / Kinds);
      ShowStructure(Record->Type, Number, Record);
      for (UINT8 Key : KeysOf(Record->Type)) {
        ShowStructureField(Record->Type, Number, Record, Key);
      }
      Bytes += Console.size();
      Console.clear();
      Structures++;
    }
  }
  HostConsoleCapture(nullptr);
  State.counters["ns_per_structure"] =
      benchmark::Counter((double)Structures * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  State.counters["bytes_per_structure"] = benchmark::Counter((double)Bytes / (double)Structures);
  State.counters["bytes_printed"] = benchmark::Counter((double)Bytes);
}

// Keys 0 to Last.
inline std::vector<UINT8> KeysUpTo(UINT8 Last) {
  std::vector<UINT8> Keys;
  for (UINTN Key = 0; Key <= Last; Key++) {
    Keys.push_back((UINT8)Key);
  }
  return Keys;
}
