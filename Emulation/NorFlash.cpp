// The NOR flash part model.
#include "NorFlash.h"

#include <cstdio>
#include <cstring>
#include <ostream>

#include "MachineFiles.h"

namespace {

// The part's file replaced whole and flushed, as every machine file is: a crash leaves the old
// contents or the new ones.
EFI_STATUS Persist(const NOR_FLASH *Flash) {
  if (Flash->Path.empty()) {
    return EFI_SUCCESS;
  }
  return MachineWriteFile(Flash->Path, Flash->Bytes);
}

// Counts a request against the power budget and logs it: FALSE when the part has no power for it.
BOOLEAN TakeOperation(NOR_FLASH *Flash, NOR_FLASH_OP_KIND Kind, UINT64 Address, UINTN Length) {
  if (Flash->PowerCutArmed) {
    // Tested before the log is touched, so a request without power leaves no entry. Requests
    // refused later for bad arguments have already used up one operation.
    if (Flash->OperationsLeft == 0) {
      return FALSE;
    }
    Flash->OperationsLeft--;
  }
  if (Flash->Logging) {
    Flash->Log.push_back({Kind, Address, Length});
  }
  return TRUE;
}

// TRUE when the seeded fault strikes this request of the kind (read or write).
BOOLEAN FaultStrikes(NOR_FLASH *Flash, BOOLEAN Read) {
  // NorFaultReadFlip belongs to reads and the other faults to writes, so a request of the other
  // kind neither triggers the fault nor uses up its countdown.
  if (Flash->Fault == NorFaultNone || (Flash->Fault == NorFaultReadFlip) != Read) {
    return FALSE;
  }
  if (Flash->FaultAfter != 0) {
    Flash->FaultAfter--;
    return FALSE;
  }
  // The fault stays seeded here; the caller resets it to NorFaultNone, which is what makes it
  // strike once.
  return TRUE;
}

}  // namespace

bool operator==(const NOR_FLASH_OP &Left, const NOR_FLASH_OP &Right) {
  return Left.Kind == Right.Kind && Left.Address == Right.Address && Left.Length == Right.Length;
}

std::ostream &operator<<(std::ostream &Stream, const NOR_FLASH_OP &Op) {
  // Indexed by NOR_FLASH_OP_KIND, so the order must follow the enum.
  static const char *const kNames[] = {"read", "erase", "write"};
  char Text[64];
  snprintf(Text, sizeof(Text), "%s %llX+%llX", kNames[Op.Kind], (unsigned long long)Op.Address,
           (unsigned long long)Op.Length);
  return Stream << Text;
}

EFI_STATUS NorFlashOpen(NOR_FLASH *Flash, UINT64 Base, UINTN Size, UINTN BlockSize, const std::string &Path) {
  Flash->Base = Base;
  Flash->BlockSize = BlockSize;
  Flash->Bytes.assign(Size, 0xFF);
  Flash->Path = Path;
  NorFlashDefaultTiming(&Flash->Timing);
  NorFlashResetCounters(Flash);
  NorFlashLogStop(Flash);
  NorFlashPowerOn(Flash);
  NorFlashSeedFault(Flash, NorFaultNone, 0);
  if (Path.empty()) {
    return EFI_SUCCESS;
  }
  // Opened as every machine file is: a FIFO, a device or a directory in its place is refused with a
  // message, and the contents are read in one go.
  std::vector<UINT8> Contents;
  EFI_STATUS Status = MachineReadFile(Path, &Contents, FALSE);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    return EFI_VOLUME_CORRUPTED;
  }
  if (Contents.size() != Size) {
    fprintf(stderr, "The flash file %s holds %zu bytes, not %zu\n", Path.c_str(), Contents.size(), (size_t)Size);
    return EFI_VOLUME_CORRUPTED;
  }
  Flash->Bytes = Contents;
  return EFI_SUCCESS;
}

BOOLEAN NorFlashContains(const NOR_FLASH *Flash, UINT64 Address, UINTN Length) {
  // Subtracting instead of adding Address and Length avoids wraparound. With Base FF000000h and
  // 1000h bytes, address FF000FF0h leaves 10h, so Length 10h fits and 11h does not. Length 0 at
  // the very end is accepted.
  return Address >= Flash->Base && Address - Flash->Base <= Flash->Bytes.size() &&
         Length <= Flash->Bytes.size() - (Address - Flash->Base);
}

EFI_STATUS NorFlashRead(NOR_FLASH *Flash, UINT64 Address, VOID *Buffer, UINTN Length) {
  if (!TakeOperation(Flash, NorOpRead, Address, Length)) {
    return EFI_DEVICE_ERROR;
  }
  if (Buffer == NULL || !NorFlashContains(Flash, Address, Length)) {
    return EFI_INVALID_PARAMETER;
  }
  memcpy(Buffer, Flash->Bytes.data() + (Address - Flash->Base), Length);
  Flash->Reads++;
  Flash->BytesRead += Length;
  if (Flash->Timing.ReadBytesPerSecond > 0) {
    Flash->DeviceSeconds += (double)Length / Flash->Timing.ReadBytesPerSecond;
  }
  // Length is tested first so that an empty read, which has no bit to flip, does not use up the
  // countdown.
  if (Length != 0 && FaultStrikes(Flash, TRUE)) {
    Flash->Fault = NorFaultNone;
    static_cast<UINT8 *>(Buffer)[Length / 2] ^= 0x10;
  }
  return EFI_SUCCESS;
}

