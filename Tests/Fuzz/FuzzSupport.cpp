// Shared pieces of the fuzz targets.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Guids.h"
#include "HostPlatform.h"
#include "PnpDmiSmm.h"
#include "SetupItemsDbFormat.h"
#include "ServicesLib.h"
#include "SmbiosProducer.h"
#include "SmiFlashInfo.h"
#include "SmmEnvironment.h"
#include "VariableStore.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// Clang answers through __has_feature and GCC defines __SANITIZE_ADDRESS__. A compiler that offers
// both defines the macro twice with the same text, which the preprocessor accepts.
#define FUZZ_ASAN 1
#endif
#if defined(FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

VOID FuzzCheckFailed(const char *Condition, const char *File, int Line) {
  fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", Condition, File, Line);
  abort();
}

// At the end of the input neither Data nor Size moves, so any number of further reads is harmless.
UINT8 FuzzTakeU8(FUZZ_INPUT *Input) {
  if (Input->Size == 0) {
    return 0;
  }
  UINT8 Value = Input->Data[0];
  Input->Data++;
  Input->Size--;
  return Value;
}

UINT16 FuzzTakeU16(FUZZ_INPUT *Input) {
  // The low byte is taken in its own statement because the operands of | have no fixed order of
  // evaluation. Bytes 34h 12h give 1234h, and a lone last byte 34h gives 0034h.
  UINT16 Low = FuzzTakeU8(Input);
  return (UINT16)(Low | (FuzzTakeU8(Input) << 8));
}

UINT32 FuzzTakeU32(FUZZ_INPUT *Input) {
  UINT32 Low = FuzzTakeU16(Input);
  // The cast comes before the shift: a UINT16 would be promoted to a signed int, which a high half
  // of 8000h or more would overflow.
  return Low | ((UINT32)FuzzTakeU16(Input) << 16);
}

std::vector<UINT8> FuzzTakeBytes(FUZZ_INPUT *Input, size_t Count) {
  // Clamping here keeps Size from wrapping: asking for 10 bytes with 4 left takes 4 and leaves 0.
  size_t Taken = Count < Input->Size ? Count : Input->Size;
  std::vector<UINT8> Bytes(Input->Data, Input->Data + Taken);
  Input->Data += Taken;
  Input->Size -= Taken;
  return Bytes;
}

std::vector<UINT8> FuzzTakeRest(FUZZ_INPUT *Input) { return FuzzTakeBytes(Input, Input->Size); }

VOID FuzzHostStart(VOID) {
  static BOOLEAN Started = FALSE;
  if (Started) {
    return;
  }
  Started = TRUE;
  HostMemoryInit();
  HostMemoryReset();
  ServicesLibInit(nullptr, HostSystemTableInit());
}

VOID FuzzPoison(const VOID *Address, UINTN Size) {
#if defined(FUZZ_ASAN)
  ASAN_POISON_MEMORY_REGION(Address, Size);
#else
  (VOID) Address;
  (VOID) Size;
#endif
}

VOID FuzzUnpoison(const VOID *Address, UINTN Size) {
#if defined(FUZZ_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(Address, Size);
#else
  (VOID) Address;
  (VOID) Size;
#endif
}

VOID FuzzFlashStart(VOID) {
  static BOOLEAN Open = FALSE;
  if (!Open) {
    // The flash stays open from one input to the next and keeps its contents, so each boot has to
    // clear the region and the spare itself.
    FUZZ_CHECK(SmmEnvironmentSetFlashFile("") == EFI_SUCCESS);
    Open = TRUE;
  }
}

