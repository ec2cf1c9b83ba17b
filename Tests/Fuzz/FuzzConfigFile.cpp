// A configuration file of any content, applied as -wf applies it and refreshed as -rf refreshes it, on a
// database of every kind of item (ordered lists of 1, 2 and 8 bytes among them, a variable the tools may
// not change) and a machine with boot options (a hidden and an inactive one), group orders and languages.
// Nothing may be read outside what was handed over, a run frees all it took, no variable changes its size,
// and what the file left is a fixed point: its dump applied again changes no variable.
//
// Input: the file's bytes (8-bit, or UTF-16LE after FF FE).
#include <cstring>

#include "CfgFuzzSupport.h"
#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "VariableStore.h"
#include "VornCfg.h"

namespace {

const char kDatabase[] = R"json({
  "variables": [
    {"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 48, "crc32": true},
    {"name": "Other", "guid": "66666666-7777-8888-9999-AAAAAAAAAAAA", "size": 48},
    {"name": "Locked", "guid": "66666666-7777-8888-9999-AAAAAAAAAAAA", "attributes": 3, "size": 4}
  ],
  "items": [
    {"name": "Delay", "variable": "Setup", "offset": 4, "kind": "numeric", "default": 5, "min": 0, "max": 10,
     "comment": "Seconds"},
    {"name": "Mode", "variable": "Setup", "offset": 5, "kind": "oneof", "default": 1, "values": [0, 1, 1, 2],
     "texts": ["Zero", "One", "Again", "Two"]},
    {"name": "Flag", "variable": "Setup", "offset": 6, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "Word", "variable": "Setup", "offset": 8, "length": 2, "kind": "numeric", "default": "0x102",
     "min": 0, "max": "0xFFFF"},
    {"name": "Three", "variable": "Setup", "offset": 10, "length": 3, "kind": "numeric", "default": 1,
     "min": 0, "max": "0xFFFFFF"},
    {"name": "Order", "variable": "Setup", "offset": 16, "kind": "orderedlist", "values": [3, 1, 2],
     "texts": ["C", "A", "B"]},
    {"name": "Pair", "variable": "Setup", "offset": 20, "width": 2, "kind": "orderedlist", "values": [256, 1]},
    {"name": "Big", "variable": "Other", "offset": 0, "length": 8, "kind": "numeric", "default": 0, "min": 0,
     "max": "0xFFFFFFFFFFFFFFFF"},
    {"name": "Wide4", "variable": "Other", "offset": 8, "width": 8, "kind": "orderedlist",
     "values": [1, "0x100000002", 3, "0xFFFFFFFFFFFFFFFF"], "texts": ["One", "Far", "Three", "Last"]},
    {"name": "Kept", "variable": "Locked", "offset": 0, "kind": "checkbox", "default": 0, "values": [0, 1]}
  ]
})json";

constexpr UINT32 kNonVolatile = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

std::vector<UINT8> Option(UINT32 Attributes, const char *Description) {
  std::vector<UINT8> Bytes = {(UINT8)Attributes, 0, 0, 0, 4, 0};
  for (const char *Char = Description; *Char != 0; Char++) {
    Bytes.push_back((UINT8)*Char);
    Bytes.push_back(0);
  }
  Bytes.insert(Bytes.end(), {0, 0, 0x7F, 0xFF, 0x04, 0x00});
  return Bytes;
}

VOID PutBootVariables(VOID) {
  VariableStorePut({u"Boot0000", gEfiGlobalVariableGuid, kNonVolatile, Option(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, "Shell")});
  VariableStorePut({u"Boot0001", gEfiGlobalVariableGuid, kNonVolatile, Option(LOAD_OPTION_ACTIVE, "Disk")});
  VariableStorePut({u"Boot0002", gEfiGlobalVariableGuid, kNonVolatile, Option(LOAD_OPTION_ACTIVE, "USB")});
  VariableStorePut({u"Boot0004", gEfiGlobalVariableGuid, kNonVolatile, Option(0, "Network")});
  VariableStorePut({u"BootOrder", gEfiGlobalVariableGuid, kNonVolatile, {1, 0, 0, 0, 2, 0, 4, 0, 9, 0}});
  VariableStorePut({u"UefiBootGroupOrder", gPlatformVariableGuid, kNonVolatile, {0, 2, 1}});
  VariableStorePut({u"LegacyBootGroupOrder", gPlatformVariableGuid, kNonVolatile, {0x81, 0x80}});
  const char Codes[] = "en-US;fr-FR;de-DE";
  VariableStorePut({u"PlatformLangCodes", gEfiGlobalVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                    std::vector<UINT8>(Codes, Codes + sizeof(Codes))});
  VariableStorePut({u"PlatformLang", gEfiGlobalVariableGuid, kNonVolatile, {'e', 'n', '-', 'U', 'S', 0}});
}

// The sizes of the variables whose size is fixed: the setup variables and the group orders.
std::vector<UINTN> FixedSizes(VOID) {
  std::vector<UINTN> Found;
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    if (Entry.Name == u"Setup" || Entry.Name == u"Other" || Entry.Name == u"Locked" ||
        Entry.Name == u"UefiBootGroupOrder" || Entry.Name == u"LegacyBootGroupOrder") {
      Found.push_back(Entry.Data.size());
    }
  }
  return Found;
}

VOID Apply(const UINT8 *Data, size_t Size) {
  CONFIG_TEXT Text;
  FUZZ_CHECK(ConfigTextFromBytes(Data, Size, &Text) == EFI_SUCCESS);
  ApplyConfigText(&Text);
  WriteAllSetupVariables();
  CONFIG_OUTPUT Console = {nullptr, EFI_SUCCESS};
  RefreshConfigText(&Text, &Console);
  ConfigTextFree(&Text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzCfgStart(kDatabase);
  FuzzCfgResetVariables();
  PutBootVariables();
  FUZZ_CHECK(FuzzCfgLoad(1));
  UINTN PoolBefore = HostPoolBuffersInUse();
  std::vector<UINTN> SizesBefore = FixedSizes();

  std::string Output;
  HostConsoleCapture(&Output);
  Apply(Data, Size);
  FUZZ_CHECK(FixedSizes() == SizesBefore);

  std::vector<std::vector<UINT8>> Left = FuzzCfgVariables();
  std::string Dump;
  HostConsoleCapture(&Dump);
  DumpCommand(0, nullptr, EFI_SUCCESS);
  HostConsoleCapture(&Output);
  Apply((const UINT8 *)Dump.data(), Dump.size());
  HostConsoleCapture(nullptr);
  FUZZ_CHECK(FuzzCfgVariables() == Left);

  FUZZ_CHECK(HostPoolBuffersInUse() == PoolBefore);
  FuzzCfgUnload();
  return 0;
}
