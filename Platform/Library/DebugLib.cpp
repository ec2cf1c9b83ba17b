// Debug reports: one formatted line at a time handed to the build's debug sink.
#include "DebugLib.h"

#include "PrintCore.h"

namespace {

// A longer report is cut here rather than split across sink writes.
constexpr UINTN kDebugLineSize = 512;

}  // namespace

VOID DebugVPrint(UINTN ErrorLevel, const CHAR8 *Format, va_list Marker) {
  // Every level is emitted; the sink decides what it keeps.
  (VOID) ErrorLevel;
  CHAR8 Line[kDebugLineSize];
  PRINT_SINK<CHAR8> Sink;
  PrintSinkInit(&Sink, Line, kDebugLineSize - 1, static_cast<VOID (*)(PRINT_SINK<CHAR8> *)>(nullptr));
  PrintFormat(&Sink, Format, Marker);
  Line[Sink.Used] = 0;
  DebugSinkWrite(Line, Sink.Used);
}

VOID DebugPrint(UINTN ErrorLevel, const CHAR8 *Format, ...) {
  va_list Marker;
  va_start(Marker, Format);
  DebugVPrint(ErrorLevel, Format, Marker);
  va_end(Marker);
}

VOID DebugAssertEfiError(EFI_STATUS Status) {
  DebugPrint(DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", Status);
}

VOID DebugAssert(const CHAR8 *FileName, UINTN LineNumber, const CHAR8 *Description) {
  DebugPrint(DEBUG_ERROR, "ASSERT %a(%d): %a\n", FileName, (int)LineNumber, Description);
}