BOOLEAN FuzzBootPnpMachine(const std::vector<UINT8> &Table, FUZZ_BOOT *Boot) {
  HostMemoryReset();
  ServicesLibInit(nullptr, HostSystemTableInit());
  HostDebugLogTake();
  FuzzFlashStart();
  // Each input starts from a region without records: nothing of an earlier input may show.
  FuzzWriteRegion({});
  // A sealed spare left by an earlier input would otherwise count as the list in place of the
  // empty region.
  FuzzWriteSpare({}, FALSE);
  SmmEnvironmentSetCallerCpu(1);
  EFI_PHYSICAL_ADDRESS Top = 0;
  // Top is not used again. The allocation only holds these 64 pages (256 KiB) so that later ones
  // cannot get them.
  FUZZ_CHECK(HostAllocatePages(AllocateAnyPages, EfiReservedMemoryType, 64, &Top) == EFI_SUCCESS);
  // For AllocateMaxAddress the variable carries the highest allowed address in and the allocated
  // address out. Scratch therefore copies the limit before the first call overwrites Mailbox.
  EFI_PHYSICAL_ADDRESS Mailbox = HOST_RAM_BASE + HOST_RAM_SIZE / 2 - 1;
  EFI_PHYSICAL_ADDRESS Scratch = Mailbox;
  FUZZ_CHECK(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, EFI_SIZE_TO_PAGES(SMI_FLASH_INFO_SIZE),
                               &Mailbox) == EFI_SUCCESS);
  FUZZ_CHECK(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 2, &Scratch) == EFI_SUCCESS);
  Boot->Mailbox = (UINT8 *)(UINTN)Mailbox;
  Boot->Scratch = (UINT8 *)(UINTN)Scratch;

  SMBIOS_TABLE_VERSION Version = {3, 3, 0};
  // The three steps run in this order and stop at the first failure. On FALSE the SMM environment
  // has not been started, though Mailbox and Scratch are already set.
  if (EFI_ERROR(SmbiosProducerStart(&Version, Boot->Legacy, TRUE)) || EFI_ERROR(SmbiosProducerLoadTable(Table)) ||
      EFI_ERROR(SmbiosProducerPublish())) {
    return FALSE;
  }
  if (!Boot->Table30) {
    // Installing a null table withdraws the entry. It has to follow the publishing, which puts it
    // there, and precede the SMM start.
    HostInstallConfigurationTable(&gEfiSmbios3TableGuid, nullptr);
  }
  FUZZ_CHECK(SmmEnvironmentStart((UINT32)Mailbox) == EFI_SUCCESS);
  if (Boot->ReadyToLock) {
    SmmEnvironmentReadyToLock();
  }
  // Drops the boot's own lines, so that a later take returns only what the target caused.
  HostDebugLogTake();
  return TRUE;
}

std::vector<UINT8> FuzzReadRegion(VOID) {
  std::vector<UINT8> Bytes(SMBIOS_CHANGE_REGION_SIZE);
  FUZZ_CHECK(NorFlashRead(SmmEnvironmentFlash(), SMBIOS_CHANGE_REGION_ADDRESS, Bytes.data(), Bytes.size()) ==
             EFI_SUCCESS);
  return Bytes;
}

VOID FuzzWriteRegion(const std::vector<UINT8> &Bytes) {
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  // Programming NOR flash can only clear bits, so the erase must come first. It also leaves the
  // FFh after a short Bytes; anything beyond the region size is cut off.
  FUZZ_CHECK(NorFlashErase(Flash, SMBIOS_CHANGE_REGION_ADDRESS, SMBIOS_CHANGE_REGION_SIZE) == EFI_SUCCESS);
  size_t Length = Bytes.size() < SMBIOS_CHANGE_REGION_SIZE ? Bytes.size() : SMBIOS_CHANGE_REGION_SIZE;
  FUZZ_CHECK(NorFlashWrite(Flash, SMBIOS_CHANGE_REGION_ADDRESS, Bytes.data(), Length) == EFI_SUCCESS);
}

VOID FuzzWriteSpare(const std::vector<UINT8> &Bytes, BOOLEAN Seal) {
  std::vector<UINT8> Spare = Bytes;
  // Pads or cuts to the full block before the CRC is taken, because the checksum covers the whole
  // list capacity, padding included. The trailer then overwrites whatever Bytes held at that
  // place.
  Spare.resize(SMBIOS_CHANGE_REGION_SIZE, 0xFF);
  if (Seal) {
    SMBIOS_CHANGE_SPARE_TRAILER Trailer = {CalculateCrc32(Spare.data(), SMBIOS_CHANGE_LIST_CAPACITY),
                                           SMBIOS_CHANGE_SPARE_SIGNATURE};
    memcpy(&Spare[SMBIOS_CHANGE_LIST_CAPACITY], &Trailer, sizeof(Trailer));
  }
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  FUZZ_CHECK(NorFlashErase(Flash, SMBIOS_CHANGE_SPARE_ADDRESS, SMBIOS_CHANGE_REGION_SIZE) == EFI_SUCCESS);
  FUZZ_CHECK(NorFlashWrite(Flash, SMBIOS_CHANGE_SPARE_ADDRESS, Spare.data(), Spare.size()) == EFI_SUCCESS);
}

VOID FuzzTakeSpare(FUZZ_INPUT *Input) {
  BOOLEAN Seal = (FuzzTakeU8(Input) & 1) != 0;
  // The modulus is one more than the size so that a full block stays possible: 4096 stays 4096,
  // 4097 becomes 0.
  FuzzWriteSpare(FuzzTakeBytes(Input, FuzzTakeU16(Input) % (SMBIOS_CHANGE_REGION_SIZE + 1)), Seal);
}

