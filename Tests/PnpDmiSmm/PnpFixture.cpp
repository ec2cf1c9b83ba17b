#include "PnpFixture.h"

#include <cstring>

#include "Guids.h"
#include "HostPlatform.h"
#include "ServicesLib.h"
#include "SmbiosTable.h"

static VOID Append(std::vector<UINT8> *Table, const std::vector<UINT8> &Bytes) {
  Table->insert(Table->end(), Bytes.begin(), Bytes.end());
}

std::vector<UINT8> SmallTable(VOID) {
  std::vector<UINT8> Table;
  // BIOS: vendor 1, version 2, release date 3 (08h).
  Append(&Table, SmbiosStructure(0, 0x1A, 0, {1, 2, 0x00, 0xF0, 3, 0xFF}, {"Vendor", "V1.0", "01/02/2024"}));
  // System: manufacturer 1, product 2 (05h), version 3, serial 4, UUID at 08h, SKU 5, family 6.
  std::vector<UINT8> System = {1, 2, 3, 4};
  // UUID bytes A0h to AFh. Header 4, string numbers 4, UUID 16 and the last three fields make 27
  // bytes, the 1Bh given as length.
  for (UINT8 Index = 0; Index < 16; Index++) {
    System.push_back((UINT8)(0xA0 + Index));
  }
  System.insert(System.end(), {0x06, 5, 6});
  Append(&Table, SmbiosStructure(1, 0x1B, 1, System, {"Maker", "Prod1", "Rev", "SN0001", "SKU", "Fam"}));
  // Baseboard: five strings; location in chassis (0Ah) names a string it does not have.
  Append(&Table, SmbiosStructure(2, 0x0F, 2, {1, 2, 3, 4, 5, 0x09, 9, 3, 0, 0x0A, 0}, {"B1", "B2", "B3", "B4", "B5"}));
  // Chassis: manufacturer 1, type (05h) 17h, version 2, serial 3, asset tag 0 (08h).
  Append(&Table, SmbiosStructure(3, 0x16, 3, {1, 0x17, 2, 3, 0}, {"Case", "C1", "CS01"}));
  Append(&Table, SmbiosStructure(11, 5, 11, {3}, {"Oem one", "Oem two", "Oem three"}));
  Append(&Table, SmbiosStructure(150, 0x28, 150, {1, 0x11}, {"Vendor data"}));
  Append(&Table, SmbiosStructure(127, 4, 0xFEFF, {}, {}));
  return Table;
}

std::vector<UINT8> SmallTableOfLength(UINTN Length) {
  std::vector<UINT8> Table = SmallTable();
  long Oem = StructureOffset(Table, 11);
  // The pad costs 6 bytes besides its text: a 4-byte header, the string's NUL and the NUL that
  // ends the set. Length must be at least the small table's size plus 6, or the unsigned
  // subtraction wraps.
  std::vector<UINT8> Pad = SmbiosStructure(0xC2, 4, 0x700, {}, {std::string(Length - Table.size() - 6, 'p')});
  Table.insert(Table.begin() + Oem, Pad.begin(), Pad.end());
  return Table;
}

std::vector<UINT8> HandleRunTable(UINT16 Count) {
  std::vector<UINT8> Table;
  for (UINT16 Handle = 0; Handle < Count; Handle++) {
    // Each structure takes 7 bytes, five formatted and two NULs for the empty string set. The data
    // byte holds the low 8 bits of the handle.
    Append(&Table, SmbiosStructure(0xC0, 5, Handle, {(UINT8)Handle}, {}));
  }
  Append(&Table, SmbiosStructure(127, 4, 0xFEFF, {}, {}));
  return Table;
}

