// Debug lines of an AArch64 image are dropped: no UART address can be assumed on every platform.
#include "DebugLib.h"

VOID DebugSinkWrite(const CHAR8 *Text, UINTN Length) {
  (VOID)Text;
  (VOID)Length;
}
