// The running-memory file a resume reads, and the producer taking its records and tables back: a file
// is refused or resumed, never read outside its bytes, and what is resumed is records that end within
// themselves (a GetNext walk visits each once) and a publication whose entry points describe its pages.
//
// Input: a flags byte (bit 0: the check value is mended, so that the blocks are reached; bit 1: the
// producer publishes legacy copies), then the file.
#include <cstring>

#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "MachineMemory.h"
#include "ServicesLib.h"
#include "SmbiosProducer.h"

namespace {

BOOLEAN Within(const MACHINE_MEMORY_BLOCK &Block, const UINT8 *File, size_t Size) {
  return Block.Length == 0 || (Block.Bytes >= File && Block.Length <= Size && Block.Bytes - File <= (ptrdiff_t)(Size - Block.Length));
}

VOID CheckRecords(VOID) {
  EFI_SMBIOS_PROTOCOL *Protocol = SmbiosProducerProtocol();
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Record;
  UINTN Count = 0;
  while (!EFI_ERROR(Protocol->GetNext(Protocol, &Handle, nullptr, &Record, nullptr))) {
    FUZZ_CHECK(Record->Handle == Handle && Record->Length >= sizeof(SMBIOS_STRUCTURE));
    FUZZ_CHECK(SmbiosStructureSize((const UINT8 *)Record, SMBIOS_PRODUCER_TABLE_MAX) != 0);
    FUZZ_CHECK(++Count <= SMBIOS_PRODUCER_TABLE_MAX / 6);
  }
}

VOID CheckPublication(VOID) {
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  FUZZ_CHECK(Publication.EntryPoint3 != nullptr);
  FUZZ_CHECK(Publication.EntryPoint3->TableAddress == Publication.Table3);
  FUZZ_CHECK(Publication.EntryPoint3->TableMaximumSize <= Publication.Table3Pages * EFI_PAGE_SIZE);
  if (Publication.EntryPoint2 != nullptr) {
    FUZZ_CHECK(Publication.EntryPoint2->TableAddress == Publication.Table2);
    FUZZ_CHECK(Publication.EntryPoint2->TableLength <= Publication.Table2Pages * EFI_PAGE_SIZE);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzHostStart();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  // The file in a buffer of its own size, so that a read past it is caught.
  std::vector<UINT8> Bytes = FuzzTakeRest(&Input);
  const UINT8 *File = Bytes.data();
  size_t FileSize = Bytes.size();
  if ((Flags & 1) != 0 && FileSize >= 16) {
    UINT64 Check = MachineMemoryCheckValue(File, FileSize - 8);
    for (UINTN Index = 0; Index < 8; Index++) {
      Bytes[FileSize - 8 + Index] = (UINT8)(Check >> (8 * Index));
    }
  }
  MACHINE_MEMORY Memory;
  std::string Error;
  if (!MachineMemoryDecode(File, FileSize, &Memory, &Error)) {
    FUZZ_CHECK(!Error.empty());
    return 0;
  }
  for (const MACHINE_MEMORY_BLOCK *Block : {&Memory.Mailbox, &Memory.EntryPoint2, &Memory.Table2, &Memory.EntryPoint3,
                                            &Memory.Table3, &Memory.Records}) {
    FUZZ_CHECK(Within(*Block, File, FileSize));
  }
  for (const MACHINE_MEMORY_BLOCK &Block : Memory.Legacy) {
    FUZZ_CHECK(Within(Block, File, FileSize));
    FUZZ_CHECK(Block.Address >= HOST_LEGACY_BASE && Block.Address + Block.Length <= HOST_LEGACY_BASE + HOST_LEGACY_SIZE);
  }

  // A fresh boot's memory, as a resume finds it.
  HostMemoryReset();
  ServicesLibInit(nullptr, HostSystemTableInit());
  FUZZ_CHECK(SmbiosProducerStart(&Memory.Version, (Flags & 2) != 0, TRUE) == EFI_SUCCESS);
  BOOLEAN Restored = Memory.EntryPoint3.Length != 0 &&
                     !EFI_ERROR(SmbiosProducerResumePublished(&Memory.EntryPoint2, &Memory.Table2, &Memory.EntryPoint3,
                                                              &Memory.Table3, Memory.HasLegacy));
  if (Memory.EntryPoint3.Length != 0 && !Restored) {
    return 0;
  }
  if (EFI_ERROR(SmbiosProducerResumeRecords(Memory.Records.Bytes, Memory.Records.Length))) {
    return 0;
  }
  FUZZ_CHECK(SmbiosProducerRecordsMatch(Memory.Records.Bytes, Memory.Records.Length));
  CheckRecords();
  if (!EFI_ERROR(SmbiosProducerResumeFinish())) {
    CheckPublication();
    // A change through the protocol republishes from the records: the table then is theirs.
    EFI_SMBIOS_PROTOCOL *Protocol = SmbiosProducerProtocol();
    EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TABLE_HEADER *Record;
    if (!EFI_ERROR(Protocol->GetNext(Protocol, &Handle, nullptr, &Record, nullptr))) {
      Protocol->Remove(Protocol, Handle);
      FUZZ_CHECK(!SmbiosProducerRecordsMatch(Memory.Records.Bytes, Memory.Records.Length));
      CheckPublication();
    }
  }
  CheckRecords();
  HostDebugLogTake();
  return 0;
}
