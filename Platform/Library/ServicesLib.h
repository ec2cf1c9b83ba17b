// The firmware tables a module runs with, filled once by its entry glue.
#pragma once

#include "Uefi.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE *gST;
extern EFI_BOOT_SERVICES *gBS;
extern EFI_RUNTIME_SERVICES *gRT;

VOID ServicesLibInit(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Finds a vendor table in the system configuration table.
// EFI_SUCCESS and *Table set, or EFI_NOT_FOUND.
EFI_STATUS EfiGetSystemConfigurationTable(const EFI_GUID *TableGuid, VOID **Table);

BOOLEAN CompareGuid(const EFI_GUID *Guid1, const EFI_GUID *Guid2);
