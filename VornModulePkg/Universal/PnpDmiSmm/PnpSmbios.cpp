// The Set SMBIOS Structure engine: validation against the acceptance table, the changes of
// Commands 0-6 on one table variant, and the record of the change for the next boot.
#include "DebugLib.h"
#include "MemoryLib.h"
#include "PnpSmbiosInternal.h"

#define COMMAND_BIT(Command) (1U << (Command))
#define ANY_DATA_LENGTH 0xFFFF

// One row of the acceptance table: a field of a type and the Commands allowed on it.
typedef struct {
  UINT8 Type;
  UINT8 FieldOffset;
  UINT8 Commands;       // bit n: Command n accepted
  UINT16 DataLength;    // ANY_DATA_LENGTH, or the only DataLength accepted
} PNP_ACCEPT_ROW;

#define STRING_FIELD COMMAND_BIT(DMI_STRING_CHANGE)
#define BYTE_FIELD COMMAND_BIT(DMI_BYTE_CHANGE)
#define DWORD_FIELD COMMAND_BIT(DMI_DWORD_CHANGE)
#define BLOCK_FIELD COMMAND_BIT(DMI_BLOCK_CHANGE)
#define ANY_CHANGE 0x7F

static constexpr PNP_ACCEPT_ROW mAcceptTable[] = {
    {0, 0x04, STRING_FIELD, ANY_DATA_LENGTH},   {0, 0x05, STRING_FIELD, ANY_DATA_LENGTH},
    {0, 0x08, STRING_FIELD, ANY_DATA_LENGTH},   {0, 0x0A, DWORD_FIELD, ANY_DATA_LENGTH},
    {0, 0x12, BYTE_FIELD, ANY_DATA_LENGTH},     {0, 0x13, BYTE_FIELD, ANY_DATA_LENGTH},
    {0, 0x14, BYTE_FIELD, ANY_DATA_LENGTH},     {0, 0x15, BYTE_FIELD, ANY_DATA_LENGTH},
    {1, 0x04, STRING_FIELD, ANY_DATA_LENGTH},   {1, 0x05, STRING_FIELD, ANY_DATA_LENGTH},
    {1, 0x06, STRING_FIELD, ANY_DATA_LENGTH},   {1, 0x07, STRING_FIELD, ANY_DATA_LENGTH},
    {1, 0x19, STRING_FIELD, ANY_DATA_LENGTH},   {1, 0x1A, STRING_FIELD, ANY_DATA_LENGTH},
    {1, 0x08, BLOCK_FIELD, 16},                 {1, 0x08, DWORD_FIELD, ANY_DATA_LENGTH},
    {1, 0x0C, DWORD_FIELD, ANY_DATA_LENGTH},    {1, 0x10, DWORD_FIELD, ANY_DATA_LENGTH},
    {1, 0x14, DWORD_FIELD, ANY_DATA_LENGTH},    {2, 0x04, STRING_FIELD, ANY_DATA_LENGTH},
    {2, 0x05, STRING_FIELD, ANY_DATA_LENGTH},   {2, 0x06, STRING_FIELD, ANY_DATA_LENGTH},
    {2, 0x07, STRING_FIELD, ANY_DATA_LENGTH},   {2, 0x08, STRING_FIELD, ANY_DATA_LENGTH},
    {2, 0x0A, STRING_FIELD, ANY_DATA_LENGTH},   {3, 0x04, STRING_FIELD, ANY_DATA_LENGTH},
    {3, 0x06, STRING_FIELD, ANY_DATA_LENGTH},   {3, 0x07, STRING_FIELD, ANY_DATA_LENGTH},
    {3, 0x08, STRING_FIELD, ANY_DATA_LENGTH},   {3, 0x05, BYTE_FIELD, ANY_DATA_LENGTH},
    {4, 0x04, STRING_FIELD, ANY_DATA_LENGTH},   {4, 0x07, STRING_FIELD, ANY_DATA_LENGTH},
    {150, 0x04, STRING_FIELD, ANY_DATA_LENGTH}, {150, 0x05, ANY_CHANGE, ANY_DATA_LENGTH},
    {150, 0x25, ANY_CHANGE, ANY_DATA_LENGTH},   {150, 0x26, ANY_CHANGE, ANY_DATA_LENGTH},
    {150, 0x27, ANY_CHANGE, ANY_DATA_LENGTH},
};

