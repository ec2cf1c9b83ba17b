// The help text of VornDmi and VornCfg: fixed lines, the lock lines hidden where the tool mode hides
// the lock.
#include "PrintLib.h"
#include "ServiceClient.h"

VOID PrintToolHelp(const TOOL_HELP_LINE *Lines, UINTN Count, const CHAR16 *ProgramName) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Lines[Index].LockLine && mToolMode == TOOL_MODE_NO_LOCK) {
      continue;
    }
    Print(Lines[Index].Text, ProgramName);
  }
}
