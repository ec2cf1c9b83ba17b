// Running a tool's entry on the simulated machine from a test: its console output captured, its
// keys fed, a ResetSystem during the run ending the run instead of the test program.
#pragma once

#include <string>
#include <vector>

#include "HostPlatform.h"

struct TOOL_RESULT {
  EFI_STATUS Status;            // the entry's status, or the ResetStatus of a reset
  std::string Output;           // exactly what the tool printed, UTF-8
  bool ResetCalled = false;     // the run ended in ResetSystem
  EFI_RESET_TYPE ResetType = EfiResetCold;
  std::vector<HOST_CURSOR_MOVE> CursorMoves;  // every SetCursorPosition of the run
};

// Args[0] is the program name as invoked. Keys are typed in order; once they are used up the
// console is at the end of its input (ReadKeyStroke answers EFI_DEVICE_ERROR).
TOOL_RESULT RunTool(EFI_IMAGE_ENTRY_POINT Entry, std::vector<std::string> Args, std::u16string Keys = u"");
// The same with explicit keys (cursor keys and other scan codes) and run options.
TOOL_RESULT RunToolWithKeys(EFI_IMAGE_ENTRY_POINT Entry, std::vector<std::string> Args,
                            const std::vector<EFI_INPUT_KEY> &Keys, const HOST_RUN_OPTIONS *Options = nullptr);

// One key per character; '\n' and '\r' are Enter (0Dh), '\b' is Backspace (08h).
std::vector<EFI_INPUT_KEY> KeysFromText(std::u16string Text);
