// The reading PnP functions: 50h Get SMBIOS Information and 51h Get SMBIOS Structure, and the
// structure-by-type lookup of the protocol. Every target is checked before anything is written.
#include "MemoryLib.h"
#include "PnpSmbiosInternal.h"

// Answers queries by copying entry point fields or one whole structure into buffers the caller
// names. Each function obtains its table first, then converts the block's pointers with
// PnpToPhysical and checks them with PnpCallerBufferValid. The information query always applies
// the SMI range checks, the query by handle does so when FromSmi is set, and the query by type
// refuses only null addresses.
UINT16 PnpGetSmbiosInformation(const PNP_PARAMETER_BLOCK *Block) {
  UINT64 Revision = PnpToPhysical(Block->Pointer1);
  UINT64 Count = PnpToPhysical(Block->Pointer2);
  UINT64 Largest = PnpToPhysical(Block->Pointer3);
  UINT64 Address = PnpToPhysical(Block->Pointer4);
  UINT64 Size = PnpToPhysical(Block->Pointer5);
  PNP_TABLE Table;
  // A known 3.0 entry point settles the form of the answer, with no fallback to 2.x if its table
  // cannot be had. Pointer2 and Pointer3 are left unused, as that entry point has no structure
  // count or largest size.
  if (mSmbios30TableKnown) {
    if (!PnpGetTable(PnpTable64, &Table)) {
      return DMI_BAD_PARAMETER;
    }
    if (!PnpCallerBufferValid(Revision, sizeof(UINT16), TRUE) || !PnpCallerBufferValid(Address, sizeof(UINT64), TRUE) ||
        !PnpCallerBufferValid(Size, sizeof(UINT32), TRUE)) {
      return DMI_BAD_PARAMETER;
    }
    const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = mSmbios30EfiEntry;
    // Major version in the high byte, minor in the low: 3.2 is stored as 0302h.
    WriteUnaligned<UINT16>((VOID *)(UINTN)Revision, (UINT16)((Entry->MajorVersion << 8) | Entry->MinorVersion));
    WriteUnaligned<UINT64>((VOID *)(UINTN)Address, Entry->TableAddress);
    WriteUnaligned<UINT32>((VOID *)(UINTN)Size, Entry->TableMaximumSize);
    return DMI_SUCCESS;
  }
  if (!PnpGetTable(PnpTable32, &Table)) {
    return DMI_BAD_PARAMETER;
  }
  if (!PnpCallerBufferValid(Revision, sizeof(UINT16), TRUE) || !PnpCallerBufferValid(Count, sizeof(UINT16), TRUE) ||
      !PnpCallerBufferValid(Largest, sizeof(UINT16), TRUE) || !PnpCallerBufferValid(Address, sizeof(UINT32), TRUE) ||
      !PnpCallerBufferValid(Size, sizeof(UINT16), TRUE)) {
    return DMI_BAD_PARAMETER;
  }
  const SMBIOS_TABLE_ENTRY_POINT *Entry = mSmbiosEfiEntry;
  WriteUnaligned<UINT16>((VOID *)(UINTN)Revision, (UINT16)((Entry->MajorVersion << 8) | Entry->MinorVersion));
  WriteUnaligned<UINT16>((VOID *)(UINTN)Count, Entry->NumberOfSmbiosStructures);
  WriteUnaligned<UINT16>((VOID *)(UINTN)Largest, Entry->MaxStructureSize);
  WriteUnaligned<UINT32>((VOID *)(UINTN)Address, Entry->TableAddress);
  WriteUnaligned<UINT16>((VOID *)(UINTN)Size, Entry->TableLength);
  return DMI_SUCCESS;
}

// The handle is both input and output, so a caller can list the table by starting at 0 and
// repeating until it gets FFFFh. With handles 1, 2 and 5, the first call returns structure 1 and
// stores 2.
UINT16 PnpGetSmbiosStructure(const PNP_PARAMETER_BLOCK *Block, BOOLEAN FromSmi) {
  PNP_TABLE Table;
  UINT16 Result = PnpSelectReadTable(&Table);
  if (Result != DMI_SUCCESS) {
    return Result;
  }
  UINT64 HandleAddress = PnpToPhysical(Block->Pointer1);
  if (!PnpCallerBufferValid(HandleAddress, sizeof(UINT16), FromSmi)) {
    return DMI_BAD_PARAMETER;
  }
  UINT16 Handle = ReadUnaligned<UINT16>((const VOID *)(UINTN)HandleAddress);

  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.Start, Table.Extent);
  BOOLEAN Found = FALSE;
  while (SmbiosWalkNext(&Walk)) {
    // Handle 0 stands for the first structure.
    if (Handle == 0 || ReadUnaligned<UINT16>(Walk.Structure + 2) == Handle) {
      Found = TRUE;
      break;
    }
  }
  if (!Found) {
    return DMI_INVALID_HANDLE;
  }
  // Saved before the walk advances to find the next handle, which overwrites Walk.
  const UINT8 *Structure = Walk.Structure;
  UINTN Size = Walk.Size;
  UINT16 Next = SmbiosWalkNext(&Walk) ? ReadUnaligned<UINT16>(Walk.Structure + 2) : SMBIOS_HANDLE_RESERVED;

  UINT64 Buffer = PnpToPhysical(Block->Pointer2);
  // Tested before the handle is updated, so a refused buffer leaves the caller's position
  // unchanged.
  if (!PnpCallerBufferValid(Buffer, Size, FromSmi)) {
    return DMI_BAD_PARAMETER;
  }
  WriteUnaligned<UINT16>((VOID *)(UINTN)HandleAddress, Next);
  PnpMoveBytes((UINT8 *)(UINTN)Buffer, Structure, Size);
  return DMI_SUCCESS;
}

// Reads the 2.x table only and returns a single structure of the type, without a way to continue
// to others. A missing table and a missing type both give DMI_INVALID_HANDLE.
UINT16 PnpGetSmbiosStructureByType(const PNP_PARAMETER_BLOCK *Block) {
  PNP_TABLE Table;
  if (!PnpGetTable(PnpTable32, &Table)) {
    return DMI_INVALID_HANDLE;
  }
  UINT64 TypeAddress = PnpToPhysical(Block->Pointer1);
  UINT64 Buffer = PnpToPhysical(Block->Pointer2);
  if (!PnpCallerBufferValid(TypeAddress, sizeof(UINT8), FALSE)) {
    return DMI_BAD_PARAMETER;
  }
  UINTN Size;
  UINT8 *Structure = PnpFindStructureByType(&Table, *(const UINT8 *)(UINTN)TypeAddress, &Size);
  if (Structure == NULL) {
    return DMI_INVALID_HANDLE;
  }
  // Comes after the lookup because the length to check is that of the structure found.
  if (!PnpCallerBufferValid(Buffer, Size, FALSE)) {
    return DMI_BAD_PARAMETER;
  }
  PnpMoveBytes((UINT8 *)(UINTN)Buffer, Structure, Size);
  return DMI_SUCCESS;
}