#define OEM_STRINGS_TYPE 11
// Handles from FEFFh up are reserved.
#define PNP_HANDLE_LIMIT 0xFEFF

static const UINT8 *ChangeData(const DMI_CHANGE_HEADER *Change) { return (const UINT8 *)(Change + 1); }

static BOOLEAN PnpAcceptedByTable(const DMI_CHANGE_HEADER *Change) {
  for (const PNP_ACCEPT_ROW &Row : mAcceptTable) {
    if (Row.Type == Change->StructureType && Row.FieldOffset == Change->FieldOffset &&
        (Row.Commands & COMMAND_BIT(Change->Command)) != 0 &&
        (Row.DataLength == ANY_DATA_LENGTH || Row.DataLength == Change->DataLength)) {
      return TRUE;
    }
  }
  return FALSE;
}

// The string count of the first type-11 structure: of the 2.x table, else of the 3.0 table, so that a
// machine that publishes only a 3.0 entry point can still have its OEM strings edited.
static BOOLEAN PnpOemStringCount(UINT8 *Count) {
  PNP_TABLE Table;
  if (!PnpGetTable(PnpTable32, &Table) && !PnpGetTable(PnpTable64, &Table)) {
    return FALSE;
  }
  UINTN Size;
  UINT8 *Structure = PnpFindStructureByType(&Table, OEM_STRINGS_TYPE, &Size);
  if (Structure == NULL) {
    return FALSE;
  }
  *Count = (Structure[1] > 4) ? Structure[4] : 0;
  return TRUE;
}

static VOID PnpDumpData(const DMI_CHANGE_HEADER *Change) {
  // Commands 0-2 carry no StructureData whatever DataLength says.
  UINTN Carried = (Change->Command >= DMI_ADD_STRUCTURE) ? Change->DataLength : 0;
  const UINT8 *Data = ChangeData(Change);
  DEBUG((DEBUG_INFO, "%a(%X,%X)\n", "DumpMem8", (UINT32)(UINTN)Data, (UINT32)Change->DataLength));
  for (UINTN Index = 0; Index < Carried; Index++) {
    DEBUG((DEBUG_INFO, "%02X ", (UINT32)Data[Index]));
    if ((Index + 1) % 16 == 0) {
      DEBUG((DEBUG_INFO, "\n"));
    }
  }
  DEBUG((DEBUG_INFO, "\n"));
}

UINT16 PnpValidateChange(const DMI_CHANGE_HEADER *Change) {
  if (Change->Command > DMI_BLOCK_CHANGE) {
    return DMI_BAD_PARAMETER;
  }
  if (Change->Command == DMI_STRING_CHANGE && Change->DataLength > DMI_STRING_CHANGE_MAX_LENGTH) {
    return DMI_BAD_PARAMETER;
  }
  UINT8 Count = 0;
  if (Change->StructureType == OEM_STRINGS_TYPE && !PnpOemStringCount(&Count)) {
    return DMI_INVALID_HANDLE;
  }
  DEBUG((DEBUG_INFO, "(L%d) L:%X O:%X C:%X D:%X\n", __LINE__, (UINT32)Count, (UINT32)Change->FieldOffset,
         (UINT32)Change->Command, (UINT32)Change->DataLength));
  PnpDumpData(Change);
  if (Change->StructureType == OEM_STRINGS_TYPE) {
    // Type 11 names the string by its number instead of a field offset.
    BOOLEAN Accepted = Change->Command == DMI_STRING_CHANGE && Change->FieldOffset >= 1 &&
                       Change->FieldOffset <= Count;
    return Accepted ? DMI_SUCCESS : DMI_BAD_PARAMETER;
  }
  return PnpAcceptedByTable(Change) ? DMI_SUCCESS : DMI_BAD_PARAMETER;
}

