// SHA-256 (FIPS 180-4), so that the stand-in keeps a salted digest of a password, never the password.
#include "MemoryLib.h"
#include "SmmStub.h"

namespace {

constexpr UINT32 kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr UINT32 Rotate(UINT32 Value, int Bits) { return (Value >> Bits) | (Value << (32 - Bits)); }

VOID Block(UINT32 State[8], const UINT8 *Data) {
  UINT32 W[64];
  for (int Index = 0; Index < 16; Index++) {
    W[Index] = ((UINT32)Data[4 * Index] << 24) | ((UINT32)Data[4 * Index + 1] << 16) |
               ((UINT32)Data[4 * Index + 2] << 8) | Data[4 * Index + 3];
  }
  for (int Index = 16; Index < 64; Index++) {
    UINT32 S0 = Rotate(W[Index - 15], 7) ^ Rotate(W[Index - 15], 18) ^ (W[Index - 15] >> 3);
    UINT32 S1 = Rotate(W[Index - 2], 17) ^ Rotate(W[Index - 2], 19) ^ (W[Index - 2] >> 10);
    W[Index] = W[Index - 16] + S0 + W[Index - 7] + S1;
  }
  UINT32 V[8];
  CopyMem(V, State, sizeof(V));
  for (int Index = 0; Index < 64; Index++) {
    UINT32 S1 = Rotate(V[4], 6) ^ Rotate(V[4], 11) ^ Rotate(V[4], 25);
    UINT32 Choose = (V[4] & V[5]) ^ (~V[4] & V[6]);
    UINT32 T1 = V[7] + S1 + Choose + kRound[Index] + W[Index];
    UINT32 S0 = Rotate(V[0], 2) ^ Rotate(V[0], 13) ^ Rotate(V[0], 22);
    UINT32 Majority = (V[0] & V[1]) ^ (V[0] & V[2]) ^ (V[1] & V[2]);
    for (int Move = 7; Move > 0; Move--) {
      V[Move] = V[Move - 1];
    }
    V[4] += T1;
    V[0] = T1 + S0 + Majority;
  }
  for (int Index = 0; Index < 8; Index++) {
    State[Index] += V[Index];
  }
}

}  // namespace

VOID StubSha256(const UINT8 *Data, UINTN Size, UINT8 Digest[32]) {
  UINT32 State[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  UINTN Done = 0;
  for (; Size - Done >= 64; Done += 64) {
    Block(State, Data + Done);
  }
  UINT8 Tail[128];
  ZeroMem(Tail, sizeof(Tail));
  CopyMem(Tail, Data + Done, Size - Done);
  Tail[Size - Done] = 0x80;
  UINTN TailSize = (Size - Done) < 56 ? 64 : 128;
  UINT64 Bits = (UINT64)Size * 8;
  for (int Index = 0; Index < 8; Index++) {
    Tail[TailSize - 1 - Index] = (UINT8)(Bits >> (8 * Index));
  }
  Block(State, Tail);
  if (TailSize == 128) {
    Block(State, Tail + 64);
  }
  for (int Index = 0; Index < 8; Index++) {
    Digest[4 * Index] = (UINT8)(State[Index] >> 24);
    Digest[4 * Index + 1] = (UINT8)(State[Index] >> 16);
    Digest[4 * Index + 2] = (UINT8)(State[Index] >> 8);
    Digest[4 * Index + 3] = (UINT8)State[Index];
  }
  ZeroMem(Tail, sizeof(Tail));
}
