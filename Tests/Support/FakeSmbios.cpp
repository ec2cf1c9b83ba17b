/*
 * Stands in for the firmware's SMBIOS protocol with a list of records that tests fill. Add puts in
 * single structures, while Publish lays a whole table in memory below 4 GiB, lists its structures
 * as records and can install entry points for it. The protocol functions are static and find their
 * data through mCurrent, which Reset sets, so the instance reset last answers the calls. Reset has
 * to run before Install, because it fills in the protocol that Install publishes.
 */
#include "FakeSmbios.h"

#include <cstring>

#include "Guids.h"
#include "ServicesLib.h"

FakeSmbios *FakeSmbios::mCurrent = nullptr;

// The length byte is taken before the strings are added, since it covers the formatted area only.
// Without strings two NULs still follow: a bare 4-byte header gives 6 bytes.
std::vector<UINT8> SmbiosStructure(std::vector<UINT8> Formatted, const std::vector<std::string> &Strings) {
  Formatted[1] = (UINT8)Formatted.size();
  for (const std::string &Text : Strings) {
    Formatted.insert(Formatted.end(), Text.begin(), Text.end());
    Formatted.push_back(0);
  }
  if (Strings.empty()) {
    Formatted.push_back(0);
  }
  Formatted.push_back(0);
  return Formatted;
}

std::vector<UINT8> SmbiosStructure(UINT8 Type, UINT8 Length, UINT16 Handle, const std::vector<UINT8> &Fields,
                                   const std::vector<std::string> &Strings) {
  std::vector<UINT8> Formatted = {Type, Length, (UINT8)Handle, (UINT8)(Handle >> 8)};
  Formatted.insert(Formatted.end(), Fields.begin(), Fields.end());
  // Fills missing fields with zero and cuts surplus ones, so the formatted area is exactly Length
  // bytes.
  Formatted.resize(Length, 0);
  return SmbiosStructure(Formatted, Strings);
}

VOID FakeSmbios::Boot() {
  HostMemoryInit();
  HostMemoryReset();
  ServicesLibInit(nullptr, HostSystemTableInit());
  Reset();
}

VOID FakeSmbios::Reset() {
  mProtocol = {};
  mProtocol.GetNext = GetNext;
  mProtocol.UpdateString = UpdateString;
  mProtocol.MajorVersion = 3;
  mProtocol.MinorVersion = 3;
  // Records may point into mBuffers, so both lists are emptied together.
  mRecords.clear();
  mBuffers.clear();
  mUpdateStrings.clear();
  mEntry2x = nullptr;
  mGetNextCalls = 0;
  mCurrent = this;
}

EFI_HANDLE FakeSmbios::Install() {
  EFI_HANDLE Handle = nullptr;
  HostInstallProtocol(&Handle, &gEfiSmbiosProtocolGuid, &mProtocol);
  return Handle;
}

UINT8 *FakeSmbios::OwnBuffer(const UINT8 *Bytes, UINTN Size) {
  // The pointer stays good until Reset: when mBuffers grows, the inner vectors are moved but their
  // bytes stay in place.
  mBuffers.emplace_back(Bytes, Bytes + Size);
  return mBuffers.back().data();
}

VOID FakeSmbios::Add(std::vector<UINT8> Bytes, UINTN Index) {
  FAKE_RECORD Record = {OwnBuffer(Bytes.data(), Bytes.size()), Bytes.size()};
  // An index past the end appends.
  if (Index > mRecords.size()) {
    Index = mRecords.size();
  }
  mRecords.insert(mRecords.begin() + (std::ptrdiff_t)Index, Record);
}

VOID FakeSmbios::RemoveType(UINT8 Type) {
  for (auto It = mRecords.begin(); It != mRecords.end(); ++It) {
    if (It->Bytes[0] == Type) {
      // Only the first match goes. The erase invalidates the iterator, so the loop must not
      // continue.
      mRecords.erase(It);
      return;
    }
  }
}

// Pages below 4 GiB, zeroed, as firmware keeps its SMBIOS tables.
static UINT8 *AllocateTablePages(UINTN Size) {
  // On entry the highest address allowed, after the call the address of the pages.
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFF;
  if (EFI_ERROR(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, EFI_SIZE_TO_PAGES(Size), &Address))) {
    return nullptr;
  }
  memset((VOID *)(UINTN)Address, 0, Size);
  return (UINT8 *)(UINTN)Address;
}

