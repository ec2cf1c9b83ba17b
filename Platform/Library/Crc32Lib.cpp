// CRC-32 of IEEE 802.3 from tables built by the compiler, eight bytes a step ("slicing by eight"):
// the machine files it checks on every run are a few hundred KiB.
#include "Crc32Lib.h"

namespace {

// Entry[0] is the classic byte table; Entry[K][B] is the CRC state after byte B followed by K zero
// bytes, so that eight table lookups take eight bytes at once.
struct CRC32_TABLES {
  UINT32 Entry[8][256];
};

constexpr CRC32_TABLES BuildCrc32Tables() {
  CRC32_TABLES Tables = {};
  for (UINT32 Index = 0; Index < 256; Index++) {
    UINT32 Value = Index;
    for (UINT32 Bit = 0; Bit < 8; Bit++) {
      Value = (Value & 1) ? (Value >> 1) ^ 0xEDB88320U : Value >> 1;
    }
    Tables.Entry[0][Index] = Value;
  }
  for (UINT32 Slice = 1; Slice < 8; Slice++) {
    for (UINT32 Index = 0; Index < 256; Index++) {
      UINT32 Previous = Tables.Entry[Slice - 1][Index];
      Tables.Entry[Slice][Index] = (Previous >> 8) ^ Tables.Entry[0][Previous & 0xFF];
    }
  }
  return Tables;
}

constexpr CRC32_TABLES kCrc32 = BuildCrc32Tables();
static_assert(kCrc32.Entry[0][1] == 0x77073096U, "reflected IEEE polynomial");

// Four bytes as a little-endian number, whatever the processor's byte order.
inline UINT32 ReadLe32(const UINT8 *Bytes) {
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

}  // namespace

UINT32 Crc32Update(UINT32 Crc, const VOID *Data, UINTN Length) {
  const UINT8 *Bytes = static_cast<const UINT8 *>(Data);
  UINT32 State = ~Crc;
  for (; Length >= 8; Length -= 8, Bytes += 8) {
    UINT32 Low = State ^ ReadLe32(Bytes);
    UINT32 High = ReadLe32(Bytes + 4);
    State = kCrc32.Entry[7][Low & 0xFF] ^ kCrc32.Entry[6][(Low >> 8) & 0xFF] ^
            kCrc32.Entry[5][(Low >> 16) & 0xFF] ^ kCrc32.Entry[4][Low >> 24] ^ kCrc32.Entry[3][High & 0xFF] ^
            kCrc32.Entry[2][(High >> 8) & 0xFF] ^ kCrc32.Entry[1][(High >> 16) & 0xFF] ^ kCrc32.Entry[0][High >> 24];
  }
  for (; Length > 0; Length--, Bytes++) {
    State = kCrc32.Entry[0][(State ^ *Bytes) & 0xFF] ^ (State >> 8);
  }
  return ~State;
}

UINT32 CalculateCrc32(const VOID *Data, UINTN Length) { return Crc32Update(0, Data, Length); }
