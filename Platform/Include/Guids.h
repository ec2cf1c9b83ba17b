// Every GUID the tools, the driver and the simulated machine name.
#pragma once

#include "Base.h"

extern EFI_GUID gEfiSmbiosProtocolGuid;
extern EFI_GUID gEfiSmbiosTableGuid;
extern EFI_GUID gEfiSmbios3TableGuid;
extern EFI_GUID gEfiShellParametersProtocolGuid;
extern EFI_GUID gEfiShellInterfaceGuid;
extern EFI_GUID gEfiShellProtocolGuid;
extern EFI_GUID gEfiLoadedImageProtocolGuid;
extern EFI_GUID gEfiFirmwareVolume2ProtocolGuid;
extern EFI_GUID gEfiGlobalVariableGuid;
extern EFI_GUID gEfiRngProtocolGuid;
extern EFI_GUID gEfiSmmBase2ProtocolGuid;
extern EFI_GUID gEfiSmmCpuProtocolGuid;
extern EFI_GUID gEfiSmmSwDispatch2ProtocolGuid;
extern EFI_GUID gEfiSmmAccess2ProtocolGuid;
extern EFI_GUID gEfiSmmReadyToLockProtocolGuid;
extern EFI_GUID gPcdProtocolGuid;
extern EFI_GUID gSystemPasswordProtocolGuid;
extern EFI_GUID gSmmFlashAccessProtocolGuid;
extern EFI_GUID gPnpSmbiosServiceProtocolGuid;
// Configuration table entry whose table pointer is the SmiFlashInfo mailbox PnpDmiSmm answers through.
extern EFI_GUID gVornSmiFlashInfoTableGuid;
extern EFI_GUID gVornSmiFlashProtocolGuid;
extern EFI_GUID gVornSetupItemsDBGuid;
extern EFI_GUID gPlatformVariableGuid;
extern EFI_GUID gFlashLockVariableGuid;
extern EFI_GUID gFlashInfoVariableGuid;
