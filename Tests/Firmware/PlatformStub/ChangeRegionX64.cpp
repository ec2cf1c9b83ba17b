// The boot-time consumer of the SMBIOS change region on OVMF: the 55AAh records PnpDmiSmm left in the
// code flash (the log in the region, or the spare's list while it holds one) are applied in order, a
// later record of a field winning, to the tables OVMF publishes, through its EFI_SMBIOS_PROTOCOL (strings) and in
// place (bytes, words, double words and blocks of the formatted area), as a vendor firmware's boot
// does. A record that does not fit the structure it names is skipped; a damaged list ends the walk.
#include "Guids.h"
#include "IndustryStandard/Smbios.h"
#include "MemoryLib.h"
#include "PlatformStub.h"
#include "PnpSmbios.h"
#include "PrintLib.h"
#include "ServicesLib.h"
#include "SmbiosChangeRecord.h"
#include "SmbiosLib.h"
#include "SmmStub.h"

namespace {

#define OEM_STRINGS_TYPE 11

// The structure with Handle in a published table, or NULL.
UINT8 *FindInTable(UINT8 *Table, UINTN Length, UINT16 Handle) {
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table, Length);
  while (SmbiosWalkNext(&Walk)) {
    if (ReadUnaligned<UINT16>(Walk.Structure + 2) == Handle) {
      return (UINT8 *)Walk.Structure;
    }
  }
  return nullptr;
}

// The formatted area change of a record: Width bytes at FieldOffset, masked or replaced.
BOOLEAN PatchFormatted(UINT8 *Structure, const DMI_CHANGE_HEADER *Change, const UINT8 *Data) {
  const UINTN Width = Change->Command == DMI_BYTE_CHANGE    ? 1
                      : Change->Command == DMI_WORD_CHANGE  ? 2
                      : Change->Command == DMI_DWORD_CHANGE ? 4
                                                            : Change->DataLength;
  if (Change->FieldOffset < 4 || Change->FieldOffset + Width > Structure[1]) {
    return FALSE;
  }
  UINT8 *Field = Structure + Change->FieldOffset;
  if (Change->Command == DMI_BLOCK_CHANGE) {
    CopyMem(Field, Data, Width);
    return TRUE;
  }
  UINT32 Value = 0;
  CopyMem(&Value, Field, Width);
  Value = (Value & Change->ChangeMask) | Change->ChangeValue;
  CopyMem(Field, &Value, Width);
  return TRUE;
}

// One record; FALSE when it names nothing it can change.
BOOLEAN ApplyRecord(STUB_STATE *State, const DMI_CHANGE_HEADER *Change, const UINT8 *Data) {
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  for (;;) {
    if (EFI_ERROR(State->Smbios->GetNext(State->Smbios, &Handle, nullptr, &Record, nullptr))) {
      return FALSE;
    }
    if (Record->Handle == Change->StructureHandle) {
      break;
    }
  }
  UINT8 *Structure = (UINT8 *)Record;
  if (Structure[0] != Change->StructureType || Structure[1] != Change->StructureLength) {
    return FALSE;
  }
  if (Change->Command == DMI_STRING_CHANGE) {
    UINTN Number = Change->StructureType == OEM_STRINGS_TYPE ? Change->FieldOffset
                   : Change->FieldOffset < Structure[1]      ? Structure[Change->FieldOffset]
                                                             : 0;
    if (Number == 0 || Change->DataLength == 0 || Data[Change->DataLength - 1] != 0) {
      return FALSE;
    }
    return !EFI_ERROR(State->Smbios->UpdateString(State->Smbios, &Handle, &Number, (CHAR8 *)Data));
  }
  if (Change->Command > DMI_BLOCK_CHANGE || Change->Command == DMI_ADD_STRUCTURE ||
      Change->Command == DMI_DELETE_STRUCTURE || !PatchFormatted(Structure, Change, Data)) {
    return FALSE;
  }
  // The protocol's record holds it for the next table it builds; the tables published now get it too.
  VOID *Entry = nullptr;
  if (!EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbiosTableGuid, &Entry)) && Entry != nullptr) {
    const SMBIOS_TABLE_ENTRY_POINT *Entry2 = (const SMBIOS_TABLE_ENTRY_POINT *)Entry;
    UINT8 *Found = FindInTable((UINT8 *)(UINTN)Entry2->TableAddress, Entry2->TableLength, Change->StructureHandle);
    if (Found != nullptr && Found[1] == Change->StructureLength) {
      PatchFormatted(Found, Change, Data);
    }
  }
  if (!EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbios3TableGuid, &Entry)) && Entry != nullptr) {
    const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry3 = (const SMBIOS_TABLE_3_0_ENTRY_POINT *)Entry;
    UINT8 *Found =
        FindInTable((UINT8 *)(UINTN)Entry3->TableAddress, Entry3->TableMaximumSize, Change->StructureHandle);
    if (Found != nullptr && Found[1] == Change->StructureLength) {
      PatchFormatted(Found, Change, Data);
    }
  }
  return TRUE;
}

}  // namespace

VOID StubChangeRegionApply(STUB_STATE *State) {
  // Flash reads need no SMM: the secure part refuses only writes outside it. The spare follows the
  // region; while it holds a sealed list, that list is the one that holds.
  static UINT8 Window[2 * SMBIOS_CHANGE_REGION_SIZE];
  static_assert(sizeof(Window) <= STUB_FLASH_WINDOW_SIZE, "the region and its spare lie in the window");
  const volatile UINT8 *Part = (const volatile UINT8 *)(UINTN)STUB_FLASH_WINDOW_PART;
  for (UINTN Index = 0; Index < sizeof(Window); Index++) {
    Window[Index] = Part[Index];
  }
  const UINT8 *List = SmbiosChangeListSource(Window, Window + SMBIOS_CHANGE_REGION_SIZE);
  UINTN Applied = 0;
  UINTN Skipped = 0;
  UINTN Offset = 0;
  for (UINTN Length; (Length = SmbiosChangeRecordAt(List, SMBIOS_CHANGE_REGION_SIZE, Offset)) != 0;
       Offset += Length) {
    DMI_CHANGE_HEADER Change;
    CopyMem(&Change, List + Offset + sizeof(SMBIOS_CHANGE_RECORD_HEADER), sizeof(Change));
    if (ApplyRecord(State, &Change, List + Offset + SMBIOS_CHANGE_RECORD_MIN_LENGTH)) {
      Applied++;
    } else {
      Skipped++;
    }
  }
  Print(u"VornPlatformStub: change region: %d records applied, %d skipped\n", (UINT32)Applied, (UINT32)Skipped);
}
