// The flash tool's update policy from a setup items database of any shape: its three sections (some may be
// missing) and the variables they describe. Nothing may be read outside what the firmware handed over, a
// policy that was not loaded is 0, and a run frees all it took.
//
// Input: flags (u8: bit 0 no names section, bit 1 no option records section), then three blobs, each a
// u16 length and its bytes: tables, names, options. Then per variable record of the tables (at most 8) a
// u16 size of the variable the firmware holds (0: none) and its bytes.
#include <cstring>

#include "FirmwareVolumes.h"
#include "FlashUpdate.h"
#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "VariableStore.h"

namespace {

EFI_HANDLE mVolume;

VOID StartOnce(VOID) {
  if (mVolume != nullptr) {
    return;
  }
  FuzzHostStart();
  FUZZ_CHECK(FirmwareVolumePublish({}, &mVolume) == EFI_SUCCESS);
  HOST_RUNTIME_BACKEND Backend;
  VariableStoreBackend(&Backend);
  Backend.OnReset = nullptr;
  HostSetRuntimeBackend(&Backend);
}

std::vector<UINT8> TakeBlob(FUZZ_INPUT *Input) { return FuzzTakeBytes(Input, FuzzTakeU16(Input)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  StartOnce();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  std::vector<UINT8> Tables = TakeBlob(&Input);
  std::vector<UINT8> Names = TakeBlob(&Input);
  std::vector<UINT8> Options = TakeBlob(&Input);
  std::vector<FV_SECTION> Sections = {{EFI_SECTION_RAW, Tables}};
  if ((Flags & 1) == 0) {
    Sections.push_back({EFI_SECTION_RAW, Names});
    if ((Flags & 2) == 0) {
      Sections.push_back({EFI_SECTION_RAW, Options});
    }
  }
  FUZZ_CHECK(FirmwareVolumeSetFiles(mVolume, {{gVornSetupItemsDBGuid, EFI_FV_FILETYPE_FREEFORM, Sections}}) ==
             EFI_SUCCESS);

  // The variables the records name, as the firmware holds them (shorter, longer or missing).
  FuzzPutSetupVariables(Tables, &Input);

  ForgetUpdatePolicy();
  UINTN PoolBefore = HostPoolBuffersInUse();
  std::string Output;
  HostConsoleCapture(&Output);
  UPDATE_POLICY_ENTRY *Policy = LoadUpdatePolicy();
  HostConsoleCapture(nullptr);
  FUZZ_CHECK(Policy == mUpdatePolicy);
  if (!mUpdatePolicyLoaded) {
    FUZZ_CHECK(Policy[UPDATE_POLICY_NEED_PASSWORD].Value == 0 && Policy[UPDATE_POLICY_PREVENT_ROLLBACK].Value == 0);
  }
  // A value the load took is what the same name looked up again gives.
  VARIABLE_PARAM Param;
  memset(&Param, 0, sizeof(Param));
  memcpy(Param.NameString, "PreventBiosRollBack", sizeof("PreventBiosRollBack"));
  HostConsoleCapture(&Output);
  EFI_STATUS Status = GetValue(&Param);
  HostConsoleCapture(nullptr);
  if (Policy[UPDATE_POLICY_PREVENT_ROLLBACK].Value != 0) {
    FUZZ_CHECK(Status == EFI_SUCCESS && Param.ModifyValue == Policy[UPDATE_POLICY_PREVENT_ROLLBACK].Value);
  }
  ReleaseUpdatePolicy();
  FUZZ_CHECK(HostPoolBuffersInUse() == PoolBefore);
  // The lookups' debug lines: the kept log would otherwise fill and cost a move of all it holds per line.
  HostDebugLogTake();
  return 0;
}