std::vector<UINT8> MakeChange(UINT8 Command, UINT8 FieldOffset, UINT8 Type, UINT8 Length, UINT16 Handle,
                              const std::vector<UINT8> &Data, UINT32 Mask, UINT32 Value) {
  // Zeroed first, so that a header byte not set below has a fixed value and records can be
  // compared byte for byte.
  DMI_CHANGE_HEADER Header = {};
  Header.Command = Command;
  Header.FieldOffset = FieldOffset;
  Header.ChangeMask = Mask;
  Header.ChangeValue = Value;
  Header.DataLength = (UINT16)Data.size();
  Header.StructureType = Type;
  Header.StructureLength = Length;
  Header.StructureHandle = Handle;
  std::vector<UINT8> Bytes((const UINT8 *)&Header, (const UINT8 *)&Header + sizeof(Header));
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  return Bytes;
}

std::vector<UINT8> StringData(const std::string &Text) {
  std::vector<UINT8> Data(Text.begin(), Text.end());
  // The NUL belongs to the data and is counted in DataLength: "Q" gives 2.
  Data.push_back(0);
  return Data;
}

void PnpSmmTest::SetUp() {
  HostMemoryReset();
  ServicesLibInit(nullptr, HostSystemTableInit());
  ASSERT_EQ(SmmEnvironmentSetFlashFile(""), EFI_SUCCESS);
  StartFlashLog();
  SmmEnvironmentSetCallerCpu(1);
  SmmEnvironmentLeaveOut(nullptr);
  SmmEnvironmentSetIoSaveState(TRUE);
}

void PnpSmmTest::TearDown() {
  SmmEnvironmentLeaveOut(nullptr);
  SmmEnvironmentSetCallerCpu(1);
  SmmEnvironmentSetIoSaveState(TRUE);
}

// A failed ASSERT in here ends Boot only; the calling test goes on with a machine that is not
// fully started.
void PnpSmmTest::Boot(const std::vector<UINT8> &Table, const BOOT_OPTIONS &Options) {
  SMBIOS_TABLE_VERSION Version = {3, 3, 0};
  ASSERT_EQ(SmbiosProducerStart(&Version, Options.Legacy, TRUE), EFI_SUCCESS);
  ASSERT_EQ(SmbiosProducerLoadTable(Table), EFI_SUCCESS);
  ASSERT_EQ(SmbiosProducerPublish(), EFI_SUCCESS);
  if (!Options.Table30) {
    // A null table takes the 3.0 entry out again. This happens before the environment starts, so
    // the driver never sees it.
    ASSERT_EQ(HostInstallConfigurationTable(&gEfiSmbios3TableGuid, nullptr), EFI_SUCCESS);
  }
  ASSERT_EQ(SmmEnvironmentStart(Options.PresetMailbox), EFI_SUCCESS);
  if (Options.ReadyToLock) {
    SmmEnvironmentReadyToLock();
  }
  // Taken last, so that a later HostDebugLogTake in a test starts with the lines of its own
  // requests.
  mBootLog = HostDebugLogTake();
}

UINT64 PnpSmmTest::Raise() {
  SmmDispatchSwSmi(SW_SMI_PNP_SMBIOS, SW_SMI_PNP_SMBIOS, (UINTN)Mailbox(), 0xB2);
  return Mailbox()->Status;
}

UINT64 PnpSmmTest::GetStructure(UINT16 Handle) {
  UINT8 *Bytes = MailboxBytes();
  // The mailbox carries 32-bit pointers, so the mailbox itself has to lie below 4 GiB.
  UINT32 Base = (UINT32)(UINTN)Bytes;
  WriteUnaligned<UINT16>(Bytes + PNP_MAILBOX_FUNCTION, PNP_GET_SMBIOS_STRUCTURE);
  WriteUnaligned<UINT16>(Bytes + PNP_MAILBOX_HANDLE, Handle);
  WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER1, Base + PNP_MAILBOX_HANDLE);
  WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER2, Base + PNP_MAILBOX_STRUCTURE);
  return Raise();
}

