// vornsim image: firmware images for the machine's AArch64 flash — built, listed, or put into the flash.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "FirmwareFlash.h"
#include "FirmwareImage.h"
#include "FirmwareImageBank.h"
#include "HostPlatform.h"
#include "Machine.h"
#include "MachineConfig.h"
#include "VornSim.h"

namespace {

// Builds a firmware image from command words, lists the blocks of an image, and installs one as
// the machine's flash content. Images travel as byte vectors: build writes one to a file, while
// show and install load theirs through ReadImage. ShowImage takes a file's bytes or the flash's,
// so both get the same listing. Building an image and showing a file do not start the machine;
// showing the flash and installing do. ReadImage accepts an empty file, leaving the size rules to
// its callers.
BOOLEAN ReadImage(const std::string &Path, std::vector<UINT8> *Bytes) {
  std::ifstream File(Path, std::ios::binary);
  if (!File.is_open()) {
    VornSimFail(Path + ": cannot be opened");
    return FALSE;
  }
  Bytes->assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  if (File.bad()) {
    VornSimFail(Path + ": cannot be read");
    return FALSE;
  }
  return TRUE;
}

int ShowImage(const std::string &What, const std::vector<UINT8> &Image) {
  FIRMWARE_IMAGE_TABLE Table;
  std::string Error;
  printf("%s: %zu bytes (%zXh)\n", What.c_str(), Image.size(), Image.size());
  if (!FirmwareImageReadTable(Image.data(), Image.size(), Image.size(), &Table, &Error)) {
    return VornSimFail(What + ": " + Error);
  }
  printf("BiosInfo table at %llXh, base address %llXh, %zu blocks:\n", (unsigned long long)Table.TableOffset,
         (unsigned long long)Table.BaseAddress, Table.Blocks.size());
  for (size_t Index = 0; Index < Table.Blocks.size(); Index++) {
    const FIRMWARE_IMAGE_BLOCK &Block = Table.Blocks[Index];
    // A block too short to hold the signature keeps 0 here and is listed with "-", as is one with
    // other bytes in that place.
    UINT32 Signature = 0;
    if (Block.Size >= FV_SIGNATURE_OFFSET + sizeof(Signature)) {
      memcpy(&Signature, Image.data() + Block.Offset + FV_SIGNATURE_OFFSET, sizeof(Signature));
    }
    printf("  %2zu  %-26s offset %08llXh  size %08llXh  %-6s \"%s\"\n", Index,
           FirmwareImageTypeName(Block.Type).c_str(), (unsigned long long)Block.Offset,
           (unsigned long long)Block.Size, Signature == FV_SIGNATURE ? "_FVH" : "-",
           HostUtf16ToUtf8(Block.Name).c_str());
  }
  std::u16string Id;
  UINT64 Key;
  // The table read above is an input here. An image without an id is still a success.
  if (FirmwareImageBiosId(Image.data(), Image.size(), &Table, &Id, &Key)) {
    printf("BIOS id: %s (version key %016llXh)\n", HostUtf16ToUtf8(Id).c_str(), (unsigned long long)Key);
  } else {
    printf("BIOS id: none after the FvMain start\n");
  }
  return 0;
}

}  // namespace

int VornSimImageBuild(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  FIRMWARE_IMAGE_OPTIONS Options;
  FirmwareImageDefaults(&Options);
  std::string Output;
  std::string Bank;
  BOOLEAN Sized = FALSE;
  for (size_t Index = 0; Index < Args.size(); Index++) {
    const std::string &Word = Args[Index];
    BOOLEAN HasValue = Index + 1 < Args.size();
    UINT64 Number;
    if (Word == "--version" && HasValue) {
      Options.Version = Args[++Index];
    } else if (Word == "--board" && HasValue) {
      Options.Board = Args[++Index];
    } else if ((Word == "--size" || Word == "--base") && HasValue) {
      if (!MachineParseNumber(Args[++Index], ~0ULL, &Number)) {
        return VornSimFail(Word + ": '" + Args[Index] + "' is no number");
      }
      (Word == "--size" ? Options.Size : Options.BaseAddress) = Number;
      Sized = Sized || Word == "--size";
    } else if (Word == "--firmware" && HasValue && Bank.empty()) {
      Bank = Args[++Index];
    } else if (Output.empty() && Word.rfind("--", 0) != 0) {
      Output = Word;
    } else {
      return VornSimUsage(Command);
    }
  }
  // A bank image has the bank's size.
  if (Output.empty() || (Sized && !Bank.empty())) {
    return VornSimUsage(Command);
  }
  std::vector<UINT8> Image;
  if (!Bank.empty()) {
    if (!ReadImage(Bank, &Image)) {
      return 1;
    }
    Options.Size = Image.size();
  }
  std::string Error;
  if (!FirmwareImageCheckOptions(&Options, &Error)) {
    return VornSimFail(Bank.empty() ? Error : Bank + ": " + Error);
  }
  if (Bank.empty()) {
    Image = FirmwareImageBuild(&Options);
  } else if (!FirmwareImageBuildOnBank(std::vector<UINT8>(Image), &Options, &Image, &Error)) {
    return VornSimFail(Bank + ": " + Error);
  }
  if (!VornSimWriteUserFile(Output, Image)) {
    return 1;
  }
  printf("vornsim: %s: firmware image %s.SIM1.%s.D00 of %llu bytes\n", Output.c_str(), Options.Board.c_str(),
         Options.Version.c_str(), (unsigned long long)Options.Size);
  return 0;
}

int VornSimImageShow(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  std::vector<UINT8> Image;
  if (!Args.empty()) {
    return ReadImage(Args[0], &Image) ? ShowImage(Args[0], Image) : 1;
  }
  if (!VornSimStart()) {
    return 1;
  }
  NOR_FLASH *Flash = FirmwareFlashPart();
  // Held in Code, not returned, so the started machine is saved even when the listing fails.
  int Code = Flash != nullptr ? ShowImage("flash", Flash->Bytes) : 1;
  return EFI_ERROR(MachineSave()) ? 1 : Code;
}

int VornSimImageInstall(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  std::vector<UINT8> Image;
  if (!ReadImage(Args[0], &Image)) {
    return 1;
  }
  // Empty is tested apart because 0 is a multiple of any block size. 8192 bytes pass, 5000 do not.
  if (Image.empty() || Image.size() % FIRMWARE_FLASH_ERASE_BLOCK != 0 || Image.size() > FIRMWARE_IMAGE_MAX_SIZE) {
    return VornSimFail(Args[0] + ": a flash image is whole 4 KiB blocks, at most 64 MiB");
  }
  if (!VornSimStart() || EFI_ERROR(FirmwareFlashInstall(Image)) || EFI_ERROR(MachineReboot())) {
    return 1;
  }
  printf("vornsim: the flash holds %s (%zu bytes); machine rebooted\n", Args[0].c_str(), Image.size());
  return 0;
}
