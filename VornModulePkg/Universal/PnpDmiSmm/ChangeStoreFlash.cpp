// The change store in flash: the region read before every set request, and each persist as a plan of
// erases and writes that a small executor runs and reads back. A new record is programmed behind the
// list without an erase, its 55AAh word last, so that a cut leaves the list as it was or with the
// record. A full region is compacted through the spare (SmbiosChangeRecord.h): at every step of that
// a cut leaves the old list or the compacted one, and the next request finishes a compaction that a
// cut stopped after its seal.
#include "DebugLib.h"
#include "MemoryLib.h"
#include "PnpSmbiosInternal.h"

// What the last reload found in flash. mRegionBuffer holds the list that holds (the spare's, while the
// spare holds it), FFh after its end.
typedef struct {
  BOOLEAN Readable;       // the region and the spare each read the same twice
  BOOLEAN FromSpare;      // a compaction to finish: the spare holds the list
  BOOLEAN RegionMatches;  // the region holds the spare's list already
  BOOLEAN SpareBlank;     // the spare is erased
  BOOLEAN NoSpare;        // the platform's flash access does not reach the spare
  UINTN ListEnd;          // the end of the last record
  UINTN LastRecord;       // where the last record starts (0 when there is none)
  BOOLEAN Clean;          // the region is erased from ListEnd on: a record can be programmed there
} STORE_STATE;

static STORE_STATE mStore;

static const UINT8 mRetired[sizeof(UINT32)] = {0, 0, 0, 0};

static BOOLEAN ReadBlock(UINT64 Address, UINT8 *Buffer) {
  UINTN Size = SMBIOS_CHANGE_REGION_SIZE;
  SetMem(Buffer, Size, 0xFF);
  EFI_STATUS Status = mSmmFlashAccess->Read(mSmmFlashAccess, (UINTN)Address, Buffer, &Size, 1);
  return !EFI_ERROR(Status) && Size == SMBIOS_CHANGE_REGION_SIZE;
}

// A read that the next read agrees with, so that one bad read is not taken for what the flash holds.
// Buffer and Compare hold SMBIOS_CHANGE_REGION_SIZE bytes.
static BOOLEAN ReadBlockStable(UINT64 Address, UINT8 *Buffer, UINT8 *Compare) {
  if (!ReadBlock(Address, Buffer)) {
    return FALSE;
  }
  for (UINTN Attempt = 0; Attempt < 3; Attempt++) {
    if (!ReadBlock(Address, Compare)) {
      return FALSE;
    }
    if (CompareMem(Buffer, Compare, SMBIOS_CHANGE_REGION_SIZE) == 0) {
      return TRUE;
    }
    CopyMem(Buffer, Compare, SMBIOS_CHANGE_REGION_SIZE);
  }
  return FALSE;
}