VOID FakeSmbios::Publish(const std::vector<std::vector<UINT8>> &Records, UINT8 Major, UINT8 Minor, UINT32 Flags) {
  UINTN Length = 0;
  for (const std::vector<UINT8> &Bytes : Records) {
    Length += Bytes.size();
  }
  // Leaves room behind the structures for the outside text and a stretch of zeros.
  UINT8 *Table = AllocateTablePages(Length + sizeof(FAKE_OUTSIDE_TEXT) + 64);
  UINTN At = 0;
  for (UINTN Index = 0; Index < Records.size(); Index++) {
    UINTN Size = Records[Index].size();
    memcpy(Table + At, Records[Index].data(), Size);
    SMBIOS_STRUCTURE *Header = (SMBIOS_STRUCTURE *)(Table + At);
    // Handles are given by position and replace the caller's: the third record gets 102h.
    Header->Handle = (UINT16)(0x100 + Index);
    // With the copy flag the protocol returns records outside the published table. The copy is
    // made after the handle is set, so both agree.
    UINT8 *Bytes = ((Flags & FAKE_RECORD_COPIES) != 0) ? OwnBuffer(Table + At, Size) : Table + At;
    mRecords.push_back({Bytes, Size});
    At += Size;
  }
  // Lies directly behind the last structure, past the length in the entry points, so a reader that
  // keeps to the length never meets it.
  memcpy(Table + Length, FAKE_OUTSIDE_TEXT, sizeof(FAKE_OUTSIDE_TEXT) - 1);

  if ((Flags & FAKE_ENTRY_2X) != 0) {
    mEntry2x = (SMBIOS_TABLE_ENTRY_POINT *)AllocateTablePages(sizeof(SMBIOS_TABLE_ENTRY_POINT));
    memcpy(mEntry2x->AnchorString, "_SM_", 4);
    mEntry2x->EntryPointLength = sizeof(SMBIOS_TABLE_ENTRY_POINT);
    mEntry2x->MajorVersion = Major;
    mEntry2x->MinorVersion = Minor;
    memcpy(mEntry2x->IntermediateAnchorString, "_DMI_", 5);
    mEntry2x->TableLength = (UINT16)Length;
    mEntry2x->TableAddress = (UINT32)(UINTN)Table;
    mEntry2x->NumberOfSmbiosStructures = (UINT16)Records.size();
    HostInstallConfigurationTable(&gEfiSmbiosTableGuid, mEntry2x);
  }
  if ((Flags & FAKE_ENTRY_3X) != 0) {
    SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = (SMBIOS_TABLE_3_0_ENTRY_POINT *)AllocateTablePages(sizeof(*Entry));
    memcpy(Entry->AnchorString, "_SM3_", 5);
    Entry->EntryPointLength = sizeof(*Entry);
    Entry->MajorVersion = Major;
    Entry->MinorVersion = Minor;
    Entry->EntryPointRevision = 1;
    Entry->TableMaximumSize = (UINT32)Length;
    Entry->TableAddress = (UINT64)(UINTN)Table;
    HostInstallConfigurationTable(&gEfiSmbios3TableGuid, Entry);
  }
}

EFI_STATUS EFIAPI FakeSmbios::GetNext(const EFI_SMBIOS_PROTOCOL *, EFI_SMBIOS_HANDLE *Handle, EFI_SMBIOS_TYPE *Type,
                                      EFI_SMBIOS_TABLE_HEADER **Record, EFI_HANDLE *) {
  FakeSmbios *Self = mCurrent;
  Self->mGetNextCalls++;
  // The reserved handle asks for the first record.
  BOOLEAN Started = *Handle == SMBIOS_HANDLE_PI_RESERVED;
  for (const FAKE_RECORD &Entry : Self->mRecords) {
    SMBIOS_STRUCTURE *Header = (SMBIOS_STRUCTURE *)Entry.Bytes;
    // Skips up to and including the record with the caller's handle: after 100h the search begins
    // at 101h. An unknown handle skips everything and ends as not found.
    if (!Started) {
      Started = Header->Handle == *Handle;
      continue;
    }
    if (Type == nullptr || Header->Type == *Type) {
      *Handle = Header->Handle;
      *Record = Header;
      return EFI_SUCCESS;
    }
  }
  *Handle = SMBIOS_HANDLE_PI_RESERVED;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FakeSmbios::UpdateString(const EFI_SMBIOS_PROTOCOL *, EFI_SMBIOS_HANDLE *, UINTN *StringNumber,
                                           CHAR8 *String) {
  // Only notes the request; the record itself keeps its old string.
  mCurrent->mUpdateStrings.push_back({*StringNumber, String});
  return EFI_SUCCESS;
}
