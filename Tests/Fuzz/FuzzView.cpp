// VornDmi's full and field views of one record of a published table, for every type byte and every
// offset: the views may read the record only up to the end of the table that holds it, and the bytes
// after the table are poisoned so that any read past it is caught.
//
// Input: major (u8), minor (u8), flags (u8: value % 3 publishes the 2.x entry point, the 3.0 one or
// both; bit 7 takes the view's type from the next byte instead of the record), type (u8), offset
// (u8, the field view's key), number (u8), record offset in the table (u16), then the table.
#include <cstring>

#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "SmbiosView.h"

namespace {

constexpr size_t kMaxTable = 0xFFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzHostStart();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Major = FuzzTakeU8(&Input);
  UINT8 Minor = FuzzTakeU8(&Input);
  UINT8 Flags = FuzzTakeU8(&Input);
  UINT8 Type = FuzzTakeU8(&Input);
  UINT8 Offset = FuzzTakeU8(&Input);
  UINT8 Number = FuzzTakeU8(&Input);
  UINT16 RecordOffset = FuzzTakeU16(&Input);
  std::vector<UINT8> Bytes = FuzzTakeBytes(&Input, kMaxTable);
  if (Bytes.empty()) {
    return 0;
  }

  // The table at the start of its pages, everything after it poisoned (one whole page at least).
  UINTN Pages = EFI_SIZE_TO_PAGES(Bytes.size()) + 1;
  EFI_PHYSICAL_ADDRESS TableAddress = 0xFFFFFFFF;
  EFI_PHYSICAL_ADDRESS EntryAddress = 0xFFFFFFFF;
  FUZZ_CHECK(HostAllocatePages(AllocateMaxAddress, EfiRuntimeServicesData, Pages, &TableAddress) == EFI_SUCCESS);
  FUZZ_CHECK(HostAllocatePages(AllocateMaxAddress, EfiRuntimeServicesData, 1, &EntryAddress) == EFI_SUCCESS);
  UINT8 *Table = (UINT8 *)(UINTN)TableAddress;
  memcpy(Table, Bytes.data(), Bytes.size());
  FuzzPoison(Table + Bytes.size(), EFI_PAGES_TO_SIZE(Pages) - Bytes.size());

  SMBIOS_TABLE_ENTRY_POINT *Entry2 = (SMBIOS_TABLE_ENTRY_POINT *)(UINTN)EntryAddress;
  SMBIOS_TABLE_3_0_ENTRY_POINT *Entry3 = (SMBIOS_TABLE_3_0_ENTRY_POINT *)(UINTN)(EntryAddress + 0x20);
  memset(Entry2, 0, EFI_PAGE_SIZE);
  memcpy(Entry2->AnchorString, "_SM_", 4);
  Entry2->EntryPointLength = sizeof(*Entry2);
  Entry2->MajorVersion = Major;
  Entry2->MinorVersion = Minor;
  memcpy(Entry2->IntermediateAnchorString, "_DMI_", 5);
  Entry2->TableLength = (UINT16)Bytes.size();
  Entry2->TableAddress = (UINT32)TableAddress;
  memcpy(Entry3->AnchorString, "_SM3_", 5);
  Entry3->EntryPointLength = sizeof(*Entry3);
  Entry3->MajorVersion = Major;
  Entry3->MinorVersion = Minor;
  Entry3->EntryPointRevision = 1;
  Entry3->TableMaximumSize = (UINT32)Bytes.size();
  Entry3->TableAddress = TableAddress;
  UINT8 Published = (UINT8)((Flags & 0x7F) % 3);
  HostInstallConfigurationTable(&gEfiSmbiosTableGuid, Published != 1 ? Entry2 : nullptr);
  HostInstallConfigurationTable(&gEfiSmbios3TableGuid, Published != 0 ? Entry3 : nullptr);
  mSmbiosProtocol = nullptr;
  mSmbiosVersionCode = 0;

  const SMBIOS_STRUCTURE *Record = (const SMBIOS_STRUCTURE *)(Table + RecordOffset % Bytes.size());
  UINT8 ViewType = (Flags & 0x80) != 0 ? Type : Record->Type;
  std::string Output;
  HostConsoleCapture(&Output);
  FUZZ_CHECK(ShowStructure(ViewType, Number, Record) == EFI_SUCCESS);
  FUZZ_CHECK(ShowStructureField(ViewType, Number, Record, Offset) == EFI_SUCCESS);
  HostConsoleCapture(nullptr);

  HostInstallConfigurationTable(&gEfiSmbiosTableGuid, nullptr);
  HostInstallConfigurationTable(&gEfiSmbios3TableGuid, nullptr);
  FuzzUnpoison(Table, EFI_PAGES_TO_SIZE(Pages));
  FUZZ_CHECK(HostFreePages(TableAddress, Pages) == EFI_SUCCESS);
  FUZZ_CHECK(HostFreePages(EntryAddress, 1) == EFI_SUCCESS);
  mSmbiosVersionCode = 0;
  return 0;
}
