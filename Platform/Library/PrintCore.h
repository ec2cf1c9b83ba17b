// The one formatting engine behind Print, the SPrint family and DebugPrint (internal to the library).
#pragma once

#include "Uefi.h"

// Where formatted characters go: a buffer that is either cut when full (Flush NULL) or handed on
// through Flush and reused. One slot past Capacity is always left for a NUL.
template <typename CharT>
struct PRINT_SINK {
  CharT *Buffer;
  UINTN Capacity;   // characters before the NUL slot
  UINTN Used;       // characters in Buffer now
  UINTN Produced;   // characters accepted over the whole call
  VOID (*Flush)(PRINT_SINK *Sink);
  BOOLEAN Full;     // a cut sink refused a character: the rest of the output is dropped
};

template <typename CharT>
inline VOID PrintSinkInit(PRINT_SINK<CharT> *Sink, CharT *Buffer, UINTN Capacity,
                          VOID (*Flush)(PRINT_SINK<CharT> *Sink)) {
  Sink->Buffer = Buffer;
  Sink->Capacity = Capacity;
  Sink->Used = 0;
  Sink->Produced = 0;
  Sink->Flush = Flush;
  Sink->Full = FALSE;
}

// Formats Format with the arguments of Marker into Sink; returns the characters produced.
// Instantiated for CHAR8 and CHAR16 formats.
template <typename CharT>
UINTN PrintFormat(PRINT_SINK<CharT> *Sink, const CharT *Format, va_list Marker);
