#include "SmbiosLib.h"

#include "IndustryStandard/Smbios.h"

UINTN SmbiosStructureSize(const UINT8 *Structure, UINTN Available) {
  if (Available < sizeof(SMBIOS_STRUCTURE) + 2) {
    return 0;
  }
  UINTN Length = Structure[1];
  if (Length < sizeof(SMBIOS_STRUCTURE) || Length + 2 > Available) {
    return 0;
  }
  // Double NUL byte means we've reached the end of the string set.
  for (UINTN Index = Length; Index + 1 < Available; Index++) {
    if (Structure[Index] == 0 && Structure[Index + 1] == 0) {
      return Index + 2;
    }
  }
  return 0;
}
