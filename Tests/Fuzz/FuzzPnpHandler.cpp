// PnpDmiSmm's SMI 47h handler with arbitrary mailbox requests over a published table. Whatever the
// requests, the mailbox gets a PnP code, the tables stay sound with entry points that describe them,
// the change region stays a run of records, and the records rebuild from the base table exactly what
// the requests left in memory.
//
// Input: a flags byte (bit 0 legacy copies, bit 1 the 3.0 entry point, bit 2 ready-to-lock, bit 3 the
// table comes from the end of the input instead of the sample table), a request count (u8, 1 to 4),
// then per request:
//   caller processor (u8 % 3; 2 is none), signature (u8: even "$BSB", odd the next u32),
//   function (u8 % 5: 50h, 51h, 52h, 58h, or the next u16), five pointers (selector u8, offset u16),
//   control (u8, 52h's Pointer3), and a blob (u16 length % 4097, the bytes) written where Pointer1 points.
// Pointer selectors (% 6): the mailbox, SMRAM, null, FFFFFFFFh, a scratch page, the 3.0 table.
#include <cstring>

#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "PnpSmbiosInternal.h"
#include "SmbiosProducer.h"
#include "SmbiosTable.h"
#include "SmmEnvironment.h"

namespace {

constexpr UINTN kBlobRoom = 0x1000;

typedef struct {
  UINT8 *Mailbox;
  UINT8 *Scratch;
  BOOLEAN TableWritten;  // a pointer aimed into a table: its soundness is the caller's doing
} HARNESS;

// A pointer the request carries and, when it lands in memory the harness owns, where a blob may go.
UINT32 PickPointer(HARNESS *Harness, UINT8 Selector, UINT16 Offset, UINT8 **Writable) {
  *Writable = nullptr;
  switch (Selector % 6) {
    case 0:
      *Writable = Harness->Mailbox + Offset % kBlobRoom;
      return (UINT32)(UINTN)*Writable;
    case 1:
      return (UINT32)(HOST_SMRAM_BASE + Offset % HOST_SMRAM_SIZE);
    case 2:
      return 0;
    case 3:
      return 0xFFFFFFFF;
    case 4:
      *Writable = Harness->Scratch + Offset % kBlobRoom;
      return (UINT32)(UINTN)*Writable;
    default: {
      SMBIOS_PUBLICATION Publication;
      SmbiosProducerPublication(&Publication);
      if (Publication.EntryPoint3 == nullptr || Publication.EntryPoint3->TableMaximumSize == 0) {
        return 0;
      }
      Harness->TableWritten = TRUE;
      return (UINT32)(Publication.EntryPoint3->TableAddress + Offset % Publication.EntryPoint3->TableMaximumSize);
    }
  }
}

const SMBIOS_TABLE_ENTRY_POINT *KnownEntry2(VOID) { return mSmbiosTableKnown ? mSmbiosEfiEntry : nullptr; }
const SMBIOS_TABLE_3_0_ENTRY_POINT *KnownEntry3(VOID) { return mSmbios30TableKnown ? mSmbios30EfiEntry : nullptr; }

std::vector<UINT8> TableOf2(const SMBIOS_TABLE_ENTRY_POINT *Entry) {
  const UINT8 *Start = (const UINT8 *)(UINTN)Entry->TableAddress;
  return std::vector<UINT8>(Start, Start + Entry->TableLength);
}

std::vector<UINT8> TableOf3(const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry) {
  const UINT8 *Start = (const UINT8 *)(UINTN)Entry->TableAddress;
  return std::vector<UINT8>(Start, Start + Entry->TableMaximumSize);
}

// Sound as the machine takes tables: repeated handles are real firmware's.
VOID CheckSound(const std::vector<UINT8> &Table) {
  UINTN Length = 0;
  std::string Error;
  SMBIOS_TABLE_QUIRKS Quirks;
  FUZZ_CHECK(SmbiosTableCheck(Table.data(), Table.size(), &Length, &Error, &Quirks));
  FUZZ_CHECK(Length == Table.size() && !Quirks.EndMissing);
}

VOID CheckTables(VOID) {
  if (const SMBIOS_TABLE_ENTRY_POINT *Entry = KnownEntry2()) {
    FUZZ_CHECK(FuzzEntryPoint2Valid(Entry));
    std::vector<UINT8> Table = TableOf2(Entry);
    CheckSound(Table);
    UINT16 Largest;
    UINT16 Count;
    SmbiosTableStatistics(Table.data(), Table.size(), &Largest, &Count);
    FUZZ_CHECK(Entry->MaxStructureSize == Largest);
    FUZZ_CHECK(Entry->NumberOfSmbiosStructures == Count);
  }
  if (const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = KnownEntry3()) {
    FUZZ_CHECK(FuzzEntryPoint3Valid(Entry));
    CheckSound(TableOf3(Entry));
  }
}

// Everything a request may change, to tell a refused request from one that did something.
std::vector<UINT8> Snapshot(VOID) {
  std::vector<UINT8> State = FuzzReadRegion();
  if (const SMBIOS_TABLE_ENTRY_POINT *Entry = KnownEntry2()) {
    std::vector<UINT8> Table = TableOf2(Entry);
    State.insert(State.end(), Table.begin(), Table.end());
  }
  if (const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = KnownEntry3()) {
    std::vector<UINT8> Table = TableOf3(Entry);
    State.insert(State.end(), Table.begin(), Table.end());
  }
  return State;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzHostStart();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  UINTN Requests = FuzzTakeU8(&Input) % 4 + 1;
  // The requests come first in the input; the table, when it comes from the input, is what is left.
  FUZZ_INPUT Scan = Input;
  std::vector<std::vector<UINT8>> Parts;
  for (UINTN Index = 0; Index < Requests; Index++) {
    const UINT8 *Start = Scan.Data;
    FuzzTakeU8(&Scan);
    if ((FuzzTakeU8(&Scan) & 1) != 0) {
      FuzzTakeU32(&Scan);
    }
    if (FuzzTakeU8(&Scan) % 5 == 4) {
      FuzzTakeU16(&Scan);
    }
    FuzzTakeBytes(&Scan, 5 * 3 + 1);
    FuzzTakeBytes(&Scan, FuzzTakeU16(&Scan) % (kBlobRoom + 1));
    Parts.emplace_back(Start, Scan.Data);
  }
  std::vector<UINT8> Base = (Flags & 8) != 0 ? FuzzTakeRest(&Scan) : SmbiosSampleTable();
  UINTN Checked;
  std::string Error;
  SMBIOS_TABLE_QUIRKS Quirks;
  if (!SmbiosTableCheck(Base.data(), Base.size(), &Checked, &Error, &Quirks) || Quirks.EndMissing) {
    return 0;
  }
  Base.resize(Checked);

  FUZZ_BOOT Boot = {(Flags & 1) != 0, (Flags & 2) != 0, (Flags & 4) != 0, nullptr, nullptr};
  if (!FuzzBootPnpMachine(Base, &Boot)) {
    return 0;
  }
  HARNESS Harness = {Boot.Mailbox, Boot.Scratch, FALSE};
  SMI_FLASH_INFO *Mailbox = (SMI_FLASH_INFO *)Harness.Mailbox;
  CheckTables();

  for (const std::vector<UINT8> &Part : Parts) {
    FUZZ_INPUT Request = {Part.data(), Part.size()};
    UINTN Cpu = FuzzTakeU8(&Request) % 3;
    UINT32 Signature = SMI_FLASH_INFO_SIGNATURE;
    if ((FuzzTakeU8(&Request) & 1) != 0) {
      Signature = FuzzTakeU32(&Request);
    }
    static const UINT16 kFunctions[] = {PNP_GET_SMBIOS_INFORMATION, PNP_GET_SMBIOS_STRUCTURE, PNP_SET_SMBIOS_STRUCTURE,
                                        PNP_SMBIOS_PRESENCE};
    UINT8 FunctionSelector = FuzzTakeU8(&Request) % 5;
    UINT16 Function = FunctionSelector < 4 ? kFunctions[FunctionSelector] : FuzzTakeU16(&Request);
    PNP_PARAMETER_BLOCK Block;
    Block.Function = Function;
    UINT32 Pointers[5];
    UINT8 *Writable[5];
    for (UINTN Index = 0; Index < 5; Index++) {
      UINT8 Selector = FuzzTakeU8(&Request);
      Pointers[Index] = PickPointer(&Harness, Selector, FuzzTakeU16(&Request), &Writable[Index]);
    }
    UINT8 Control = FuzzTakeU8(&Request);
    Block.Pointer1 = Pointers[0];
    Block.Pointer2 = Pointers[1];
    Block.Pointer3 = Function == PNP_SET_SMBIOS_STRUCTURE ? Control : Pointers[2];
    Block.Pointer4 = Pointers[3];
    Block.Pointer5 = Pointers[4];
    std::vector<UINT8> Blob = FuzzTakeBytes(&Request, FuzzTakeU16(&Request) % (kBlobRoom + 1));
    // The blob may overlay the block's tail, as the client's change buffer at 2Bh does; the pointers the
    // function reads are put back, so that every address the handler uses is one the harness chose.
    WriteUnaligned<UINT32>(&Mailbox->Signature, Signature);
    memcpy(Mailbox->Data, &Block, sizeof(Block));
    if (Writable[0] != nullptr && !Blob.empty()) {
      memcpy(Writable[0], Blob.data(), Blob.size());
    }
    UINTN Kept = Function == PNP_GET_SMBIOS_INFORMATION ? sizeof(Block) : offsetof(PNP_PARAMETER_BLOCK, Pointer4);
    memcpy(Mailbox->Data, &Block, Kept);
    const UINT64 kUnanswered = 0x5EED5EED5EED5EEDULL;
    WriteUnaligned<UINT64>(&Mailbox->Status, kUnanswered);

    std::vector<UINT8> Before = Snapshot();
    SmmEnvironmentSetCallerCpu(Cpu);
    SmmDispatchSwSmi(SW_SMI_PNP_SMBIOS, SW_SMI_PNP_SMBIOS, (UINTN)Mailbox, 0xB2);
    SmmEnvironmentSetCallerCpu(1);
    HostDebugLogTake();

    UINT64 Status = ReadUnaligned<UINT64>(&Mailbox->Status);
    if (Cpu >= SMM_ENVIRONMENT_CPUS) {
      FUZZ_CHECK(Status == kUnanswered);
    } else {
      FUZZ_CHECK(Status == DMI_SUCCESS || Status == DMI_SET_FAILED || Status == DMI_FUNCTION_NOT_SUPPORTED ||
                 Status == DMI_INVALID_HANDLE || Status == DMI_BAD_PARAMETER);
    }
    if (Harness.TableWritten) {
      return 0;
    }
    CheckTables();
    FUZZ_CHECK(FuzzRegionWellFormed(FuzzReadRegion()));
    // A change is taken by every table or by none: a refused one changes nothing.
    FUZZ_CHECK(Status == DMI_SUCCESS || Snapshot() == Before);
  }

  // The next boot: the records on the base table give the tables the requests left.
  std::string Warning;
  std::vector<UINT8> Rebuilt = SmbiosChangeRegionBootTable(Base, &Warning);
  FUZZ_CHECK(Warning.empty());
  if (const SMBIOS_TABLE_ENTRY_POINT *Entry = KnownEntry2()) {
    FUZZ_CHECK(TableOf2(Entry) == Rebuilt);
  }
  if (const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = KnownEntry3()) {
    FUZZ_CHECK(TableOf3(Entry) == Rebuilt);
  }
  return 0;
}
