// Print's console seam in a firmware image: the text goes to ConOut with "\r\n" line ends.
#include "PlatformSeams.h"
#include "ServicesLib.h"

namespace {

constexpr UINTN kChunkChars = 128;

// A "\r\n" split across two writes must not become "\r\r\n".
BOOLEAN mLastWasCarriageReturn = FALSE;

VOID FlushChunk(CHAR16 *Chunk, UINTN *Used) {
  if (*Used == 0) {
    return;
  }
  Chunk[*Used] = 0;
  gST->ConOut->OutputString(gST->ConOut, Chunk);
  *Used = 0;
}

}  // namespace

VOID ConsoleSinkWrite(const CHAR16 *Text, UINTN Length) {
  if (Text == nullptr || gST == nullptr || gST->ConOut == nullptr) {
    return;
  }
  CHAR16 Chunk[kChunkChars + 1];
  UINTN Used = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    const CHAR16 Char = Text[Index];
    if (Char == 0) {
      // OutputString would stop at it and drop the rest of the chunk.
      continue;
    }
    if (Used + 2 > kChunkChars) {
      FlushChunk(Chunk, &Used);
    }
    if (Char == u'\n' && !mLastWasCarriageReturn) {
      Chunk[Used++] = u'\r';
    }
    Chunk[Used++] = Char;
    mLastWasCarriageReturn = (Char == u'\r');
  }
  FlushChunk(Chunk, &Used);
}
