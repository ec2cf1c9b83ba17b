// -bfu IMAGE -all of a 32 MiB image over a NOR part kept in memory that differs from it in k of its 64 KiB
// blocks: a random buffer with k blocks spread over it (0, 1, 16, all), and a real image of the machine
// with k blocks changed inside its main volume after the first block (0, 1, 4, 16) or outside it (1, 5).
// Reports the part's erases (in 64 KiB), bytes written and read, the modelled device time, and its ratio
// to the physical limit S/R + N x (t_erase + programming + read back) of a 64 KiB block per differing
// block (ratio) and of a 4 KiB erase block per differing block (ratio4K; each change here touches one):
// one read of the image, and for each differing block its erase, its programming and the read that
// checks it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "FirmwareImage.h"
#include "FlashUpdate.h"
#include "HostPlatform.h"
#include "MemoryLib.h"
#include "NorFlash.h"
#include "ServiceClient.h"
#include "ServicesLib.h"

namespace {

constexpr UINT32 IMAGE_SIZE = 32U << 20;
constexpr UINT32 BLOCK = 0x10000;

NOR_FLASH mPart;

EFI_STATUS EFIAPI PartUnused(VORN_SMI_FLASH_PROTOCOL *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI PartRead(VORN_SMI_FLASH_PROTOCOL *, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  return NorFlashRead(&mPart, Offset, Buffer, Size);
}
EFI_STATUS EFIAPI PartErase(VORN_SMI_FLASH_PROTOCOL *, UINT32 Offset, UINT32 Size) {
  return NorFlashErase(&mPart, Offset, Size);
}
EFI_STATUS EFIAPI PartWrite(VORN_SMI_FLASH_PROTOCOL *, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  return NorFlashWrite(&mPart, Offset, Buffer, Size);
}
EFI_STATUS EFIAPI PartDefaultUpdate(VORN_SMI_FLASH_PROTOCOL *, VOID *, UINT64) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI PartBiosCheck(VORN_SMI_FLASH_PROTOCOL *, VOID *, UINT64, UINTN) { return EFI_SUCCESS; }

VORN_SMI_FLASH_PROTOCOL mPartProtocol = {
    PartUnused, PartUnused, PartUnused, PartUnused, PartUnused, PartDefaultUpdate,
    PartUnused, PartRead,   PartErase,  PartWrite,  PartUnused, PartBiosCheck,
};

VOID StartOnce(VOID) {
  static BOOLEAN Started = FALSE;
  if (!Started) {
    HostMemoryInit();
    ServicesLibInit(nullptr, HostSystemTableInit());
    Started = TRUE;
  }
}

// Where the k differing blocks of a run lie.
enum PLACE { SPREAD, IN_MAIN, OUTSIDE_MAIN };

// The image and the part before the update: a random buffer with k blocks spread over it, or a real
// image of the machine whose part differs in k blocks inside its main volume (after its first block) or
// outside both volumes.
VOID Prepare(PLACE Place, UINT32 Differing, std::vector<UINT8> *Image, std::vector<UINT8> *Before) {
  UINT32 Blocks = IMAGE_SIZE / BLOCK;
  if (Place == SPREAD) {
    Image->resize(IMAGE_SIZE);
    for (UINT32 Index = 0; Index < IMAGE_SIZE; Index++) {
      (*Image)[Index] = (UINT8)(Index * 2654435761U >> 24);
    }
  } else {
    FIRMWARE_IMAGE_OPTIONS Options;
    FirmwareImageDefaults(&Options);
    Options.Size = IMAGE_SIZE;
    *Image = FirmwareImageBuild(&Options);
  }
  *Before = *Image;
  // The sample layout: FvMain from 80000h, half of what the eight fixed blocks leave.
  UINT32 MainFirst = 8;
  UINT32 MainBlocks = (Blocks - 8) / 2;
  for (UINT32 Index = 0; Index < Differing; Index++) {
    UINT64 At;
    if (Place == SPREAD) {
      At = (UINT64)(Index * (Blocks / Differing));
    } else if (Place == IN_MAIN) {
      At = MainFirst + 1 + (UINT64)Index * (MainBlocks - 1) / Differing;
    } else {
      // FvSec, the signature block and the logo's three.
      static const UINT32 Outside[] = {0, 4, 5, 6, 7};
      At = Outside[Index % 5];
    }
    (*Before)[At * BLOCK + 0x800 + Index] ^= 0xFF;
  }
}

VOID FullUpdate(benchmark::State &State, PLACE Place) {
  StartOnce();
  UINT32 Blocks = IMAGE_SIZE / BLOCK;
  UINT32 Differing = State.range(0) < 0 ? Blocks : (UINT32)State.range(0);
  std::vector<UINT8> Image;
  std::vector<UINT8> Before;
  Prepare(Place, Differing, &Image, &Before);
  NorFlashOpen(&mPart, 0, IMAGE_SIZE, 0x1000, "");
  std::string Output;
  for (auto _ : State) {
    State.PauseTiming();
    mPart.Bytes = Before;
    NorFlashResetCounters(&mPart);
    mToolMode = 0;
    FLASH_RUN Run;
    memset(&Run, 0, sizeof(Run));
    Run.FlashProtocol = &mPartProtocol;
    Run.FlashSize = IMAGE_SIZE;
    Run.AllFlag = 1;
    std::vector<UINT8> Buffer = Image;
    Run.ImageBuffer = Buffer.data();
    Run.ImageSize = Buffer.size();
    Output.clear();
    HostConsoleCapture(&Output);
    State.ResumeTiming();
    BiosUpdate(&Run);
    State.PauseTiming();
    if (Run.FlashScratch != nullptr) {
      FreePool(Run.FlashScratch);
    }
    HostConsoleCapture(nullptr);
    if (Run.Status != EFI_SUCCESS || Run.Updated == 0 || mPart.Bytes != Image) {
      State.SkipWithError("the update did not leave the image in the part");
    }
    State.ResumeTiming();
  }
  const NOR_FLASH_TIMING &Timing = mPart.Timing;
  double Programming = (double)(BLOCK / Timing.PageSize) * Timing.PageProgramSeconds;
  double Limit = IMAGE_SIZE / Timing.ReadBytesPerSecond +
                 Differing * (Timing.EraseSeconds64K + Programming + BLOCK / Timing.ReadBytesPerSecond);
  State.counters["erases64K"] = (double)mPart.Erases * mPart.BlockSize / BLOCK;
  State.counters["written"] = (double)mPart.BytesWritten;
  State.counters["read"] = (double)mPart.BytesRead;
  State.counters["device_s"] = mPart.DeviceSeconds;
  State.counters["ratio"] = mPart.DeviceSeconds / Limit;
  // The same limit in the part's 4 KiB erase blocks: each differing block changes one of them.
  double Unit = (double)mPart.BlockSize;
  double UnitLimit = IMAGE_SIZE / Timing.ReadBytesPerSecond +
                     Differing * (Timing.EraseSeconds64K * Unit / BLOCK + Unit / Timing.PageSize * Timing.PageProgramSeconds +
                                  Unit / Timing.ReadBytesPerSecond);
  State.counters["ratio4K"] = mPart.DeviceSeconds / UnitLimit;
}

}  // namespace

BENCHMARK_CAPTURE(FullUpdate, Spread, SPREAD)->Arg(0)->Arg(1)->Arg(16)->Arg(-1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FullUpdate, InMain, IN_MAIN)->Arg(0)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FullUpdate, OutsideMain, OUTSIDE_MAIN)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
