// Test-only console and debug sinks: they keep what the library wrote.
#pragma once

#include <string>
#include <vector>

#include "Uefi.h"

struct CapturedOutput {
  std::u16string Console;
  std::vector<UINTN> ConsoleChunks;  // length of every ConsoleSinkWrite call
  BOOLEAN ChunksTerminated = TRUE;   // every chunk had its NUL at Text[Length]
  std::string Debug;
};

// Clears and returns the capture.
CapturedOutput &ResetCapture();
CapturedOutput &Capture();

std::string Narrow(const std::u16string &Text);
std::u16string Widen(const std::string &Text);