UINT16 PnpStringChange(const DMI_CHANGE_HEADER *Change, UINT8 *Structure, const PNP_TABLE *Table,
                       PNP_APPLY_MODE Mode) {
  UINTN DataLength = Change->DataLength;
  const UINT8 *NewString = ChangeData(Change);
  // One non-empty string with its NUL: a NUL inside would renumber every later string.
  if (DataLength < 2 || NewString[DataLength - 1] != 0) {
    return DMI_BAD_PARAMETER;
  }
  for (UINTN Index = 0; Index + 1 < DataLength; Index++) {
    if (NewString[Index] == 0) {
      return DMI_BAD_PARAMETER;
    }
  }
  UINTN FormattedLength = Structure[1];
  UINTN StringNumber;
  if (Structure[0] == OEM_STRINGS_TYPE) {
    StringNumber = Change->FieldOffset;
  } else {
    StringNumber = (Change->FieldOffset >= sizeof(SMBIOS_STRUCTURE) && Change->FieldOffset < FormattedLength)
                       ? Structure[Change->FieldOffset]
                       : 0;
  }
  if (StringNumber == 0) {
    return DMI_BAD_PARAMETER;
  }

  UINTN Offset = (UINTN)(Structure - Table->Start);
  UINTN OldSize = SmbiosStructureSize(Structure, Table->Extent - Offset);
  if (OldSize == 0) {
    return DMI_BAD_PARAMETER;
  }
  UINTN RestLength = SmbiosTableLength(Structure + OldSize, Table->Extent - Offset - OldSize);
  if (RestLength == 0) {
    return DMI_BAD_PARAMETER;
  }
  // Find string StringNumber of the string set, which ends at the double NUL.
  UINTN Position = FormattedLength;
  UINTN Number = 1;
  UINTN OldLength = 0;
  while (Position + 1 < OldSize && Structure[Position] != 0) {
    UINTN Length = 0;
    while (Structure[Position + Length] != 0) {
      Length++;
    }
    if (Number == StringNumber) {
      OldLength = Length + 1;
      break;
    }
    Position += Length + 1;
    Number++;
  }
  // A string number past the string set would leave the change unapplied but reported done.
  if (OldLength == 0) {
    return DMI_BAD_PARAMETER;
  }
  UINTN NewSize = OldSize - OldLength + DataLength;
  UINTN OldTableLength = Offset + OldSize + RestLength;
  UINTN NewTableLength = Offset + NewSize + RestLength;
  if (!PnpTableCanHold(Table, NewTableLength)) {
    return DMI_BAD_PARAMETER;
  }
  if (Mode == PnpCheckOnly) {
    return DMI_SUCCESS;
  }
  // The rest of the table moves in place by the change of the string's length: no copy of it is needed,
  // so a structure of any table the firmware publishes can change.
  UINTN TailLength = OldTableLength - Offset - Position - OldLength;
  PnpMoveBytes(Structure + Position + DataLength, Structure + Position + OldLength, TailLength);
  CopyMem(Structure + Position, NewString, DataLength);
  if (NewTableLength < OldTableLength) {
    ZeroMem(Table->Start + NewTableLength, OldTableLength - NewTableLength);
  }
  PnpRefreshEntryPoints();
  return DMI_SUCCESS;
}

static BOOLEAN PnpHandleInUse(const PNP_TABLE *Table, UINT16 Handle) {
  UINTN Size;
  return PnpFindStructureByHandle(Table, Handle, &Size) != NULL;
}

// A handle for a new structure: the one asked for when it is free, else one past the highest
// handle in use, else the lowest free one. FFFFh when the table has no free handle. Never a handle
// another structure has: a walk that raises the handle past each one it meets can land on one.
static UINT16 PnpPickHandle(const PNP_TABLE *Table, UINT16 Wanted) {
  if (Wanted < PNP_HANDLE_LIMIT && !PnpHandleInUse(Table, Wanted)) {
    return Wanted;
  }
  UINT32 Highest = 0;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table->Start, Table->Extent);
  while (SmbiosWalkNext(&Walk)) {
    UINT16 Handle = ReadUnaligned<UINT16>(Walk.Structure + 2);
    if (Walk.Structure[0] != SMBIOS_TYPE_END_OF_TABLE && Handle < PNP_HANDLE_LIMIT && Handle > Highest) {
      Highest = Handle;
    }
  }
  if (Highest + 1 < PNP_HANDLE_LIMIT && !PnpHandleInUse(Table, (UINT16)(Highest + 1))) {
    return (UINT16)(Highest + 1);
  }
  for (UINT32 Handle = 0; Handle < PNP_HANDLE_LIMIT; Handle++) {
    if (!PnpHandleInUse(Table, (UINT16)Handle)) {
      return (UINT16)Handle;
    }
  }
  return SMBIOS_HANDLE_RESERVED;
}

