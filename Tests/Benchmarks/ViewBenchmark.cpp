// Decoding a large table: every structure in its full view and in every field view of its type,
// into a captured console that is emptied after each structure.
#include "BenchTable.h"
#include "ViewTableBenchmark.h"

namespace {

VOID ViewLargeTable(benchmark::State &State) {
  const std::vector<UINT8> Keys4 = {4, 5, 6, 7, 8, 16, 17, 18, 20, 22, 24, 25, 26, 32, 35, 38, 40, 42, 27};
  const std::vector<UINT8> Keys7 = {4, 5, 7, 9, 11, 13, 15, 19, 6};
  ViewTable(State, BenchProcessorCacheTable(400), 2,
            [&](UINT8 Type) -> const std::vector<UINT8> & { return Type == 4 ? Keys4 : Keys7; });
}
BENCHMARK(ViewLargeTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
