// vornsim flash map: the AArch64 flash drawn as its BiosInfo table's blocks to scale, and with an image
// beside it, which 64 KiB blocks an update would leave, rewrite, or keep for the preserving updates.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "FirmwareFlash.h"
#include "FirmwareImage.h"
#include "VornSim.h"

namespace {

constexpr UINT64 kCompareBlock = 0x10000;
// The widest bar: a flash of up to this many 64 KiB blocks gets one mark per block.
constexpr UINT64 kBarMarks = 64;

// The mark of one stretch of the flash: '#' without an image; with one '=' all equal, 'x' some differ
// (erased and written again by an update), 'n'/'N' and 's'/'S' kept by -resvnvm or -resvsmbios (upper
// case: the image differs there).
char Mark(const std::vector<UINT8> &Flash, const std::vector<UINT8> *Image, UINT32 Type, UINT64 Start, UINT64 End) {
  if (Image == nullptr) {
    return '#';
  }
  BOOLEAN Differs = FALSE;
  for (UINT64 Block = Start; Block < End && !Differs; Block += kCompareBlock) {
    UINT64 Length = std::min(kCompareBlock, End - Block);
    BOOLEAN Inside = Block + Length <= Image->size() && Block + Length <= Flash.size();
    Differs = !Inside || memcmp(Flash.data() + Block, Image->data() + Block, (size_t)Length) != 0;
  }
  if (Type == BIOS_BLOCK_SETUP_VARIABLES) {
    return Differs ? 'N' : 'n';
  }
  if (Type == BIOS_BLOCK_SMBIOS) {
    return Differs ? 'S' : 's';
  }
  return Differs ? 'x' : '=';
}

}  // namespace

int VornSimFlashMap(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  std::vector<UINT8> Image;
  if (!Args.empty()) {
    std::ifstream File(Args[0], std::ios::binary);
    if (!File.is_open()) {
      return VornSimFail(Args[0] + ": cannot be opened");
    }
    Image.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
    if (File.bad()) {
      return VornSimFail(Args[0] + ": cannot be read");
    }
  }
  if (!VornSimStart()) {
    return 1;
  }
  NOR_FLASH *Part = FirmwareFlashPart();
  if (Part == nullptr) {
    return VornSimFail("the machine has no AArch64 flash");
  }
  const std::vector<UINT8> &Flash = Part->Bytes;
  FIRMWARE_IMAGE_TABLE Table;
  std::string Error;
  if (!FirmwareImageReadTable(Flash.data(), Flash.size(), Flash.size(), &Table, &Error)) {
    return VornSimFail("the flash: " + Error);
  }
  // One mark per 64 KiB block, or per as many whole blocks as keep the bar within kBarMarks.
  UINT64 Blocks = (Flash.size() + kCompareBlock - 1) / kCompareBlock;
  UINT64 Unit = kCompareBlock * ((Blocks + kBarMarks - 1) / kBarMarks);
  printf("flash of %zu bytes (%zXh), a mark per %llu KiB", Flash.size(), Flash.size(), (unsigned long long)(Unit / 1024));
  if (!Args.empty()) {
    printf(", beside %s (%zu bytes)\n", Args[0].c_str(), Image.size());
    printf("  = equal  x differs (an update rewrites it)  n/N s/S kept by -resvnvm/-resvsmbios (N, S: differ)\n");
  } else {
    printf("\n");
  }
  for (const FIRMWARE_IMAGE_BLOCK &Block : Table.Blocks) {
    std::string Bar;
    for (UINT64 Start = Block.Offset; Start < Block.Offset + Block.Size; Start += Unit) {
      Bar += Mark(Flash, Args.empty() ? nullptr : &Image, Block.Type, Start,
                  std::min(Start + Unit, Block.Offset + Block.Size));
    }
    printf("  %06llXh %5llu KiB  %-26s |%s\n", (unsigned long long)Block.Offset, (unsigned long long)(Block.Size / 1024),
           FirmwareImageTypeName(Block.Type).c_str(), Bar.c_str());
  }
  if (!Args.empty() && Image.size() != Flash.size()) {
    printf("  the image is %zu bytes, the flash %zu: an update refuses it\n", Image.size(), Flash.size());
  }
  return 0;
}
