// The platform library's seams on the host: console text, debug lines, random bytes, port writes.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/rand.h>

#include <vector>

#include "DebugLib.h"
#include "HostInternal.h"
#include "RandomLib.h"
#include "ServicesLib.h"

#if __has_include("PlatformSeams.h")
#include "PlatformSeams.h"
#else
VOID ConsoleSinkWrite(const CHAR16 *Text, UINTN Length);
#endif

namespace {

// Debug lines kept for HostDebugLogTake; old ones give way so a long run cannot grow without end.
constexpr size_t DEBUG_KEEP_LIMIT = 4 * 1024 * 1024;

FILE *mDebugFile = nullptr;
BOOLEAN mDebugToStderr = FALSE;
std::string mDebugKept;
HOST_IO_WRITE_HANDLER mIoWriteHandler = nullptr;

}  // namespace

// OutputString wants a terminated string: the text goes in pieces, never splitting a pair.
static VOID OutputInPieces(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut, const CHAR16 *Text, UINTN Length) {
  CHAR16 Chunk[257];
  UINTN Done = 0;
  while (Done < Length) {
    UINTN Count = 0;
    while (Done + Count < Length && Count < 256) {
      CHAR16 Character = Text[Done + Count];
      if (Count == 255 && Character >= 0xD800 && Character <= 0xDBFF) {
        break;
      }
      Chunk[Count++] = Character;
    }
    Done += Count;
    // An embedded NUL would end the piece early: leave it out.
    UINTN Kept = 0;
    for (UINTN Index = 0; Index < Count; Index++) {
      if (Chunk[Index] != 0) {
        Chunk[Kept++] = Chunk[Index];
      }
    }
    Chunk[Kept] = 0;
    if (Kept != 0) {
      ConOut->OutputString(ConOut, Chunk);
    }
  }
}

VOID ConsoleSinkWrite(const CHAR16 *Text, UINTN Length) {
  if (Text == nullptr || Length == 0) {
    return;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = nullptr;
  if (gST != nullptr && gST->ConOut != nullptr) {
    ConOut = gST->ConOut;
  } else if (HostSystemTable() != nullptr) {
    ConOut = HostSystemTable()->ConOut;
  }
  if (ConOut == nullptr) {
    std::u16string Copy(Text, Length);
    HostConsoleFlush();
    fputs(HostUtf16ToUtf8(Copy).c_str(), stdout);
    return;
  }
  // The host's own console takes the text as it is, unless it holds a NUL.
  if (ConOut != HostConsoleOutProtocol() || !HostConsoleWrite(Text, Length)) {
    OutputInPieces(ConOut, Text, Length);
  }
}

VOID DebugSinkWrite(const CHAR8 *Text, UINTN Length) {
  if (Text == nullptr || Length == 0) {
    return;
  }
  if (mDebugFile != nullptr) {
    fwrite(Text, 1, Length, mDebugFile);
    fflush(mDebugFile);
  }
  mDebugKept.append(Text, Length);
  if (mDebugKept.size() > DEBUG_KEEP_LIMIT) {
    mDebugKept.erase(0, mDebugKept.size() - DEBUG_KEEP_LIMIT);
  }
  if (mDebugToStderr) {
    fwrite(Text, 1, Length, stderr);
  }
}

VOID HostSeamsInit(VOID) {
  const char *Verbose = getenv("VORN_DEBUG");
  mDebugToStderr = Verbose != nullptr && strcmp(Verbose, "1") == 0;
}

VOID HostDebugLogOpen(const std::string &Path) {
  if (mDebugFile != nullptr) {
    fclose(mDebugFile);
    mDebugFile = nullptr;
  }
  if (Path.empty()) {
    return;
  }
  mDebugFile = fopen(Path.c_str(), "a");
  if (mDebugFile == nullptr) {
    fprintf(stderr, "vorn: cannot open the debug log %s\n", Path.c_str());
  }
}

std::string HostDebugLogTake(VOID) {
  std::string Lines;
  Lines.swap(mDebugKept);
  return Lines;
}

BOOLEAN RandomSeed(const UINT8 *Seed, UINTN SeedSize) {
  if (Seed != nullptr && SeedSize != 0) {
    while (SeedSize > 0) {
      int Part = SeedSize > (UINTN)INT_MAX ? INT_MAX : (int)SeedSize;
      RAND_seed(Seed, Part);
      Seed += Part;
      SeedSize -= (UINTN)Part;
    }
  } else {
    RAND_poll();
  }
  return RAND_status() == 1 ? TRUE : FALSE;
}

BOOLEAN RandomBytes(UINT8 *Output, UINTN Size) {
  if (Output == nullptr) {
    return FALSE;
  }
  // Into a scratch buffer first: a failing generator leaves Output as it was.
  std::vector<UINT8> Scratch(Size);
  UINTN Done = 0;
  while (Done < Size) {
    int Part = Size - Done > (UINTN)INT_MAX ? INT_MAX : (int)(Size - Done);
    if (RAND_bytes(Scratch.data() + Done, Part) != 1) {
      OPENSSL_cleanse(Scratch.data(), Scratch.size());
      return FALSE;
    }
    Done += (UINTN)Part;
  }
  if (Size != 0) {
    memcpy(Output, Scratch.data(), Size);
    OPENSSL_cleanse(Scratch.data(), Scratch.size());
  }
  return TRUE;
}

VOID HostSetIoWriteHandler(HOST_IO_WRITE_HANDLER Handler) { mIoWriteHandler = Handler; }

VOID HostIoWrite8(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx) {
  // A port nobody decodes swallows the write, as on a real bus.
  if (mIoWriteHandler != nullptr) {
    mIoWriteHandler(Port, Value, Rax, Rbx);
  }
}