// Where the end-of-table structure starts, and its size; FALSE when the table has none.
static BOOLEAN PnpFindEndOfTable(const PNP_TABLE *Table, UINTN *Offset, UINTN *Size) {
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table->Start, Table->Extent);
  while (SmbiosWalkNext(&Walk)) {
    if (Walk.Structure[0] == SMBIOS_TYPE_END_OF_TABLE) {
      *Offset = Walk.Offset;
      *Size = Walk.Size;
      return TRUE;
    }
  }
  return FALSE;
}

UINT16 PnpAddStructure(DMI_CHANGE_HEADER *Change, const PNP_TABLE *Table, PNP_APPLY_MODE Mode) {
  // The new structure is the header followed by StructureData, its strings and double NUL.
  UINT8 *NewStructure = (UINT8 *)&Change->StructureType;
  UINTN NewSize = sizeof(SMBIOS_STRUCTURE) + Change->DataLength;
  if (Change->StructureType == SMBIOS_TYPE_END_OF_TABLE ||
      SmbiosStructureSize(NewStructure, NewSize) != NewSize) {
    return DMI_BAD_PARAMETER;
  }
  UINTN EndOffset;
  UINTN EndSize;
  if (!PnpFindEndOfTable(Table, &EndOffset, &EndSize)) {
    return DMI_BAD_PARAMETER;
  }
  UINT16 Handle = PnpPickHandle(Table, Change->StructureHandle);
  if (Handle == SMBIOS_HANDLE_RESERVED || !PnpTableCanHold(Table, EndOffset + NewSize + EndSize)) {
    return DMI_BAD_PARAMETER;
  }
  // The check picks the handle, so that the record carries the one the first table gives it.
  Change->StructureHandle = Handle;
  if (Mode == PnpCheckOnly) {
    return DMI_SUCCESS;
  }
  UINT8 *End = Table->Start + EndOffset;
  PnpMoveBytes(End + NewSize, End, EndSize);
  CopyMem(End, NewStructure, NewSize);

  if (Table->Kind == PnpTable32) {
    mSmbiosEfiEntry->NumberOfSmbiosStructures++;
    mSmbiosEfiEntry->TableLength = (UINT16)(mSmbiosEfiEntry->TableLength + NewSize);
    if (NewSize > mSmbiosEfiEntry->MaxStructureSize) {
      mSmbiosEfiEntry->MaxStructureSize = (UINT16)NewSize;
    }
    PNP_TABLE Grown = *Table;
    Grown.Extent = EndOffset + NewSize + EndSize;
    UpdateEntryPoint32(&Grown);
  } else {
    mSmbios30EfiEntry->TableMaximumSize = (UINT32)(mSmbios30EfiEntry->TableMaximumSize + NewSize);
    PNP_TABLE Grown = *Table;
    Grown.Extent = EndOffset + NewSize + EndSize;
    UpdateEntryPoint64(&Grown);
  }
  return DMI_SUCCESS;
}

UINT16 PnpDeleteStructure(const DMI_CHANGE_HEADER *Change, const PNP_TABLE *Table, PNP_APPLY_MODE Mode) {
  // A delete only shrinks its table, and a handle that is not there leaves it as it is.
  if (Mode == PnpCheckOnly) {
    return DMI_SUCCESS;
  }
  UINTN TableLength = SmbiosTableLength(Table->Start, Table->Extent);
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table->Start, TableLength);
  while (SmbiosWalkNext(&Walk)) {
    UINT8 *Structure = Table->Start + Walk.Offset;
    if (Structure[0] == SMBIOS_TYPE_END_OF_TABLE) {
      break;
    }
    if (ReadUnaligned<UINT16>(Structure + 2) != Change->StructureHandle) {
      continue;
    }
    UINTN Size = Walk.Size;
    PnpMoveBytes(Structure, Structure + Size, TableLength - Walk.Offset - Size);
    ZeroMem(Table->Start + TableLength - Size, Size);
    if (Table->Kind == PnpTable32) {
      if (mSmbiosEfiEntry->NumberOfSmbiosStructures > 0) {
        mSmbiosEfiEntry->NumberOfSmbiosStructures--;
      }
      UpdateEntryPoint32(Table);
    } else {
      UpdateEntryPoint64(Table);
    }
    break;
  }
  return DMI_SUCCESS;
}

