// What the library needs from the build it is linked into: one definition per build, none here.
// Firmware images get them from Platform/Uefi, host programs from Platform/Host.
#pragma once

#include "Uefi.h"

// Console text of Print. Text[Length] is NUL, so a firmware sink can hand it on as it is.
// The firmware sink turns "\n" into "\r\n" before ConOut; the host sink writes the text unchanged.
VOID ConsoleSinkWrite(const CHAR16 *Text, UINTN Length);

// Also per build, declared where their users look for them:
//   DebugSinkWrite (DebugLib.h), RandomSeed and RandomBytes (RandomLib.h), TriggerSmi (SoftwareSmiLib.h).
