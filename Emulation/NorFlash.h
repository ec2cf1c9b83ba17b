// A NOR flash part of the simulated machine: erase sets whole blocks to FFh, a write can only
// clear bits (a write over unerased bytes is caught and reported), and counters show what the
// part saw. The contents live in a file of the machine directory, written through on every change.
// For tests the part keeps, on request, a log of its operations in order, and can lose its power
// after a given number of operations.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "Uefi.h"

typedef enum { NorOpRead, NorOpErase, NorOpWrite } NOR_FLASH_OP_KIND;

// One request the part received: what, where and how many bytes.
typedef struct {
  NOR_FLASH_OP_KIND Kind;
  UINT64 Address;
  UINT64 Length;
} NOR_FLASH_OP;

bool operator==(const NOR_FLASH_OP &Left, const NOR_FLASH_OP &Right);
// "erase FF021000+1000": how a log prints when a test's expectation fails.
std::ostream &operator<<(std::ostream &Stream, const NOR_FLASH_OP &Op);

// Faults a test can seed into the part: a write that fails and changes nothing, a write that reports
// success and changes nothing, one that reports success but programs only the first half, and a read
// that returns one bit flipped.
typedef enum { NorFaultNone, NorFaultWriteFails, NorFaultWriteLost, NorFaultWritePartial, NorFaultReadFlip } NOR_FLASH_FAULT;

// The time a real part takes, for benchmarks: a typical SPI NOR part by default.
typedef struct {
  double EraseSeconds64K;      // erasing 64 KiB (an erase of another length takes its share)
  double PageProgramSeconds;   // programming one page, however much of it is written
  UINTN PageSize;
  double ReadBytesPerSecond;
} NOR_FLASH_TIMING;

typedef struct {
  UINT64 Base;        // physical address of the first byte
  UINTN BlockSize;    // erase granularity
  std::vector<UINT8> Bytes;
  std::string Path;   // backing file; empty for a part kept in memory only
  UINT64 Reads;
  UINT64 Erases;      // blocks erased
  UINT64 BytesWritten;
  UINT64 WriteFaults; // writes that tried to set a cleared bit
  BOOLEAN Logging;
  std::vector<NOR_FLASH_OP> Log;  // requests received while logging and powered, in order
  BOOLEAN PowerCutArmed;
  UINT64 OperationsLeft;          // before the power goes, while armed
  NOR_FLASH_TIMING Timing;
  double DeviceSeconds;           // what the requests would have taken on the part, since the counters were reset
  UINT64 BytesRead;
  NOR_FLASH_FAULT Fault;          // strikes once, then the part is sound again
  UINT64 FaultAfter;              // requests of the fault's kind that go through before it
} NOR_FLASH;

// A part of Size bytes at Base. With a Path, its contents are loaded from the file (a missing file
// gives an erased part); a file of the wrong size is refused with EFI_VOLUME_CORRUPTED.
EFI_STATUS NorFlashOpen(NOR_FLASH *Flash, UINT64 Base, UINTN Size, UINTN BlockSize, const std::string &Path);
// TRUE when [Address, Address + Length) lies inside the part.
BOOLEAN NorFlashContains(const NOR_FLASH *Flash, UINT64 Address, UINTN Length);
EFI_STATUS NorFlashRead(NOR_FLASH *Flash, UINT64 Address, VOID *Buffer, UINTN Length);
// EFI_DEVICE_ERROR when a byte would need a bit set that is clear (the part then holds the AND,
// as real NOR would).
EFI_STATUS NorFlashWrite(NOR_FLASH *Flash, UINT64 Address, const VOID *Buffer, UINTN Length);
// Address and Length must be block aligned (EFI_INVALID_PARAMETER otherwise).
EFI_STATUS NorFlashErase(NOR_FLASH *Flash, UINT64 Address, UINTN Length);
// The counters and the modelled device time back to 0.
VOID NorFlashResetCounters(NOR_FLASH *Flash);
// 64 KiB erase 0.16 s, 256-byte page program 0.12 ms, reads at 50 MB/s.
VOID NorFlashDefaultTiming(NOR_FLASH_TIMING *Timing);

// Empties the log and records every later request, a refused one too (its arguments are what the
// caller asked for), until NorFlashLogStop. Off after NorFlashOpen.
VOID NorFlashLogStart(NOR_FLASH *Flash);
VOID NorFlashLogStop(NOR_FLASH *Flash);

// A power cut after the next Operations requests: every later request changes nothing, is not
// logged and returns EFI_DEVICE_ERROR (a read leaves the buffer as it was), until NorFlashPowerOn.
// Operations are whole: a cut falls between two of them, never inside one.
VOID NorFlashCutPowerAfter(NOR_FLASH *Flash, UINT64 Operations);
VOID NorFlashPowerOn(NOR_FLASH *Flash);
// The fault strikes the request of its kind (read or write) after the next After ones, once.
VOID NorFlashSeedFault(NOR_FLASH *Flash, NOR_FLASH_FAULT Fault, UINT64 After);
