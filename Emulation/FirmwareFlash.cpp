// The AArch64 firmware's flash protocol over the machine's NOR part, and the FlashInfo it publishes.
#include "FirmwareFlash.h"

#include <cstring>
#include <string>

#include "DebugLib.h"
#include "FirmwareImage.h"
#include "FirmwareImageCheck.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "Machine.h"
#include "MachineFiles.h"
#include "Protocol/VornFirmware.h"
#include "VariableStore.h"

namespace {

NOR_FLASH mFlash;
BOOLEAN mOpen;
std::string mPath;
// What the file holds, so that a save writes only a changed part.
std::vector<UINT8> mSaved;
FIRMWARE_FLASH_CALLS mCalls;

BOOLEAN SameGuid(const EFI_GUID &Left, const EFI_GUID &Right) { return memcmp(&Left, &Right, sizeof(EFI_GUID)) == 0; }

// A variable of the store as the firmware sees it; NULL when there is none.
const VARIABLE_ENTRY *FindVariable(const char16_t *Name, const EFI_GUID &Guid) {
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    if (Entry.Name == Name && SameGuid(Entry.Guid, Guid)) {
      return &Entry;
    }
  }
  return nullptr;
}

UINT32 FirstWord(const VARIABLE_ENTRY *Entry) {
  UINT32 Value = 0;
  if (Entry != nullptr) {
    memcpy(&Value, Entry->Data.data(), Entry->Data.size() < sizeof(Value) ? Entry->Data.size() : sizeof(Value));
  }
  return Value;
}

BOOLEAN Locked(VOID) { return FirstWord(FindVariable(FLASH_LOCK_VARIABLE_NAME, gFlashLockVariableGuid)) != 0; }

UINT32 UpdateOptions(VOID) { return FirstWord(FindVariable(BIOS_UPDATE_OPTIONS_NAME, gPlatformVariableGuid)); }

// The part's counters live beside its file, so that they add up over the runs of the tools.
std::string StatsPath(VOID) { return MachineFilePath(FIRMWARE_FLASH_STATS_FILE); }

VOID LoadStats(VOID) {
  std::vector<UINT8> Bytes;
  UINT64 Values[3] = {0, 0, 0};
  if (!EFI_ERROR(MachineReadFile(StatsPath(), &Bytes, FALSE)) && Bytes.size() == sizeof(Values)) {
    memcpy(Values, Bytes.data(), sizeof(Values));
  }
  mFlash.Reads = Values[0];
  mFlash.Erases = Values[1];
  mFlash.BytesWritten = Values[2];
}

EFI_STATUS SaveStats(VOID) {
  UINT64 Values[3] = {mFlash.Reads, mFlash.Erases, mFlash.BytesWritten};
  std::vector<UINT8> Bytes(sizeof(Values));
  memcpy(Bytes.data(), Values, sizeof(Values));
  return MachineWriteFile(StatsPath(), Bytes);
}

