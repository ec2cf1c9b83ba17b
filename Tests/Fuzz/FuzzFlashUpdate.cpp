// An image of any shape fed to the flash tool's update commands over a NOR part kept here, and a log area
// of any contents fed to the event log record: every flash access must lie inside the part, no write may
// need an erase it did not get, and a command that says it updated must have left what it wrote.
//
// Input: the command (u8: 0 -bfu -all, 1 -fvmain, 2 -fvsec, 3 -logo, 4 -resvnvm, 5 -resvsmbios, 6 the
// event log), the flash size (u16, in 4 KiB pieces), then the image; the flash starts as the image's
// first bytes (FFh after them).
#include <algorithm>
#include <cstring>

#include "FlashUpdate.h"
#include "FuzzSupport.h"
#include "HostPlatform.h"
#include "MemoryLib.h"
#include "ServiceClient.h"

namespace {

std::vector<UINT8> mPart;

BOOLEAN Inside(UINT32 Offset, UINT32 Size) { return Offset <= mPart.size() && Size <= mPart.size() - Offset; }

EFI_STATUS EFIAPI PartUnused(VORN_SMI_FLASH_PROTOCOL *) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI PartRead(VORN_SMI_FLASH_PROTOCOL *, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  FUZZ_CHECK(Inside(Offset, Size));
  memcpy(Buffer, mPart.data() + Offset, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PartErase(VORN_SMI_FLASH_PROTOCOL *, UINT32 Offset, UINT32 Size) {
  FUZZ_CHECK(Inside(Offset, Size));
  // As the machine's part: an erase off its 4 KiB blocks is refused, and the engine must stop there.
  if (Offset % 0x1000 != 0 || Size % 0x1000 != 0) {
    return EFI_INVALID_PARAMETER;
  }
  memset(mPart.data() + Offset, 0xFF, Size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PartWrite(VORN_SMI_FLASH_PROTOCOL *, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  FUZZ_CHECK(Inside(Offset, Size));
  FUZZ_CHECK(Size % 4 == 0);
  const UINT8 *Source = (const UINT8 *)Buffer;
  for (UINT32 Index = 0; Index < Size; Index++) {
    FUZZ_CHECK((mPart[Offset + Index] & Source[Index]) == Source[Index]);
    mPart[Offset + Index] &= Source[Index];
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PartDefaultUpdate(VORN_SMI_FLASH_PROTOCOL *, VOID *, UINT64) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI PartBiosCheck(VORN_SMI_FLASH_PROTOCOL *, VOID *, UINT64, UINTN) { return EFI_SUCCESS; }

VORN_SMI_FLASH_PROTOCOL mPartProtocol = {
    PartUnused, PartUnused, PartUnused, PartUnused,  PartUnused, PartDefaultUpdate,
    PartUnused, PartRead,   PartErase,  PartWrite,   PartUnused, PartBiosCheck,
};

const UINT32 mCommands[] = {FLASH_COMMAND_BIOS,       FLASH_COMMAND_FV_MAIN,   FLASH_COMMAND_FV_SEC,
                            FLASH_COMMAND_LOGO,       FLASH_COMMAND_KEEP_SETUP, FLASH_COMMAND_KEEP_SMBIOS};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FuzzHostStart();
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Command = FuzzTakeU8(&Input) % 7;
  UINT32 Pieces = FuzzTakeU16(&Input) % 0x201;
  std::vector<UINT8> Image = FuzzTakeRest(&Input);
  mPart.assign((size_t)(Pieces != 0 ? Pieces : 1) * 0x1000, 0xFF);
  std::copy(Image.begin(), Image.begin() + (std::ptrdiff_t)(Image.size() < mPart.size() ? Image.size() : mPart.size()),
            mPart.begin());
  mPart.shrink_to_fit();
  Image.shrink_to_fit();
  mToolMode = TOOL_MODE_FULL;

  std::string Output;
  HostConsoleCapture(&Output);
  if (Command == 6) {
    // The log area at the start of the part, when the part holds one.
    if (mPart.size() >= 0x10000) {
      std::vector<UINT8> Area(0x10000);
      EFI_STATUS Status = InsertEventLogRecordInto(&mPartProtocol, 0, Area.data());
      FUZZ_CHECK(EFI_ERROR(Status) || (mPart[5] == 0x60 && mPart[0x0F] == 1));
    }
  } else {
    FLASH_RUN Run;
    ZeroMem(&Run, sizeof(Run));
    Run.FlashToolCommand = mCommands[Command];
    Run.FlashSize = (UINT32)mPart.size();
    Run.FlashProtocol = &mPartProtocol;
    Run.AllFlag = 1;
    Run.ImageBuffer = Image.empty() ? nullptr : Image.data();
    Run.ImageSize = Image.size();
    std::vector<UINT8> Kept = Image;
    if (Run.ImageBuffer != nullptr) {
      if (Command == 0) {
        BiosUpdate(&Run);
        // Only what fits the part is taken, and an update leaves the image in the part.
        FUZZ_CHECK(Run.Updated == 0 || memcmp(mPart.data(), Kept.data(), Kept.size()) == 0);
      } else if (Command == 1) {
        FvMainUpdate(&Run);
      } else if (Command == 2) {
        FvSecUpdate(&Run);
      } else if (Command == 3) {
        LogoUpdate(&Run);
      } else {
        PreservingUpdate(&Run);
      }
      // The image is given back as it came (the main volume's signature is restored).
      FUZZ_CHECK(Image == Kept);
    }
    if (Run.FlashScratch != nullptr) {
      FreePool(Run.FlashScratch);
    }
  }
  HostConsoleCapture(nullptr);
  return 0;
}
