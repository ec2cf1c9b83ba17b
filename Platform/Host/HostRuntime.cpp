// Runtime services: the host clock, the variable store the machine provides, and the reset.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "HostInternal.h"

namespace {


// Provides the runtime services table of the host: time comes from the system clock, variable
// calls are forwarded to a replaceable backend, and a reset is recorded and then ends the run.
// HostRuntimeServicesFill puts the static functions into the table, while HostSetRuntimeBackend
// and HostSetResetExit decide at any later moment what those functions reach, since both are
// looked up on each call. A reset leaves its type and status in shared state, where
// HostResetRequested finds them if the exit hook took control elsewhere instead of letting the
// process end.
HOST_RUNTIME_BACKEND mBackend = {};
BOOLEAN mHasBackend = FALSE;
// Expected to leave by not returning, for example with a jump; if it does return, RtResetSystem
// ends the process.
HOST_RESET_EXIT mResetExit = nullptr;
BOOLEAN mResetRequested = FALSE;
EFI_RESET_TYPE mResetType = EfiResetCold;
EFI_STATUS mResetStatus = EFI_SUCCESS;

// Both failures, of the clock and of the conversion, come back as EFI_DEVICE_ERROR, and
// Capabilities is filled only after the time itself succeeded.
EFI_STATUS EFIAPI RtGetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) {
  if (Time == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  struct timespec Now;
  if (clock_gettime(CLOCK_REALTIME, &Now) != 0 || !HostTimeFromSeconds(Now.tv_sec, Now.tv_nsec, Time)) {
    return EFI_DEVICE_ERROR;
  }
  if (Capabilities != nullptr) {
    Capabilities->Resolution = 1;
    Capabilities->Accuracy = 50000000;  // 50 ppm, in parts per million x 10^6
    Capabilities->SetsToZero = FALSE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RtSetTime(EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtGetWakeupTime(BOOLEAN *, BOOLEAN *, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtSetWakeupTime(BOOLEAN, EFI_TIME *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtSetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtConvertPointer(UINTN, VOID **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtGetNextHighMonotonicCount(UINT32 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtUpdateCapsule(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtQueryCapsuleCapabilities(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}

// Without a store nothing can be found and nothing can be written.
EFI_STATUS EFIAPI RtGetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 *Attributes, UINTN *DataSize,
                                VOID *Data) {
  if (!mHasBackend || mBackend.GetVariable == nullptr) {
    return EFI_NOT_FOUND;
  }
  return mBackend.GetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
}

// Each backend entry may be null on its own. EFI_NOT_FOUND is also how an enumeration ends, so a
// caller walking the names simply sees an empty store.
EFI_STATUS EFIAPI RtGetNextVariableName(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid) {
  if (!mHasBackend || mBackend.GetNextVariableName == nullptr) {
    return EFI_NOT_FOUND;
  }
  return mBackend.GetNextVariableName(VariableNameSize, VariableName, VendorGuid);
}

// Unlike the two reading calls, a missing writer is reported as unsupported, so that a caller
// cannot take it for an absent variable.
EFI_STATUS EFIAPI RtSetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize,
                                VOID *Data) {
  if (!mHasBackend || mBackend.SetVariable == nullptr) {
    return EFI_UNSUPPORTED;
  }
  return mBackend.SetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
}

EFI_STATUS EFIAPI RtQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumVariableStorageSize,
                                      UINT64 *RemainingVariableStorageSize, UINT64 *MaximumVariableSize) {
  if (!mHasBackend || mBackend.QueryVariableInfo == nullptr) {
    return EFI_UNSUPPORTED;
  }
  return mBackend.QueryVariableInfo(Attributes, MaximumVariableStorageSize, RemainingVariableStorageSize,
                                    MaximumVariableSize);
}

VOID EFIAPI RtResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData) {
  (VOID)DataSize;
  (VOID)ResetData;
  // Recorded before either hook runs, because mResetExit may not come back and its target can then
  // still ask HostResetRequested.
  mResetRequested = TRUE;
  mResetType = ResetType;
  mResetStatus = ResetStatus;
  // The backend hears of the reset first, while control is certain to be here still.
  if (mHasBackend && mBackend.OnReset != nullptr) {
    mBackend.OnReset(ResetType, ResetStatus);
  }
  if (mResetExit != nullptr) {
    mResetExit(ResetType);
  }
  // ResetSystem never returns: when no hook ended the run, the program ends here.
  HostConsoleFlush();
  fflush(stderr);
  exit(0);
}

}  // namespace

// Converts to local time, not UTC. Time is cleared first, so a failed conversion leaves it zeroed
// rather than half filled.
BOOLEAN HostTimeFromSeconds(time_t Seconds, long Nanoseconds, EFI_TIME *Time) {
  struct tm Local;
  *Time = {};
  if (localtime_r(&Seconds, &Local) == nullptr) {
    return FALSE;
  }
  // The C library counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes
  // January 2024.
  Time->Year = (UINT16)(Local.tm_year + 1900);
  Time->Month = (UINT8)(Local.tm_mon + 1);
  Time->Day = (UINT8)Local.tm_mday;
  Time->Hour = (UINT8)Local.tm_hour;
  Time->Minute = (UINT8)Local.tm_min;
  // A leap second (60) is outside the range of the field.
  Time->Second = (UINT8)(Local.tm_sec > 59 ? 59 : Local.tm_sec);
  Time->Nanosecond = (UINT32)Nanoseconds;
  // The fields hold local time without saying how far it lies from UTC.
  Time->TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  Time->Daylight = 0;
  return TRUE;
}

VOID HostRuntimeServicesFill(EFI_RUNTIME_SERVICES *Runtime) {
  HostTableHeaderInit(&Runtime->Hdr, EFI_RUNTIME_SERVICES_SIGNATURE, sizeof(*Runtime));
  Runtime->GetTime = RtGetTime;
  Runtime->SetTime = RtSetTime;
  Runtime->GetWakeupTime = RtGetWakeupTime;
  Runtime->SetWakeupTime = RtSetWakeupTime;
  Runtime->SetVirtualAddressMap = RtSetVirtualAddressMap;
  Runtime->ConvertPointer = RtConvertPointer;
  Runtime->GetVariable = RtGetVariable;
  Runtime->GetNextVariableName = RtGetNextVariableName;
  Runtime->SetVariable = RtSetVariable;
  Runtime->GetNextHighMonotonicCount = RtGetNextHighMonotonicCount;
  Runtime->ResetSystem = RtResetSystem;
  Runtime->UpdateCapsule = RtUpdateCapsule;
  Runtime->QueryCapsuleCapabilities = RtQueryCapsuleCapabilities;
  Runtime->QueryVariableInfo = RtQueryVariableInfo;
  // Must stay last: the checksum covers the whole table, so an entry changed after this point
  // needs a new one.
  HostTableHeaderUpdateCrc(&Runtime->Hdr);
}

// The structure is copied, so the caller's own may go away; whatever its functions use must live
// until the backend is replaced. Null takes the backend out.
VOID HostSetRuntimeBackend(const HOST_RUNTIME_BACKEND *Backend) {
  if (Backend == nullptr) {
    mBackend = {};
    mHasBackend = FALSE;
  } else {
    mBackend = *Backend;
    mHasBackend = TRUE;
  }
}

// Hands back the earlier hook so that a caller can put it back when its own run is over. Null
// means a reset ends the process.
HOST_RESET_EXIT HostSetResetExit(HOST_RESET_EXIT Exit) {
  HOST_RESET_EXIT Previous = mResetExit;
  mResetExit = Exit;
  return Previous;
}

// The outputs are written only if a reset was requested; otherwise they keep what the caller had
// in them. Either may be null.
BOOLEAN HostResetRequested(EFI_RESET_TYPE *ResetType, EFI_STATUS *ResetStatus) {
  if (mResetRequested) {
    if (ResetType != nullptr) {
      *ResetType = mResetType;
    }
    if (ResetStatus != nullptr) {
      *ResetStatus = mResetStatus;
    }
  }
  return mResetRequested;
}

// Lowering the flag is enough, as the old type and status are not handed out while it is down.
// Without this call an earlier reset would still be reported after the next run.
VOID HostResetClear(VOID) { mResetRequested = FALSE; }
