// The whole edit path on the simulated machine: VornDmi -type, PnP 51h and 52h through SMI 47h, the
// set engine on both tables, the change store rewritten in flash. Reports time per edit; a string
// change alternates between a short and a long value so the tables shrink and grow.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "HostPlatform.h"
#include "Machine.h"
#include "VornDmi.h"

static void EditProductName(benchmark::State &State) {
  char Directory[] = "/tmp/vorn-bench-XXXXXX";
  if (mkdtemp(Directory) == nullptr || MachineCreate(Directory, TRUE) != EFI_SUCCESS ||
      MachineOpen(Directory) != EFI_SUCCESS || MachineStart() != EFI_SUCCESS) {
    State.SkipWithError("no machine");
    return;
  }
  std::string Output;
  HostConsoleCapture(&Output);
  BOOLEAN Long = FALSE;
  UINT64 Failures = 0;
  for (auto _ : State) {
    Long = !Long;
    Output.clear();
    HostRunApplication(VornDmiMain,
                       {"VornDmi.efi", "-type", "1", "0", "5", Long ? "A much longer product name" : "Short"},
                       nullptr);
    Failures += Output != "UpdateSmbios Success!\n";
  }
  HostConsoleCapture(nullptr);
  State.counters["failed"] = (double)Failures;
  State.SetItemsProcessed(State.iterations());
  std::string Remove = std::string("rm -rf '") + Directory + "'";
  (void)!system(Remove.c_str());
}
BENCHMARK(EditProductName)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
