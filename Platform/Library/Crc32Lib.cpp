// CRC-32 of IEEE 802.3, a byte at a time from a table built by the compiler.
#include "Crc32Lib.h"

namespace {

struct CRC32_TABLE {
  UINT32 Entry[256];
};

constexpr CRC32_TABLE BuildCrc32Table() {
  CRC32_TABLE Table = {};
  for (UINT32 Index = 0; Index < 256; Index++) {
    UINT32 Value = Index;
    for (UINT32 Bit = 0; Bit < 8; Bit++) {
      Value = (Value & 1) ? (Value >> 1) ^ 0xEDB88320U : Value >> 1;
    }
    Table.Entry[Index] = Value;
  }
  return Table;
}

constexpr CRC32_TABLE kCrc32Table = BuildCrc32Table();
static_assert(kCrc32Table.Entry[1] == 0x77073096U, "reflected IEEE polynomial");

}  // namespace

UINT32 Crc32Update(UINT32 Crc, const VOID *Data, UINTN Length) {
  const UINT8 *Bytes = static_cast<const UINT8 *>(Data);
  UINT32 State = ~Crc;
  for (UINTN Index = 0; Index < Length; Index++) {
    State = kCrc32Table.Entry[(State ^ Bytes[Index]) & 0xFF] ^ (State >> 8);
  }
  return ~State;
}

UINT32 CalculateCrc32(const VOID *Data, UINTN Length) { return Crc32Update(0, Data, Length); }
