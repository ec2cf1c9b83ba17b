// EFI_SMBIOS_PROTOCOL over a list of records, each in its own pool buffer, in table order
// (the end-of-table record stays last).
#include "SmbiosProducer.h"

#include <cstring>

#include "Guids.h"
#include "HostPlatform.h"
#include "SmiFlashInfo.h"

namespace {

typedef struct {
  UINT16 Handle;
  UINT8 *Buffer;
  UINTN Size;
  EFI_HANDLE Producer;
  UINT64 Serial;          // tells records with one handle apart
  BOOLEAN Resumed;        // Buffer lies in the resumed records' pages and is not freed on its own
} SMBIOS_RECORD;

// The largest record Add walks.
constexpr UINTN kMaxRecordSize = 0xFFFF;
// The end-of-table structure publication adds to records that have none.
constexpr UINTN kEndOfTableSize = 6;

std::vector<SMBIOS_RECORD> mRecords;
UINT64 mNextSerial;
// The record GetNext returned last: a walk resumes after it even when an earlier record has its
// handle (real tables repeat handles). Position is a hint, checked against the serial.
UINT64 mWalkSerial;
UINTN mWalkPosition;
SMBIOS_TABLE_VERSION mVersion = {3, 3, 0};
BOOLEAN mLegacyCopies;
// What the records may grow to; the 2.x entry point is published while it is SMBIOS_TABLE2_MAX.
UINTN mLimit = SMBIOS_TABLE2_MAX;
BOOLEAN mPublished;
BOOLEAN mTable2Installed;
SMBIOS_PUBLICATION mPublication;
EFI_SMBIOS_PROTOCOL mProtocol;
EFI_HANDLE mProtocolHandle;
// The pages the records of a resume were copied into, and whether any record changed since.
EFI_PHYSICAL_ADDRESS mResumedImage;
UINTN mResumedLength;
BOOLEAN mRecordsChanged;

VOID *PoolAllocate(UINTN Size) {
  VOID *Buffer = NULL;
  if (EFI_ERROR(HostSystemTable()->BootServices->AllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return NULL;
  }
  return Buffer;
}

VOID PoolFree(VOID *Buffer) { HostSystemTable()->BootServices->FreePool(Buffer); }

UINT32 ReadU32(const UINT8 *Data) {
  return (UINT32)Data[0] | ((UINT32)Data[1] << 8) | ((UINT32)Data[2] << 16) | ((UINT32)Data[3] << 24);
}

VOID FreeRecordBuffer(const SMBIOS_RECORD &Record) {
  if (!Record.Resumed) {
    PoolFree(Record.Buffer);
  }
}

SMBIOS_RECORD *FindRecord(UINT16 Handle, UINTN *Index) {
  for (UINTN Position = 0; Position < mRecords.size(); Position++) {
    if (mRecords[Position].Handle == Handle) {
      if (Index != NULL) {
        *Index = Position;
      }
      return &mRecords[Position];
    }
  }
  return NULL;
}

UINTN RecordsSize(VOID) {
  UINTN Size = 0;
  for (const SMBIOS_RECORD &Record : mRecords) {
    Size += Record.Size;
  }
  return Size;
}

// The size of the table publication builds from RecordBytes of records: with the end-of-table
// structure it adds when neither the records nor the one being added (EndAdded) are one.
BOOLEAN HasEndOfTable(VOID) {
  for (const SMBIOS_RECORD &Record : mRecords) {
    if (Record.Buffer[0] == SMBIOS_TYPE_END_OF_TABLE) {
      return TRUE;
    }
  }
  return FALSE;
}

UINTN PublishedSize(UINTN RecordBytes, BOOLEAN EndAdded) {
  return RecordBytes + (EndAdded || HasEndOfTable() ? 0 : kEndOfTableSize);
}

// The lowest handle nobody uses; FFFEh when all are taken. One pass over the records: a table of
// thousands of them is not searched once per candidate.
UINT16 FreeHandle(VOID) {
  std::vector<BOOLEAN> Used(SMBIOS_HANDLE_PI_RESERVED, FALSE);
  for (const SMBIOS_RECORD &Record : mRecords) {
    if (Record.Handle < SMBIOS_HANDLE_PI_RESERVED) {
      Used[Record.Handle] = TRUE;
    }
  }
  for (UINT32 Handle = 0; Handle < SMBIOS_HANDLE_PI_RESERVED; Handle++) {
    if (!Used[Handle]) {
      return (UINT16)Handle;
    }
  }
  return SMBIOS_HANDLE_PI_RESERVED;
}

// New records go before the end-of-table record so that list order is table order.
UINTN InsertPosition(UINT8 Type) {
  if (Type != SMBIOS_TYPE_END_OF_TABLE) {
    for (UINTN Position = 0; Position < mRecords.size(); Position++) {
      if (mRecords[Position].Buffer[0] == SMBIOS_TYPE_END_OF_TABLE) {
        return Position;
      }
    }
  }
  return mRecords.size();
}

// Where the record GetNext returned last stands now, when it still exists and has Handle.
BOOLEAN WalkPosition(UINT16 Handle, UINTN *Index) {
  if (mWalkSerial == 0) {
    return FALSE;
  }
  UINTN Position = mWalkPosition;
  if (Position >= mRecords.size() || mRecords[Position].Serial != mWalkSerial) {
    for (Position = 0; Position < mRecords.size() && mRecords[Position].Serial != mWalkSerial; Position++) {
    }
  }
  if (Position == mRecords.size() || mRecords[Position].Handle != Handle) {
    return FALSE;
  }
  *Index = Position;
  return TRUE;
}

// A copy of the record, with Handle in it, into the list at Position.
EFI_STATUS InsertRecord(UINTN Position, const UINT8 *Bytes, UINTN Size, UINT16 Handle, EFI_HANDLE Producer) {
  UINT8 *Buffer = (UINT8 *)PoolAllocate(Size);
  if (Buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  memcpy(Buffer, Bytes, Size);
  Buffer[2] = (UINT8)Handle;
  Buffer[3] = (UINT8)(Handle >> 8);
  SMBIOS_RECORD Record = {Handle, Buffer, Size, Producer, ++mNextSerial, FALSE};
  mRecords.insert(mRecords.begin() + (std::ptrdiff_t)Position, Record);
  mRecordsChanged = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS AddRecordBytes(const UINT8 *Bytes, UINTN Size, UINT16 Handle, EFI_HANDLE Producer) {
  if (PublishedSize(RecordsSize() + Size, Bytes[0] == SMBIOS_TYPE_END_OF_TABLE) > mLimit) {
    return EFI_OUT_OF_RESOURCES;
  }
  return InsertRecord(InsertPosition(Bytes[0]), Bytes, Size, Handle, Producer);
}

VOID RepublishIfLive(VOID) {
  if (mPublished) {
    SmbiosProducerPublish();
  }
}

EFI_STATUS EFIAPI SmbiosAdd(const EFI_SMBIOS_PROTOCOL *This, EFI_HANDLE ProducerHandle,
                            EFI_SMBIOS_HANDLE *SmbiosHandle, EFI_SMBIOS_TABLE_HEADER *Record) {
  if (This == NULL || SmbiosHandle == NULL || Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Size = SmbiosStructureSize((const UINT8 *)Record, kMaxRecordSize);
  if (Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // Readers stop at the first end-of-table structure: a second one would be published but never read.
  if (Record->Type == SMBIOS_TYPE_END_OF_TABLE && HasEndOfTable()) {
    return EFI_INVALID_PARAMETER;
  }
  UINT16 Handle = *SmbiosHandle;
  if (Handle == SMBIOS_HANDLE_PI_RESERVED) {
    Handle = FreeHandle();
    if (Handle == SMBIOS_HANDLE_PI_RESERVED) {
      return EFI_OUT_OF_RESOURCES;
    }
  } else if (Handle == SMBIOS_HANDLE_RESERVED || FindRecord(Handle, NULL) != NULL) {
    return EFI_ALREADY_STARTED;
  }
  EFI_STATUS Status = AddRecordBytes((const UINT8 *)Record, Size, Handle, ProducerHandle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *SmbiosHandle = Handle;
  RepublishIfLive();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SmbiosUpdateString(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *SmbiosHandle,
                                     UINTN *StringNumber, CHAR8 *String) {
  if (This == NULL || SmbiosHandle == NULL || StringNumber == NULL || String == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Index;
  SMBIOS_RECORD *Record = FindRecord(*SmbiosHandle, &Index);
  if (Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN NewLength = strnlen(String, SMBIOS_STRING_MAX_LENGTH + 1);
  // An empty string would end the string set early.
  if (NewLength == 0 || NewLength > SMBIOS_STRING_MAX_LENGTH) {
    return EFI_UNSUPPORTED;
  }

  const UINT8 *Old = Record->Buffer;
  UINTN Formatted = Old[1];
  // Find string n (1-based) in the set; a structure without strings has none to update.
  UINTN Offset = Formatted;
  UINTN Number = 1;
  if (Old[Offset] == 0) {
    return EFI_NOT_FOUND;
  }
  while (Number < *StringNumber && Old[Offset] != 0) {
    Offset += strlen((const char *)Old + Offset) + 1;
    Number++;
  }
  if (*StringNumber == 0 || Old[Offset] == 0) {
    return EFI_NOT_FOUND;
  }
  UINTN OldLength = strlen((const char *)Old + Offset);
  UINTN NewSize = Record->Size - OldLength + NewLength;
  if (PublishedSize(RecordsSize() - Record->Size + NewSize, FALSE) > mLimit) {
    return EFI_UNSUPPORTED;
  }
  UINT8 *Buffer = (UINT8 *)PoolAllocate(NewSize);
  if (Buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  memcpy(Buffer, Old, Offset);
  memcpy(Buffer + Offset, String, NewLength);
  memcpy(Buffer + Offset + NewLength, Old + Offset + OldLength, Record->Size - Offset - OldLength);
  FreeRecordBuffer(*Record);
  Record->Buffer = Buffer;
  Record->Size = NewSize;
  Record->Resumed = FALSE;
  mRecordsChanged = TRUE;
  RepublishIfLive();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SmbiosRemove(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE SmbiosHandle) {
  if (This == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Index;
  SMBIOS_RECORD *Record = FindRecord(SmbiosHandle, &Index);
  if (Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  FreeRecordBuffer(*Record);
  mRecords.erase(mRecords.begin() + (std::ptrdiff_t)Index);
  mRecordsChanged = TRUE;
  RepublishIfLive();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SmbiosGetNext(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *SmbiosHandle,
                                EFI_SMBIOS_TYPE *Type, EFI_SMBIOS_TABLE_HEADER **Record,
                                EFI_HANDLE *ProducerHandle) {
  if (This == NULL || SmbiosHandle == NULL || Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Start = 0;
  if (*SmbiosHandle != SMBIOS_HANDLE_PI_RESERVED) {
    UINTN Index;
    if (WalkPosition(*SmbiosHandle, &Index)) {
      Start = Index + 1;
    } else if (FindRecord(*SmbiosHandle, &Index) != NULL) {
      Start = Index + 1;
    } else {
      return EFI_NOT_FOUND;
    }
  }
  for (UINTN Position = Start; Position < mRecords.size(); Position++) {
    SMBIOS_RECORD &Candidate = mRecords[Position];
    if (Type != NULL && Candidate.Buffer[0] != *Type) {
      continue;
    }
    *SmbiosHandle = Candidate.Handle;
    *Record = (EFI_SMBIOS_TABLE_HEADER *)Candidate.Buffer;
    mWalkSerial = Candidate.Serial;
    mWalkPosition = Position;
    if (ProducerHandle != NULL) {
      *ProducerHandle = Candidate.Producer;
    }
    return EFI_SUCCESS;
  }
  *SmbiosHandle = SMBIOS_HANDLE_PI_RESERVED;
  mWalkSerial = 0;
  return EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS SmbiosProducerStart(const SMBIOS_TABLE_VERSION *Version, BOOLEAN LegacyCopies, BOOLEAN InstallProtocol) {
  // A fresh boot: the pool behind the old records went with the memory of the last one.
  mRecords.clear();
  mWalkSerial = 0;
  mResumedImage = 0;
  mResumedLength = 0;
  mRecordsChanged = FALSE;
  mVersion = *Version;
  mLegacyCopies = LegacyCopies;
  mLimit = SMBIOS_TABLE2_MAX;
  mPublished = FALSE;
  mTable2Installed = FALSE;
  memset(&mPublication, 0, sizeof(mPublication));
  mProtocol.Add = SmbiosAdd;
  mProtocol.UpdateString = SmbiosUpdateString;
  mProtocol.Remove = SmbiosRemove;
  mProtocol.GetNext = SmbiosGetNext;
  mProtocol.MajorVersion = Version->MajorVersion;
  mProtocol.MinorVersion = Version->MinorVersion;
  mProtocolHandle = NULL;
  if (!InstallProtocol) {
    return EFI_SUCCESS;
  }
  return HostInstallProtocol(&mProtocolHandle, &gEfiSmbiosProtocolGuid, &mProtocol);
}

EFI_SMBIOS_PROTOCOL *SmbiosProducerProtocol(VOID) { return &mProtocol; }

const SMBIOS_TABLE_VERSION *SmbiosProducerVersion(VOID) { return &mVersion; }

UINTN SmbiosProducerTableLimit(UINTN Length) {
  return Length <= SMBIOS_TABLE2_MAX ? SMBIOS_TABLE2_MAX : SMBIOS_PRODUCER_TABLE_MAX;
}

EFI_STATUS SmbiosProducerLoadTable(const std::vector<UINT8> &Table) {
  // One check of the whole size before any record is taken, and where new records go kept up to date
  // here: asking the whole list for each record would cost the square of the structures.
  UINTN EndAt = SmbiosTableLength(Table.data(), Table.size());
  UINTN Length = PublishedSize(RecordsSize() + (EndAt != 0 ? EndAt : Table.size()), EndAt != 0);
  if (Length > SMBIOS_PRODUCER_TABLE_MAX) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN EndPosition = InsertPosition(0);
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    UINT16 Handle = (UINT16)(Walk.Structure[2] | (Walk.Structure[3] << 8));
    // A repeated handle is published as the table has it (real firmware does so).
    if (Handle >= SMBIOS_HANDLE_PI_RESERVED) {
      return EFI_VOLUME_CORRUPTED;
    }
    BOOLEAN End = Walk.Structure[0] == SMBIOS_TYPE_END_OF_TABLE;
    EFI_STATUS Status = InsertRecord(End ? mRecords.size() : EndPosition, Walk.Structure, Walk.Size, Handle, NULL);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    EndPosition += End ? 0 : 1;
  }
  if (!Walk.EndOfTable && Walk.Offset != Table.size()) {
    return EFI_VOLUME_CORRUPTED;
  }
  mLimit = SmbiosProducerTableLimit(Length);
  RepublishIfLive();
  return EFI_SUCCESS;
}

std::vector<UINT8> SmbiosProducerRecordTable(VOID) {
  std::vector<UINT8> Table;
  for (const SMBIOS_RECORD &Record : mRecords) {
    Table.insert(Table.end(), Record.Buffer, Record.Buffer + Record.Size);
  }
  if (mRecords.empty() || mRecords.back().Buffer[0] != SMBIOS_TYPE_END_OF_TABLE) {
    UINT16 Handle = FreeHandle();
    const UINT8 End[kEndOfTableSize] = {SMBIOS_TYPE_END_OF_TABLE, 4, (UINT8)Handle, (UINT8)(Handle >> 8), 0, 0};
    Table.insert(Table.end(), End, End + sizeof(End));
  }
  return Table;
}

EFI_STATUS SmbiosProducerSetToolInfo(UINT8 ToolMode, UINT8 FlashVersion, UINT8 DmiVersion, UINT8 CfgVersion,
                                     UINT32 SmiPort, UINT32 Mailbox) {
  BOOLEAN Changed = FALSE;
  UINTN Index = mRecords.size();
  for (UINTN Position = 0; Position < mRecords.size(); Position++) {
    if (mRecords[Position].Buffer[0] == TOOL_INFO_RECORD_TYPE) {
      Index = Position;
      break;
    }
  }
  if (Index == mRecords.size() || mRecords[Index].Buffer[1] < sizeof(TOOL_INFO_RECORD)) {
    // A missing or short record becomes a full one; a short one keeps its handle, bytes and strings.
    std::vector<UINT8> Bytes(sizeof(TOOL_INFO_RECORD), 0);
    Bytes[0] = TOOL_INFO_RECORD_TYPE;
    UINT16 Handle = FreeHandle();
    if (Index != mRecords.size()) {
      const SMBIOS_RECORD &Short = mRecords[Index];
      memcpy(Bytes.data(), Short.Buffer, Short.Buffer[1]);
      Bytes.insert(Bytes.end(), Short.Buffer + Short.Buffer[1], Short.Buffer + Short.Size);
      Handle = Short.Handle;
      FreeRecordBuffer(Short);
      mRecords.erase(mRecords.begin() + (std::ptrdiff_t)Index);
    } else {
      Bytes.push_back(0);
      Bytes.push_back(0);
    }
    Bytes[1] = sizeof(TOOL_INFO_RECORD);
    if (Handle == SMBIOS_HANDLE_PI_RESERVED) {
      return EFI_OUT_OF_RESOURCES;
    }
    EFI_STATUS Status = AddRecordBytes(Bytes.data(), Bytes.size(), Handle, NULL);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    for (Index = 0; mRecords[Index].Handle != Handle; Index++) {
    }
    Changed = TRUE;
  }
  TOOL_INFO_RECORD *Record = (TOOL_INFO_RECORD *)mRecords[Index].Buffer;
  TOOL_INFO_RECORD Before = *Record;
  Record->ToolModeFlags = (UINT8)((ToolMode << 4) | (Record->ToolModeFlags & 0x0F));
  Record->FlashToolInterfaceVersion = FlashVersion;
  Record->DmiToolInterfaceVersion = DmiVersion;
  Record->CfgToolInterfaceVersion = CfgVersion;
  Record->SmiCommandPort = SmiPort;
  Record->MailboxAddress = Mailbox;
  if (Changed || memcmp(&Before, Record, sizeof(Before)) != 0) {
    mRecordsChanged = TRUE;
    RepublishIfLive();
  }
  return EFI_SUCCESS;
}

VOID SmbiosProducerPublication(SMBIOS_PUBLICATION *Publication) { *Publication = mPublication; }

// ---- Publication ----

namespace {

constexpr UINTN kPageSize = 0x1000;

EFI_STATUS PlaceTable(const std::vector<UINT8> &Table, EFI_PHYSICAL_ADDRESS *Address, UINTN *Pages) {
  UINTN Needed = (Table.size() + kPageSize - 1) / kPageSize;
  if (*Address == 0 || *Pages < Needed) {
    EFI_PHYSICAL_ADDRESS NewAddress = 0xFFFFFFFFULL;
    EFI_STATUS Status = HostAllocatePages(AllocateMaxAddress, EfiRuntimeServicesData, Needed, &NewAddress);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (*Address != 0) {
      HostFreePages(*Address, *Pages);
    }
    *Address = NewAddress;
    *Pages = Needed;
  }
  UINT8 *Bytes = (UINT8 *)(UINTN)*Address;
  memset(Bytes, 0, *Pages * kPageSize);
  memcpy(Bytes, Table.data(), Table.size());
  return EFI_SUCCESS;
}

VOID PublishLegacy(const UINT8 *Table, UINTN Size) {
  UINT8 *EntryPoint2 = (UINT8 *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_2;
  UINT8 *EntryPoint3 = (UINT8 *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_3;
  memset(EntryPoint2, 0, sizeof(SMBIOS_TABLE_ENTRY_POINT));
  memset(EntryPoint3, 0, sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT));
  mPublication.LegacyCopies = FALSE;
  // Without copies no stale anchor may stay behind for a search of the F segment to find.
  if (!mLegacyCopies || mPublication.EntryPoint2 == NULL || Size > SMBIOS_LEGACY_TABLE_MAX) {
    return;
  }
  UINT8 *Table2 = (UINT8 *)(UINTN)SMBIOS_LEGACY_TABLE_2;
  UINT8 *Table3 = (UINT8 *)(UINTN)SMBIOS_LEGACY_TABLE_3;
  memset(Table2, 0, SMBIOS_LEGACY_TABLE_3 - SMBIOS_LEGACY_TABLE_2);
  memset(Table3, 0, SMBIOS_LEGACY_ENTRY_POINT_2 - SMBIOS_LEGACY_TABLE_3);
  memcpy(Table2, Table, Size);
  memcpy(Table3, Table, Size);
  SmbiosBuildEntryPoint2((SMBIOS_TABLE_ENTRY_POINT *)EntryPoint2, &mVersion, Table, Size, (UINT32)SMBIOS_LEGACY_TABLE_2);
  SmbiosBuildEntryPoint3((SMBIOS_TABLE_3_0_ENTRY_POINT *)EntryPoint3, &mVersion, Size, SMBIOS_LEGACY_TABLE_3);
  mPublication.LegacyCopies = TRUE;
}

// The 2.x entry point is there while the records may not outgrow what it describes; without it no
// stale one stays in the configuration table or the entry point page.
EFI_STATUS PublishTable2(const std::vector<UINT8> &Table) {
  UINT8 *Page = (UINT8 *)(UINTN)mPublication.EntryPointPage;
  if (mLimit > SMBIOS_TABLE2_MAX) {
    mPublication.EntryPoint2 = NULL;
    memset(Page, 0, sizeof(SMBIOS_TABLE_ENTRY_POINT));
    if (mPublication.Table2 != 0) {
      HostFreePages(mPublication.Table2, mPublication.Table2Pages);
      mPublication.Table2 = 0;
      mPublication.Table2Pages = 0;
    }
    if (mTable2Installed) {
      mTable2Installed = FALSE;
      return HostInstallConfigurationTable(&gEfiSmbiosTableGuid, NULL);
    }
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = PlaceTable(Table, &mPublication.Table2, &mPublication.Table2Pages);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  mPublication.EntryPoint2 = (SMBIOS_TABLE_ENTRY_POINT *)Page;
  SmbiosBuildEntryPoint2(mPublication.EntryPoint2, &mVersion, Table.data(), Table.size(),
                         (UINT32)mPublication.Table2);
  if (!mTable2Installed) {
    Status = HostInstallConfigurationTable(&gEfiSmbiosTableGuid, mPublication.EntryPoint2);
    mTable2Installed = !EFI_ERROR(Status);
  }
  return Status;
}

}  // namespace

EFI_STATUS SmbiosProducerPublish(VOID) {
  std::vector<UINT8> Table = SmbiosProducerRecordTable();
  EFI_STATUS Status = PlaceTable(Table, &mPublication.Table3, &mPublication.Table3Pages);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (mPublication.EntryPointPage == 0) {
    EFI_PHYSICAL_ADDRESS Page = 0xFFFFFFFFULL;
    Status = HostAllocatePages(AllocateMaxAddress, EfiRuntimeServicesData, 1, &Page);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    memset((VOID *)(UINTN)Page, 0, kPageSize);
    mPublication.EntryPointPage = Page;
    mPublication.EntryPoint3 = (SMBIOS_TABLE_3_0_ENTRY_POINT *)(UINTN)(Page + 0x20);
  }
  Status = PublishTable2(Table);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  SmbiosBuildEntryPoint3(mPublication.EntryPoint3, &mVersion, Table.size(), mPublication.Table3);
  PublishLegacy(Table.data(), Table.size());
  if (!mPublished) {
    Status = HostInstallConfigurationTable(&gEfiSmbios3TableGuid, mPublication.EntryPoint3);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  mPublished = TRUE;
  return EFI_SUCCESS;
}

std::vector<UINT8> SmbiosProducerRecordsImage(VOID) {
  std::vector<UINT8> Image;
  Image.reserve(RecordsSize() + 4 * mRecords.size());
  for (const SMBIOS_RECORD &Record : mRecords) {
    for (UINTN Shift = 0; Shift < 32; Shift += 8) {
      Image.push_back((UINT8)(Record.Size >> Shift));
    }
    Image.insert(Image.end(), Record.Buffer, Record.Buffer + Record.Size);
  }
  return Image;
}

BOOLEAN SmbiosProducerRecordsMatch(const UINT8 *Image, UINTN Length) {
  // Records untouched since the resume still lie in its pages, in the image's layout.
  if (!mRecordsChanged && mResumedImage != 0) {
    return Length == mResumedLength && memcmp((const VOID *)(UINTN)mResumedImage, Image, Length) == 0;
  }
  UINTN Offset = 0;
  for (const SMBIOS_RECORD &Record : mRecords) {
    if (Length - Offset < 4 || (UINTN)ReadU32(Image + Offset) != Record.Size ||
        Length - Offset - 4 < Record.Size || memcmp(Image + Offset + 4, Record.Buffer, Record.Size) != 0) {
      return FALSE;
    }
    Offset += 4 + Record.Size;
  }
  return Offset == Length;
}

EFI_STATUS SmbiosProducerResumeRecords(const UINT8 *Image, UINTN Length) {
  if (!mRecords.empty() || mPublished || Length == 0) {
    return EFI_VOLUME_CORRUPTED;
  }
  EFI_PHYSICAL_ADDRESS Pages = 0xFFFFFFFFULL;
  UINTN PageCount = (Length + kPageSize - 1) / kPageSize;
  EFI_STATUS Status = HostAllocatePages(AllocateMaxAddress, EfiBootServicesData, PageCount, &Pages);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *Bytes = (UINT8 *)(UINTN)Pages;
  memcpy(Bytes, Image, Length);
  // No record is shorter than its size and 6 bytes: room for all without growing the list as it fills.
  mRecords.reserve(Length / 10 + 1);
  UINTN Offset = 0;
  UINTN Total = 0;
  BOOLEAN Ended = FALSE;
  UINT64 Serial = mNextSerial;
  while (Offset < Length && !Ended && Length - Offset >= 4) {
    UINTN Size = ReadU32(Bytes + Offset);
    Offset += 4;
    const UINT8 *Record = Bytes + Offset;
    // Each record ends within itself (its strings end with the double NUL at its end), so that no
    // reader of a record leaves it; an end-of-table record stays last.
    if (Size < 6 || Size > Length - Offset || Record[1] < 4 || (UINTN)Record[1] + 2 > Size ||
        (Record[Size - 1] | Record[Size - 2]) != 0) {
      break;
    }
    UINT16 Handle = (UINT16)(Record[2] | (Record[3] << 8));
    if (Handle >= SMBIOS_HANDLE_PI_RESERVED) {
      break;
    }
    Ended = Record[0] == SMBIOS_TYPE_END_OF_TABLE;
    mRecords.push_back({Handle, Bytes + Offset, Size, NULL, ++Serial, TRUE});
    Offset += Size;
    Total += Size;
  }
  mNextSerial = Serial;
  // Records under a restored publication keep to the limit it was made for.
  UINTN Limit = mPublication.EntryPoint3 != NULL ? mLimit : SMBIOS_PRODUCER_TABLE_MAX;
  if (Offset != Length || PublishedSize(Total, Ended) > Limit) {
    mRecords.clear();
    HostFreePages(Pages, PageCount);
    return EFI_VOLUME_CORRUPTED;
  }
  if (mPublication.EntryPoint3 == NULL) {
    mLimit = SmbiosProducerTableLimit(PublishedSize(Total, Ended));
  }
  mResumedImage = Pages;
  mResumedLength = Length;
  mRecordsChanged = FALSE;
  return EFI_SUCCESS;
}

VOID SmbiosProducerRemoveType(UINT8 Type) {
  std::vector<SMBIOS_RECORD> Kept;
  for (const SMBIOS_RECORD &Record : mRecords) {
    if (Record.Buffer[0] == Type) {
      FreeRecordBuffer(Record);
      mRecordsChanged = TRUE;
    } else {
      Kept.push_back(Record);
    }
  }
  if (Kept.size() != mRecords.size()) {
    mRecords.swap(Kept);
    RepublishIfLive();
  }
}

namespace {

// Allocates the pages of a saved block at its address and puts its bytes there.
EFI_STATUS PlaceSaved(const SMBIOS_SAVED_BLOCK *Block, UINTN Pages) {
  EFI_PHYSICAL_ADDRESS Address = Block->Address;
  if (EFI_ERROR(HostAllocatePages(AllocateAddress, EfiRuntimeServicesData, Pages, &Address))) {
    return EFI_VOLUME_CORRUPTED;
  }
  if (Block->Length != 0) {
    memcpy((VOID *)(UINTN)Address, Block->Bytes, Block->Length);
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS SmbiosProducerResumePublished(const SMBIOS_SAVED_BLOCK *EntryPoint2, const SMBIOS_SAVED_BLOCK *Table2,
                                         const SMBIOS_SAVED_BLOCK *EntryPoint3, const SMBIOS_SAVED_BLOCK *Table3,
                                         BOOLEAN LegacySaved) {
  // Without a saved 2.x entry point the last run published through the 3.0 one alone. Both entry points
  // share a page, the 2.x one at its start; each table has whole pages of its own.
  BOOLEAN With2 = EntryPoint2->Length != 0;
  EFI_PHYSICAL_ADDRESS Page = EntryPoint3->Address - 0x20;
  if (mPublished || !mRecords.empty() || mPublication.EntryPoint3 != NULL ||
      EntryPoint3->Length != sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT) || (Page & (kPageSize - 1)) != 0 ||
      Table3->Length == 0 || (Table3->Length & (kPageSize - 1)) != 0 ||
      (With2 && (EntryPoint2->Length != sizeof(SMBIOS_TABLE_ENTRY_POINT) || EntryPoint2->Address != Page ||
                 Table2->Length == 0 || (Table2->Length & (kPageSize - 1)) != 0)) ||
      (!With2 && Table2->Length != 0)) {
    return EFI_VOLUME_CORRUPTED;
  }
  SMBIOS_TABLE_3_0_ENTRY_POINT Saved3;
  memcpy(&Saved3, EntryPoint3->Bytes, sizeof(Saved3));
  if (memcmp(Saved3.AnchorString, "_SM3_", 5) != 0 || Saved3.TableAddress != Table3->Address ||
      Saved3.TableMaximumSize > Table3->Length) {
    return EFI_VOLUME_CORRUPTED;
  }
  if (With2) {
    SMBIOS_TABLE_ENTRY_POINT Saved2;
    memcpy(&Saved2, EntryPoint2->Bytes, sizeof(Saved2));
    if (memcmp(Saved2.AnchorString, "_SM_", 4) != 0 || Saved2.TableAddress != Table2->Address ||
        Saved2.TableLength > Table2->Length) {
      return EFI_VOLUME_CORRUPTED;
    }
  }
  // The pages are taken where they were; ones that overlap or leave RAM are refused by the allocator.
  SMBIOS_SAVED_BLOCK PageBlock = {Page, NULL, 0};
  EFI_STATUS Status = PlaceSaved(&PageBlock, 1);
  if (!EFI_ERROR(Status)) {
    mPublication.EntryPointPage = Page;
    memcpy((VOID *)(UINTN)EntryPoint3->Address, EntryPoint3->Bytes, EntryPoint3->Length);
    Status = PlaceSaved(Table3, Table3->Length / kPageSize);
  }
  if (!EFI_ERROR(Status)) {
    mPublication.Table3 = Table3->Address;
    mPublication.Table3Pages = Table3->Length / kPageSize;
    mPublication.EntryPoint3 = (SMBIOS_TABLE_3_0_ENTRY_POINT *)(UINTN)EntryPoint3->Address;
    if (With2) {
      memcpy((VOID *)(UINTN)Page, EntryPoint2->Bytes, EntryPoint2->Length);
      Status = PlaceSaved(Table2, Table2->Length / kPageSize);
    }
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (With2) {
    mPublication.Table2 = Table2->Address;
    mPublication.Table2Pages = Table2->Length / kPageSize;
    mPublication.EntryPoint2 = (SMBIOS_TABLE_ENTRY_POINT *)(UINTN)Page;
  }
  // The records may have shrunk below what a 2.x entry point describes after that boot published
  // through the 3.0 one alone: they keep to the limit of that boot.
  mLimit = With2 ? SMBIOS_TABLE2_MAX : SMBIOS_PRODUCER_TABLE_MAX;
  // Legacy copies follow the machine's configuration as a boot's do: the saved ones are kept (the
  // machine puts the segment back), and ones that run did not make are made from its table.
  mPublication.LegacyCopies = mLegacyCopies && LegacySaved;
  if (mLegacyCopies && !LegacySaved) {
    PublishLegacy(Table3->Bytes, Saved3.TableMaximumSize);
  }
  return EFI_SUCCESS;
}

EFI_STATUS SmbiosProducerResumeFinish(VOID) {
  if (mPublished) {
    return EFI_SUCCESS;
  }
  if (mPublication.EntryPoint3 == NULL) {
    return SmbiosProducerPublish();
  }
  if (mPublication.EntryPoint2 != NULL) {
    EFI_STATUS Status = HostInstallConfigurationTable(&gEfiSmbiosTableGuid, mPublication.EntryPoint2);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    mTable2Installed = TRUE;
  }
  EFI_STATUS Status = HostInstallConfigurationTable(&gEfiSmbios3TableGuid, mPublication.EntryPoint3);
  if (!EFI_ERROR(Status)) {
    mPublished = TRUE;
  }
  return Status;
}
