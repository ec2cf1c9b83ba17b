// UTF-16 and ASCII string helpers. A NULL string reads as empty; bounded copies never write past
// DestMax characters and write nothing when the text does not fit.
#include "StringLib.h"

#include "MemoryLib.h"

namespace {

template <typename CharT>
UINTN Length(const CharT *String) {
  UINTN Count = 0;
  if (String != nullptr) {
    while (String[Count] != 0) {
      Count++;
    }
  }
  return Count;
}

// Characters before the NUL, looking at no more than Max of them.
template <typename CharT>
UINTN BoundedLength(const CharT *String, UINTN Max) {
  UINTN Count = 0;
  while (Count < Max && String[Count] != 0) {
    Count++;
  }
  return Count;
}

template <typename CharT>
INTN Compare(const CharT *Left, const CharT *Right, UINTN Max) {
  static const CharT Empty[1] = {0};
  if (Left == nullptr) {
    Left = Empty;
  }
  if (Right == nullptr) {
    Right = Empty;
  }
  for (UINTN Index = 0; Index < Max; Index++) {
    if (Left[Index] != Right[Index] || Left[Index] == 0) {
      return (INTN)Left[Index] - (INTN)Right[Index];
    }
  }
  return 0;
}

// Copies Source (of SourceChar) after the first Offset characters of Destination.
template <typename DestT, typename SourceT>
EFI_STATUS CopyInto(DestT *Destination, UINTN DestMax, UINTN Offset, const SourceT *Source) {
  if (Destination == nullptr || Source == nullptr || DestMax == 0) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN SourceLength = Length(Source);
  if (SourceLength >= DestMax - Offset) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (sizeof(DestT) == sizeof(SourceT)) {
    // Same width: a move, so an overlapping source is still copied whole.
    CopyMem(Destination + Offset, Source, SourceLength * sizeof(DestT));
  } else {
    for (UINTN Index = 0; Index < SourceLength; Index++) {
      Destination[Offset + Index] = (DestT)Source[Index];
    }
  }
  Destination[Offset + SourceLength] = 0;
  return EFI_SUCCESS;
}

}  // namespace

UINTN StrLen(const CHAR16 *String) { return Length(String); }
UINTN StrSize(const CHAR16 *String) { return (Length(String) + 1) * sizeof(CHAR16); }
INTN StrCmp(const CHAR16 *Left, const CHAR16 *Right) { return Compare(Left, Right, ~(UINTN)0); }
INTN StrnCmp(const CHAR16 *Left, const CHAR16 *Right, UINTN Max) { return Compare(Left, Right, Max); }

EFI_STATUS StrCpyS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source) {
  return CopyInto(Destination, DestMax, 0, Source);
}

EFI_STATUS StrCatS(CHAR16 *Destination, UINTN DestMax, const CHAR16 *Source) {
  if (Destination == nullptr || DestMax == 0) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Used = BoundedLength(Destination, DestMax);
  if (Used == DestMax) {
    // No terminator inside the buffer: there is no string to append to.
    return EFI_INVALID_PARAMETER;
  }
  return CopyInto(Destination, DestMax, Used, Source);
}

UINTN AsciiStrLen(const CHAR8 *String) { return Length(String); }
UINTN AsciiStrSize(const CHAR8 *String) { return Length(String) + 1; }
INTN AsciiStrCmp(const CHAR8 *Left, const CHAR8 *Right) {
  return Compare(reinterpret_cast<const UINT8 *>(Left), reinterpret_cast<const UINT8 *>(Right), ~(UINTN)0);
}
INTN AsciiStrnCmp(const CHAR8 *Left, const CHAR8 *Right, UINTN Max) {
  return Compare(reinterpret_cast<const UINT8 *>(Left), reinterpret_cast<const UINT8 *>(Right), Max);
}

EFI_STATUS AsciiStrCpyS(CHAR8 *Destination, UINTN DestMax, const CHAR8 *Source) {
  return CopyInto(Destination, DestMax, 0, Source);
}

EFI_STATUS UnicodeStrToAsciiStrS(const CHAR16 *Source, CHAR8 *Destination, UINTN DestMax) {
  return CopyInto(Destination, DestMax, 0, Source);
}

EFI_STATUS AsciiStrToUnicodeStrS(const CHAR8 *Source, CHAR16 *Destination, UINTN DestMax) {
  return CopyInto(Destination, DestMax, 0, reinterpret_cast<const UINT8 *>(Source));
}