EFI_STATUS NorFlashWrite(NOR_FLASH *Flash, UINT64 Address, const VOID *Buffer, UINTN Length) {
  if (!TakeOperation(Flash, NorOpWrite, Address, Length)) {
    return EFI_DEVICE_ERROR;
  }
  if ((Buffer == NULL && Length != 0) || !NorFlashContains(Flash, Address, Length)) {
    return EFI_INVALID_PARAMETER;
  }
  // Reached only by requests with valid arguments, so refused writes do not count towards
  // FaultAfter.
  if (FaultStrikes(Flash, FALSE)) {
    NOR_FLASH_FAULT Fault = Flash->Fault;
    Flash->Fault = NorFaultNone;
    if (Fault == NorFaultWriteFails) {
      return EFI_DEVICE_ERROR;
    }
    if (Fault == NorFaultWriteLost) {
      return EFI_SUCCESS;
    }
    // Everything below sees only the halved length, including BytesWritten and the page count. A
    // 1-byte write becomes 0 bytes and programs nothing.
    Length /= 2;
  }
  const UINT8 *Source = static_cast<const UINT8 *>(Buffer);
  UINT8 *Target = Flash->Bytes.data() + (Address - Flash->Base);
  BOOLEAN Fault = FALSE;
  for (UINTN Index = 0; Index < Length; Index++) {
    // A source bit that is 1 where the target holds 0 can't be programmed. Writing 3Ch over 0Fh
    // leaves 0Ch and flags the fault; the loop still goes on to program the remaining bytes.
    if ((Target[Index] & Source[Index]) != Source[Index]) {
      Fault = TRUE;
    }
    Target[Index] &= Source[Index];
  }
  Flash->BytesWritten += Length;
  if (Length != 0 && Flash->Timing.PageSize != 0) {
    UINT64 Start = Address - Flash->Base;
    // Counts the pages touched, not Length / PageSize, since a short write can straddle a
    // boundary. With 256-byte pages, 10 bytes at offset 250 end at 259: 1 - 0 + 1 = 2 pages.
    UINT64 Pages = (Start + Length - 1) / Flash->Timing.PageSize - Start / Flash->Timing.PageSize + 1;
    Flash->DeviceSeconds += (double)Pages * Flash->Timing.PageProgramSeconds;
  }
  // Saved before the fault is reported, because the ANDed bytes are what the part now holds. The
  // fault then takes precedence over the save's own status.
  EFI_STATUS Status = Persist(Flash);
  if (Fault) {
    Flash->WriteFaults++;
    fprintf(stderr, "flash: write at %llX over bytes that were not erased\n", (unsigned long long)Address);
    return EFI_DEVICE_ERROR;
  }
  return Status;
}

EFI_STATUS NorFlashErase(NOR_FLASH *Flash, UINT64 Address, UINTN Length) {
  if (!TakeOperation(Flash, NorOpErase, Address, Length)) {
    return EFI_DEVICE_ERROR;
  }
  // The BlockSize test must come before the remainders, which would otherwise divide by zero.
  // Alignment is relative to Base, not to the absolute address.
  if (!NorFlashContains(Flash, Address, Length) || Flash->BlockSize == 0 ||
      (Address - Flash->Base) % Flash->BlockSize != 0 || Length % Flash->BlockSize != 0) {
    return EFI_INVALID_PARAMETER;
  }
  memset(Flash->Bytes.data() + (Address - Flash->Base), 0xFF, Length);
  Flash->Erases += Length / Flash->BlockSize;
  // Time scales with length: 1000h bytes are 1/16 of 64 KiB, so 0.16 s becomes 0.01 s.
  Flash->DeviceSeconds += (double)Length / 0x10000 * Flash->Timing.EraseSeconds64K;
  return Persist(Flash);
}

VOID NorFlashResetCounters(NOR_FLASH *Flash) {
  Flash->Reads = 0;
  Flash->Erases = 0;
  Flash->BytesWritten = 0;
  Flash->WriteFaults = 0;
  Flash->BytesRead = 0;
  Flash->DeviceSeconds = 0;
}

VOID NorFlashDefaultTiming(NOR_FLASH_TIMING *Timing) {
  Timing->EraseSeconds64K = 0.16;
  Timing->PageProgramSeconds = 0.00012;
  Timing->PageSize = 256;
  Timing->ReadBytesPerSecond = 50e6;
}

VOID NorFlashLogStart(NOR_FLASH *Flash) {
  Flash->Log.clear();
  Flash->Logging = TRUE;
}

// The entries stay in Log for the caller to examine.
VOID NorFlashLogStop(NOR_FLASH *Flash) { Flash->Logging = FALSE; }

// With Operations 0 the very next request is refused.
VOID NorFlashCutPowerAfter(NOR_FLASH *Flash, UINT64 Operations) {
  Flash->PowerCutArmed = TRUE;
  Flash->OperationsLeft = Operations;
}

VOID NorFlashPowerOn(NOR_FLASH *Flash) {
  Flash->PowerCutArmed = FALSE;
  Flash->OperationsLeft = 0;
}

// Replaces a fault still pending. With After 2, two matching requests pass and the third is
// struck.
VOID NorFlashSeedFault(NOR_FLASH *Flash, NOR_FLASH_FAULT Fault, UINT64 After) {
  Flash->Fault = Fault;
  Flash->FaultAfter = After;
}
