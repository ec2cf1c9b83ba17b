/*
 * Collects what the console and debug sinks receive in one shared capture, which grows until
 * ResetCapture replaces it, and converts test strings between 8-bit and 16-bit characters.
 */
#include "TestSeams.h"

#include "DebugLib.h"
#include "PlatformSeams.h"

namespace {
CapturedOutput mCapture;
}

CapturedOutput &Capture() { return mCapture; }

CapturedOutput &ResetCapture() {
  mCapture = CapturedOutput();
  return mCapture;
}

VOID ConsoleSinkWrite(const CHAR16 *Text, UINTN Length) {
  mCapture.Console.append(Text, Length);
  mCapture.ConsoleChunks.push_back(Length);
  // Reads one element past the chunk, so callers must own Text[Length]. One miss keeps the flag
  // FALSE until the next reset.
  if (Text[Length] != 0) {
    mCapture.ChunksTerminated = FALSE;
  }
}

VOID DebugSinkWrite(const CHAR8 *Text, UINTN Length) { mCapture.Debug.append(Text, Length); }

std::string Narrow(const std::u16string &Text) {
  std::string Result;
  for (char16_t Char : Text) {
    Result.push_back(Char < 0x80 ? (char)Char : '?');
  }
  return Result;
}

std::u16string Widen(const std::string &Text) {
  std::u16string Result;
  for (char Char : Text) {
    // Through unsigned char, so E9h becomes 00E9h even where char is signed.
    Result.push_back((char16_t)(unsigned char)Char);
  }
  return Result;
}