UINT64 PnpSmmTest::SetStructure(const std::vector<UINT8> &Change, UINT8 Control) {
  UINT8 *Bytes = MailboxBytes();
  UINT32 Base = (UINT32)(UINTN)Bytes;
  WriteUnaligned<UINT16>(Bytes + PNP_MAILBOX_FUNCTION, PNP_SET_SMBIOS_STRUCTURE);
  WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER1, Base + PNP_MAILBOX_CHANGE_BUFFER);
  Bytes[PNP_MAILBOX_CONTROL] = Control;
  // Copies the bytes really present, not the DataLength the header claims, so a change with a
  // false length can be sent. The mailbox must have room for all of them.
  memcpy(Bytes + PNP_MAILBOX_CHANGE_BUFFER, Change.data(), Change.size());
  return Raise();
}

SMBIOS_TABLE_ENTRY_POINT *PnpSmmTest::Entry2() const {
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  return Publication.EntryPoint2;
}

SMBIOS_TABLE_3_0_ENTRY_POINT *PnpSmmTest::Entry3() const {
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  return Publication.EntryPoint3;
}

std::vector<UINT8> PnpSmmTest::Table2() const {
  // Address and length come from the entry point at each call, so the copy follows a table that
  // has grown or shrunk.
  const UINT8 *Start = (const UINT8 *)(UINTN)Entry2()->TableAddress;
  return std::vector<UINT8>(Start, Start + Entry2()->TableLength);
}

std::vector<UINT8> PnpSmmTest::Table3() const {
  const UINT8 *Start = (const UINT8 *)(UINTN)Entry3()->TableAddress;
  return std::vector<UINT8>(Start, Start + Entry3()->TableMaximumSize);
}

