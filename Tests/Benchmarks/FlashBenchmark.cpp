// The flash tool's linear scans over a whole flash copy: the "$BI$" search at every byte offset (the table
// at the end of a 64 MiB buffer, the worst place) and the rollback check of two 64 MiB images, with the
// BIOS id in place and missing (every 16th offset from FvMain to the end). Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>

#include "FirmwareImage.h"
#include "FlashUpdate.h"
#include "HostPlatform.h"
#include "ServicesLib.h"

namespace {

VOID StartOnce(VOID) {
  static BOOLEAN Started = FALSE;
  if (!Started) {
    HostMemoryInit();
    ServicesLibInit(nullptr, HostSystemTableInit());
    Started = TRUE;
  }
}

std::vector<UINT8> Image(const char *Version) {
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  Options.Version = Version;
  Options.Size = FIRMWARE_IMAGE_MAX_SIZE;
  return FirmwareImageBuild(&Options);
}

}  // namespace

static void TableAtTheEnd(benchmark::State &State) {
  StartOnce();
  std::vector<UINT8> Buffer(FIRMWARE_IMAGE_MAX_SIZE, 0xFF);
  UINTN At = Buffer.size() - sizeof(BIOS_INFO_HEADER);
  memset(Buffer.data() + At, 0, sizeof(BIOS_INFO_HEADER));
  UINT32 Signature = BIOS_INFO_SIGNATURE;
  memcpy(Buffer.data() + At, &Signature, sizeof(Signature));
  std::string Output;
  HostConsoleCapture(&Output);
  for (auto _ : State) {
    BIOS_LAYOUT Layout;
    benchmark::DoNotOptimize(FindBiosInfo(Buffer.data(), Buffer.size(), 0, &Layout));
  }
  HostConsoleCapture(nullptr);
  State.SetBytesProcessed((int64_t)State.iterations() * (int64_t)Buffer.size());
}
BENCHMARK(TableAtTheEnd)->Unit(benchmark::kMillisecond);

static void RollbackCheck(benchmark::State &State) {
  StartOnce();
  std::vector<UINT8> New = Image("0101");
  std::vector<UINT8> Current = Image("0100");
  if (State.range(0) == 0) {
    // No id in the new image: the search runs to its end.
    for (UINTN Copy : {0x80000UL, 0x80000UL + (New.size() - 0x80000) / 2}) {
      memset(New.data() + Copy + FIRMWARE_IMAGE_BIOS_ID_OFFSET, 0, 8);
    }
  }
  std::string Output;
  HostConsoleCapture(&Output);
  for (auto _ : State) {
    Output.clear();
    benchmark::DoNotOptimize(IsNotNewerBios(New.data(), New.size(), Current.data(), Current.size(), 0));
  }
  HostConsoleCapture(nullptr);
  State.SetBytesProcessed((int64_t)State.iterations() * (int64_t)(New.size() + Current.size()));
}
BENCHMARK(RollbackCheck)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
