// vornsim flash stats, flash dump and eventlog: what the AArch64 flash part saw and holds.
#include <cstdio>
#include <cstring>

#include "FirmwareFlash.h"
#include "FirmwareImageLayout.h"
#include "Machine.h"
#include "MachineFiles.h"
#include "SmbiosProducer.h"
#include "VornSim.h"

namespace {

// Null stands both for a machine that did not start and for one without the part; callers answer 1
// for either.
NOR_FLASH *StartedPart(VOID) { return VornSimStart() ? FirmwareFlashPart() : nullptr; }

// The log area's flash offset from the first type-15 structure, as the flash tool finds it.
BOOLEAN LogAreaOffset(UINT64 *Offset) {
  EFI_SMBIOS_PROTOCOL *Smbios = SmbiosProducerProtocol();
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE Type = 15;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  if (Smbios == nullptr || EFI_ERROR(Smbios->GetNext(Smbios, &Handle, &Type, &Record, nullptr)) || Record == nullptr ||
      Record->Length < 0x14) {
    return FALSE;
  }
  UINT32 Address;
  memcpy(&Address, (const UINT8 *)Record + 0x10, sizeof(Address));
  *Offset = Address;
  return TRUE;
}

}  // namespace

int VornSimFlashStats(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  if (!Args.empty() && Args[0] != "--reset") {
    return VornSimUsage(Command);
  }
  NOR_FLASH *Flash = StartedPart();
  if (Flash == nullptr) {
    return 1;
  }
  if (!Args.empty()) {
    NorFlashResetCounters(Flash);
    printf("vornsim: flash counters reset\n");
  } else {
    printf("reads %llu\nerases %llu (blocks of %zu bytes)\nbytes written %llu\n", (unsigned long long)Flash->Reads,
           (unsigned long long)Flash->Erases, (size_t)Flash->BlockSize, (unsigned long long)Flash->BytesWritten);
  }
  // Reached on both paths, so a reset of the counters is saved with the machine.
  return EFI_ERROR(MachineSave()) ? 1 : 0;
}

int VornSimFlashDump(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  NOR_FLASH *Flash = StartedPart();
  if (Flash == nullptr || !VornSimWriteUserFile(Args[0], Flash->Bytes)) {
    return 1;
  }
  printf("vornsim: %zu bytes of flash written to %s\n", Flash->Bytes.size(), Args[0].c_str());
  return EFI_ERROR(MachineSave()) ? 1 : 0;
}

int VornSimEventLog(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  (VOID)Args;
  NOR_FLASH *Flash = StartedPart();
  if (Flash == nullptr) {
    return 1;
  }
  UINT64 Offset;
  if (!LogAreaOffset(&Offset)) {
    return VornSimFail("the machine has no SMBIOS type 15 structure that names an event log area");
  }
  if (Offset > Flash->Bytes.size() || Flash->Bytes.size() - Offset < EVENT_LOG_AREA_SIZE) {
    char Text[96];
    snprintf(Text, sizeof(Text), "the event log area at %llXh lies outside the flash", (unsigned long long)Offset);
    return VornSimFail(Text);
  }
  const UINT8 *Area = Flash->Bytes.data() + Offset;
  printf("event log area at %llXh, header revision %u, time window %02Xh\n", (unsigned long long)Offset, Area[0x0F],
         Area[0x05]);
  // The records are the slots before the first free one, the slot rule of the flash tool.
  UINT32 Count = EventLogFirstFreeSlot(Area);
  for (UINT32 Index = 0; Index < Count; Index++) {
    const UINT8 *Slot = Area + EVENT_LOG_HEADER_SIZE + EVENT_LOG_RECORD_SIZE * Index;
    UINT16 Year;
    memcpy(&Year, Slot + 2, sizeof(Year));
    printf("  %3u  type %02Xh  length %02Xh  %04u-%02u-%02u %02u:%02u:%02u\n", Index, Slot[0], Slot[1] & 0x7F, Year,
           Slot[4], Slot[5], Slot[6], Slot[7], Slot[8]);
  }
  printf("%u record(s)\n", Count);
  return EFI_ERROR(MachineSave()) ? 1 : 0;
}
