// vornsim flash stats, flash dump and eventlog: what the AArch64 flash part saw and holds.
#include <cstdio>
#include <cstring>

#include "FirmwareFlash.h"
#include "Machine.h"
#include "MachineFiles.h"
#include "VornSim.h"

namespace {

// Where the sample's type-15 structure points, and the log's layout.
constexpr UINT64 EVENT_LOG_OFFSET = 0x30000;
constexpr UINT64 EVENT_LOG_SIZE = 0x10000;
constexpr UINT64 EVENT_LOG_HEADER = 0x10;
constexpr UINT64 EVENT_LOG_RECORD = 0x14;

NOR_FLASH *StartedPart(VOID) { return VornSimStart() ? FirmwareFlashPart() : nullptr; }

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
  if (Flash->Bytes.size() < EVENT_LOG_OFFSET + EVENT_LOG_SIZE) {
    return VornSimFail("the flash is too small to hold the event log area at 30000h");
  }
  const UINT8 *Area = Flash->Bytes.data() + EVENT_LOG_OFFSET;
  printf("event log area at %llXh, header revision %u, time window %02Xh\n", (unsigned long long)EVENT_LOG_OFFSET,
         Area[0x0F], Area[0x05]);
  UINTN Count = 0;
  for (UINT64 Slot = EVENT_LOG_HEADER; Slot + EVENT_LOG_RECORD <= EVENT_LOG_SIZE && Area[Slot] != 0xFF;
       Slot += EVENT_LOG_RECORD) {
    UINT16 Year;
    memcpy(&Year, Area + Slot + 2, sizeof(Year));
    printf("  %3zu  type %02Xh  length %02Xh  %04u-%02u-%02u %02u:%02u:%02u\n", Count, Area[Slot], Area[Slot + 1] & 0x7F,
           Year, Area[Slot + 4], Area[Slot + 5], Area[Slot + 6], Area[Slot + 7], Area[Slot + 8]);
    Count++;
  }
  printf("%zu record(s)\n", Count);
  return EFI_ERROR(MachineSave()) ? 1 : 0;
}
