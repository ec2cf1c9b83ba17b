// The tables of the running module and lookups in them.
#include "ServicesLib.h"

#include "Guids.h"
#include "ShellLib.h"

// All four stay null until ServicesLibInit; gBS and gRT are copies taken from gST, so they are
// replaced together.
EFI_HANDLE gImageHandle = nullptr;
EFI_SYSTEM_TABLE *gST = nullptr;
EFI_BOOT_SERVICES *gBS = nullptr;
EFI_RUNTIME_SERVICES *gRT = nullptr;

VOID ServicesLibInit(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = SystemTable != nullptr ? SystemTable->BootServices : nullptr;
  gRT = SystemTable != nullptr ? SystemTable->RuntimeServices : nullptr;
  // What was located on an earlier system table is not valid on this one.
  ShellLibForget();
}

EFI_STATUS EfiGetSystemConfigurationTable(const EFI_GUID *TableGuid, VOID **Table) {
  if (TableGuid == nullptr || Table == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Before initialisation, or after one with a null system table, the lookup finds nothing instead
  // of reading through null.
  if (gST == nullptr || gST->ConfigurationTable == nullptr) {
    return EFI_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    // The first entry with a matching GUID wins; when none matches, *Table keeps its old value.
    if (CompareGuid(TableGuid, &gST->ConfigurationTable[Index].VendorGuid)) {
      *Table = gST->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

BOOLEAN CompareGuid(const EFI_GUID *Guid1, const EFI_GUID *Guid2) {
  // Null matches nothing, not even another null.
  if (Guid1 == nullptr || Guid2 == nullptr) {
    return FALSE;
  }
  const UINT8 *Left = reinterpret_cast<const UINT8 *>(Guid1);
  const UINT8 *Right = reinterpret_cast<const UINT8 *>(Guid2);
  // Comparing bytes rather than wider words puts no alignment demand on either GUID.
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (Left[Index] != Right[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}