SMBIOS_TABLE_ENTRY_POINT *PnpSmmTest::LegacyEntry2() {
  return (SMBIOS_TABLE_ENTRY_POINT *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_2;
}

SMBIOS_TABLE_3_0_ENTRY_POINT *PnpSmmTest::LegacyEntry3() {
  return (SMBIOS_TABLE_3_0_ENTRY_POINT *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_3;
}

static std::vector<UINT8> FlashBlock(UINT64 Address);

std::vector<UINT8> PnpSmmTest::Region() { return FlashBlock(SMBIOS_CHANGE_REGION_ADDRESS); }

static std::vector<UINT8> FlashBlock(UINT64 Address) {
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  UINTN Offset = Address - Flash->Base;
  return std::vector<UINT8>(Flash->Bytes.begin() + Offset, Flash->Bytes.begin() + Offset + SMBIOS_CHANGE_REGION_SIZE);
}

std::vector<UINT8> PnpSmmTest::Spare() { return FlashBlock(SMBIOS_CHANGE_SPARE_ADDRESS); }

VOID PnpSmmTest::WriteSpare(const std::vector<UINT8> &Bytes) {
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  ASSERT_EQ(NorFlashErase(Flash, SMBIOS_CHANGE_SPARE_ADDRESS, SMBIOS_CHANGE_REGION_SIZE), EFI_SUCCESS);
  ASSERT_EQ(NorFlashWrite(Flash, SMBIOS_CHANGE_SPARE_ADDRESS, Bytes.data(), Bytes.size()), EFI_SUCCESS);
}

static std::vector<std::vector<UINT8>> RecordsOf(const std::vector<UINT8> &Bytes) {
  std::vector<std::vector<UINT8>> Records;
  UINTN Offset = 0;
  while (Offset + 4 <= Bytes.size() && ReadUnaligned<UINT16>(&Bytes[Offset]) == SMBIOS_CHANGE_RECORD_SIGNATURE) {
    UINT16 Length = ReadUnaligned<UINT16>(&Bytes[Offset + 2]);
    if (Length < 4 || Offset + Length > Bytes.size()) {
      break;
    }
    Records.emplace_back(Bytes.begin() + Offset, Bytes.begin() + Offset + Length);
    Offset += Length;
  }
  return Records;
}

std::vector<std::vector<UINT8>> PnpSmmTest::RegionRecords() { return RecordsOf(Region()); }

std::vector<std::vector<UINT8>> PnpSmmTest::HeldRecords() {
  std::vector<UINT8> RegionBytes = Region();
  std::vector<UINT8> SpareBytes = Spare();
  return RecordsOf(SmbiosChangeListSource(RegionBytes.data(), SpareBytes.data()) == SpareBytes.data() ? SpareBytes
                                                                                                      : RegionBytes);
}

std::vector<std::vector<UINT8>> PnpSmmTest::ListRecords() {
  std::vector<std::vector<UINT8>> Result;
  UINT16 Length;
  const UINT8 *Data;
  for (UINTN Index = 0; ChangeStoreEntry(Index, &Length, &Data); Index++) {
    std::vector<UINT8> Bytes = {0xAA, 0x55, (UINT8)Length, (UINT8)(Length >> 8)};
    Bytes.insert(Bytes.end(), Data, Data + Length - 4);
    Result.push_back(Bytes);
  }
  return Result;
}

VOID PnpSmmTest::WriteRegion(const std::vector<UINT8> &Bytes) {
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  // Programming NOR flash can only clear bits, so the region is erased to ones first.
  ASSERT_EQ(NorFlashErase(Flash, SMBIOS_CHANGE_REGION_ADDRESS, SMBIOS_CHANGE_REGION_SIZE), EFI_SUCCESS);
  ASSERT_EQ(NorFlashWrite(Flash, SMBIOS_CHANGE_REGION_ADDRESS, Bytes.data(), Bytes.size()), EFI_SUCCESS);
}

std::vector<UINT8> PnpSmmTest::Record(const std::vector<UINT8> &Change) {
  const DMI_CHANGE_HEADER *Header = (const DMI_CHANGE_HEADER *)Change.data();
  UINT16 Length = (UINT16)ChangeRecordLength(Header);
  std::vector<UINT8> Bytes = {0xAA, 0x55, (UINT8)Length, (UINT8)(Length >> 8)};
  // Length includes the signature and length bytes just written, so 4 fewer are taken from the
  // change, which must hold at least that many.
  Bytes.insert(Bytes.end(), Change.begin(), Change.begin() + (Length - 4));
  return Bytes;
}

VOID PnpSmmTest::StartFlashLog() { NorFlashLogStart(SmmEnvironmentFlash()); }

const std::vector<NOR_FLASH_OP> &PnpSmmTest::FlashLog() { return SmmEnvironmentFlash()->Log; }

NOR_FLASH_OP RegionOp(NOR_FLASH_OP_KIND Kind, UINTN Offset, UINTN Length) {
  return {Kind, SMBIOS_CHANGE_REGION_ADDRESS + Offset, Length};
}

std::vector<NOR_FLASH_OP> ReloadReads(VOID) {
  NOR_FLASH_OP Region = RegionOp(NorOpRead, 0, SMBIOS_CHANGE_REGION_SIZE);
  NOR_FLASH_OP Spare = RegionOp(NorOpRead, SMBIOS_CHANGE_REGION_SIZE, SMBIOS_CHANGE_REGION_SIZE);
  return {Region, Region, Spare, Spare};
}

long StructureOffset(const std::vector<UINT8> &Table, UINT16 Handle) {
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    // The first structure with the handle wins when a table has duplicates.
    if (ReadUnaligned<UINT16>(Walk.Structure + 2) == Handle) {
      return (long)Walk.Offset;
    }
  }
  return -1;
}

std::string StructureString(const std::vector<UINT8> &Table, UINT16 Handle, UINTN Number) {
  long Offset = StructureOffset(Table, Handle);
  if (Offset < 0 || Number == 0) {
    return "";
  }
  // The strings begin right after the formatted area, whose size is the structure's second byte.
  // For handle 1 and Number 2 the loop steps over "Maker" and stops at "Prod1".
  const char *Text = (const char *)&Table[(UINTN)Offset + Table[(UINTN)Offset + 1]];
  for (UINTN Index = 1; Index < Number; Index++) {
    // An empty string here is the end of the set. String 9 of the baseboard ends up here after its
    // five strings and gives "", as a missing structure does.
    if (*Text == 0) {
      return "";
    }
    Text += strlen(Text) + 1;
  }
  return Text;
}
