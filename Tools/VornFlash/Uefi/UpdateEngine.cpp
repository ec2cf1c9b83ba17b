// The update commands -bfu (with and without -all), -fvmain, -fvsec and -logo, and the pieces the
// preserving updates share with them: each command reads the flash once, turns the image's layout into
// a request, and has it planned and run.
#include "FlashUpdate.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "StringLib.h"

BOOLEAN ReadWholeFlash(FLASH_RUN *Run) {
  if (Run->FlashScratch != nullptr) {
    return TRUE;
  }
  Run->FlashScratch = (UINT8 *)AllocateZeroPool(Run->FlashSize != 0 ? Run->FlashSize : 1);
  if (Run->FlashScratch == nullptr) {
    Print(u"AllocatePool failed\n");
    Run->Status = EFI_OUT_OF_RESOURCES;
    return FALSE;
  }
  Run->Status = Run->FlashProtocol->FlashRead(Run->FlashProtocol, 0, Run->FlashScratch, Run->FlashSize);
  if (EFI_ERROR(Run->Status)) {
    Print(u"Cannot read the flash: %r\n", Run->Status);
    FreePool(Run->FlashScratch);
    Run->FlashScratch = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOLEAN AddArea(FLASH_REQUEST *Request, UINT64 Offset, UINT64 Size, const UINT8 *Source, UINT64 FillEnd,
                const CHAR16 *Title) {
  if (Request->AreaCount == FLASH_REQUEST_MAX_AREAS || Offset > 0xFFFFFFFFULL) {
    Print(u"The update names more than %u blocks\n", (UINT32)FLASH_REQUEST_MAX_AREAS);
    return FALSE;
  }
  FLASH_AREA *Area = &Request->Areas[Request->AreaCount++];
  Area->Offset = (UINT32)Offset;
  Area->Size = Size;
  Area->Source = Source;
  Area->FillEnd = FillEnd;
  StrCpyS(Area->Title, BIOS_INFO_NAME_LENGTH + 1, Title);
  return TRUE;
}

BOOLEAN AddLayoutRanges(FLASH_RANGE *Ranges, UINT32 *Count, const BIOS_LAYOUT *Layout, UINT32 TypeA, UINT32 TypeB,
                        UINT64 Base) {
  for (UINT32 Index = 0; Index < Layout->BlockCount; Index++) {
    const BIOS_INFO_BLOCK *Block = LayoutBlock(Layout, Index);
    UINT32 Type = BiosBlockType(Block);
    if (Type != TypeA && Type != TypeB) {
      continue;
    }
    // A volume left unguarded, or a region left unkept, is not an update this tool makes.
    if (*Count == FLASH_REQUEST_MAX_RANGES) {
      Print(u"The update names more than %u firmware volumes or kept regions\n", (UINT32)FLASH_REQUEST_MAX_RANGES);
      return FALSE;
    }
    Ranges[*Count].Offset = Base + BiosBlockOffset(Layout, Block);
    Ranges[*Count].Size = BiosBlockSize(Block);
    (*Count)++;
  }
  return TRUE;
}

namespace {

BOOLEAN ImageAccepted(FLASH_RUN *Run) {
  Run->Status = Run->FlashProtocol->BiosCheck(Run->FlashProtocol, Run->ImageBuffer, Run->ImageSize, 0);
  return !EFI_ERROR(Run->Status);
}

BOOLEAN TableFound(FLASH_RUN *Run, const VOID *Buffer, UINT64 Size, BIOS_LAYOUT *Layout) {
  Run->Status = FindBiosInfo(Buffer, Size, Run->FlashSize, Layout);
  return !EFI_ERROR(Run->Status);
}

BOOLEAN AddBlockArea(FLASH_REQUEST *Request, const BIOS_LAYOUT *Layout, const BIOS_INFO_BLOCK *Block, UINT64 Base,
                     const UINT8 *Image) {
  CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1];
  BiosBlockName(Block, Name);
  UINT64 Offset = BiosBlockOffset(Layout, Block);
  UINT64 Size = BiosBlockSize(Block);
  return AddArea(Request, Base + Offset, Size, Image + Offset, Base + Offset + Size, Name);
}

BOOLEAN AddVolumes(FLASH_REQUEST *Request, const BIOS_LAYOUT *Layout, UINT64 Base) {
  return AddLayoutRanges(Request->Volumes, &Request->VolumeCount, Layout, BIOS_BLOCK_FV_MAIN, BIOS_BLOCK_FV_MAIN_BACKUP,
                         Base);
}

// The volumes the flash's own table names are guarded too: an image whose volumes lie elsewhere would
// otherwise overwrite the one the firmware boots from while its signature still reads valid.
BOOLEAN AddFlashVolumes(FLASH_REQUEST *Request, const FLASH_RUN *Run) {
  BIOS_LAYOUT Flash;
  BIOS_INFO_PROBLEM Problem;
  if (EFI_ERROR(ParseBiosInfo(Run->FlashScratch, Run->FlashSize, Run->FlashSize, &Flash, &Problem))) {
    return TRUE;
  }
  FLASH_RANGE Own[FLASH_REQUEST_MAX_RANGES];
  UINT32 OwnCount = 0;
  if (!AddLayoutRanges(Own, &OwnCount, &Flash, BIOS_BLOCK_FV_MAIN, BIOS_BLOCK_FV_MAIN_BACKUP, 0)) {
    return FALSE;
  }
  for (UINT32 Index = 0; Index < OwnCount; Index++) {
    BOOLEAN Listed = FALSE;
    for (UINT32 Other = 0; Other < Request->VolumeCount; Other++) {
      const FLASH_RANGE *Volume = &Request->Volumes[Other];
      Listed = Listed || (Volume->Offset == Own[Index].Offset && Volume->Size == Own[Index].Size);
    }
    if (Listed) {
      continue;
    }
    if (Request->VolumeCount == FLASH_REQUEST_MAX_RANGES) {
      Print(u"The update names more than %u firmware volumes or kept regions\n", (UINT32)FLASH_REQUEST_MAX_RANGES);
      return FALSE;
    }
    Request->Volumes[Request->VolumeCount++] = Own[Index];
  }
  return TRUE;
}

// The machine's own data where the flash's table has it (the setup variables, the SMBIOS region, the
// event log): the volume commands write volumes only, whatever the image's table says they cover.
BOOLEAN AddMachineData(FLASH_RANGE *Ranges, UINT32 *Count, const FLASH_RUN *Run) {
  BIOS_LAYOUT Flash;
  BIOS_INFO_PROBLEM Problem;
  return EFI_ERROR(ParseBiosInfo(Run->FlashScratch, Run->FlashSize, Run->FlashSize, &Flash, &Problem)) ||
         (AddLayoutRanges(Ranges, Count, &Flash, BIOS_BLOCK_SETUP_VARIABLES, BIOS_BLOCK_SMBIOS, 0) &&
          AddLayoutRanges(Ranges, Count, &Flash, BIOS_BLOCK_EVENT_LOG, BIOS_BLOCK_EVENT_LOG, 0));
}

// The request planned over the flash's copy and run; FALSE (Run->Status set) when it failed.
BOOLEAN RunRequest(FLASH_RUN *Run, FLASH_REQUEST *Request) {
  Run->Status = PlanAndExecute(Run->FlashProtocol, Request, Run->FlashScratch, Run->FlashSize);
  return !EFI_ERROR(Run->Status);
}

BOOLEAN MainVolumes(UINT32 Type, UINT32 Command) {
  (VOID)Command;
  return Type == BIOS_BLOCK_FV_MAIN || Type == BIOS_BLOCK_FV_MAIN_BACKUP;
}

}  // namespace

VOID BiosUpdate(FLASH_RUN *Run) {
  // The flash is read first only when the policy asks for the rollback check.
  if (mToolMode == TOOL_MODE_FULL && mUpdatePolicy[UPDATE_POLICY_PREVENT_ROLLBACK].Value == 1) {
    if (!ReadWholeFlash(Run)) {
      return;
    }
    if (IsNotNewerBios(Run->ImageBuffer, Run->ImageSize, Run->FlashScratch, Run->FlashSize, Run->FlashSize)) {
      Print(u"  Flash BIOS to a previous or current version is not allowed.\n");
      return;
    }
  }
  if (!ImageAccepted(Run)) {
    Print(u"BiosCheck Fail!\n");
    return;
  }
  if (Run->AllFlag != 0) {
    if (!ReadWholeFlash(Run)) {
      Print(u"File FullUpdate Fail!\n");
      return;
    }
    FLASH_REQUEST *Request = (FLASH_REQUEST *)AllocateZeroPool(sizeof(FLASH_REQUEST));
    if (Request == nullptr) {
      Run->Status = EFI_OUT_OF_RESOURCES;
      Print(u"File FullUpdate Fail!\n");
      return;
    }
    // The volumes inside the image keep their signature last here too.
    BIOS_INFO_PROBLEM Problem;
    BIOS_LAYOUT Layout;
    UINT64 Base = Run->FullImageOffset;
    BOOLEAN Guarded = (EFI_ERROR(ParseBiosInfo(Run->ImageBuffer, Run->ImageSize, 0, &Layout, &Problem)) ||
                       AddVolumes(Request, &Layout, Base)) &&
                      AddFlashVolumes(Request, Run);
    if (!Guarded) {
      Run->Status = EFI_UNSUPPORTED;
    }
    BOOLEAN Written = Guarded && Base <= 0xFFFFFFFFULL &&
                      AddArea(Request, Base, Run->ImageSize, Run->ImageBuffer, Base + Run->ImageSize,
                              u"  Update full flash image ....") &&
                      RunRequest(Run, Request);
    FreePool(Request);
    if (!Written) {
      Run->Status = EFI_ERROR(Run->Status) ? Run->Status : EFI_BAD_BUFFER_SIZE;
      Print(u"File FullUpdate Fail!\n");
      return;
    }
  } else {
    Run->Status = Run->FlashProtocol->DefaultUpdate(Run->FlashProtocol, Run->ImageBuffer, Run->ImageSize);
    if (EFI_ERROR(Run->Status)) {
      Print(u"File DefaultUpdate Fail!\n");
      return;
    }
  }
  Run->Updated = 1;
}

VOID UpdateTableBlocks(FLASH_RUN *Run, const BIOS_LAYOUT *Layout, BOOLEAN (*Wanted)(UINT32 Type, UINT32 Command),
                       const FLASH_RANGE *Kept, UINT32 KeptCount) {
  if (!ReadWholeFlash(Run)) {
    return;
  }
  FLASH_REQUEST *Request = (FLASH_REQUEST *)AllocateZeroPool(sizeof(FLASH_REQUEST));
  if (Request == nullptr) {
    Print(u"AllocatePool failed\n");
    Run->Status = EFI_OUT_OF_RESOURCES;
    return;
  }
  BOOLEAN Listed = AddVolumes(Request, Layout, 0) && AddFlashVolumes(Request, Run);
  for (UINT32 Index = 0; Index < KeptCount; Index++) {
    Request->Kept[Request->KeptCount++] = Kept[Index];
  }
  for (UINT32 Index = 0; Index < Layout->BlockCount && Listed; Index++) {
    const BIOS_INFO_BLOCK *Block = LayoutBlock(Layout, Index);
    if (Wanted(BiosBlockType(Block), Run->FlashToolCommand)) {
      Listed = AddBlockArea(Request, Layout, Block, 0, Run->ImageBuffer);
    }
  }
  if (!Listed) {
    Run->Status = EFI_UNSUPPORTED;
  } else if (Request->AreaCount > 0 && RunRequest(Run, Request)) {
    Run->Updated = 1;
  }
  FreePool(Request);
}

VOID FvMainUpdate(FLASH_RUN *Run) {
  BIOS_LAYOUT Layout;
  if (!ImageAccepted(Run) || !TableFound(Run, Run->ImageBuffer, Run->ImageSize, &Layout)) {
    return;
  }
  // Without a main volume the command has nothing to update: a failure, not an update.
  Run->Status = RequireBiosBlock(Layout.FvMain, u"FvMain");
  if (EFI_ERROR(Run->Status)) {
    return;
  }
  FLASH_RANGE Kept[FLASH_REQUEST_MAX_RANGES];
  UINT32 KeptCount = 0;
  if (!ReadWholeFlash(Run)) {
    return;
  }
  if (!AddMachineData(Kept, &KeptCount, Run)) {
    Run->Status = EFI_UNSUPPORTED;
    return;
  }
  UpdateTableBlocks(Run, &Layout, MainVolumes, Kept, KeptCount);
}

VOID FvSecUpdate(FLASH_RUN *Run) {
  BIOS_LAYOUT Layout;
  if (!TableFound(Run, Run->ImageBuffer, Run->ImageSize, &Layout)) {
    return;
  }
  Run->Status = RequireBiosBlock(Layout.FvSec, u"FvSec");
  if (EFI_ERROR(Run->Status) || !ReadWholeFlash(Run)) {
    return;
  }
  UINT64 Offset = BiosBlockOffset(&Layout, Layout.FvSec);
  UINT64 Size = BiosBlockSize(Layout.FvSec);
  // A block outside the flash is the planner's to refuse.
  if (Offset <= Run->FlashSize && Size <= Run->FlashSize - Offset &&
      CompareMem(Run->FlashScratch + Offset, Run->ImageBuffer + Offset, (UINTN)Size) == 0) {
    Print(u"Fv SEC don't need update\n");
    return;
  }
  FLASH_REQUEST *Request = (FLASH_REQUEST *)AllocateZeroPool(sizeof(FLASH_REQUEST));
  if (Request == nullptr) {
    Run->Status = EFI_OUT_OF_RESOURCES;
    return;
  }
  // An FvSec block that reaches into a volume or the machine's data leaves them as the other commands do.
  if (!AddVolumes(Request, &Layout, 0) || !AddFlashVolumes(Request, Run) ||
      !AddMachineData(Request->Kept, &Request->KeptCount, Run)) {
    Run->Status = EFI_UNSUPPORTED;
  } else if (AddBlockArea(Request, &Layout, Layout.FvSec, 0, Run->ImageBuffer) && RunRequest(Run, Request)) {
    Run->Updated = 1;
  }
  FreePool(Request);
}

VOID LogoUpdate(FLASH_RUN *Run) {
  if (Run->ImageSize == 0) {
    // Nothing would be written, and the run would still say updated.
    Print(u"The picture file is empty\n");
    Run->Status = EFI_INVALID_PARAMETER;
    return;
  }
  // The logo block of the firmware in the flash now, not of the picture.
  BIOS_LAYOUT Layout;
  if (!ReadWholeFlash(Run) || !TableFound(Run, Run->FlashScratch, Run->FlashSize, &Layout)) {
    return;
  }
  const BIOS_INFO_BLOCK *Block = Layout.FvLogo;
  Run->Status = RequireBiosBlock(Block, u"FvLogo");
  if (EFI_ERROR(Run->Status)) {
    return;
  }
  UINT64 Capacity = BiosBlockSize(Block);
  if (Capacity <= Run->ImageSize) {
    Print(u"The picture size cant be more than tmpBlock->Size,which is set 0x%llx !\n", Capacity);
    return;
  }
  FLASH_REQUEST *Request = (FLASH_REQUEST *)AllocateZeroPool(sizeof(FLASH_REQUEST));
  if (Request == nullptr) {
    Run->Status = EFI_OUT_OF_RESOURCES;
    return;
  }
  CHAR16 Name[BIOS_INFO_NAME_LENGTH + 1];
  BiosBlockName(Block, Name);
  UINT64 Offset = BiosBlockOffset(&Layout, Block);
  if (!AddVolumes(Request, &Layout, 0)) {
    Run->Status = EFI_UNSUPPORTED;
  } else if (AddArea(Request, Offset, Run->ImageSize, Run->ImageBuffer, Offset + Capacity, Name) &&
             RunRequest(Run, Request)) {
    Run->Updated = 1;
  }
  FreePool(Request);
}
