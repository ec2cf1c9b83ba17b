// Decoding a large table: every structure in its full view and in every field view of its type,
// into a captured console that is emptied after each structure.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchTable.h"
#include "FakeSmbios.h"
#include "HostPlatform.h"
#include "SmbiosView.h"
#include "VornDmi.h"

namespace {

VOID ViewLargeTable(benchmark::State &State) {
  FakeSmbios Smbios;
  Smbios.Boot();
  mSmbiosProtocol = &Smbios.mProtocol;
  mSmbiosVersionCode = 0;
  Smbios.Publish(BenchProcessorCacheTable(400), 3, 3);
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
