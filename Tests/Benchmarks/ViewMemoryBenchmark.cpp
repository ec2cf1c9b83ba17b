// Decoding the memory types: a few hundred structures of types 5, 6, 16 to 20, 33 and 37 at their
// longest, each in its full view and at every key up to the end of the longest (5Ch).
#include "ViewTableBenchmark.h"

namespace {

std::vector<std::vector<UINT8>> MemoryTable() {
  const struct {
    UINT8 Type;
    UINT8 Length;
    UINT8 Strings;
  } Kinds[] = {{5, 0x14, 0}, {6, 0x0C, 1}, {16, 0x17, 0}, {17, 0x5C, 7}, {18, 0x17, 0},
               {19, 0x1F, 0}, {20, 0x23, 0}, {33, 0x1F, 0}, {37, 0x0D, 0}};
  std::vector<std::vector<UINT8>> Records;
  for (UINT32 Index = 0; Index < 450; Index++) {
    const auto &Kind = Kinds[Index % ARRAY_SIZE(Kinds)];
    std::vector<std::string> Strings;
    for (UINT8 Position = 1; Position <= Kind.Strings; Position++) {
      Strings.push_back("String " + std::to_string(Position) + " of " + std::to_string(Index));
    }
    Records.push_back(SmbiosStructure(VariedRecord(Kind.Type, Kind.Length, Index), Strings));
  }
  return Records;
}

VOID ViewMemoryTypes(benchmark::State &State) {
  const std::vector<UINT8> Keys = KeysUpTo(0x5C);
  ViewTable(State, MemoryTable(), 9, [&](UINT8) -> const std::vector<UINT8> & { return Keys; });
}
BENCHMARK(ViewMemoryTypes)->Unit(benchmark::kMillisecond);

}  // namespace
