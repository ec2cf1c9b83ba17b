/*
 * Builds SMBIOS records in memory, even indexes as type 4 and odd ones as type 7, with the varied
 * fields computed from the index so that every run gets the same table. Each record starts as
 * zeroed bytes, is filled in by offset and then joined to its strings by SmbiosStructure.
 */
#include "BenchTable.h"

#include <string>

#include "FakeSmbios.h"

std::vector<std::vector<UINT8>> BenchProcessorCacheTable(UINT32 Count) {
  std::vector<std::vector<UINT8>> Records;
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (Index % 2 == 0) {
      std::vector<UINT8> Bytes(0x30, 0);
      Bytes[0] = 4;
      Bytes[0x04] = 1;
      Bytes[0x05] = (UINT8)(Index % 8);
      Bytes[0x06] = (UINT8)Index;
      Bytes[0x07] = 2;
      Bytes[0x10] = 3;
      // With bit 7 set, the low bits give the voltage in tenths: index 12 gives 8Ch, which is 1.2
      // V.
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
