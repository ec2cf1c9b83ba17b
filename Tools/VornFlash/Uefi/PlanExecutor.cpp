// The executor: a plan's steps through the flash protocol, each write read back, the progress and end
// lines of its areas.
#include "UpdatePlan.h"

#include "MemoryLib.h"
#include "PrintLib.h"

namespace {

// An error unless the flash holds exactly Expected at Offset: a part that drops or garbles a write is
// never reported as updated.
EFI_STATUS Verify(VORN_SMI_FLASH_PROTOCOL *Protocol, const FLASH_STEP *Step, UINT8 *Check) {
  EFI_STATUS Status = Protocol->FlashRead(Protocol, Step->Offset, Check, Step->Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return CompareMem(Check, Step->Data, Step->Size) == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS RunStep(VORN_SMI_FLASH_PROTOCOL *Protocol, const FLASH_PLAN *Plan, const FLASH_STEP *Step, UINT8 *Check) {
  EFI_STATUS Status = EFI_SUCCESS;
  switch (Step->Kind) {
    case FLASH_STEP_PROGRESS:
      Print(u"\r%s   (%d%%)", Plan->Titles[Step->Area], Step->Percent);
      return EFI_SUCCESS;
    case FLASH_STEP_DONE:
      Print(u"\r%s Success!\n", Plan->Titles[Step->Area]);
      return EFI_SUCCESS;
    case FLASH_STEP_REWRITE:
      Status = Protocol->FlashErase(Protocol, Step->Offset, Step->Size);
      if (!EFI_ERROR(Status) && Step->WriteSize != 0) {
        Status = Protocol->FlashWrite(Protocol, Step->Offset, (VOID *)Step->Data, Step->WriteSize);
      }
      break;
    case FLASH_STEP_PROGRAM:
      Status = Protocol->FlashWrite(Protocol, Step->Offset, (VOID *)Step->Data, Step->Size);
      break;
  }
  return EFI_ERROR(Status) ? Status : Verify(Protocol, Step, Check);
}

}  // namespace

EFI_STATUS ExecutePlan(VORN_SMI_FLASH_PROTOCOL *Protocol, const FLASH_PLAN *Plan) {
  UINT8 *Check = (UINT8 *)AllocatePool(FLASH_AREA_BLOCK_SIZE);
  if (Check == nullptr) {
    if (Plan->StepCount > 0) {
      Print(u"\r%s Fail!\n", Plan->Titles[Plan->Steps[0].Area]);
    }
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINT32 Index = 0; Index < Plan->StepCount && !EFI_ERROR(Status); Index++) {
    const FLASH_STEP *Step = &Plan->Steps[Index];
    Status = RunStep(Protocol, Plan, Step, Check);
    if (EFI_ERROR(Status)) {
      Print(u"\r%s Fail!\n", Plan->Titles[Step->Area]);
    }
  }
  FreePool(Check);
  return Status;
}

EFI_STATUS PlanAndExecute(VORN_SMI_FLASH_PROTOCOL *Protocol, const FLASH_REQUEST *Request, const UINT8 *Flash,
                          UINT32 FlashSize) {
  FLASH_PLAN Plan;
  EFI_STATUS Status = PlanUpdate(Request, Flash, FlashSize, &Plan);
  if (EFI_ERROR(Status)) {
    PrintPlanProblem(&Plan);
    if (Request->AreaCount > 0) {
      Print(u"\r%s Fail!\n", Request->Areas[0].Title);
    }
  } else {
    Status = ExecutePlan(Protocol, &Plan);
  }
  FreePlan(&Plan);
  return Status;
}
