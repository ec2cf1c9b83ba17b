// VornCfg reading every item of a generated database of 10,000 items on the simulated machine, as -dump
// reads them: the text and the choices of each, looked up by name. Reports time per item: the whole -r run
// (start-up, load, tables, 10,000 lookups and texts), and the item loop alone with the lookups scanning the
// item table or using the ordered hash index.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "HostPlatform.h"
#include "Machine.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "SetupItemsService.h"
#include "VornCfg.h"

namespace {

constexpr UINTN kItems = 10000;

SETUP_DB_DESCRIPTION Generated(VOID) {
  SETUP_DB_DESCRIPTION Description;
  for (UINT32 Index = 0; Index < 2; Index++) {
    SETUP_DB_VARIABLE Variable = {Index == 0 ? u"Setup" : u"MoreSetup",
                                  {0x5E7A0000 + Index, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}},
                                  SETUP_VARIABLE_ATTRIBUTES, 0x6000, Index == 0};
    Description.Variables.push_back(Variable);
  }
  // Next free offset in each variable; items are packed without gaps. Items 0, 2 and 4 land at 4,
  // 5 and 6 of the first variable, items 1, 3 and 5 at 0, 1 and 5 of the second, since item 3 is
  // an ordered list of four bytes.
  UINT32 Offsets[2] = {4, 0};
  for (UINTN Index = 0; Index < kItems; Index++) {
    SETUP_DB_ITEM Item = {};
    Item.Name = "Item" + std::to_string(Index);
    Item.Variable = (UINT32)(Index % 2);
    UINT8 Kinds[] = {SETUP_ITEM_KIND_ONE_OF, SETUP_ITEM_KIND_CHECKBOX, SETUP_ITEM_KIND_NUMERIC,
                     SETUP_ITEM_KIND_ORDERED_LIST};
    // The kind repeats every four items and the variable every two, so one-of and numeric items
    // fall in Setup, checkboxes and ordered lists in MoreSetup.
    Item.Kind = Kinds[Index % 4];
    if (Item.Kind == SETUP_ITEM_KIND_NUMERIC) {
      Item.Values = {5, 0, 100};
    } else {
      Item.Values = {1, 1, 2, 3, 4};
    }
    Item.Length = Item.Kind == SETUP_ITEM_KIND_ORDERED_LIST ? 4 : 1;
    Item.HasTexts = SetupItemHasOptionTexts(Item.Kind);
    if (Item.HasTexts) {
      Item.Texts = {"First", "Second", "Third", "Fourth"};
    }
    Item.HasComment = TRUE;
    Item.Comment = "Comment of " + Item.Name;
    Item.Offset = Offsets[Item.Variable];
    Offsets[Item.Variable] += Item.Length;
    Description.Items.push_back(Item);
  }
  return Description;
}

BOOLEAN StartMachine(std::string *Directory, SETUP_DB_DESCRIPTION *Description) {
  char Template[] = "/tmp/vorn-bench-XXXXXX";
  // mkdtemp replaces the X's in place, so Template must be a writable array and the calls after it
  // see the real path. The chain stops at the first step that fails.
  if (mkdtemp(Template) == nullptr || MachineCreate(Template, TRUE) != EFI_SUCCESS ||
      MachineOpen(Template) != EFI_SUCCESS || MachineStart() != EFI_SUCCESS) {
    return FALSE;
  }
  *Directory = Template;
  *Description = Generated();
  std::string Error;
  // The description has to pass this check before an image is built from it; the defaults and the
  // firmware side then use that same image.
  if (!SetupDbCheck(Description, &Error)) {
    return FALSE;
  }
  SETUP_DB_IMAGE Image = SetupDbBuild(Description);
  SetupItemsPutDefaults(Description, &Image);
  SetupItemsFirmwareUse(&Image);
  return TRUE;
}

VOID RemoveMachine(const std::string &Directory) {
  std::string Remove = "rm -rf '" + Directory + "'";
  (void)!system(Remove.c_str());
}

