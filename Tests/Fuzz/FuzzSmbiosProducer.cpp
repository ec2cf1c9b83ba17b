// The firmware's SMBIOS producer driven through EFI_SMBIOS_PROTOCOL with arbitrary records: the
// records always form a sound table, every publication describes exactly that table, and no pool
// buffer is left behind once the records are gone.
//
// Input: a flags byte (bit 0 legacy copies, bit 1 the sample table loaded first, bit 2 published
// before the operations, bit 3 a table of the input loaded first instead: length (u16 % 401h), the bytes,
// taken when the machine would take it, repeated handles and all; bit 4 with it a long OEM structure
// (FFF7h plus a u8 of bytes) before that table, so that only the 3.0 entry point can describe it),
// then operations until the input ends (at most 2 over such a table), each an operation byte:
//   0 Add          handle (u16), length (u16), that many record bytes (the record is followed by zeros)
//   1 UpdateString record (u8, an index into GetNext order), string number (u8), length (u8), the bytes
//   2 Remove       record (u8)
//   3 Publish
//   4 Add          handle (u16), type (u8), length (u16), fill (u8): a record with one string that long, so
//                  that a short input reaches the table's size limit
#include <algorithm>
#include <cstring>

#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "SmbiosProducer.h"

namespace {

// The record Add is given: the input's bytes, then zeros as far as Add may look for the double NUL.
constexpr size_t kRecordBuffer = 0x10000 + 2;
// The longest table of the input that is loaded.
constexpr size_t kLoadedTableMax = 0x400;

EFI_SMBIOS_HANDLE HandleAt(EFI_SMBIOS_PROTOCOL *Protocol, UINT8 Index) {
  std::vector<EFI_SMBIOS_HANDLE> Handles;
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Record;
  while (!EFI_ERROR(Protocol->GetNext(Protocol, &Handle, nullptr, &Record, nullptr))) {
    Handles.push_back(Handle);
  }
  // One past the last names a handle nobody has.
  return Handles.empty() || Index >= Handles.size() ? (EFI_SMBIOS_HANDLE)0xFEEE : Handles[Index];
}

// A GetNext walk visits every record once, in list order, also where handles repeat.
VOID CheckWalk(EFI_SMBIOS_PROTOCOL *Protocol, const std::vector<UINT8> &Table) {
  std::vector<UINT8> Walked;
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Record;
  while (Walked.size() <= Table.size() &&
         !EFI_ERROR(Protocol->GetNext(Protocol, &Handle, nullptr, &Record, nullptr))) {
    FUZZ_CHECK(Record->Handle == Handle);
    UINTN Size = SmbiosStructureSize((const UINT8 *)Record, Table.size());
    FUZZ_CHECK(Size != 0);
    Walked.insert(Walked.end(), (const UINT8 *)Record, (const UINT8 *)Record + Size);
  }
  // The records are the table but for an end-of-table structure publication adds.
  FUZZ_CHECK(Walked.size() <= Table.size());
  FUZZ_CHECK(std::equal(Walked.begin(), Walked.end(), Table.begin()));
  FUZZ_CHECK(Walked.size() == Table.size() || Table.size() - Walked.size() == 6);
}

VOID CheckPublication(VOID) {
  std::vector<UINT8> Table = SmbiosProducerRecordTable();
  UINTN Length;
  std::string Error;
  SMBIOS_TABLE_QUIRKS Quirks;
  FUZZ_CHECK(SmbiosTableCheck(Table.data(), Table.size(), &Length, &Error, &Quirks));
  FUZZ_CHECK(Length == Table.size() && !Quirks.EndMissing);
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint3 == nullptr) {
    FUZZ_CHECK(Publication.EntryPoint2 == nullptr);
    return;
  }
  FUZZ_CHECK(FuzzEntryPoint3Valid(Publication.EntryPoint3));
  FUZZ_CHECK(Publication.EntryPoint3->TableMaximumSize == Table.size());
  FUZZ_CHECK(memcmp((const VOID *)(UINTN)Publication.Table3, Table.data(), Table.size()) == 0);
  // Without a 2.x entry point nothing of one is left: no table, no legacy copies.
  if (Publication.EntryPoint2 == nullptr) {
    FUZZ_CHECK(Publication.Table2 == 0 && !Publication.LegacyCopies);
    return;
  }
  FUZZ_CHECK(Table.size() <= SMBIOS_TABLE2_MAX);
  FUZZ_CHECK(FuzzEntryPoint2Valid(Publication.EntryPoint2));
  FUZZ_CHECK(Publication.EntryPoint2->TableLength == Table.size());
  FUZZ_CHECK(memcmp((const VOID *)(UINTN)Publication.Table2, Table.data(), Table.size()) == 0);
  if (Publication.LegacyCopies) {
    const SMBIOS_TABLE_ENTRY_POINT *Legacy2 = (const SMBIOS_TABLE_ENTRY_POINT *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_2;
    FUZZ_CHECK(FuzzEntryPoint2Valid(Legacy2));
    FUZZ_CHECK(FuzzEntryPoint3Valid((const SMBIOS_TABLE_3_0_ENTRY_POINT *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_3));
    FUZZ_CHECK(memcmp((const VOID *)(UINTN)Legacy2->TableAddress, Table.data(), Table.size()) == 0);
  }
}

// Every record removed through the protocol and the publication's pages given back.
VOID TearDown(EFI_SMBIOS_PROTOCOL *Protocol) {
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Record;
  while (!EFI_ERROR(Protocol->GetNext(Protocol, &Handle, nullptr, &Record, nullptr))) {
    FUZZ_CHECK(Protocol->Remove(Protocol, Handle) == EFI_SUCCESS);
    Handle = SMBIOS_HANDLE_PI_RESERVED;
  }
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint2 != nullptr) {
    HostInstallConfigurationTable(&gEfiSmbiosTableGuid, nullptr);
    FUZZ_CHECK(HostFreePages(Publication.Table2, Publication.Table2Pages) == EFI_SUCCESS);
  }
  if (Publication.EntryPoint3 != nullptr) {
    HostInstallConfigurationTable(&gEfiSmbios3TableGuid, nullptr);
    FUZZ_CHECK(HostFreePages(Publication.Table3, Publication.Table3Pages) == EFI_SUCCESS);
    FUZZ_CHECK(HostFreePages(Publication.EntryPointPage, 1) == EFI_SUCCESS);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzHostStart();
  UINTN BuffersBefore = HostPoolBuffersInUse();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  SMBIOS_TABLE_VERSION Version = {3, 3, 0};
  FUZZ_CHECK(SmbiosProducerStart(&Version, (Flags & 1) != 0, FALSE) == EFI_SUCCESS);
  EFI_SMBIOS_PROTOCOL *Protocol = SmbiosProducerProtocol();
  if ((Flags & 8) != 0) {
    // Kept short: the teardown removes record by record, and each removal republishes.
    std::vector<UINT8> Base = FuzzTakeBytes(&Input, FuzzTakeU16(&Input) % (kLoadedTableMax + 1));
    UINTN Length;
    std::string Error;
    SMBIOS_TABLE_QUIRKS Quirks;
    if (SmbiosTableCheck(Base.data(), Base.size(), &Length, &Error, &Quirks) && !Quirks.EndMissing) {
      Base.resize(Length);
      if ((Flags & 16) != 0) {
        // A long OEM structure first: a table a 2.x entry point cannot describe.
        std::vector<UINT8> Long = {0xC8, 4, 0xF0, 0xFE};
        Long.insert(Long.end(), SMBIOS_TABLE2_MAX - 8 + FuzzTakeU8(&Input), 'L');
        Long.insert(Long.end(), {0, 0});
        Base.insert(Base.begin(), Long.begin(), Long.end());
      }
      FUZZ_CHECK(SmbiosProducerLoadTable(Base) == EFI_SUCCESS);
    }
  } else if ((Flags & 2) != 0) {
    FUZZ_CHECK(SmbiosProducerLoadTable(SmbiosSampleTable()) == EFI_SUCCESS);
  }
  if ((Flags & 4) != 0) {
    FUZZ_CHECK(SmbiosProducerPublish() == EFI_SUCCESS);
  }
  CheckPublication();
  CheckWalk(Protocol, SmbiosProducerRecordTable());

  std::vector<UINT8> Record(kRecordBuffer);
  // Every operation republishes the whole table: over a long one a few operations tell enough.
  UINTN Operations = 0;
  UINTN MaxOperations = SmbiosProducerRecordTable().size() > SMBIOS_TABLE2_MAX ? 2 : (UINTN)-1;
  while (Input.Size > 0 && Operations++ < MaxOperations) {
    switch (FuzzTakeU8(&Input) % 5) {
      case 0: {
        EFI_SMBIOS_HANDLE Handle = FuzzTakeU16(&Input);
        std::vector<UINT8> Bytes = FuzzTakeBytes(&Input, FuzzTakeU16(&Input));
        std::fill(Record.begin(), Record.end(), 0);
        std::copy(Bytes.begin(), Bytes.end(), Record.begin());
        EFI_STATUS Status = Protocol->Add(Protocol, nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Record.data());
        FUZZ_CHECK(EFI_ERROR(Status) || (Handle != SMBIOS_HANDLE_PI_RESERVED && Handle != SMBIOS_HANDLE_RESERVED));
        break;
      }
      case 1: {
        EFI_SMBIOS_HANDLE Handle = HandleAt(Protocol, FuzzTakeU8(&Input));
        UINTN StringNumber = FuzzTakeU8(&Input);
        std::vector<UINT8> Text = FuzzTakeBytes(&Input, FuzzTakeU8(&Input));
        Text.push_back(0);
        Protocol->UpdateString(Protocol, &Handle, &StringNumber, (CHAR8 *)Text.data());
        break;
      }
      case 2:
        Protocol->Remove(Protocol, HandleAt(Protocol, FuzzTakeU8(&Input)));
        break;
      case 3:
        SmbiosProducerPublish();
        break;
      default: {
        EFI_SMBIOS_HANDLE Handle = FuzzTakeU16(&Input);
        UINT8 Type = FuzzTakeU8(&Input);
        UINTN Length = FuzzTakeU16(&Input) % (kRecordBuffer - 6);
        UINT8 Fill = (UINT8)(FuzzTakeU8(&Input) | 1);
        std::fill(Record.begin(), Record.end(), 0);
        Record[0] = Type;
        Record[1] = sizeof(SMBIOS_STRUCTURE);
        std::fill(Record.begin() + sizeof(SMBIOS_STRUCTURE), Record.begin() + sizeof(SMBIOS_STRUCTURE) + Length, Fill);
        Protocol->Add(Protocol, nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Record.data());
        break;
      }
    }
    CheckPublication();
  }

  CheckWalk(Protocol, SmbiosProducerRecordTable());
  TearDown(Protocol);
  FUZZ_CHECK(HostPoolBuffersInUse() == BuffersBefore);
  HostDebugLogTake();
  return 0;
}
