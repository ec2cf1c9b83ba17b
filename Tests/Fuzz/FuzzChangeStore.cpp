// PnpDmiSmm's change store over an arbitrary 4 KiB change region and spare: a reload keeps only records
// of the list that holds; a change the store says fits is recorded, and the flash it
// writes reloads into a list that boots as the list in memory does. A power cut during the persist leaves flash that
// reloads into the list it held or into the new one.
//
// Input: the region's length (u16, at most 4096), the region bytes (FFh after them), the spare (a byte
// whose bit 0 seals it, its length as u16, its bytes), then one change:
// its 16-byte header (Command taken % 7, DataLength % 4097) and its StructureData (zeros where the
// input ends), then a byte n: 0 (or none) keeps the power, else it goes after n - 1 flash operations
// of a first persist.
#include <cstring>

#include "FuzzSupport.h"
#include "HostPlatform.h"
#include "PnpSmbiosInternal.h"
#include "SmbiosTable.h"
#include "SmmEnvironment.h"

namespace {

std::vector<std::vector<UINT8>> ListRecords(VOID) {
  std::vector<std::vector<UINT8>> Records;
  UINT16 Length;
  const UINT8 *Data;
  for (UINTN Index = 0; ChangeStoreEntry(Index, &Length, &Data); Index++) {
    FUZZ_CHECK(Length >= SMBIOS_CHANGE_RECORD_MIN_LENGTH && Length <= SMBIOS_CHANGE_REGION_SIZE);
    FUZZ_CHECK(Length == ChangeRecordLength((const DMI_CHANGE_HEADER *)Data));
    std::vector<UINT8> Record = {0xAA, 0x55, (UINT8)Length, (UINT8)(Length >> 8)};
    Record.insert(Record.end(), Data, Data + Length - sizeof(SMBIOS_CHANGE_RECORD_HEADER));
    Records.push_back(Record);
  }
  return Records;
}

// The sample table as the boot builds it from a region holding List alone; the flash is left as it was.
std::vector<UINT8> BootedWith(const std::vector<std::vector<UINT8>> &List) {
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  std::vector<UINT8> Saved = Flash->Bytes;
  std::vector<UINT8> Region;
  for (const std::vector<UINT8> &Record : List) {
    Region.insert(Region.end(), Record.begin(), Record.end());
  }
  FuzzWriteRegion(Region);
  FUZZ_CHECK(NorFlashErase(Flash, SMBIOS_CHANGE_SPARE_ADDRESS, SMBIOS_CHANGE_REGION_SIZE) == EFI_SUCCESS);
  std::vector<UINT8> Table = SmbiosSampleTable();
  SmbiosChangeRegionApply(Table);
  Flash->Bytes = Saved;
  return Table;
}

// Whether two lists give the same boot: the same records, or records of which one list keeps some that
// later ones make redundant (a reload drops an entry the list in memory may keep).
BOOLEAN SameBoot(const std::vector<std::vector<UINT8>> &Left, const std::vector<std::vector<UINT8>> &Right) {
  return Left == Right || BootedWith(Left) == BootedWith(Right);
}

// TRUE when every record of the list is a record of the region, each one a record of its own. (A string
// may take the place of an earlier one of its field, so the order can differ.)
BOOLEAN AllIn(const std::vector<std::vector<UINT8>> &List, const std::vector<UINT8> &Region) {
  std::vector<UINTN> Offsets;
  for (UINTN Offset = 0, Length; (Length = SmbiosChangeRecordAt(Region.data(), Region.size(), Offset)) != 0;
       Offset += Length) {
    Offsets.push_back(Offset);
  }
  std::vector<BOOLEAN> Used(Offsets.size(), FALSE);
  for (const std::vector<UINT8> &Record : List) {
    BOOLEAN Found = FALSE;
    for (UINTN Index = 0; !Found && Index < Offsets.size(); Index++) {
      Found = !Used[Index] && Offsets[Index] + Record.size() <= Region.size() &&
              memcmp(Record.data(), &Region[Offsets[Index]], Record.size()) == 0;
      Used[Index] = Used[Index] || Found;
    }
    if (!Found) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static FUZZ_BOOT Boot = {TRUE, TRUE, TRUE, nullptr, nullptr};
  static BOOLEAN Booted = FALSE;
  FuzzHostStart();
  if (!Booted) {
    FUZZ_CHECK(FuzzBootPnpMachine(SmbiosSampleTable(), &Boot));
    Booted = TRUE;
  }
  FUZZ_INPUT Input = {Data, Size};
  std::vector<UINT8> Written = FuzzTakeBytes(&Input, FuzzTakeU16(&Input) % (SMBIOS_CHANGE_REGION_SIZE + 1));
  FuzzWriteRegion(Written);
  FuzzTakeSpare(&Input);
  std::vector<UINT8> Region = FuzzReadHeldList();
  ReloadChangeStore();
  std::vector<std::vector<UINT8>> Reloaded = ListRecords();
  FUZZ_CHECK(AllIn(Reloaded, Region));

  std::vector<UINT8> Change = FuzzTakeBytes(&Input, sizeof(DMI_CHANGE_HEADER));
  Change.resize(sizeof(DMI_CHANGE_HEADER), 0);
  DMI_CHANGE_HEADER *Header = (DMI_CHANGE_HEADER *)Change.data();
  Header->Command %= DMI_BLOCK_CHANGE + 1;
  Header->DataLength %= PNP_CHANGE_DATA_MAX + 1;
  UINTN DataLength = Header->DataLength;
  std::vector<UINT8> Structure = FuzzTakeBytes(&Input, DataLength);
  Change.insert(Change.end(), Structure.begin(), Structure.end());
  Change.resize(sizeof(DMI_CHANGE_HEADER) + DataLength, 0);
  Header = (DMI_CHANGE_HEADER *)Change.data();
  if (!ChangeStoreFits(Header)) {
    return 0;
  }
  if (UINT8 Cut = FuzzTakeU8(&Input)) {
    NOR_FLASH *Flash = SmmEnvironmentFlash();
    NorFlashCutPowerAfter(Flash, Cut - 1U);
    PersistChange(Header);
    NorFlashPowerOn(Flash);
    std::vector<std::vector<UINT8>> New = ListRecords();
    ReloadChangeStore();
    std::vector<std::vector<UINT8>> Found = ListRecords();
    FUZZ_CHECK(SameBoot(Found, Reloaded) || SameBoot(Found, New));
    if (!ChangeStoreFits(Header)) {
      return 0;
    }
  }
  FUZZ_CHECK(PersistChange(Header) == EFI_SUCCESS);
  std::vector<std::vector<UINT8>> Kept = ListRecords();
  FUZZ_CHECK(FuzzRegionWellFormed(FuzzReadHeldList()));
  ReloadChangeStore();
  FUZZ_CHECK(SameBoot(ListRecords(), Kept));
  HostDebugLogTake();
  return 0;
}