// ReadEveryItem has the fixed signature of an application entry point, so its input and failure
// count travel through these globals. mDescription points at a local of ItemLoop and is valid only
// while that function runs.
SETUP_DB_DESCRIPTION *mDescription;
BOOLEAN mUseIndex;
UINT64 mFailures;

// The item loop alone: the database loaded as VornCfg loads it, then every item's text and choices.
EFI_STATUS EFIAPI ReadEveryItem(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  ZeroMem(&mSetupItemDb, sizeof(mSetupItemDb));
  if (EFI_ERROR(LocatSetupItemsDb(0, nullptr))) {
    mFailures++;
    return EFI_ABORTED;
  }
  SetupItemDbBuildTables(&mSetupItemDb, SETUP_ITEM_NAME_MAX_LENGTH);
  if (mUseIndex) {
    SetupItemDbIndexHashes(&mSetupItemDb);
  }
  ITEM_TEXT Text = {};
  for (const SETUP_DB_ITEM &Item : mDescription->Items) {
    VARIABLE_PARAM Param = {};
    memcpy(Param.NameString, Item.Name.c_str(), Item.Name.size() + 1);
    UINT32 Found;
    BOOLEAN OrderedList;
    if (GetItemText(&Param, &Found, &Text, &OrderedList) != EFI_SUCCESS) {
      mFailures++;
      continue;
    }
    Print(u"%s", Text.Text);
    PrintItemChoices(Found);
  }
  ItemTextFree(&Text);
  SetupItemDbFree(&mSetupItemDb);
  return EFI_SUCCESS;
}

}  // namespace

// The machine is created once, outside the timed loop. Loading the database and building its
// tables happen inside it, so their cost is spread over the 10,000 items.
static void ItemLoop(benchmark::State &State) {
  std::string Directory;
  SETUP_DB_DESCRIPTION Description;
  if (!StartMachine(&Directory, &Description)) {
    State.SkipWithError("no machine");
    return;
  }
  mDescription = &Description;
  mUseIndex = State.range(0) != 0;
  mFailures = 0;
  std::string Output;
  HostConsoleCapture(&Output);
  for (auto _ : State) {
    // Without this the captured text would grow with every iteration.
    Output.clear();
    HostRunApplication(ReadEveryItem, {"VornCfg.efi"}, nullptr);
  }
  // Capture ends before Output, which it writes to, goes out of scope.
  HostConsoleCapture(nullptr);
  // A total over all iterations: a failed lookup adds one, and so does a failed load, which skips
  // all the items of its run.
  State.counters["failed"] = (double)mFailures;
  State.SetItemsProcessed(State.iterations() * kItems);
  State.SetLabel(mUseIndex ? "hash index" : "linear scan");
  RemoveMachine(Directory);
}
BENCHMARK(ItemLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// VornCfg -r with all 10,000 names: the command as a user runs it.
static void ReadCommand(benchmark::State &State) {
  std::string Directory;
  SETUP_DB_DESCRIPTION Description;
  if (!StartMachine(&Directory, &Description)) {
    State.SkipWithError("no machine");
    return;
  }
  // The command line of 10,002 words is built before timing starts.
  std::vector<std::string> Words = {"VornCfg.efi", "-r"};
  for (const SETUP_DB_ITEM &Item : Description.Items) {
    Words.push_back(Item.Name);
  }
  std::string Output;
  HostConsoleCapture(&Output);
  UINT64 Failures = 0;
  for (auto _ : State) {
    Output.clear();
    // The comparison adds 1 for a run that fails, so this counts runs and not items.
    Failures += HostRunApplication(VornCfgMain, Words, nullptr) != EFI_SUCCESS;
  }
  HostConsoleCapture(nullptr);
  State.counters["failed"] = (double)Failures;
  // Output was emptied before the last run, so this is the size of one run's text.
  State.counters["output_bytes"] = (double)Output.size();
  State.SetItemsProcessed(State.iterations() * kItems);
  RemoveMachine(Directory);
}
BENCHMARK(ReadCommand)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
