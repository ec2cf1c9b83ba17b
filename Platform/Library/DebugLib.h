// Debug reports of the firmware modules: levels, assertion reports that do not stop.
#pragma once

#include "Uefi.h"

#define DEBUG_INIT 0x00000001U
#define DEBUG_WARN 0x00000002U
#define DEBUG_INFO 0x00000040U
#define DEBUG_VERBOSE 0x00400000U
#define DEBUG_ERROR 0x80000000U

VOID DebugPrint(UINTN ErrorLevel, const CHAR8 *Format, ...);
VOID DebugVPrint(UINTN ErrorLevel, const CHAR8 *Format, va_list Marker);
// "\nASSERT_EFI_ERROR (Status = %r)\n" at error level; execution goes on.
VOID DebugAssertEfiError(EFI_STATUS Status);
// An assertion text at error level; execution goes on.
VOID DebugAssert(const CHAR8 *FileName, UINTN LineNumber, const CHAR8 *Description);

#define DEBUG(Expression) DebugPrint Expression
#define ASSERT_EFI_ERROR(StatusParameter)         \
  do {                                            \
    if (EFI_ERROR(StatusParameter)) {             \
      DebugAssertEfiError(StatusParameter);       \
    }                                             \
  } while (FALSE)
#define ASSERT(Expression)                               \
  do {                                                   \
    if (!(Expression)) {                                 \
      DebugAssert(__FILE__, __LINE__, #Expression);      \
    }                                                    \
  } while (FALSE)

// Where the finished debug lines go: the firmware image's sink or the simulated machine's log.
VOID DebugSinkWrite(const CHAR8 *Text, UINTN Length);
