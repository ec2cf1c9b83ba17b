// PnpSmbiosServiceProtocol: the get and set operations for other SMM code. Its callers run in
// SMM, so their buffers may lie in SMRAM; the pointers inside a parameter block still follow the
// flat-or-segment rule of the mailbox.
#include "MemoryLib.h"
#include "PnpSmbiosInternal.h"
#include "SmmServicesLib.h"

// The pointer form of the mailbox as it stands (segment:offset when there is no usable mailbox).
static VOID PnpTakePointerForm(VOID) {
  SMI_FLASH_INFO *Mailbox = gSmiFlashInfo;
  mPnpFlatPointers = PnpCallerBufferValid((UINTN)Mailbox, sizeof(UINT32), TRUE) &&
                     ReadUnaligned<UINT32>(&Mailbox->Signature) == SMI_FLASH_INFO_SIGNATURE;
}

// The two pointers at +2 and +6 of a caller's parameter block.
static BOOLEAN PnpTakeBlock(const VOID *ParameterBlock, PNP_PARAMETER_BLOCK *Block) {
  if (ParameterBlock == NULL) {
    return FALSE;
  }
  ZeroMem(Block, sizeof(*Block));
  CopyMem(Block, ParameterBlock, offsetof(PNP_PARAMETER_BLOCK, Pointer3));
  PnpTakePointerForm();
  return TRUE;
}

static EFI_STATUS EFIAPI PnpServiceReserved(PNP_SMBIOS_SERVICE_PROTOCOL *This) {
  (VOID)This;
  return EFI_UNSUPPORTED;
}

static EFI_STATUS EFIAPI PnpServiceGetStructure(PNP_SMBIOS_SERVICE_PROTOCOL *This, VOID *ParameterBlock) {
  (VOID)This;
  PNP_PARAMETER_BLOCK Block;
  if (!PnpTakeBlock(ParameterBlock, &Block)) {
    return EFI_INVALID_PARAMETER;
  }
  return (PnpGetSmbiosStructure(&Block, FALSE) == DMI_SUCCESS) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

static EFI_STATUS EFIAPI PnpServiceSetStructure(PNP_SMBIOS_SERVICE_PROTOCOL *This, VOID *ChangeBuffer,
                                                UINT8 Control) {
  (VOID)This;
  if (!mSmbios30TableKnown && !mSmbiosTableKnown) {
    return EFI_NOT_READY;
  }
  if (ChangeBuffer == NULL || mWorkArea == NULL || mRegionBuffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  ReloadChangeStore();
  DMI_CHANGE_HEADER *Change = (DMI_CHANGE_HEADER *)ChangeBuffer;
  return PnpSetSmbiosStructureAll(Change, Control, TRUE) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

static EFI_STATUS EFIAPI PnpServiceGetStructureByType(PNP_SMBIOS_SERVICE_PROTOCOL *This, VOID *ParameterBlock) {
  (VOID)This;
  PNP_PARAMETER_BLOCK Block;
  if (!PnpTakeBlock(ParameterBlock, &Block)) {
    return EFI_INVALID_PARAMETER;
  }
  return (PnpGetSmbiosStructureByType(&Block) == DMI_SUCCESS) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

PNP_SMBIOS_SERVICE_PROTOCOL mPnpSmbiosService = {
    PnpServiceReserved,
    PnpServiceGetStructure,
    PnpServiceSetStructure,
    PnpServiceGetStructureByType,
};
