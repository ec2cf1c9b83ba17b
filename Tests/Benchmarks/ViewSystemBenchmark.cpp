// Decoding the BIOS, system, chassis and small system types: a few hundred structures of types 0 to 3,
// 11 to 15, 23 to 25, 30 and 32, each in its full view and in the field view of keys 0 to 40.
#include "ViewTableBenchmark.h"

namespace {

// Each type at its longest length, its bytes varied by the index, with a few strings.
std::vector<std::vector<UINT8>> SystemTable() {
  const struct {
    UINT8 Type;
    UINT8 Length;
  } Kinds[] = {{0, 0x1A}, {1, 0x1B}, {2, 0x13}, {3, 0x1C}, {11, 0x05}, {12, 0x05}, {13, 0x16},
               {14, 0x14}, {15, 0x1D}, {23, 0x0D}, {24, 0x05}, {25, 0x09}, {30, 0x06}, {32, 0x14}};
  std::vector<std::vector<UINT8>> Records;
  for (UINT32 Index = 0; Index < 420; Index++) {
    const auto &Kind = Kinds[Index % 14];
    std::vector<UINT8> Bytes = VariedRecord(Kind.Type, Kind.Length, Index);
    if (Kind.Type == 3) {
      Bytes[0x13] = 2;  // two elements of three bytes
      Bytes[0x14] = 3;
    }
    if (Kind.Type == 11 || Kind.Type == 12) {
      Bytes[4] = 4;
    }
    std::string Name = "Structure " + std::to_string(Index);
    Records.push_back(SmbiosStructure(Bytes, {Name, "Vornix", "1.0", "SN-0001", "AT-0001", "Family"}));
  }
  return Records;
}

VOID ViewSystemTypes(benchmark::State &State) {
  const std::vector<UINT8> Keys = KeysUpTo(40);
  ViewTable(State, SystemTable(), 14, [&](UINT8) -> const std::vector<UINT8> & { return Keys; });
}
BENCHMARK(ViewSystemTypes)->Unit(benchmark::kMillisecond);

}  // namespace