static BOOLEAN AllErased(const UINT8 *Bytes, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Bytes[Index] != 0xFF) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID ReloadChangeStore(VOID) {
  ChangeListEmpty();
  ZeroMem(&mStore, sizeof(mStore));
  if (mRegionBuffer == NULL || mRegionReadBuffer == NULL || mWorkArea == NULL || mSmmFlashAccess == NULL) {
    return;
  }
  // The work area is free between requests: it takes the spare.
  UINT8 *Spare = mWorkArea;
  if (!ReadBlockStable(SMBIOS_CHANGE_REGION_ADDRESS, mRegionBuffer, mRegionReadBuffer)) {
    DEBUG((DEBUG_ERROR, "the SMBIOS change region cannot be read\n"));
    SetMem(mRegionBuffer, mSmbiosRegionSize, 0xFF);
    return;
  }
  mStore.Readable = TRUE;
  // A platform whose flash access ends with the region still takes edits: appends as everywhere, but a
  // compaction erases the region itself.
  mStore.NoSpare = !ReadBlockStable(SMBIOS_CHANGE_SPARE_ADDRESS, Spare, mRegionReadBuffer);
  if (mStore.NoSpare) {
    DEBUG((DEBUG_ERROR, "no spare block after the SMBIOS change region: a compaction is not power-safe\n"));
    SetMem(Spare, SMBIOS_CHANGE_REGION_SIZE, 0xFF);
  }
  mStore.SpareBlank = AllErased(Spare, SMBIOS_CHANGE_REGION_SIZE);
  if (SmbiosChangeListSource(mRegionBuffer, Spare) == Spare) {
    mStore.FromSpare = TRUE;
    mStore.RegionMatches = CompareMem(mRegionBuffer, Spare, SMBIOS_CHANGE_LIST_CAPACITY) == 0 &&
                           AllErased(mRegionBuffer + SMBIOS_CHANGE_LIST_CAPACITY,
                                     SMBIOS_CHANGE_REGION_SIZE - SMBIOS_CHANGE_LIST_CAPACITY);
    CopyMem(mRegionBuffer, Spare, SMBIOS_CHANGE_LIST_CAPACITY);
    SetMem(mRegionBuffer + SMBIOS_CHANGE_LIST_CAPACITY, SMBIOS_CHANGE_REGION_SIZE - SMBIOS_CHANGE_LIST_CAPACITY,
           0xFF);
  }
  UINTN Offset = 0;
  for (UINTN Length; (Length = SmbiosChangeRecordAt(mRegionBuffer, SMBIOS_CHANGE_REGION_SIZE, Offset)) != 0;) {
    EFI_STATUS Status =
        ChangeListTake((const DMI_CHANGE_HEADER *)(mRegionBuffer + Offset + sizeof(SMBIOS_CHANGE_RECORD_HEADER)));
    if (EFI_ERROR(Status)) {
      // A list that cannot be held whole in SMRAM must not be compacted from a part of it.
      ASSERT_EFI_ERROR(Status);
      ChangeListEmpty();
      mStore.Readable = FALSE;
      return;
    }
    mStore.LastRecord = Offset;
    Offset += Length;
  }
  mStore.ListEnd = Offset;
  // What lies after the list: a record cut short must not be built upon. (A spare's bytes after its list
  // are erased when this driver wrote it; a region that holds the same bytes is then erased there too.)
  mStore.Clean = AllErased(mRegionBuffer + Offset, SMBIOS_CHANGE_REGION_SIZE - Offset);
}

// ---- Plan and executor ----

typedef enum { StoreErase, StoreWrite } STORE_STEP_KIND;

typedef struct {
  STORE_STEP_KIND Kind;
  UINT64 Address;
  const UINT8 *Bytes;  // what a write programs
  UINTN Length;
} STORE_STEP;

// A finished compaction (3 steps) and a compaction (7) at most.
#define STORE_PLAN_STEPS_MAX 12

typedef struct {
  UINTN Count;
  UINTN MustHold;    // the steps up to the commit: once they hold, so does the new list
  BOOLEAN Overflow;  // a step did not fit: the plan is not run
  STORE_STEP Steps[STORE_PLAN_STEPS_MAX];
} STORE_PLAN;

static VOID PlanStep(STORE_PLAN *Plan, STORE_STEP_KIND Kind, UINT64 Address, const UINT8 *Bytes, UINTN Length) {
  if (Kind == StoreWrite && Length == 0) {
    return;
  }
  if (Plan->Count == STORE_PLAN_STEPS_MAX) {
    Plan->Overflow = TRUE;
    return;
  }
  Plan->Steps[Plan->Count++] = {Kind, Address, Bytes, Length};
}

static VOID PlanCommit(STORE_PLAN *Plan) { Plan->MustHold = Plan->Count; }

// A compaction that a cut stopped after its seal: the spare's list into the region, the spare retired.
static VOID PlanFinishCompaction(STORE_PLAN *Plan) {
  if (!mStore.RegionMatches) {
    PlanStep(Plan, StoreErase, SMBIOS_CHANGE_REGION_ADDRESS, NULL, SMBIOS_CHANGE_REGION_SIZE);
    PlanStep(Plan, StoreWrite, SMBIOS_CHANGE_REGION_ADDRESS, mRegionBuffer, mStore.ListEnd);
  }
  PlanStep(Plan, StoreWrite, SMBIOS_CHANGE_SPARE_ADDRESS + SMBIOS_CHANGE_LIST_CAPACITY + sizeof(UINT32), mRetired,
           sizeof(mRetired));
  mStore.SpareBlank = FALSE;
}

// Record (Length bytes) behind the list: everything but its 55AAh word, then the word.
static VOID PlanAppend(STORE_PLAN *Plan, const UINT8 *Record, UINTN Length) {
  UINT64 Address = SMBIOS_CHANGE_REGION_ADDRESS + mStore.ListEnd;
  PlanStep(Plan, StoreWrite, Address + 2, Record + 2, Length - 2);
  PlanStep(Plan, StoreWrite, Address, Record, 2);
  PlanCommit(Plan);
}