EFI_STATUS SaveFlash(VOID) {
  if (mOpen) {
    EFI_STATUS Status = SaveStats();
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  if (!mOpen || mFlash.Bytes == mSaved) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = MachineWriteFile(mPath, mFlash.Bytes);
  if (!EFI_ERROR(Status)) {
    mSaved = mFlash.Bytes;
  }
  return Status;
}

VOID PutFlashInfo(UINT32 FlashSize) {
  std::vector<UINT8> Info(FLASH_INFO_SIZE, 0);
  UINT64 FullImageOffset = 0;
  memcpy(Info.data() + FLASH_INFO_FULL_IMAGE_OFFSET, &FullImageOffset, sizeof(FullImageOffset));
  memcpy(Info.data() + FLASH_INFO_FLASH_SIZE, &FlashSize, sizeof(FlashSize));
  VariableStorePut({FLASH_INFO_VARIABLE_NAME, gFlashInfoVariableGuid,
                    EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, Info});
}

// A part is whole erase blocks, no larger than an image; a file of another size is damaged.
BOOLEAN PartSizeFits(const std::string &Path, UINT64 Size) {
  if (Size == 0 || Size % FIRMWARE_FLASH_ERASE_BLOCK != 0 || Size > FIRMWARE_IMAGE_MAX_SIZE) {
    MachineFileError(Path, "a flash part is whole 4 KiB blocks, at most 64 MiB");
    return FALSE;
  }
  return TRUE;
}

// The size of the part FirmwareFlashPart gives, without reading it: FALSE after a message when its file
// is damaged.
BOOLEAN PartSize(UINT64 *Size) {
  std::string Path = MachineFilePath(FIRMWARE_FLASH_FILE);
  if (mOpen && Path == mPath) {
    *Size = mFlash.Bytes.size();
    return TRUE;
  }
  // The part of another machine directory is not this machine's: its save hook must not write it here.
  mOpen = FALSE;
  EFI_STATUS Status = MachineFileSize(Path, Size, FALSE);
  if (Status == EFI_NOT_FOUND) {
    FIRMWARE_IMAGE_OPTIONS Options;
    FirmwareImageDefaults(&Options);
    *Size = Options.Size;
    return TRUE;
  }
  return !EFI_ERROR(Status) && PartSizeFits(Path, *Size);
}

// ---- The checks the firmware makes of an image before it lets one in ----

// The firmware's check of an image (the shared reading), with the reason in the debug log; the blocks of
// an accepted image into *Table, and the shared reading's table into *Read.
EFI_STATUS CheckImage(const UINT8 *Image, UINT64 Size, FIRMWARE_IMAGE_TABLE *Table, FW_IMAGE_TABLE *Read) {
  mCalls.LastOptions = UpdateOptions();
  EFI_STATUS Status = FwImageCheck(Image, Size, mFlash.Bytes.data(), mFlash.Bytes.size(),
                                   (mCalls.LastOptions & BIOS_UPDATE_SKIP_ID_CHECK) != 0, Read);
  std::string Error;
  BOOLEAN Listed = Image != nullptr && Size != 0 && Size <= mFlash.Bytes.size() &&
                   FirmwareImageReadTable(Image, Size, mFlash.Bytes.size(), Table, &Error);
  if (Status == EFI_BAD_BUFFER_SIZE) {
    DebugPrint(DEBUG_ERROR, "BiosCheck: the image of %lXh bytes is larger than the flash of %lXh bytes\n", Size,
               (UINT64)mFlash.Bytes.size());
  } else if (Status == EFI_SECURITY_VIOLATION) {
    std::u16string NewId;
    std::u16string OwnId;
    UINT64 Key;
    FIRMWARE_IMAGE_TABLE Own;
    std::string Ignored;
    if (!FirmwareImageBiosId(Image, Size, Table, &NewId, &Key)) {
      DebugPrint(DEBUG_ERROR, "BiosCheck: the image has no BIOS id\n");
    } else if (!FirmwareImageReadTable(mFlash.Bytes.data(), mFlash.Bytes.size(), mFlash.Bytes.size(), &Own, &Ignored) ||
               !FirmwareImageBiosId(mFlash.Bytes.data(), mFlash.Bytes.size(), &Own, &OwnId, &Key)) {
      DebugPrint(DEBUG_ERROR, "BiosCheck: the firmware in the flash has no BIOS id to compare with\n");
    } else {
      DebugPrint(DEBUG_ERROR, "BiosCheck: the image's BIOS id %a is not for this machine (%a)\n",
                 HostUtf16ToUtf8(NewId).c_str(), HostUtf16ToUtf8(OwnId).c_str());
    }
  } else if (EFI_ERROR(Status) && Status != EFI_INVALID_PARAMETER) {
    DebugPrint(DEBUG_ERROR, "BiosCheck: %a\n", Error.c_str());
  }
  return !EFI_ERROR(Status) && !Listed ? EFI_VOLUME_CORRUPTED : Status;
}

// Bytes that differ are programmed where NOR allows it without an erase; an erase block that needs one is
// erased and written whole, with what the range does not cover put back. Equal bytes are left alone.
EFI_STATUS WriteRange(UINT64 Offset, const UINT8 *Source, UINT64 Size) {
  for (UINT64 Done = 0; Done < Size;) {
    UINT64 Block = (Offset + Done) / FIRMWARE_FLASH_ERASE_BLOCK * FIRMWARE_FLASH_ERASE_BLOCK;
    UINT64 End = Block + FIRMWARE_FLASH_ERASE_BLOCK;
    UINT64 Length = (End < Offset + Size ? End : Offset + Size) - (Offset + Done);
    const UINT8 *Old = mFlash.Bytes.data() + Offset + Done;
    const UINT8 *New = Source + Done;
    Done += Length;
    if (memcmp(Old, New, Length) == 0) {
      continue;
    }
    BOOLEAN Programmable = TRUE;
    for (UINT64 Index = 0; Index < Length && Programmable; Index++) {
      Programmable = (Old[Index] & New[Index]) == New[Index];
    }
    if (Programmable) {
      EFI_STATUS Status = NorFlashWrite(&mFlash, Offset + Done - Length, New, Length);
      if (EFI_ERROR(Status)) {
        return Status;
      }
      continue;
    }
    std::vector<UINT8> Whole(mFlash.Bytes.begin() + (std::ptrdiff_t)Block, mFlash.Bytes.begin() + (std::ptrdiff_t)End);
    memcpy(Whole.data() + (Offset + Done - Length - Block), New, Length);
    EFI_STATUS Status = NorFlashErase(&mFlash, Block, FIRMWARE_FLASH_ERASE_BLOCK);
    if (!EFI_ERROR(Status)) {
      Status = NorFlashWrite(&mFlash, Block, Whole.data(), Whole.size());
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

// An error unless the part holds Expected at Offset: a write the part dropped is no update.
EFI_STATUS VerifyRange(UINT64 Offset, const UINT8 *Expected, UINT64 Size) {
  std::vector<UINT8> Now(Size);
  EFI_STATUS Status = NorFlashRead(&mFlash, Offset, Now.data(), Now.size());
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return memcmp(Now.data(), Expected, Size) == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS WriteAndVerify(UINT64 Offset, const UINT8 *Source, UINT64 Size) {
  EFI_STATUS Status = WriteRange(Offset, Source, Size);
  return EFI_ERROR(Status) ? Status : VerifyRange(Offset, Source, Size);
}

BOOLEAN IsVolume(UINT32 Type) { return Type == BIOS_BLOCK_FV_MAIN || Type == BIOS_BLOCK_FV_MAIN_BACKUP; }

// Both copies of the main volume are written with their signature last, so that an interrupted write
// leaves no valid volume; one the flash holds already is not touched. Every write is read back.
EFI_STATUS WriteBlock(const UINT8 *Image, const FIRMWARE_IMAGE_BLOCK &Block) {
  const UINT8 *Target = Image + Block.Offset;
  BOOLEAN Volume = IsVolume(Block.Type);
  if (!Volume || Block.Size < FV_SIGNATURE_OFFSET + sizeof(UINT32) ||
      memcmp(mFlash.Bytes.data() + Block.Offset, Target, Block.Size) == 0) {
    return WriteAndVerify(Block.Offset, Target, Block.Size);
  }
  std::vector<UINT8> Body(Target, Target + Block.Size);
  memset(Body.data() + FV_SIGNATURE_OFFSET, 0xFF, sizeof(UINT32));
  // The signature first, on its own, so that the volume is invalid before its body changes.
  EFI_STATUS Status = WriteAndVerify(Block.Offset + FV_SIGNATURE_OFFSET, Body.data() + FV_SIGNATURE_OFFSET,
                                     sizeof(UINT32));
  if (!EFI_ERROR(Status)) {
    Status = WriteAndVerify(Block.Offset, Body.data(), Body.size());
  }
  if (!EFI_ERROR(Status)) {
    Status = WriteAndVerify(Block.Offset + FV_SIGNATURE_OFFSET, Target + FV_SIGNATURE_OFFSET, sizeof(UINT32));
  }
  return Status;
}

// The machine's own data is where the flash's own table has it: an image whose blocks would write, or
// erase, any byte of it is refused before anything is written.
BOOLEAN KeptRegionsUntouched(const UINT8 *Image, const FW_IMAGE_TABLE &Read) {
  FW_IMAGE_BLOCK Holder;
  // The image's table is not written inside kept data: the flash would be left without one.
  if (!FwImageTableOutsideKept(Image, &Read, mFlash.Bytes.data(), mFlash.Bytes.size(), &Holder)) {
    DebugPrint(DEBUG_ERROR, "DefaultUpdate: the image's BiosInfo table at %lXh lies in the %a at %lXh the update "
               "keeps\n", Read.TableOffset, FirmwareImageTypeName(Holder.Type).c_str(), Holder.Offset);
    return FALSE;
  }
  FW_IMAGE_BLOCK Block;
  if (!FwImageKeepsData(Image, &Read, mFlash.Bytes.data(), mFlash.Bytes.size(), FIRMWARE_FLASH_ERASE_BLOCK, &Block,
                        &Holder)) {
    DebugPrint(DEBUG_ERROR, "DefaultUpdate: %a at %lXh would write into the %a at %lXh the update keeps\n",
               FirmwareImageTypeName(Block.Type).c_str(), Block.Offset, FirmwareImageTypeName(Holder.Type).c_str(),
               Holder.Offset);
    return FALSE;
  }
  return TRUE;
}

// A volume is only written whole with its signature last: an erase block that the update erases and that
// holds bytes of two volumes, or of a volume of the flash that the image does not write as such, would
// leave a signed volume half written or none at all on a power cut. Such an image is refused before
// anything is written.
BOOLEAN VolumesStayApart(const UINT8 *Image, const FW_IMAGE_TABLE &Read, BOOLEAN KeepMachineData) {
  FW_IMAGE_SHARED_UNIT Fault;
  if (FwImageVolumesApart(Image, &Read, mFlash.Bytes.data(), mFlash.Bytes.size(), FIRMWARE_FLASH_ERASE_BLOCK,
                          KeepMachineData ? FW_IMAGE_KEEP_MACHINE_DATA : 0, &Fault)) {
    return TRUE;
  }
  DebugPrint(DEBUG_ERROR, "DefaultUpdate: the erase block at %lXh holds bytes of %a: no order keeps a volume whole\n",
             Fault.EraseOffset, Fault.TwoVolumes ? "two firmware volumes" : "a volume the image does not write");
  return FALSE;
}

// ---- The protocol ----

EFI_STATUS EFIAPI FlashUnused(VORN_SMI_FLASH_PROTOCOL *This) {
  (VOID)This;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FlashRead(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  (VOID)This;
  return FirmwareFlashPart() == nullptr ? EFI_DEVICE_ERROR : NorFlashRead(&mFlash, Offset, Buffer, Size);
}

EFI_STATUS EFIAPI FlashErase(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, UINT32 Size) {
  (VOID)This;
  if (FirmwareFlashPart() == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  return Locked() ? EFI_WRITE_PROTECTED : NorFlashErase(&mFlash, Offset, Size);
}

EFI_STATUS EFIAPI FlashWrite(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, VOID *Buffer, UINT32 Size) {
  (VOID)This;
  if (FirmwareFlashPart() == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  if (Locked()) {
    return EFI_WRITE_PROTECTED;
  }
  // The part is programmed in 32-bit words.
  if (Offset % sizeof(UINT32) != 0 || Size % sizeof(UINT32) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return NorFlashWrite(&mFlash, Offset, Buffer, Size);
}

EFI_STATUS EFIAPI BiosCheck(VORN_SMI_FLASH_PROTOCOL *This, VOID *Image, UINT64 ImageSize, UINTN Reserved) {
  (VOID)This;
  mCalls.BiosChecks++;
  if (FirmwareFlashPart() == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  if (Reserved != 0) {
    return EFI_INVALID_PARAMETER;
  }
  FIRMWARE_IMAGE_TABLE Table;
  FW_IMAGE_TABLE Read;
  return CheckImage((const UINT8 *)Image, ImageSize, &Table, &Read);
}

EFI_STATUS EFIAPI DefaultUpdate(VORN_SMI_FLASH_PROTOCOL *This, VOID *Image, UINT64 ImageSize) {
  (VOID)This;
  mCalls.DefaultUpdates++;
  if (FirmwareFlashPart() == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  if (Locked()) {
    return EFI_WRITE_PROTECTED;
  }
  // The firmware checks again what it writes: the caller may not have asked BiosCheck.
  FIRMWARE_IMAGE_TABLE Table;
  FW_IMAGE_TABLE Read;
  EFI_STATUS Status = CheckImage((const UINT8 *)Image, ImageSize, &Table, &Read);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN KeepMachineData = (mCalls.LastOptions & BIOS_UPDATE_FROM_TOOL) != 0;
  if ((KeepMachineData && !KeptRegionsUntouched((const UINT8 *)Image, Read)) ||
      !VolumesStayApart((const UINT8 *)Image, Read, KeepMachineData)) {
    return EFI_ACCESS_DENIED;
  }
  for (const FIRMWARE_IMAGE_BLOCK &Block : Table.Blocks) {
    // An empty block writes nothing (its read back would fail with no buffer to read into).
    if (Block.Size == 0 || (KeepMachineData && MachineData(Block.Type))) {
      continue;
    }
    Status = WriteBlock((const UINT8 *)Image, Block);
    if (EFI_ERROR(Status)) {
      DebugPrint(DEBUG_ERROR, "DefaultUpdate: %a at %lXh failed: %r\n", FirmwareImageTypeName(Block.Type).c_str(),
                 Block.Offset, Status);
      return Status;
    }
  }
  return EFI_SUCCESS;
}

VORN_SMI_FLASH_PROTOCOL mProtocol = {
    FlashUnused, FlashUnused, FlashUnused, FlashUnused, FlashUnused, DefaultUpdate,
    FlashUnused, FlashRead,   FlashErase,  FlashWrite,  FlashUnused, BiosCheck,
};

}  // namespace

NOR_FLASH *FirmwareFlashPart(VOID) {
  std::string Path = MachineFilePath(FIRMWARE_FLASH_FILE);
  if (mOpen && Path == mPath) {
    return &mFlash;
  }
  mOpen = FALSE;
  std::vector<UINT8> Bytes;
  EFI_STATUS Status = MachineReadFile(Path, &Bytes, FALSE);
  if (Status == EFI_NOT_FOUND) {
    // A machine without its file has the sample firmware; nothing is written until it changes.
    FIRMWARE_IMAGE_OPTIONS Options;
    FirmwareImageDefaults(&Options);
    Bytes = FirmwareImageBuild(&Options);
  } else if (EFI_ERROR(Status) || !PartSizeFits(Path, Bytes.size())) {
    return nullptr;
  }
  mSaved = Bytes;
  NorFlashOpen(&mFlash, 0, Bytes.size(), FIRMWARE_FLASH_ERASE_BLOCK, "");
  mFlash.Bytes = std::move(Bytes);
  LoadStats();
  mPath = Path;
  mOpen = TRUE;
  MachineAddSaveHook(SaveFlash);
  return &mFlash;
}

EFI_STATUS FirmwareFlashInstall(const std::vector<UINT8> &Image) {
  if (Image.empty() || Image.size() % FIRMWARE_FLASH_ERASE_BLOCK != 0 || Image.size() > FIRMWARE_IMAGE_MAX_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }
  EFI_STATUS Status = MachineWriteFile(MachineFilePath(FIRMWARE_FLASH_FILE), Image);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  FirmwareFlashForget();
  if (FirmwareFlashPart() == nullptr) {
    return EFI_VOLUME_CORRUPTED;
  }
  PutFlashInfo((UINT32)mFlash.Bytes.size());
  return EFI_SUCCESS;
}

VOID FirmwareFlashForget(VOID) {
  mOpen = FALSE;
  mPath.clear();
  mSaved.clear();
  mCalls = FIRMWARE_FLASH_CALLS();
}

EFI_STATUS FirmwareFlashStart(VOID) {
  // Most runs never touch the flash: the boot needs its size only, and the part is read (or the sample
  // image built) on first use.
  UINT64 Size;
  if (!PartSize(&Size)) {
    return EFI_VOLUME_CORRUPTED;
  }
  PutFlashInfo((UINT32)Size);
  if (!MachineConfig()->FlashProtocol) {
    return EFI_SUCCESS;
  }
  EFI_HANDLE Handle = nullptr;
  return HostInstallProtocol(&Handle, &gVornSmiFlashProtocolGuid, &mProtocol);
}

FIRMWARE_FLASH_CALLS *FirmwareFlashCalls(VOID) { return &mCalls; }
