// Decoding a large table: every structure in its full view and in every field view of its type,
// into a captured console that is emptied after each structure.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FakeSmbios.h"
#include "HostPlatform.h"
#include "SmbiosView.h"
#include "VornDmi.h"

namespace {

// A few hundred structures of every type the views decode, with varied field values.
std::vector<std::vector<UINT8>> LargeTable() {
  std::vector<std::vector<UINT8>> Records;
  for (UINT32 Index = 0; Index < 400; Index++) {
    if (Index % 2 == 0) {
      std::vector<UINT8> Bytes(0x30, 0);
      Bytes[0] = 4;
      Bytes[0x04] = 1;
      Bytes[0x05] = (UINT8)(Index % 8);
      Bytes[0x06] = (UINT8)Index;
      Bytes[0x07] = 2;
      Bytes[0x10] = 3;
      Bytes[0x11] = (UINT8)(0x80 + Index % 60);
      Bytes[0x18] = (UINT8)(0x40 | (Index % 8));
      Bytes[0x19] = (UINT8)(Index % 0x1A);
      Bytes[0x20] = 4;
      Bytes[0x21] = 5;
      Bytes[0x22] = 6;
      Bytes[0x26] = (UINT8)Index;
      Bytes[0x28] = (UINT8)Index;
      Bytes[0x29] = (UINT8)(Index % 3);
      Records.push_back(SmbiosStructure(Bytes, {"CPU" + std::to_string(Index), "Vornix", "Vornix Core 9", "SN",
                                                "AT", "PN"}));
    } else {
      std::vector<UINT8> Bytes(0x1B, 0);
      Bytes[0] = 7;
      Bytes[0x04] = 1;
      Bytes[0x05] = (UINT8)Index;
      Bytes[0x06] = (UINT8)(Index % 4);
      Bytes[0x07] = 0x40;
      Bytes[0x08] = 0x80;
      Bytes[0x0B] = (UINT8)Index;
      Bytes[0x12] = (UINT8)(Index % 0x10);
      Records.push_back(SmbiosStructure(Bytes, {"Cache" + std::to_string(Index)}));
    }
  }
  return Records;
}

VOID ViewLargeTable(benchmark::State &State) {
  FakeSmbios Smbios;
  Smbios.Boot();
  mSmbiosProtocol = &Smbios.mProtocol;
  mSmbiosVersionCode = 0;
  Smbios.Publish(LargeTable(), 3, 3);
  const UINT8 Keys4[] = {4, 5, 6, 7, 8, 16, 17, 18, 20, 22, 24, 25, 26, 32, 35, 38, 40, 42, 27};
  const UINT8 Keys7[] = {4, 5, 7, 9, 11, 13, 15, 19, 6};

  std::string Console;
  Console.reserve(1 << 16);
  HostConsoleCapture(&Console);
  UINT64 Bytes = 0;
  UINT64 Structures = 0;
  for (auto _ : State) {
    for (UINTN Index = 0; Index < Smbios.RecordCount(); Index++) {
      SMBIOS_STRUCTURE *Record = Smbios.Record(Index);
      ShowStructure(Record->Type, (UINT8)(Index / 2), Record);
      if (Record->Type == 4) {
        for (UINT8 Key : Keys4) {
          ShowStructureField(4, (UINT8)(Index / 2), Record, Key);
        }
      } else {
        for (UINT8 Key : Keys7) {
          ShowStructureField(7, (UINT8)(Index / 2), Record, Key);
        }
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
BENCHMARK(ViewLargeTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