// The compacted list (TotalLen bytes in Image, FFh up to the capacity, the trailer after) through the
// spare: sealed there before the region is erased, the seal retired once the region holds it.
static VOID PlanCompaction(STORE_PLAN *Plan, const UINT8 *Image, UINTN TotalLen) {
  if (mStore.NoSpare) {
    PlanStep(Plan, StoreErase, SMBIOS_CHANGE_REGION_ADDRESS, NULL, SMBIOS_CHANGE_REGION_SIZE);
    PlanStep(Plan, StoreWrite, SMBIOS_CHANGE_REGION_ADDRESS, Image, TotalLen);
    PlanCommit(Plan);
    return;
  }
  if (!mStore.SpareBlank) {
    PlanStep(Plan, StoreErase, SMBIOS_CHANGE_SPARE_ADDRESS, NULL, SMBIOS_CHANGE_REGION_SIZE);
  }
  PlanStep(Plan, StoreWrite, SMBIOS_CHANGE_SPARE_ADDRESS, Image, TotalLen);
  PlanStep(Plan, StoreWrite, SMBIOS_CHANGE_SPARE_ADDRESS + SMBIOS_CHANGE_LIST_CAPACITY,
           Image + SMBIOS_CHANGE_LIST_CAPACITY, sizeof(UINT32));
  PlanStep(Plan, StoreWrite, SMBIOS_CHANGE_SPARE_ADDRESS + SMBIOS_CHANGE_LIST_CAPACITY + sizeof(UINT32),
           Image + SMBIOS_CHANGE_LIST_CAPACITY + sizeof(UINT32), sizeof(UINT32));
  PlanCommit(Plan);
  PlanStep(Plan, StoreErase, SMBIOS_CHANGE_REGION_ADDRESS, NULL, SMBIOS_CHANGE_REGION_SIZE);
  PlanStep(Plan, StoreWrite, SMBIOS_CHANGE_REGION_ADDRESS, Image, TotalLen);
  PlanStep(Plan, StoreWrite, SMBIOS_CHANGE_SPARE_ADDRESS + SMBIOS_CHANGE_LIST_CAPACITY + sizeof(UINT32), mRetired,
           sizeof(mRetired));
}

// Whether the part holds what the step asked for; a second read decides when the first differs.
static BOOLEAN StepHolds(const STORE_STEP *Step) {
  for (UINTN Attempt = 0; Attempt < 2; Attempt++) {
    UINTN Size = Step->Length;
    SetMem(mRegionReadBuffer, Size, 0x00);
    EFI_STATUS Status = mSmmFlashAccess->Read(mSmmFlashAccess, (UINTN)Step->Address, mRegionReadBuffer, &Size, 1);
    if (EFI_ERROR(Status) || Size != Step->Length) {
      continue;
    }
    BOOLEAN Holds = Step->Kind == StoreErase ? AllErased(mRegionReadBuffer, Size)
                                             : CompareMem(mRegionReadBuffer, Step->Bytes, Size) == 0;
    if (Holds) {
      return TRUE;
    }
  }
  return FALSE;
}

// Runs the plan step by step, each one read back: what the part holds decides, not what it answered.
// A step that fails up to the commit fails the plan (the old list holds); after it, the new list holds
// and the next request finishes what is left.
static EFI_STATUS RunPlan(const STORE_PLAN *Plan) {
  if (Plan->Overflow) {
    return EFI_BUFFER_TOO_SMALL;
  }
  for (UINTN Index = 0; Index < Plan->Count; Index++) {
    const STORE_STEP *Step = &Plan->Steps[Index];
    EFI_STATUS Status = (Step->Kind == StoreErase)
                            ? mSmmFlashAccess->Erase(mSmmFlashAccess, (UINTN)Step->Address, Step->Length, 1)
                            : mSmmFlashAccess->Write(mSmmFlashAccess, (UINTN)Step->Address, (VOID *)Step->Bytes,
                                                     Step->Length, 1);
    if (!StepHolds(Step)) {
      DEBUG((DEBUG_ERROR, "SMBIOS change region: %a at %lX failed (%r)\n",
             Step->Kind == StoreErase ? "erase" : "write", Step->Address, Status));
      if (Index >= Plan->MustHold) {
        return EFI_SUCCESS;
      }
      return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
    }
  }
  return EFI_SUCCESS;
}