std::vector<UINT8> FuzzReadHeldList(VOID) {
  std::vector<UINT8> Region = FuzzReadRegion();
  std::vector<UINT8> Spare(SMBIOS_CHANGE_REGION_SIZE);
  FUZZ_CHECK(NorFlashRead(SmmEnvironmentFlash(), SMBIOS_CHANGE_SPARE_ADDRESS, Spare.data(), Spare.size()) ==
             EFI_SUCCESS);
  // The source function answers with one of the two pointers it was given, so comparing addresses
  // tells which copy to return.
  return SmbiosChangeListSource(Region.data(), Spare.data()) == Spare.data() ? Spare : Region;
}

BOOLEAN FuzzRegionWellFormed(const std::vector<UINT8> &Region) {
  size_t Offset = 0;
  while (Offset + SMBIOS_CHANGE_RECORD_MIN_LENGTH <= Region.size() && Region[Offset] == 0xAA &&
         Region[Offset + 1] == 0x55) {
    size_t Length = Region[Offset + 2] | (Region[Offset + 3] << 8);
    // Length counts the record from its marker on. The lower bound also guarantees progress, as a
    // length of 0 would loop forever; a record may end exactly at the region's end.
    if (Length < SMBIOS_CHANGE_RECORD_MIN_LENGTH || Length > Region.size() - Offset) {
      return FALSE;
    }
    Offset += Length;
  }
  // Whatever stopped the record loop, a wrong marker or a tail too short for a record, must be
  // erased bytes from here on. An empty region passes.
  for (; Offset < Region.size(); Offset++) {
    if (Region[Offset] != 0xFF) {
      return FALSE;
    }
  }
  return TRUE;
}

// The sum is kept modulo 256, so F0h and 10h together count as zero.
static BOOLEAN SumsToZero(const UINT8 *Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Bytes[Index]);
  }
  return Sum == 0;
}

BOOLEAN FuzzEntryPoint2Valid(const SMBIOS_TABLE_ENTRY_POINT *Entry) {
  const UINT8 *Bytes = (const UINT8 *)Entry;
  // The minimum length is tested first, which keeps the subtraction of 10h from wrapping. A length
  // of 1Fh leaves 0Fh bytes for the intermediate sum.
  return Entry->EntryPointLength >= 0x1E && SumsToZero(Bytes, Entry->EntryPointLength) &&
         SumsToZero(Bytes + 0x10, Entry->EntryPointLength - 0x10);
}

BOOLEAN FuzzEntryPoint3Valid(const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry) {
  return Entry->EntryPointLength >= sizeof(*Entry) && SumsToZero((const UINT8 *)Entry, Entry->EntryPointLength);
}

VOID FuzzPutSetupVariables(const std::vector<UINT8> &Tables, FUZZ_INPUT *Input) {
  VariableStoreClear();
  UINT32 Records = Tables.size() >= sizeof(SETUP_ITEMS_DB_HEADER) ? ReadUnaligned<UINT32>(Tables.data()) : 0;
  // Stops at the first record that does not lie whole inside Tables, whatever count the header
  // claims.
  for (UINT32 Index = 0; Index < Records && Index < 8 &&
                         sizeof(SETUP_ITEMS_DB_HEADER) + (Index + 1) * sizeof(SETUP_VARIABLE_RECORD) <= Tables.size();
       Index++) {
    const SETUP_VARIABLE_RECORD *Record = (const SETUP_VARIABLE_RECORD *)(Tables.data() + sizeof(SETUP_ITEMS_DB_HEADER) +
                                                                          Index * sizeof(SETUP_VARIABLE_RECORD));
    std::u16string Name;
    // The name may fill its field without a NUL, hence the bound. Tables can have any shape, so
    // its fields are read without relying on alignment.
    for (UINTN Char = 0; Char < SETUP_VARIABLE_NAME_SIZE && ReadUnaligned<CHAR16>(&Record->VariableName[Char]); Char++) {
      Name.push_back(ReadUnaligned<CHAR16>(&Record->VariableName[Char]));
    }
    // Taken even for a record without a name, so that the following records still find their own
    // bytes. A size of 2000h wraps to 0, meaning no variable.
    std::vector<UINT8> Bytes = FuzzTakeBytes(Input, FuzzTakeU16(Input) % 0x2000);
    if (!Name.empty() && !Bytes.empty()) {
      EFI_GUID Guid;
      memcpy(&Guid, &Record->VendorGuid, sizeof(Guid));
      VariableStorePut({Name, Guid, ReadUnaligned<UINT32>(&Record->Attributes) | EFI_VARIABLE_BOOTSERVICE_ACCESS, Bytes});
    }
  }
}