UINT16 PnpApplyChange(DMI_CHANGE_HEADER *Change, UINT8 *Structure, const PNP_TABLE *Table, PNP_APPLY_MODE Mode) {
  UINTN FieldOffset = Change->FieldOffset;
  UINTN Width;
  switch (Change->Command) {
    case DMI_BYTE_CHANGE:
    case DMI_WORD_CHANGE:
    case DMI_DWORD_CHANGE:
    case DMI_BLOCK_CHANGE:
      Width = (Change->Command == DMI_BYTE_CHANGE)    ? 1
              : (Change->Command == DMI_WORD_CHANGE)  ? 2
              : (Change->Command == DMI_DWORD_CHANGE) ? 4
                                                      : Change->DataLength;
      // In-place changes stay inside the formatted area, past the header.
      if (FieldOffset < sizeof(SMBIOS_STRUCTURE) || FieldOffset + Width > Structure[1]) {
        return DMI_BAD_PARAMETER;
      }
      if (Mode == PnpCheckOnly) {
        return DMI_SUCCESS;
      }
      break;
    default:
      break;
  }
  UINT8 *Field = (Structure != NULL) ? Structure + FieldOffset : NULL;
  switch (Change->Command) {
    case DMI_BYTE_CHANGE:
      *Field = (UINT8)((*Field & (UINT8)Change->ChangeMask) | (UINT8)Change->ChangeValue);
      break;
    case DMI_WORD_CHANGE:
      WriteUnaligned<UINT16>(Field, (UINT16)((ReadUnaligned<UINT16>(Field) & (UINT16)Change->ChangeMask) |
                                             (UINT16)Change->ChangeValue));
      break;
    case DMI_DWORD_CHANGE:
      WriteUnaligned<UINT32>(Field, (ReadUnaligned<UINT32>(Field) & Change->ChangeMask) | Change->ChangeValue);
      break;
    case DMI_ADD_STRUCTURE:
      return PnpAddStructure(Change, Table, Mode);
    case DMI_DELETE_STRUCTURE:
      return PnpDeleteStructure(Change, Table, Mode);
    case DMI_STRING_CHANGE:
      return PnpStringChange(Change, Structure, Table, Mode);
    case DMI_BLOCK_CHANGE:
      CopyMem(Field, ChangeData(Change), Change->DataLength);
      break;
    default:
      return DMI_FUNCTION_NOT_SUPPORTED;
  }
  // Lengths stay as they are; the copy below 1 MiB must show the new bytes too.
  if (Table->Kind == PnpTable32) {
    UpdateEntryPoint32(Table);
  } else {
    UpdateEntryPoint64(Table);
  }
  return DMI_SUCCESS;
}

