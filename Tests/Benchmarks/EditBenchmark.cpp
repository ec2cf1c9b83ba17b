// The whole edit path on the simulated machine: VornDmi -type, PnP 51h and 52h through SMI 47h, the
// set engine on both tables, the change store in flash. Reports time and flash erases per edit for
// an edit that replaces its own record (a string alternating between a short and a long value, so
// the tables shrink and grow), for edits of fields not yet recorded, which append a record, and for the
// same replacing edit in a region that other records keep nearly full.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "HostPlatform.h"
#include "Machine.h"
#include "PnpDmiSmm.h"
#include "PnpSmbios.h"
#include "SmbiosChangeRecord.h"
#include "SmmEnvironment.h"
#include "VornDmi.h"

namespace {

// The fields of type 1 that hold a string in the sample machine, one record each.
const char *const kSystemStringFields[] = {"4", "5", "6", "7"};

typedef std::vector<std::string> (*EDIT_WORDS)(UINT64 Iteration);

std::vector<std::string> ProductNameEdit(UINT64 Iteration) {
  return {"VornDmi.efi", "-type", "1", "0", "5", (Iteration % 2 == 0) ? "A much longer product name" : "Short"};
}

std::vector<std::string> NewFieldEdit(UINT64 Iteration) {
  return {"VornDmi.efi", "-type", "1", "0", kSystemStringFields[Iteration % 4], "Appended"};
}

// Four records of other fields, 4000 bytes in all: block changes of a structure the table does not have.
void FillRegion(NOR_FLASH *Flash) {
  std::vector<UINT8> Bytes;
  for (UINT16 Handle = 0x300; Handle < 0x304; Handle++) {
    std::vector<UINT8> Record = {0xAA, 0x55, 0xE8, 0x03, DMI_BLOCK_CHANGE, 0x05, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0xD4, 0x03, 150, 0x28, (UINT8)Handle, (UINT8)(Handle >> 8)};
    Record.resize(1000, 0x5A);
    Bytes.insert(Bytes.end(), Record.begin(), Record.end());
  }
  NorFlashErase(Flash, SMBIOS_CHANGE_REGION_ADDRESS, SMBIOS_CHANGE_REGION_SIZE);
  NorFlashWrite(Flash, SMBIOS_CHANGE_REGION_ADDRESS, Bytes.data(), Bytes.size());
}

void RunEdits(benchmark::State &State, EDIT_WORDS Words, UINT64 FreshRegionEvery, BOOLEAN Full = FALSE) {
  char Directory[] = "/tmp/vorn-bench-XXXXXX";
  if (mkdtemp(Directory) == nullptr || MachineCreate(Directory, TRUE) != EFI_SUCCESS ||
      MachineOpen(Directory) != EFI_SUCCESS || MachineStart() != EFI_SUCCESS) {
    State.SkipWithError("no machine");
    return;
  }
  if (Full) {
    FillRegion(SmmEnvironmentFlash());
  }
  std::string Output;
  HostConsoleCapture(&Output);
  UINT64 Iteration = 0;
  UINT64 Failures = 0;
  UINT64 Erases = 0;
  for (auto _ : State) {
    NOR_FLASH *Flash = SmmEnvironmentFlash();
    if (FreshRegionEvery != 0 && Iteration % FreshRegionEvery == 0) {
      // Outside the figures: an empty region, so that every field is new to it again.
      State.PauseTiming();
      NorFlashErase(Flash, SMBIOS_CHANGE_REGION_ADDRESS, SMBIOS_CHANGE_REGION_SIZE);
      State.ResumeTiming();
    }
    Output.clear();
    UINT64 ErasesBefore = Flash->Erases;
    HostRunApplication(VornDmiMain, Words(Iteration++), nullptr);
    Erases += SmmEnvironmentFlash()->Erases - ErasesBefore;
    Failures += Output != "UpdateSmbios Success!\n";
  }
  HostConsoleCapture(nullptr);
  State.counters["failed"] = (double)Failures;
  State.counters["erases/edit"] = benchmark::Counter((double)Erases, benchmark::Counter::kAvgIterations);
  State.SetItemsProcessed(State.iterations());
  std::string Remove = std::string("rm -rf '") + Directory + "'";
  (void)!system(Remove.c_str());
}

void EditProductName(benchmark::State &State) { RunEdits(State, ProductNameEdit, 0); }
void EditNewField(benchmark::State &State) { RunEdits(State, NewFieldEdit, 4); }
void EditProductNameInFullRegion(benchmark::State &State) { RunEdits(State, ProductNameEdit, 0, TRUE); }

}  // namespace

BENCHMARK(EditProductName)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditNewField)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditProductNameInFullRegion)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
