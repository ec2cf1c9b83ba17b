// -bfu IMAGE -all of a 32 MiB image over a NOR part kept in memory that differs from it in k of its 64 KiB
// blocks (0, 1, 16, all). Reports the part's erases (64 KiB), bytes written and read, the modelled device
// time, and its ratio to the physical limit S/R + N x (t_erase + 64 KiB programming + 64 KiB / R): one read
// of the image, and for each differing block its erase, its programming and the read that checks it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "FlashUpdate.h"
#include "HostPlatform.h"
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

}  // namespace

static void FullUpdate(benchmark::State &State) {
  StartOnce();
  UINT32 Blocks = IMAGE_SIZE / BLOCK;
  UINT32 Differing = State.range(0) < 0 ? Blocks : (UINT32)State.range(0);
  std::vector<UINT8> Image(IMAGE_SIZE);
  for (UINT32 Index = 0; Index < IMAGE_SIZE; Index++) {
    Image[Index] = (UINT8)(Index * 2654435761U >> 24);
  }
  NorFlashOpen(&mPart, 0, IMAGE_SIZE, 0x1000, "");
  std::string Output;
  for (auto _ : State) {
    State.PauseTiming();
    mPart.Bytes = Image;
    // k blocks spread over the part differ from the image.
    for (UINT32 Index = 0; Index < Differing; Index++) {
      mPart.Bytes[(UINT64)(Index * (Blocks / Differing)) * BLOCK + 17] ^= 0xFF;
    }
    NorFlashResetCounters(&mPart);
    mFlashProtocol = &mPartProtocol;
    mFlashSize = IMAGE_SIZE;
    mFullImageOffset = 0;
    mToolMode = 0;
    FLASH_RUN Run;
    memset(&Run, 0, sizeof(Run));
    Run.AllFlag = 1;
    Run.ImageBuffer = Image.data();
    Run.ImageSize = Image.size();
    Output.clear();
    HostConsoleCapture(&Output);
    State.ResumeTiming();
    BiosUpdate(&Run);
    State.PauseTiming();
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
  mFlashProtocol = nullptr;
  mFlashSize = 0;
}
BENCHMARK(FullUpdate)->Arg(0)->Arg(1)->Arg(16)->Arg(-1)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