// The one set routine behind both variants. PnpCheckOnly runs every test the change must pass on
// this table, up to the last one before a byte would change; PnpCommit then applies and records it.
static UINT16 PnpSetSmbiosStructure(PNP_TABLE_KIND Kind, const CHAR8 *Name, DMI_CHANGE_HEADER *Change,
                                    UINT8 Control, BOOLEAN SelectByType, PNP_APPLY_MODE Mode) {
  if (Mode == PnpCheckOnly) {
    DEBUG((DEBUG_INFO, "%a\n", Name));
  }
  PNP_TABLE Table;
  if (!PnpGetTable(Kind, &Table)) {
    DEBUG((DEBUG_ERROR, "%a (L%d) RC:%X\n", Name, __LINE__, (UINT32)DMI_FUNCTION_NOT_SUPPORTED));
    return DMI_FUNCTION_NOT_SUPPORTED;
  }
  BOOLEAN Structural = Change->Command == DMI_ADD_STRUCTURE || Change->Command == DMI_DELETE_STRUCTURE;
  if (Change->Command <= DMI_BLOCK_CHANGE && Change->Command >= DMI_ADD_STRUCTURE &&
      Change->DataLength > PNP_CHANGE_DATA_MAX) {
    DEBUG((DEBUG_ERROR, "%a (L%d) RC:%X\n", Name, __LINE__, (UINT32)DMI_BAD_PARAMETER));
    return DMI_BAD_PARAMETER;
  }
  UINT8 *Structure = NULL;
  if (!Structural) {
    UINT16 Result = (Mode == PnpCheckOnly) ? PnpValidateChange(Change) : DMI_SUCCESS;
    if (Result != DMI_SUCCESS) {
      DEBUG((DEBUG_ERROR, "%a (L%d) RC:%X\n", Name, __LINE__, (UINT32)Result));
      return Result;
    }
    UINTN Size;
    if (SelectByType && (Change->StructureHandle == 0 || Change->StructureHandle == SMBIOS_HANDLE_RESERVED)) {
      Structure = PnpFindStructureByType(&Table, Change->StructureType, &Size);
      if (Structure != NULL) {
        Change->StructureHandle = ReadUnaligned<UINT16>(Structure + 2);
        Change->StructureLength = Structure[1];
      }
    } else {
      Structure = PnpFindStructureByHandle(&Table, Change->StructureHandle, &Size);
    }
    if (Structure == NULL) {
      DEBUG((DEBUG_ERROR, "%a (L%d) type not found\n", Name, __LINE__));
      return DMI_INVALID_HANDLE;
    }
    if (Structure[0] != Change->StructureType || Structure[1] != Change->StructureLength) {
      DEBUG((DEBUG_ERROR, "%a (L%d) %X %X %X %X\n", Name, __LINE__, (UINT32)Structure[0],
             (UINT32)Change->StructureType, (UINT32)Structure[1], (UINT32)Change->StructureLength));
      return DMI_BAD_PARAMETER;
    }
  }
  if ((Control & 1) == 0) {
    return DMI_SUCCESS;
  }
  UINT16 Result = PnpApplyChange(Change, Structure, &Table, Mode);
  if (Result != DMI_SUCCESS) {
    DEBUG((DEBUG_ERROR, "%a (L%d) RC:%X\n", Name, __LINE__, (UINT32)Result));
    return Result;
  }
  // A change the region cannot record must not be applied.
  if (Mode == PnpCheckOnly && !ChangeStoreFits(Change)) {
    DEBUG((DEBUG_ERROR, "%a (L%d) RC:%X\n", Name, __LINE__, (UINT32)DMI_BAD_PARAMETER));
    return DMI_BAD_PARAMETER;
  }
  return DMI_SUCCESS;
}

UINT16 PnpSetSmbiosStructure32(DMI_CHANGE_HEADER *Change, UINT8 Control, BOOLEAN SelectByType,
                               PNP_APPLY_MODE Mode) {
  return PnpSetSmbiosStructure(PnpTable32, "PnpSetSmbiosStructure32", Change, Control, SelectByType, Mode);
}

UINT16 PnpSetSmbiosStructure64(DMI_CHANGE_HEADER *Change, UINT8 Control, BOOLEAN SelectByType,
                               PNP_APPLY_MODE Mode) {
  return PnpSetSmbiosStructure(PnpTable64, "PnpSetSmbiosStructure64", Change, Control, SelectByType, Mode);
}

BOOLEAN PnpSetSmbiosStructureAll(DMI_CHANGE_HEADER *Change, UINT8 Control, BOOLEAN SelectByType) {
  // Every known table checks the change before any takes it: a change that one table cannot take
  // would leave the tables apart, and its record would rebuild at the next boot a table that the
  // boot cannot publish. Both are checked, so that both log their reasons.
  UINT16 Result64 = mSmbios30TableKnown ? PnpSetSmbiosStructure64(Change, Control, SelectByType, PnpCheckOnly)
                                        : DMI_SUCCESS;
  UINT16 Result32 = mSmbiosTableKnown ? PnpSetSmbiosStructure32(Change, Control, SelectByType, PnpCheckOnly)
                                      : DMI_SUCCESS;
  if (Result64 != DMI_SUCCESS || Result32 != DMI_SUCCESS) {
    return FALSE;
  }
  if ((Control & 1) == 0) {
    return TRUE;
  }
  // Recorded first, then applied: a change that cannot be recorded leaves the tables as they were.
  EFI_STATUS Status = PersistChange(Change);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "%a (L%d) RC:%X\n", "PersistChange", __LINE__, (UINT32)(Status & 0xFFFF)));
    return FALSE;
  }
  // 3.0 first, then 2.x. Each table checked the change above, so neither refuses it now.
  Result64 = mSmbios30TableKnown ? PnpSetSmbiosStructure64(Change, Control, SelectByType, PnpCommit) : DMI_SUCCESS;
  Result32 = mSmbiosTableKnown ? PnpSetSmbiosStructure32(Change, Control, SelectByType, PnpCommit) : DMI_SUCCESS;
  return Result64 == DMI_SUCCESS && Result32 == DMI_SUCCESS;
}
