// The planner: a request over the flash's current bytes becomes steps in the part's erase blocks. Each
// area's erase blocks are compared with what it wants there (its bytes, FFh after them, the neighbours'
// bytes as the flash holds them); only blocks that differ are erased. A volume is opened (its signature
// erase block written without the signature) before its first changed block and closed (the signature
// programmed) after its last, one volume at a time, so every cut leaves one of them valid.
#include "UpdatePlan.h"

#include "MemoryLib.h"
#include "PrintLib.h"

namespace {

BOOLEAN Grow(VOID **Array, UINT32 *Capacity, UINT32 Count, UINTN Element) {
  if (Count < *Capacity) {
    return TRUE;
  }
  UINT32 Wanted = *Capacity == 0 ? 64 : *Capacity * 2;
  VOID *Larger = ReallocatePool((UINTN)*Capacity * Element, (UINTN)Wanted * Element, *Array);
  if (Larger == nullptr) {
    return FALSE;
  }
  *Array = Larger;
  *Capacity = Wanted;
  return TRUE;
}

BOOLEAN Overlaps(UINT64 Start, UINT64 End, UINT64 OtherStart, UINT64 OtherEnd) {
  return Start < OtherEnd && OtherStart < End;
}

// The planner's own state while it works.
struct PLANNER {
  const FLASH_REQUEST *Request;
  const UINT8 *Flash;
  UINT32 FlashSize;
  UINT64 Fill[FLASH_REQUEST_MAX_AREAS];  // where each area's FFh ends
  FLASH_PLAN *Plan;
  FLASH_STEP *Units;  // the first pass: progress, changed erase blocks, done
  UINT32 UnitCount;
  UINT32 UnitCapacity;
};

BOOLEAN Append(FLASH_STEP **Steps, UINT32 *Count, UINT32 *Capacity, const FLASH_STEP &Step) {
  if (!Grow((VOID **)Steps, Capacity, *Count, sizeof(FLASH_STEP))) {
    return FALSE;
  }
  (*Steps)[(*Count)++] = Step;
  return TRUE;
}

// What the erase block at Unit must hold once every area is written.
VOID Compose(const PLANNER *Planner, UINT32 Unit, UINT32 Length, UINT8 *Wanted) {
  CopyMem(Wanted, Planner->Flash + Unit, Length);
  const FLASH_REQUEST *Request = Planner->Request;
  for (UINT32 Index = 0; Index < Request->AreaCount; Index++) {
    const FLASH_AREA *Area = &Request->Areas[Index];
    UINT64 End = Area->Offset + Area->Size;
    UINT64 From = Area->Offset > Unit ? Area->Offset : Unit;
    UINT64 To = Planner->Fill[Index] < (UINT64)Unit + Length ? Planner->Fill[Index] : (UINT64)Unit + Length;
    for (UINT64 At = From; At < To; At++) {
      Wanted[At - Unit] = At < End ? Area->Source[At - Area->Offset] : 0xFF;
    }
  }
}

// The bytes Wanted as the plan keeps them: inside an area's source when they are that, else a copy.
const UINT8 *Keep(PLANNER *Planner, UINT32 Unit, UINT32 Length, const UINT8 *Wanted) {
  const FLASH_REQUEST *Request = Planner->Request;
  for (UINT32 Index = Request->AreaCount; Index-- > 0;) {
    const FLASH_AREA *Area = &Request->Areas[Index];
    if (Area->Offset <= Unit && (UINT64)Unit + Length <= Area->Offset + Area->Size) {
      const UINT8 *Source = Area->Source + (Unit - Area->Offset);
      if (CompareMem(Source, Wanted, Length) == 0) {
        return Source;
      }
      break;
    }
  }
  FLASH_PLAN *Plan = Planner->Plan;
  if (!Grow((VOID **)&Plan->Owned, &Plan->OwnedCapacity, Plan->OwnedCount, sizeof(UINT8 *))) {
    return nullptr;
  }
  UINT8 *Copy = (UINT8 *)AllocateCopyPool(Length, Wanted);
  if (Copy != nullptr) {
    Plan->Owned[Plan->OwnedCount++] = Copy;
  }
  return Copy;
}

EFI_STATUS Refuse(FLASH_PLAN *Plan, FLASH_PLAN_PROBLEM Problem, UINT64 Offset) {
  Plan->Problem = Problem;
  Plan->ProblemOffset = Offset;
  return Problem == FLASH_PLAN_NO_MEMORY ? EFI_OUT_OF_RESOURCES : EFI_ACCESS_DENIED;
}

UINT32 UnitLength(const PLANNER *Planner, UINT32 Unit) {
  return Planner->FlashSize - Unit < FLASH_ERASE_BLOCK ? Planner->FlashSize - Unit : FLASH_ERASE_BLOCK;
}

// One erase block of an area: nothing when it holds what is wanted, else a changed block.
EFI_STATUS PlanUnit(PLANNER *Planner, UINT32 AreaIndex, UINT32 Unit, UINT8 *Wanted) {
  UINT32 Length = UnitLength(Planner, Unit);
  Compose(Planner, Unit, Length, Wanted);
  if (CompareMem(Wanted, Planner->Flash + Unit, Length) == 0) {
    return EFI_SUCCESS;
  }
  const FLASH_REQUEST *Request = Planner->Request;
  for (UINT32 Index = 0; Index < Request->KeptCount; Index++) {
    const FLASH_RANGE *Kept = &Request->Kept[Index];
    if (Overlaps(Unit, (UINT64)Unit + Length, Kept->Offset, Kept->Offset + Kept->Size)) {
      return Refuse(Planner->Plan, FLASH_PLAN_KEPT_ERASED, Unit);
    }
  }
  const UINT8 *Data = Keep(Planner, Unit, Length, Wanted);
  if (Data == nullptr) {
    return Refuse(Planner->Plan, FLASH_PLAN_NO_MEMORY, Unit);
  }
  FLASH_STEP Step = {FLASH_STEP_REWRITE, AreaIndex, Unit, Length, Length, 0, Data};
  return Append(&Planner->Units, &Planner->UnitCount, &Planner->UnitCapacity, Step)
             ? EFI_SUCCESS
             : Refuse(Planner->Plan, FLASH_PLAN_NO_MEMORY, Unit);
}

// The first pass: per area its progress lines and its changed erase blocks, each block planned once.
EFI_STATUS PlanAreas(PLANNER *Planner, UINT8 *Planned, UINT8 *Wanted) {
  const FLASH_REQUEST *Request = Planner->Request;
  for (UINT32 Index = 0; Index < Request->AreaCount; Index++) {
    const FLASH_AREA *Area = &Request->Areas[Index];
    UINT64 Blocks = Area->Size / FLASH_AREA_BLOCK_SIZE;
    UINT64 Pieces = (Area->Size + FLASH_AREA_BLOCK_SIZE - 1) / FLASH_AREA_BLOCK_SIZE;
    UINT64 End = Planner->Fill[Index];
    for (UINT64 Piece = 0; Piece < Pieces; Piece++) {
      if (Piece < Blocks) {
        FLASH_STEP Progress = {FLASH_STEP_PROGRESS, Index, 0, 0, 0, (UINT32)(Piece * 100 / Blocks), nullptr};
        if (!Append(&Planner->Units, &Planner->UnitCount, &Planner->UnitCapacity, Progress)) {
          return Refuse(Planner->Plan, FLASH_PLAN_NO_MEMORY, Area->Offset);
        }
      }
      UINT64 From = Area->Offset + Piece * FLASH_AREA_BLOCK_SIZE;
      UINT64 To = From + FLASH_AREA_BLOCK_SIZE < End ? From + FLASH_AREA_BLOCK_SIZE : End;
      for (UINT64 Unit = From / FLASH_ERASE_BLOCK * FLASH_ERASE_BLOCK; Unit < To; Unit += FLASH_ERASE_BLOCK) {
        if (Planned[Unit / FLASH_ERASE_BLOCK] != 0) {
          continue;
        }
        Planned[Unit / FLASH_ERASE_BLOCK] = 1;
        EFI_STATUS Status = PlanUnit(Planner, Index, (UINT32)Unit, Wanted);
        if (EFI_ERROR(Status)) {
          return Status;
        }
      }
    }
    FLASH_STEP Done = {FLASH_STEP_DONE, Index, 0, 0, 0, 0, nullptr};
    if (!Append(&Planner->Units, &Planner->UnitCount, &Planner->UnitCapacity, Done)) {
      return Refuse(Planner->Plan, FLASH_PLAN_NO_MEMORY, Area->Offset);
    }
  }
  return EFI_SUCCESS;
}

// A guarded volume: its signature's words and the erase block that holds them.
struct GUARD {
  UINT64 Start;
  UINT64 End;
  UINT32 SigStart;  // the 32-bit words that hold the signature
  UINT32 SigEnd;
  UINT32 SigUnit;
  INT64 First;      // index of its first and last changed block in the first pass; -1: none
  INT64 Last;
};

BOOLEAN TrimmedAppend(FLASH_PLAN *Plan, FLASH_STEP Step) {
  if (Step.Kind == FLASH_STEP_REWRITE) {
    // After the erase only what is not FFh needs programming.
    UINT32 Size = Step.Size;
    while (Size > 0 && Step.Data[Size - 1] == 0xFF) {
      Size--;
    }
    Step.WriteSize = (Size + 3) & ~3U;
    FLASH_STEP *Last = Plan->StepCount > 0 ? &Plan->Steps[Plan->StepCount - 1] : nullptr;
    // A run of changed blocks is one erase, one write and one read.
    if (Last != nullptr && Last->Kind == FLASH_STEP_REWRITE && Last->Area == Step.Area &&
        Last->Offset + Last->Size == Step.Offset && Last->Size + Step.Size <= FLASH_AREA_BLOCK_SIZE) {
      if (Last->Data + Last->Size != Step.Data) {
        // Blocks composed apart are joined in one copy, so that the run stays one erase.
        UINT8 *Joined = (UINT8 *)AllocatePool(Last->Size + Step.Size);
        if (Joined == nullptr || !Grow((VOID **)&Plan->Owned, &Plan->OwnedCapacity, Plan->OwnedCount, sizeof(UINT8 *))) {
          if (Joined != nullptr) {
            FreePool(Joined);
          }
          return FALSE;
        }
        CopyMem(Joined, Last->Data, Last->Size);
        CopyMem(Joined + Last->Size, Step.Data, Step.Size);
        Plan->Owned[Plan->OwnedCount++] = Joined;
        Last->Data = Joined;
      }
      Last->WriteSize = Step.WriteSize != 0 ? Last->Size + Step.WriteSize : Last->WriteSize;
      Last->Size += Step.Size;
      return TRUE;
    }
  }
  return Append(&Plan->Steps, &Plan->StepCount, &Plan->StepCapacity, Step);
}

// The second pass: the changed blocks in order, each volume opened before its first and closed after
// its last; a changed block over a volume that is not open would leave it damaged under a valid
// signature, so the request is refused.
EFI_STATUS EmitSteps(PLANNER *Planner, GUARD *Guards, UINT32 GuardCount, UINT8 *Wanted) {
  FLASH_PLAN *Plan = Planner->Plan;
  INT64 Open = -1;
  for (UINT32 Index = 0; Index < Planner->UnitCount; Index++) {
    FLASH_STEP Step = Planner->Units[Index];
    UINT32 AreaIndex = Step.Area;
    if (Step.Kind == FLASH_STEP_REWRITE) {
      for (UINT32 Which = 0; Which < GuardCount; Which++) {
        GUARD *Guard = &Guards[Which];
        if (Guard->First != (INT64)Index) {
          continue;
        }
        if (Open >= 0) {
          return Refuse(Plan, FLASH_PLAN_VOLUMES_SHARE, Step.Offset);
        }
        Open = Which;
        // The signature's erase block as it ends, with FFh for the signature, before anything else.
        UINT32 Length = UnitLength(Planner, Guard->SigUnit);
        Compose(Planner, Guard->SigUnit, Length, Wanted);
        SetMem(Wanted + (Guard->Start + FV_SIGNATURE_OFFSET - Guard->SigUnit), sizeof(UINT32), 0xFF);
        if (Step.Offset == Guard->SigUnit) {
          Planner->Units[Index].Kind = FLASH_STEP_DONE;  // replaced by the copy without the signature
          Planner->Units[Index].Area = UINT32_MAX;
        } else {
          for (UINT32 Later = Index + 1; Later < Planner->UnitCount; Later++) {
            if (Planner->Units[Later].Kind == FLASH_STEP_REWRITE && Planner->Units[Later].Offset == Guard->SigUnit) {
              Planner->Units[Later].Kind = FLASH_STEP_DONE;
              Planner->Units[Later].Area = UINT32_MAX;
            }
          }
        }
        for (UINT32 Other = 0; Other < Planner->Request->VolumeCount; Other++) {
          const FLASH_RANGE *Volume = &Planner->Request->Volumes[Other];
          if (Volume->Offset != Guard->Start &&
              Overlaps(Guard->SigUnit, (UINT64)Guard->SigUnit + Length, Volume->Offset, Volume->Offset + Volume->Size)) {
            return Refuse(Plan, FLASH_PLAN_VOLUMES_SHARE, Guard->SigUnit);
          }
        }
        if (CompareMem(Wanted, Planner->Flash + Guard->SigUnit, Length) != 0) {
          UINT8 *Copy = (UINT8 *)AllocateCopyPool(Length, Wanted);
          if (Copy == nullptr ||
              !Grow((VOID **)&Plan->Owned, &Plan->OwnedCapacity, Plan->OwnedCount, sizeof(UINT8 *))) {
            if (Copy != nullptr) {
              FreePool(Copy);
            }
            return Refuse(Plan, FLASH_PLAN_NO_MEMORY, Guard->SigUnit);
          }
          Plan->Owned[Plan->OwnedCount++] = Copy;
          FLASH_STEP Invalidate = {FLASH_STEP_REWRITE, Step.Area, Guard->SigUnit, Length, Length, 0, Copy};
          if (!TrimmedAppend(Plan, Invalidate)) {
            return Refuse(Plan, FLASH_PLAN_NO_MEMORY, Guard->SigUnit);
          }
        }
      }
      Step = Planner->Units[Index];
      if (Step.Kind == FLASH_STEP_REWRITE) {
        for (UINT32 Which = 0; Which < GuardCount; Which++) {
          if ((INT64)Which != Open && Overlaps(Step.Offset, (UINT64)Step.Offset + Step.Size, Guards[Which].Start,
                                               Guards[Which].End)) {
            return Refuse(Plan, FLASH_PLAN_VOLUMES_SHARE, Step.Offset);
          }
        }
        if (!TrimmedAppend(Plan, Step)) {
          return Refuse(Plan, FLASH_PLAN_NO_MEMORY, Step.Offset);
        }
      }
    } else if (Step.Area != UINT32_MAX && !TrimmedAppend(Plan, Step)) {
      return Refuse(Plan, FLASH_PLAN_NO_MEMORY, 0);
    }
    if (Open >= 0 && Guards[Open].Last == (INT64)Index) {
      GUARD *Guard = &Guards[Open];
      Open = -1;
      UINT32 Length = UnitLength(Planner, Guard->SigUnit);
      Compose(Planner, Guard->SigUnit, Length, Wanted);
      UINT32 Words = Guard->SigEnd - Guard->SigStart;
      const UINT8 *Signature = Wanted + (Guard->SigStart - Guard->SigUnit);
      BOOLEAN Erased = TRUE;
      for (UINT32 Byte = 0; Byte < Words; Byte++) {
        Erased = Erased && Signature[Byte] == 0xFF;
      }
      if (Erased) {
        continue;
      }
      const UINT8 *Data = Keep(Planner, Guard->SigStart, Words, Signature);
      FLASH_STEP Program = {FLASH_STEP_PROGRAM, AreaIndex, Guard->SigStart, Words, Words, 0, Data};
      if (Data == nullptr || !TrimmedAppend(Plan, Program)) {
        return Refuse(Plan, FLASH_PLAN_NO_MEMORY, Guard->SigStart);
      }
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS PlanUpdate(const FLASH_REQUEST *Request, const UINT8 *Flash, UINT32 FlashSize, FLASH_PLAN *Plan) {
  ZeroMem(Plan, sizeof(*Plan));
  PLANNER Planner;
  ZeroMem(&Planner, sizeof(Planner));
  Planner.Request = Request;
  Planner.Flash = Flash;
  Planner.FlashSize = FlashSize;
  Planner.Plan = Plan;
  for (UINT32 Index = 0; Index < Request->AreaCount; Index++) {
    const FLASH_AREA *Area = &Request->Areas[Index];
    Plan->Titles[Index] = Area->Title;
    if (Area->Offset > FlashSize || Area->Size > FlashSize - Area->Offset) {
      return Refuse(Plan, FLASH_PLAN_OUTSIDE, Area->Offset);
    }
    UINT64 End = Area->Offset + Area->Size;
    UINT64 BlockEnd = Area->Offset + (Area->Size + FLASH_AREA_BLOCK_SIZE - 1) / FLASH_AREA_BLOCK_SIZE * FLASH_AREA_BLOCK_SIZE;
    UINT64 Fill = Area->FillEnd < BlockEnd ? Area->FillEnd : BlockEnd;
    Fill = Fill < End ? End : Fill;
    Planner.Fill[Index] = Fill < FlashSize ? Fill : FlashSize;
    for (UINT32 Which = 0; Which < Request->KeptCount; Which++) {
      const FLASH_RANGE *Kept = &Request->Kept[Which];
      if (Overlaps(Area->Offset, Planner.Fill[Index], Kept->Offset, Kept->Offset + Kept->Size)) {
        return Refuse(Plan, FLASH_PLAN_KEPT_WRITTEN, Kept->Offset);
      }
    }
  }
  UINT8 *Planned = (UINT8 *)AllocateZeroPool(FlashSize / FLASH_ERASE_BLOCK + 1);
  UINT8 *Wanted = (UINT8 *)AllocatePool(FLASH_ERASE_BLOCK);
  EFI_STATUS Status = Planned != nullptr && Wanted != nullptr ? PlanAreas(&Planner, Planned, Wanted)
                                                              : Refuse(Plan, FLASH_PLAN_NO_MEMORY, 0);
  GUARD Guards[FLASH_REQUEST_MAX_RANGES];
  UINT32 GuardCount = 0;
  for (UINT32 Index = 0; !EFI_ERROR(Status) && Index < Request->VolumeCount; Index++) {
    const FLASH_RANGE *Volume = &Request->Volumes[Index];
    if (Volume->Size < FV_SIGNATURE_OFFSET + sizeof(UINT32) || Volume->Offset > FlashSize ||
        Volume->Size > FlashSize - Volume->Offset) {
      continue;
    }
    GUARD *Guard = &Guards[GuardCount];
    Guard->Start = Volume->Offset;
    Guard->End = Volume->Offset + Volume->Size;
    Guard->SigStart = (UINT32)((Guard->Start + FV_SIGNATURE_OFFSET) & ~3ULL);
    Guard->SigEnd = (UINT32)((Guard->Start + FV_SIGNATURE_OFFSET + sizeof(UINT32) + 3) & ~3ULL);
    Guard->SigUnit = Guard->SigStart / FLASH_ERASE_BLOCK * FLASH_ERASE_BLOCK;
    if ((Guard->SigEnd - 1) / FLASH_ERASE_BLOCK * FLASH_ERASE_BLOCK != Guard->SigUnit) {
      // A signature across two erase blocks cannot be invalidated in one.
      Status = Refuse(Plan, FLASH_PLAN_VOLUMES_SHARE, Guard->SigStart);
      break;
    }
    Guard->First = -1;
    Guard->Last = -1;
    for (UINT32 Unit = 0; Unit < Planner.UnitCount; Unit++) {
      const FLASH_STEP *Step = &Planner.Units[Unit];
      if (Step->Kind == FLASH_STEP_REWRITE && Overlaps(Step->Offset, (UINT64)Step->Offset + Step->Size, Guard->Start, Guard->End)) {
        Guard->First = Guard->First < 0 ? Unit : Guard->First;
        Guard->Last = Unit;
      }
    }
    if (Guard->First >= 0) {
      GuardCount++;
    }
  }
  if (!EFI_ERROR(Status)) {
    Status = EmitSteps(&Planner, Guards, GuardCount, Wanted);
  }
  if (Planned != nullptr) {
    FreePool(Planned);
  }
  if (Wanted != nullptr) {
    FreePool(Wanted);
  }
  if (Planner.Units != nullptr) {
    FreePool(Planner.Units);
  }
  if (EFI_ERROR(Status)) {
    // A refused request has no steps: nothing of it may run.
    FLASH_PLAN_PROBLEM Problem = Plan->Problem;
    UINT64 Offset = Plan->ProblemOffset;
    FreePlan(Plan);
    Plan->Problem = Problem;
    Plan->ProblemOffset = Offset;
  }
  return Status;
}

VOID FreePlan(FLASH_PLAN *Plan) {
  for (UINT32 Index = 0; Index < Plan->OwnedCount; Index++) {
    FreePool(Plan->Owned[Index]);
  }
  if (Plan->Owned != nullptr) {
    FreePool(Plan->Owned);
  }
  if (Plan->Steps != nullptr) {
    FreePool(Plan->Steps);
  }
  ZeroMem(Plan, sizeof(*Plan));
}

VOID PrintPlanProblem(const FLASH_PLAN *Plan) {
  switch (Plan->Problem) {
    case FLASH_PLAN_OUTSIDE:
      Print(u"The area at %lXh lies outside the flash\n", Plan->ProblemOffset);
      break;
    case FLASH_PLAN_KEPT_WRITTEN:
      Print(u"The image would write into the region at %lXh that this update keeps\n", Plan->ProblemOffset);
      break;
    case FLASH_PLAN_KEPT_ERASED:
      Print(u"The erase block at %lXh holds bytes of a region this update keeps: it cannot be written\n",
            Plan->ProblemOffset);
      break;
    case FLASH_PLAN_VOLUMES_SHARE:
      Print(u"The erase block at %lXh is shared by two firmware volumes: no order keeps one of them valid\n",
            Plan->ProblemOffset);
      break;
    case FLASH_PLAN_NO_MEMORY:
      Print(u"AllocatePool failed\n");
      break;
    case FLASH_PLAN_OK:
      break;
  }
}
