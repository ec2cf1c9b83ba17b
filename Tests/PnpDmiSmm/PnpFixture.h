// A machine with PnpDmiSmm for every test: SMBIOS tables built in simulated memory by the
// producer (2.x and 3.0 entry points, legacy copies), the SMM model started, the flash in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSmbios.h"
#include "HostPlatform.h"
#include "PnpSmbiosInternal.h"
#include "ServicesLib.h"
#include "SmmServicesLib.h"
#include "SmbiosProducer.h"
#include "SmmEnvironment.h"

// The small machine table: types 0 (h0), 1 (h1), 2 (h2), 3 (h3), 11 (h11, three strings), 150 (h150), 127.
std::vector<UINT8> SmallTable(VOID);
// SmallTable grown to Length bytes by a structure of type C2h (handle 700h) with one long string,
// placed before the type-11 structure so that an OEM string change moves little.
std::vector<UINT8> SmallTableOfLength(UINTN Length);
// Structures of type C0h with handles 0 to Count - 1, then type 127 with handle FEFFh.
std::vector<UINT8> HandleRunTable(UINT16 Count);

// A DMI change buffer: the 16-byte header and StructureData (DataLength = Data.size()).
std::vector<UINT8> MakeChange(UINT8 Command, UINT8 FieldOffset, UINT8 Type, UINT8 Length, UINT16 Handle,
                              const std::vector<UINT8> &Data = {}, UINT32 Mask = 0, UINT32 Value = 0);
std::vector<UINT8> StringData(const std::string &Text);

typedef struct BOOT_OPTIONS {
  BOOLEAN Legacy = TRUE;       // legacy copies below 1 MiB
  BOOLEAN Table30 = TRUE;      // publish the 3.0 entry point
  BOOLEAN ReadyToLock = TRUE;
  UINT32 PresetMailbox = 0;    // PCD token 247 before the entry
} BOOT_OPTIONS;

class PnpSmmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Boot(const std::vector<UINT8> &Table, const BOOT_OPTIONS &Options = BOOT_OPTIONS());

  SMI_FLASH_INFO *Mailbox() const { return (SMI_FLASH_INFO *)(UINTN)SmmEnvironmentMailbox(); }
  UINT8 *MailboxBytes() const { return (UINT8 *)Mailbox(); }
  VOID Sign() { Mailbox()->Signature = SMI_FLASH_INFO_SIGNATURE; }
  // Raises SMI 47h the way TriggerSmi does; returns the mailbox Status.
  UINT64 Raise();
  // 51h for Handle with the client's layout (handle at 2Ah, structure at 2Ch).
  UINT64 GetStructure(UINT16 Handle);
  // 52h with the change at mailbox 2Bh, Control 1 unless told.
  UINT64 SetStructure(const std::vector<UINT8> &Change, UINT8 Control = 1);

  SMBIOS_TABLE_ENTRY_POINT *Entry2() const;
  SMBIOS_TABLE_3_0_ENTRY_POINT *Entry3() const;
  std::vector<UINT8> Table2() const;  // the 2.x table, TableLength bytes
  std::vector<UINT8> Table3() const;  // the 3.0 table, maximum-size bytes
  static SMBIOS_TABLE_ENTRY_POINT *LegacyEntry2();
  static SMBIOS_TABLE_3_0_ENTRY_POINT *LegacyEntry3();

  // The change region as the flash holds it, and its records (header, StructureData).
  static std::vector<UINT8> Region();
  static std::vector<std::vector<UINT8>> RegionRecords();
  static VOID WriteRegion(const std::vector<UINT8> &Bytes);
  // The spare erase block after the region, and the records of the list that holds (the spare's
  // while it is sealed, else the region's): what the next boot applies.
  static std::vector<UINT8> Spare();
  static VOID WriteSpare(const std::vector<UINT8> &Bytes);
  static std::vector<std::vector<UINT8>> HeldRecords();
  // The driver's change list in order, as records.
  static std::vector<std::vector<UINT8>> ListRecords();
  static std::vector<UINT8> Record(const std::vector<UINT8> &Change);
  // The requests the flash part received since the last StartFlashLog (SetUp starts it).
  static VOID StartFlashLog();
  static const std::vector<NOR_FLASH_OP> &FlashLog();

  std::string mBootLog;  // debug lines of the last Boot
};

// A request for Length bytes at Offset in the change region (the spare from offset 1000h on).
NOR_FLASH_OP RegionOp(NOR_FLASH_OP_KIND Kind, UINTN Offset, UINTN Length);
// The reads of a set request's reload: the region twice, then the spare twice.
std::vector<NOR_FLASH_OP> ReloadReads(VOID);

// Offset of the structure with Handle in a raw table, or -1.
long StructureOffset(const std::vector<UINT8> &Table, UINT16 Handle);
// The string Number of the structure with Handle.
std::string StructureString(const std::vector<UINT8> &Table, UINT16 Handle, UINTN Number);
