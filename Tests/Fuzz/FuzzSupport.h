// What the fuzz targets share: a reader that takes the input from the front, a check that stops the
// run, and the pieces of the simulated machine a target stands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "IndustryStandard/Smbios.h"
#include "Uefi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

// A property the code under test must never break: the message names it, and the abort makes the
// fuzzer keep the input (and a replay fail).
#define FUZZ_CHECK(Condition)                               \
  do {                                                      \
    if (!(Condition)) {                                     \
      FuzzCheckFailed(#Condition, __FILE__, __LINE__);      \
    }                                                       \
  } while (0)
[[noreturn]] VOID FuzzCheckFailed(const char *Condition, const char *File, int Line);

// The input, consumed from the front. Past its end every number reads as 0 and bytes run short.
typedef struct {
  const UINT8 *Data;
  size_t Size;
} FUZZ_INPUT;

UINT8 FuzzTakeU8(FUZZ_INPUT *Input);
UINT16 FuzzTakeU16(FUZZ_INPUT *Input);
UINT32 FuzzTakeU32(FUZZ_INPUT *Input);
// At most Count bytes: fewer when the input ends first.
std::vector<UINT8> FuzzTakeBytes(FUZZ_INPUT *Input, size_t Count);
std::vector<UINT8> FuzzTakeRest(FUZZ_INPUT *Input);

// Simulated memory, the system table and the services library, set up once per process.
VOID FuzzHostStart(VOID);
// The address sanitizer's view of a range (no-ops in a build without it): a poisoned range may not
// be touched by the code under test.
VOID FuzzPoison(const VOID *Address, UINTN Size);
VOID FuzzUnpoison(const VOID *Address, UINTN Size);

typedef struct {
  BOOLEAN Legacy;       // legacy copies below 1 MiB
  BOOLEAN Table30;      // the 3.0 entry point stays published
  BOOLEAN ReadyToLock;  // the driver learns the tables
  UINT8 *Mailbox;       // set by the boot: the mailbox the driver takes over
  UINT8 *Scratch;       // set by the boot: two pages of RAM nobody else uses
} FUZZ_BOOT;

// A power cycle into a machine whose producer publishes Table, with PnpDmiSmm started on the SMM
// model and an empty change region in a flash kept in memory. The mailbox and the scratch pages lie in the
// middle of RAM and the top of RAM is left unused, so that what a caller's pointer reaches past them
// (or past a table) is still simulated memory. FALSE when the producer refuses the table.
BOOLEAN FuzzBootPnpMachine(const std::vector<UINT8> &Table, FUZZ_BOOT *Boot);

// The machine's flash part, kept in memory only (no machine directory), opened once.
VOID FuzzFlashStart(VOID);
// The change region as the flash holds it, and a region written whole (erased first, FFh after Bytes).
std::vector<UINT8> FuzzReadRegion(VOID);
VOID FuzzWriteRegion(const std::vector<UINT8> &Bytes);
// The spare block after the region: Bytes (FFh after them); with Seal, a trailer whose CRC holds.
VOID FuzzWriteSpare(const std::vector<UINT8> &Bytes, BOOLEAN Seal);
// The spare from the input: a byte whose bit 0 seals it, its length (u16, at most 4096), its bytes.
VOID FuzzTakeSpare(FUZZ_INPUT *Input);
// The bytes of the list that holds: the spare's while it is sealed, else the region's.
std::vector<UINT8> FuzzReadHeldList(VOID);
// TRUE when Region is a run of well-formed 55AAh records followed by erased bytes only.
BOOLEAN FuzzRegionWellFormed(const std::vector<UINT8> &Region);
// TRUE when the entry point bytes sum to zero (and, for 2.x, the intermediate part too).
BOOLEAN FuzzEntryPoint2Valid(const SMBIOS_TABLE_ENTRY_POINT *Entry);
BOOLEAN FuzzEntryPoint3Valid(const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry);
// The variables the records of a setup items tables section name (at most 8), as the firmware holds
// them: per record a u16 size (0: none) and its bytes from the input. Every other variable goes.
VOID FuzzPutSetupVariables(const std::vector<UINT8> &Tables, FUZZ_INPUT *Input);
