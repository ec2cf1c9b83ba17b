// An update as values: what a command asks to be written (areas, guarded volumes, kept ranges), the plan
// that turns it into the part's erase blocks in a power-safe order, and the executor that runs a plan
// through the flash protocol and reads every write back.
#pragma once

#include "FirmwareImageLayout.h"
#include "Protocol/VornFirmware.h"

// The smallest range the flash protocol erases.
#define FLASH_ERASE_BLOCK 0x1000U
// Areas show their progress, and merge their erases, in blocks of this size from the area's start.
#define FLASH_AREA_BLOCK_SIZE 0x10000U

// One area a command writes: Size bytes of Source to flash offset Offset, then FFh up to FillEnd
// within the area's last 64 KiB block (the rest of a logo block's first piece); bytes of the flash
// around it are kept.
typedef struct {
  UINT32 Offset;
  UINT64 Size;
  const UINT8 *Source;
  UINT64 FillEnd;
  CHAR16 Title[BIOS_INFO_NAME_LENGTH + 1];
} FLASH_AREA;

typedef struct {
  UINT64 Offset;
  UINT64 Size;
} FLASH_RANGE;

#define FLASH_REQUEST_MAX_AREAS 64
#define FLASH_REQUEST_MAX_RANGES 16

// What a command wants: its areas in order; the firmware volumes whose signature (at +28h) must read
// FFFFFFFFh while any of their erase blocks change and be written last; ranges of the flash that must
// not change and must never be erased.
typedef struct {
  FLASH_AREA Areas[FLASH_REQUEST_MAX_AREAS];
  UINT32 AreaCount;
  FLASH_RANGE Volumes[FLASH_REQUEST_MAX_RANGES];
  UINT32 VolumeCount;
  FLASH_RANGE Kept[FLASH_REQUEST_MAX_RANGES];
  UINT32 KeptCount;
} FLASH_REQUEST;

typedef enum {
  FLASH_STEP_PROGRESS,  // "\r%s   (%d%%)"
  FLASH_STEP_REWRITE,   // erase Size bytes, program WriteSize of them, read Size back
  FLASH_STEP_PROGRAM,   // program Size erased bytes, read them back
  FLASH_STEP_DONE,      // "\r%s Success!\n"
} FLASH_STEP_KIND;

typedef struct {
  FLASH_STEP_KIND Kind;
  UINT32 Area;
  UINT32 Offset;
  UINT32 Size;
  UINT32 WriteSize;
  UINT32 Percent;
  const UINT8 *Data;  // Size bytes the flash holds at Offset afterwards
} FLASH_STEP;

// Why a request cannot be planned; the command prints it.
typedef enum {
  FLASH_PLAN_OK,
  FLASH_PLAN_OUTSIDE,            // an area outside the flash
  FLASH_PLAN_KEPT_WRITTEN,       // an area changes a kept range
  FLASH_PLAN_KEPT_ERASED,        // a changed erase block holds bytes of a kept range
  FLASH_PLAN_VOLUMES_SHARE,      // two volumes would be invalid at once
  FLASH_PLAN_NO_MEMORY,
} FLASH_PLAN_PROBLEM;

typedef struct {
  FLASH_STEP *Steps;
  UINT32 StepCount;
  UINT32 StepCapacity;
  // The areas' titles point into the request, which outlives its plan.
  const CHAR16 *Titles[FLASH_REQUEST_MAX_AREAS];
  UINT8 **Owned;  // the erase blocks the plan composed (neighbour bytes, FFh signatures)
  UINT32 OwnedCount;
  UINT32 OwnedCapacity;
  FLASH_PLAN_PROBLEM Problem;
  UINT64 ProblemOffset;
} FLASH_PLAN;

// The plan for Request over a flash that holds Flash (FlashSize bytes) now: per area its progress steps,
// each run of changed erase blocks erased once, written and read back, a guarded volume's signature
// erase block first without the signature and the signature last. Nothing is read or written here.
// EFI_SUCCESS, or an error with Plan->Problem set; FreePlan in both cases.
EFI_STATUS PlanUpdate(const FLASH_REQUEST *Request, const UINT8 *Flash, UINT32 FlashSize, FLASH_PLAN *Plan);
VOID FreePlan(FLASH_PLAN *Plan);
// The line that says why a request was refused.
VOID PrintPlanProblem(const FLASH_PLAN *Plan);
// Runs the plan: every write is read back (a difference is EFI_DEVICE_ERROR). At the first failure
// "\r%s Fail!\n" with the area's title, and its status; later steps are not run.
EFI_STATUS ExecutePlan(VORN_SMI_FLASH_PROTOCOL *Protocol, const FLASH_PLAN *Plan);
// PlanUpdate, then ExecutePlan; a refusal prints its line and "\r%s Fail!\n" for the first area.
EFI_STATUS PlanAndExecute(VORN_SMI_FLASH_PROTOCOL *Protocol, const FLASH_REQUEST *Request, const UINT8 *Flash,
                          UINT32 FlashSize);