// Whether the record of Change fits behind the log, where nothing has been programmed yet.
static BOOLEAN AppendFits(const DMI_CHANGE_HEADER *Change) {
  return mStore.Clean && mStore.ListEnd <= SMBIOS_CHANGE_LIST_CAPACITY &&
         ChangeRecordLength(Change) <= SMBIOS_CHANGE_LIST_CAPACITY - mStore.ListEnd;
}

// Whether the log ends with the record of Change: the same change of a field again holds already. (An
// add makes another structure; a delete again may cancel nothing, so the list would differ from the log.)
static BOOLEAN LogEndsWith(const DMI_CHANGE_HEADER *Change) {
  UINTN Length = ChangeRecordLength(Change);
  BOOLEAN FieldChange = Change->Command != DMI_ADD_STRUCTURE && Change->Command != DMI_DELETE_STRUCTURE;
  // Not behind a record cut short: that region is compacted by the next persist, this one too.
  return FieldChange && mStore.Clean && mStore.ListEnd - mStore.LastRecord == Length &&
         CompareMem(mRegionBuffer + mStore.LastRecord + sizeof(SMBIOS_CHANGE_RECORD_HEADER), Change,
                    Length - sizeof(SMBIOS_CHANGE_RECORD_HEADER)) == 0;
}

BOOLEAN ChangeStoreFits(const DMI_CHANGE_HEADER *Change) {
  if (!mStore.Readable) {
    return FALSE;
  }
  return LogEndsWith(Change) || AppendFits(Change) || ChangeListLength(Change) <= SMBIOS_CHANGE_LIST_CAPACITY;
}

EFI_STATUS PersistChange(const DMI_CHANGE_HEADER *Change) {
  if (Change == NULL || mRegionBuffer == NULL || mWorkArea == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (mSmmFlashAccess == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (!mStore.Readable) {
    return EFI_DEVICE_ERROR;
  }
  if (!ChangeStoreFits(Change)) {
    // Never a partial record list: the region keeps what it holds.
    DebugAssert(__FILE__, __LINE__, "TotalLen <= mSmbiosRegionSize");
    return EFI_BAD_BUFFER_SIZE;
  }
  BOOLEAN Repeated = LogEndsWith(Change);
  BOOLEAN Appends = AppendFits(Change);
  EFI_STATUS Status = ChangeListTake(Change);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The work area is free once every table has checked the change: it takes the new bytes.
  UINT8 *Image = mWorkArea;
  SetMem(Image, SMBIOS_CHANGE_REGION_SIZE, 0xFF);
  STORE_PLAN Plan;
  ZeroMem(&Plan, sizeof(Plan));
  if (mStore.FromSpare) {
    PlanFinishCompaction(&Plan);
    PlanCommit(&Plan);
  }
  if (Repeated) {
    // What the request asks for holds before any step.
    Plan.MustHold = 0;
  } else if (Appends) {
    UINTN Length = ChangeRecordLength(Change);
    WriteUnaligned<UINT16>(Image, SMBIOS_CHANGE_RECORD_SIGNATURE);
    WriteUnaligned<UINT16>(Image + 2, (UINT16)Length);
    CopyMem(Image + sizeof(SMBIOS_CHANGE_RECORD_HEADER), Change, Length - sizeof(SMBIOS_CHANGE_RECORD_HEADER));
    PlanAppend(&Plan, Image, Length);
  } else {
    UINTN TotalLen = ChangeListSerialize(Image, SMBIOS_CHANGE_LIST_CAPACITY);
    if (TotalLen != ChangeListLength(NULL)) {
      return EFI_BAD_BUFFER_SIZE;
    }
    SMBIOS_CHANGE_SPARE_TRAILER Trailer = {CalculateCrc32(Image, SMBIOS_CHANGE_LIST_CAPACITY),
                                           SMBIOS_CHANGE_SPARE_SIGNATURE};
    CopyMem(Image + SMBIOS_CHANGE_LIST_CAPACITY, &Trailer, sizeof(Trailer));
    PlanCompaction(&Plan, Image, TotalLen);
  }
  Status = RunPlan(&Plan);
  // The next request reads the flash again; nothing is built on what this one assumed.
  mStore.Readable = FALSE;
  return Status;
}
