// One record in the system event log after a successful update in tool mode 1: the log area the SMBIOS
// type-15 structure names, its header checked (and the area erased when it is not ours), the record in
// the first free slot.
#include "FlashUpdate.h"

#include "Guids.h"
#include "MemoryLib.h"
#include "Protocol/Smbios.h"
#include "PrintLib.h"
#include "ServicesLib.h"

namespace {

constexpr UINT8 TYPE15_ACCESS_ADDRESS = 0x10;

VOID FillRecord(UINT8 *Slot) {
  EFI_TIME Time;
  ZeroMem(&Time, sizeof(Time));
  gRT->GetTime(&Time, nullptr);
  ZeroMem(Slot, EVENT_LOG_RECORD_SIZE);
  Slot[0] = 0x08;
  Slot[1] = 0x80 | EVENT_LOG_RECORD_SIZE;
  CopyMem(Slot + 2, &Time, 8);
  WriteUnaligned<UINT16>(Slot + 0x12, 0x16);
}

// The log area's flash offset from the first type-15 structure; FALSE after a message.
BOOLEAN FindLogArea(const FLASH_RUN *Run, UINT32 *Offset) {
  EFI_SMBIOS_PROTOCOL *Smbios = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, (VOID **)&Smbios))) {
    Print(u"Cannot find gEfiVornPnpSmbiosProtocolGuid !!!\n");
    return FALSE;
  }
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE Type = 15;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  // A structure too short to hold the address names no area.
  if (EFI_ERROR(Smbios->GetNext(Smbios, &Handle, &Type, &Record, nullptr)) || Record == nullptr ||
      Record->Length < TYPE15_ACCESS_ADDRESS + sizeof(UINT32)) {
    Print(u"Cannot get Smbios type 15 !!!\n");
    return FALSE;
  }
  *Offset = ReadUnaligned<UINT32>((const UINT8 *)Record + TYPE15_ACCESS_ADDRESS);
  if (Run->FlashSize != 0 && (*Offset > Run->FlashSize || Run->FlashSize - *Offset < EVENT_LOG_AREA_SIZE)) {
    Print(u"The event log area at %Xh lies outside the flash of %Xh bytes\n", *Offset, Run->FlashSize);
    return FALSE;
  }
  return TRUE;
}

// The structure names any address: only an area inside the event log block of the flash's own table
// (as the update left it) may be erased and written.
BOOLEAN InsideLogBlock(FLASH_RUN *Run, UINT32 Offset) {
  if (Run->FlashScratch != nullptr) {
    FreePool(Run->FlashScratch);
    Run->FlashScratch = nullptr;
  }
  EFI_STATUS Kept = Run->Status;
  BOOLEAN Read = ReadWholeFlash(Run);
  Run->Status = Kept;
  BIOS_LAYOUT Layout;
  BIOS_INFO_PROBLEM Problem;
  if (Read && !EFI_ERROR(ParseBiosInfo(Run->FlashScratch, Run->FlashSize, Run->FlashSize, &Layout, &Problem))) {
    for (UINT32 Index = 0; Index < Layout.BlockCount; Index++) {
      const BIOS_INFO_BLOCK *Block = LayoutBlock(&Layout, Index);
      UINT64 Start = BiosBlockOffset(&Layout, Block);
      if (BiosBlockType(Block) == BIOS_BLOCK_EVENT_LOG && Start <= Offset &&
          (UINT64)Offset + EVENT_LOG_AREA_SIZE <= Start + BiosBlockSize(Block)) {
        // An area that is not ours is erased: never over the table itself.
        UINT64 Table = (UINT64)((const UINT8 *)Layout.Header - Run->FlashScratch);
        UINT64 TableEnd = Table + sizeof(BIOS_INFO_HEADER) + (UINT64)Layout.BlockCount * sizeof(BIOS_INFO_BLOCK);
        if (Table < (UINT64)Offset + EVENT_LOG_AREA_SIZE && Offset < TableEnd) {
          Print(u"The event log area at %Xh holds the flash's BiosInfo table: no record written\n", Offset);
          return FALSE;
        }
        return TRUE;
      }
    }
  }
  Print(u"The event log area at %Xh is not inside the event log block of the flash: no record written\n", Offset);
  return FALSE;
}

}  // namespace

EFI_STATUS InsertEventLogRecordInto(VORN_SMI_FLASH_PROTOCOL *Protocol, UINT32 Offset, UINT8 *Area) {
  if (EFI_ERROR(Protocol->FlashRead(Protocol, Offset, Area, EVENT_LOG_AREA_SIZE))) {
    Print(u"Cannot read EventLog records !!!\n");
    return EFI_DEVICE_ERROR;
  }
  if (CompareMem(Area, mEventLogHeader, EVENT_LOG_HEADER_SIZE) != 0) {
    SetMem(Area, EVENT_LOG_AREA_SIZE, 0xFF);
    CopyMem(Area, mEventLogHeader, EVENT_LOG_HEADER_SIZE);
    if (EFI_ERROR(Protocol->FlashErase(Protocol, Offset, EVENT_LOG_AREA_SIZE))) {
      Print(u"Erase EventLog records failed!!!\n");
      return EFI_DEVICE_ERROR;
    }
  }
  UINT32 Slot = EventLogFirstFreeSlot(Area);
  if (Slot == EVENT_LOG_SLOTS) {
    Print(u"Eventlog region full of\n");
    return EFI_VOLUME_FULL;
  }
  UINT8 *Record = Area + EVENT_LOG_HEADER_SIZE + EVENT_LOG_RECORD_SIZE * Slot;
  FillRecord(Record);
  // The first record carries the header with it.
  UINT32 Start = Slot == 0 ? 0 : EVENT_LOG_HEADER_SIZE + EVENT_LOG_RECORD_SIZE * Slot;
  UINT32 Length = EVENT_LOG_HEADER_SIZE + EVENT_LOG_RECORD_SIZE * (Slot + 1) - Start;
  EFI_STATUS Status = Protocol->FlashWrite(Protocol, Offset + Start, Area + Start, Length);
  if (!EFI_ERROR(Status)) {
    // A slot that does not read back as written is not a record.
    UINT8 Check[EVENT_LOG_HEADER_SIZE + EVENT_LOG_RECORD_SIZE];
    Status = Protocol->FlashRead(Protocol, Offset + Start, Check, Length);
    if (!EFI_ERROR(Status) && CompareMem(Check, Area + Start, Length) != 0) {
      Status = EFI_DEVICE_ERROR;
    }
  }
  if (EFI_ERROR(Status)) {
    Print(u"Erase EventLog records failed!!!\n");
    return Status;
  }
  Print(u"Insert event log success !\n");
  return EFI_SUCCESS;
}

VOID InsertEventLogRecord(FLASH_RUN *Run) {
  VORN_SMI_FLASH_PROTOCOL *Protocol = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gVornSmiFlashProtocolGuid, nullptr, (VOID **)&Protocol))) {
    Print(u"Cannot Locate gVornSmiFlashProtocolGuid !!!\n");
    return;
  }
  UINT32 Offset = 0;
  if (!FindLogArea(Run, &Offset) || !InsideLogBlock(Run, Offset)) {
    return;
  }
  UINT8 *Area = (UINT8 *)AllocateZeroPool(EVENT_LOG_AREA_SIZE);
  if (Area == nullptr) {
    Print(u"AllocatePool failed\n");
    return;
  }
  InsertEventLogRecordInto(Protocol, Offset, Area);
  FreePool(Area);
}
