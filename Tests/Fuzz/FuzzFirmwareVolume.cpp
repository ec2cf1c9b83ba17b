// The firmware-volume tool on any firmware file: the listing and the add stay inside the input, and an
// add that succeeds gives a file of the same size that, when the input listed whole, lists again with
// the driver in it (the add reads only the volumes on its way, the listing every one).
#include "FirmwareVolumeTool.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // A copy of exactly Size bytes, so that a read past the end is caught.
  FV_BYTES Image(Data, Data + Size);
  std::string Text, Error;
  const BOOLEAN Lists = !EFI_ERROR(FvDescribe(Image, &Text, &Error));

  FV_DRIVER Driver;
  Driver.Name = "FuzzDriver";
  Driver.FileName = {0x0F0E0D0C, 0x0B0A, 0x0908, {7, 6, 5, 4, 3, 2, 1, 0}};
  Driver.Depex = {Driver.FileName};
  Driver.Image = FV_BYTES(64, 0x90);
  FV_BYTES Output;
  if (EFI_ERROR(FvAddDrivers(Image, {Driver}, {}, &Output, &Error))) {
    FUZZ_CHECK(Output.empty());
    FUZZ_CHECK(!Error.empty());
    return 0;
  }
  FUZZ_CHECK(Output.size() == Image.size());
  if (Lists) {
    FUZZ_CHECK(!EFI_ERROR(FvDescribe(Output, &Text, &Error)));
    FUZZ_CHECK(Text.find("\"FuzzDriver\"") != std::string::npos);
  }
  return 0;
}
