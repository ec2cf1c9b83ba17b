// Print to the console in chunks, and the bounded SPrint routines.
#include "PrintLib.h"

#include "PlatformSeams.h"
#include "PrintCore.h"

namespace {

// Console output goes out in pieces of this many characters, so any length needs no allocation.
constexpr UINTN kConsoleChunk = 256;

// The chunk's sink has a capacity of kConsoleChunk - 1, so Used is at most 255 and the NUL lands
// inside the 256-character array.
VOID FlushToConsole(PRINT_SINK<CHAR16> *Sink) {
  Sink->Buffer[Sink->Used] = 0;
  ConsoleSinkWrite(Sink->Buffer, Sink->Used);
}

template <typename CharT>
UINTN BoundedPrint(CharT *Buffer, UINTN BufferSize, const CharT *Format, va_list Marker) {
  // BufferSize is in bytes, and an odd byte at the end is dropped: 7 bytes of CHAR16 give 3
  // characters, two of text and the NUL.
  UINTN Characters = BufferSize / sizeof(CharT);
  // Zero characters must return here, since Characters - 1 would otherwise wrap to a huge
  // capacity.
  if (Buffer == nullptr || Characters == 0) {
    return 0;
  }
  PRINT_SINK<CharT> Sink;
  // No flush routine is given, so output stops at the capacity; the slot held back takes the NUL.
  PrintSinkInit(&Sink, Buffer, Characters - 1, static_cast<VOID (*)(PRINT_SINK<CharT> *)>(nullptr));
  PrintFormat(&Sink, Format, Marker);
  Buffer[Sink.Used] = 0;
  return Sink.Used;
}

}  // namespace

UINTN VPrint(const CHAR16 *Format, va_list Marker) {
  CHAR16 Chunk[kConsoleChunk];
  PRINT_SINK<CHAR16> Sink;
  PrintSinkInit(&Sink, Chunk, kConsoleChunk - 1, FlushToConsole);
  UINTN Produced = PrintFormat(&Sink, Format, Marker);
  // The last piece rarely fills the chunk, so it is still waiting here and would be lost without
  // this flush.
  if (Sink.Used > 0) {
    FlushToConsole(&Sink);
  }
  // The total comes from PrintFormat, because Sink.Used covers only the current chunk.
  return Produced;
}

UINTN Print(const CHAR16 *Format, ...) {
  va_list Marker;
  va_start(Marker, Format);
  UINTN Produced = VPrint(Format, Marker);
  va_end(Marker);
  return Produced;
}

UINTN PrintText(const CHAR16 *Text, UINTN Length) {
  if (Text != nullptr && Length != 0) {
    ConsoleSinkWrite(Text, Length);
  }
  return Length;
}

UINTN UnicodeVSPrint(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, va_list Marker) {
  return BoundedPrint(Buffer, BufferSize, Format, Marker);
}

UINTN UnicodeSPrint(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...) {
  va_list Marker;
  va_start(Marker, Format);
  UINTN Written = UnicodeVSPrint(Buffer, BufferSize, Format, Marker);
  va_end(Marker);
  return Written;
}

UINTN AsciiVSPrint(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, va_list Marker) {
  return BoundedPrint(Buffer, BufferSize, Format, Marker);
}

UINTN AsciiSPrint(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, ...) {
  va_list Marker;
  va_start(Marker, Format);
  UINTN Written = AsciiVSPrint(Buffer, BufferSize, Format, Marker);
  va_end(Marker);
  return Written;
}
