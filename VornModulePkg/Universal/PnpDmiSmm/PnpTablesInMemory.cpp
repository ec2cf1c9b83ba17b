// The SMBIOS tables in memory: where they are, the room a table may grow into, structures by
// handle or type, and the entry points with their legacy copies below 1 MiB.
#include "DebugLib.h"
#include "MemoryLib.h"
#include "PnpSmbiosInternal.h"
#include "SmmServicesLib.h"

// The anchor search covers F0000h up to, but not including, 1 MiB in 16-byte steps, so FFFF0h is
// the last address tried.
#define LEGACY_SEARCH_START 0xF0000ULL
#define LEGACY_SEARCH_END 0x100000ULL
#define LEGACY_SEARCH_STEP 16
#define SMBIOS_ENTRY_LENGTH_MAX 0x40
// TableLength in a 2.x entry point is a 16-bit field, so a 2.x table cannot be described beyond
// FFFFh bytes.
#define SMBIOS_TABLE32_LENGTH_MAX 0xFFFF

// Room is learned once per table start: a table may grow to the end of the last 4 KiB page it
// occupied when first seen (firmware allocates SMBIOS tables in whole pages), never across an
// entry point or another table that lies behind it.
typedef struct {
  UINT8 *Start;
  UINTN Room;
} PNP_ROOM;

// Both arrays are indexed by PNP_TABLE_KIND. A NULL Start means nothing is learned yet, which is
// unambiguous because table address 0 is refused before any lookup.
static PNP_ROOM mTableRoom[PnpTableKinds];
static PNP_ROOM mLegacyRoom[PnpTableKinds];

VOID PnpTablesReset(VOID) {
  ZeroMem(mTableRoom, sizeof(mTableRoom));
  ZeroMem(mLegacyRoom, sizeof(mLegacyRoom));
  mSmbiosLegacyEntry = NULL;
  mSmbios30LegacyEntry = NULL;
}

// Copies in the direction that keeps overlapping ranges intact: forward when moving down, backward
// when moving up. Moving 4 bytes from offset 0 to offset 2 must write offset 5 first, or bytes 2
// and 3 would be overwritten before they are read.
VOID PnpMoveBytes(UINT8 *Destination, const UINT8 *Source, UINTN Length) {
  if (Destination == Source || Length == 0) {
    return;
  }
  if (Destination < Source) {
    for (UINTN Index = 0; Index < Length; Index++) {
      Destination[Index] = Source[Index];
    }
  } else {
    for (UINTN Index = Length; Index > 0; Index--) {
      Destination[Index - 1] = Source[Index - 1];
    }
  }
}

// Returns the first match within Extent. The pointer is built from Walk.Offset, so it points into
// the table itself. Size is written only on a hit.
UINT8 *PnpFindStructureByHandle(const PNP_TABLE *Table, UINT16 Handle, UINTN *Size) {
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table->Start, Table->Extent);
  while (SmbiosWalkNext(&Walk)) {
    if (ReadUnaligned<UINT16>(Walk.Structure + 2) == Handle) {
      *Size = Walk.Size;
      return Table->Start + Walk.Offset;
    }
  }
  return NULL;
}

UINT8 *PnpFindStructureByType(const PNP_TABLE *Table, UINT8 Type, UINTN *Size) {
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table->Start, Table->Extent);
  while (SmbiosWalkNext(&Walk)) {
    if (Walk.Structure[0] == Type) {
      *Size = Walk.Size;
      return Table->Start + Walk.Offset;
    }
  }
  return NULL;
}

// The objects a table must not grow over: the entry points and the tables they name.
static VOID PnpFenceAddresses(UINTN Fences[8]) {
  // A missing object yields 0, which PnpRoomFor ignores because it lies below the end of the
  // table.
  Fences[0] = (UINTN)mSmbiosEfiEntry;
  Fences[1] = (UINTN)mSmbios30EfiEntry;
  Fences[2] = (UINTN)mSmbiosLegacyEntry;
  Fences[3] = (UINTN)mSmbios30LegacyEntry;
  Fences[4] = (mSmbiosEfiEntry != NULL) ? (UINTN)mSmbiosEfiEntry->TableAddress : 0;
  Fences[5] = (mSmbios30EfiEntry != NULL) ? (UINTN)mSmbios30EfiEntry->TableAddress : 0;
  Fences[6] = (mSmbiosLegacyEntry != NULL) ? (UINTN)mSmbiosLegacyEntry->TableAddress : 0;
  Fences[7] = (mSmbios30LegacyEntry != NULL) ? (UINTN)mSmbios30LegacyEntry->TableAddress : 0;
}

static UINTN PnpRoomFor(UINT8 *Start, UINTN Extent, UINTN Maximum) {
  UINTN Begin = (UINTN)Start;
  UINTN End = Begin + Extent;
  // If the end wraps, or lies so high that rounding up to a page would wrap, the table gets no
  // room to grow.
  if (End < Begin || End > ~(UINTN)(EFI_PAGE_SIZE - 1)) {
    return Extent;
  }
  // Example: a table at 1F00h with 1200h bytes ends at 3100h. The page ends at 4000h, so Room is
  // 2100h. A table ending exactly on a page boundary gets no extra room.
  UINTN Room = ((End + EFI_PAGE_SIZE - 1) & ~(UINTN)(EFI_PAGE_SIZE - 1)) - Begin;
  UINTN Fences[8];
  PnpFenceAddresses(Fences);
  for (UINTN Index = 0; Index < ARRAY_SIZE(Fences); Index++) {
    // Only objects at or after the end count, and the nearest one wins. In the example above, an
    // entry point at 3800h cuts Room from 2100h to 1900h.
    if (Fences[Index] >= End && Fences[Index] - Begin < Room) {
      Room = Fences[Index] - Begin;
    }
  }
  // The cap is the largest length the entry point can state, but Room never drops below the bytes
  // already in use.
  if (Room > Maximum) {
    Room = (Extent > Maximum) ? Extent : Maximum;
  }
  return Room;
}

static UINTN PnpLearnRoom(PNP_ROOM *Known, UINT8 *Start, UINTN Extent, UINTN Maximum) {
  // Room is kept while the start address stays the same, even if the table shrinks. Recomputing it
  // could lose a page: the table at 1F00h cut to 1000h bytes ends at 2F00h and would get only
  // 1100h.
  if (Known->Start != Start) {
    Known->Start = NULL;
    Known->Room = PnpRoomFor(Start, Extent, Maximum);
    Known->Start = Start;
  }
  return Known->Room;
}

// The minimum length is tested against SMRAM before the length byte is read, then the stated
// length is tested again. The upper bound also limits how many bytes the checksum routines go
// through.
static BOOLEAN PnpEntryPointUsable(const VOID *Entry, UINTN LengthOffset, UINTN MinimumLength) {
  if (Entry == NULL || !SmmIsBufferOutsideSmram((UINTN)Entry, MinimumLength)) {
    return FALSE;
  }
  UINTN Length = ((const UINT8 *)Entry)[LengthOffset];
  return Length >= MinimumLength && Length <= SMBIOS_ENTRY_LENGTH_MAX &&
         SmmIsBufferOutsideSmram((UINTN)Entry, Length);
}

BOOLEAN PnpGetTable(PNP_TABLE_KIND Kind, PNP_TABLE *Table) {
  ZeroMem(Table, sizeof(*Table));
  Table->Kind = Kind;
  UINT64 Address;
  UINTN Extent;
  UINTN Maximum;
  if (Kind == PnpTable32) {
    // The length byte is at offset 5 in a 2.x entry point and at offset 6 in a 3.0 one. The
    // minimum of 1Eh admits 2.x entry points that state one byte less than the full 1Fh.
    if (!mSmbiosTableKnown || !PnpEntryPointUsable(mSmbiosEfiEntry, 5, 0x1E)) {
      return FALSE;
    }
    Address = mSmbiosEfiEntry->TableAddress;
    Extent = mSmbiosEfiEntry->TableLength;
    Maximum = SMBIOS_TABLE32_LENGTH_MAX;
  } else {
    if (!mSmbios30TableKnown || !PnpEntryPointUsable(mSmbios30EfiEntry, 6, sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT))) {
      return FALSE;
    }
    Address = mSmbios30EfiEntry->TableAddress;
    Extent = mSmbios30EfiEntry->TableMaximumSize;
    Maximum = 0xFFFFFFFFULL;
  }
  if (Address == 0 || Extent == 0 || !SmmIsBufferOutsideSmram(Address, Extent)) {
    return FALSE;
  }
  UINT8 *Start = (UINT8 *)(UINTN)Address;
  UINTN Room = PnpLearnRoom(&mTableRoom[Kind], Start, Extent, Maximum);
  // Applies when the entry point now states more than the room learned earlier; walks then stay
  // inside that room.
  if (Extent > Room) {
    Extent = Room;
  }
  // Changes may write up to Room, so the whole growth range must be outside SMRAM, not just the
  // bytes in use.
  if (!SmmIsBufferOutsideSmram(Address, Room)) {
    return FALSE;
  }
  Table->Start = Start;
  Table->Extent = Extent;
  Table->Room = Room;
  return TRUE;
}

UINT16 PnpSelectReadTable(PNP_TABLE *Table) {
  // A known 3.0 table that is refused ends the selection; there is no fallback to the 2.x table.
  if (mSmbios30TableKnown) {
    return PnpGetTable(PnpTable64, Table) ? DMI_SUCCESS : DMI_BAD_PARAMETER;
  }
  if (mSmbiosTableKnown) {
    return PnpGetTable(PnpTable32, Table) ? DMI_SUCCESS : DMI_BAD_PARAMETER;
  }
  return DMI_INVALID_HANDLE;
}

static UINT8 *PnpSearchLegacyAnchor(const CHAR8 Anchor[4]) {
  if (!SmmIsBufferOutsideSmram(LEGACY_SEARCH_START, LEGACY_SEARCH_END - LEGACY_SEARCH_START)) {
    return NULL;
  }
  for (UINT64 Address = LEGACY_SEARCH_START; Address < LEGACY_SEARCH_END; Address += LEGACY_SEARCH_STEP) {
    const UINT8 *Candidate = (const UINT8 *)(UINTN)Address;
    // The fourth byte tells the two anchors apart, so a search for "_SM_" does not stop at "_SM3".
    if (CompareMem(Candidate, Anchor, 4) == 0) {
      return (UINT8 *)Candidate;
    }
  }
  return NULL;
}

SMBIOS_TABLE_ENTRY_POINT *PnpLegacyEntry32(VOID) {
  if (mSmbiosLegacyEntry == NULL) {
    UINT8 *Found = PnpSearchLegacyAnchor("_SM_");
    DEBUG((DEBUG_INFO, "mSmbiosLegacyEntry:%X\n", (UINT32)(UINTN)Found));
    // An anchor too close to 1 MiB is rejected: at FFFF0h the structure would run past the end of
    // the range. Failures are not remembered, so the next call searches again.
    if (Found == NULL || Found + sizeof(SMBIOS_TABLE_ENTRY_POINT) > (UINT8 *)LEGACY_SEARCH_END) {
      return NULL;
    }
    mSmbiosLegacyEntry = (SMBIOS_TABLE_ENTRY_POINT *)Found;
  }
  return mSmbiosLegacyEntry;
}

SMBIOS_TABLE_3_0_ENTRY_POINT *PnpLegacyEntry64(VOID) {
  if (mSmbios30LegacyEntry == NULL) {
    UINT8 *Found = PnpSearchLegacyAnchor("_SM3");
    DEBUG((DEBUG_INFO, "mSmbios30LegacyEntry:%X\n", (UINT32)(UINTN)Found));
    if (Found == NULL || Found + sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT) > (UINT8 *)LEGACY_SEARCH_END) {
      return NULL;
    }
    mSmbios30LegacyEntry = (SMBIOS_TABLE_3_0_ENTRY_POINT *)Found;
  }
  return mSmbios30LegacyEntry;
}

// Where the legacy copy of a table lives and how much it may hold; FALSE when it is unusable.
static BOOLEAN PnpLegacyTable(PNP_TABLE_KIND Kind, UINT8 **Start, UINTN *Room) {
  UINT64 Address;
  UINTN Extent;
  UINTN Maximum;
  // Both copies are looked for first, so that neither grows over the other.
  SMBIOS_TABLE_ENTRY_POINT *Legacy32 = PnpLegacyEntry32();
  SMBIOS_TABLE_3_0_ENTRY_POINT *Legacy64 = PnpLegacyEntry64();
  if (Kind == PnpTable32) {
    SMBIOS_TABLE_ENTRY_POINT *Legacy = Legacy32;
    if (Legacy == NULL || !PnpEntryPointUsable(Legacy, 5, 0x1E)) {
      return FALSE;
    }
    Address = Legacy->TableAddress;
    Extent = Legacy->TableLength;
    Maximum = SMBIOS_TABLE32_LENGTH_MAX;
  } else {
    SMBIOS_TABLE_3_0_ENTRY_POINT *Legacy = Legacy64;
    if (Legacy == NULL || !PnpEntryPointUsable(Legacy, 6, sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT))) {
      return FALSE;
    }
    Address = Legacy->TableAddress;
    Extent = Legacy->TableMaximumSize;
    Maximum = 0xFFFFFFFFULL;
  }
  if (Address == 0 || !SmmIsBufferOutsideSmram(Address, Extent)) {
    return FALSE;
  }
  *Start = (UINT8 *)(UINTN)Address;
  *Room = PnpLearnRoom(&mLegacyRoom[Kind], *Start, Extent, Maximum);
  // As with the main table, the full room must be outside SMRAM because the copy may grow into it.
  return SmmIsBufferOutsideSmram(Address, *Room);
}

BOOLEAN PnpTableCanHold(const PNP_TABLE *Table, UINTN NewLength) {
  if (NewLength > Table->Room) {
    return FALSE;
  }
  UINT8 *LegacyStart;
  UINTN LegacyRoom;
  // An unusable legacy copy sets no limit, nor does a legacy entry point that names this same
  // table, since there is no second copy to fill.
  if (PnpLegacyTable(Table->Kind, &LegacyStart, &LegacyRoom) && LegacyStart != Table->Start) {
    return NewLength <= LegacyRoom;
  }
  return TRUE;
}

static UINT8 PnpChecksum(const UINT8 *Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Bytes[Index]);
  }
  // Returns the value that brings the byte sum to 0 modulo 256: a sum of F0h gives 10h.
  return (UINT8)(0 - Sum);
}

static VOID PnpChecksumEntry32(SMBIOS_TABLE_ENTRY_POINT *Entry) {
  UINT8 *Bytes = (UINT8 *)Entry;
  UINTN Length = Entry->EntryPointLength;
  // The intermediate checksum covers the bytes from 10h on and lies inside the range of the outer
  // one, so it must be final before the outer sum is taken. Each field is zeroed before its own
  // sum. EntryPointLength must be at least 10h, which PnpEntryPointUsable ensures.
  Entry->IntermediateChecksum = 0;
  Entry->IntermediateChecksum = PnpChecksum(Bytes + 0x10, Length - 0x10);
  Entry->EntryPointStructureChecksum = 0;
  Entry->EntryPointStructureChecksum = PnpChecksum(Bytes, Length);
}

static VOID PnpChecksumEntry64(SMBIOS_TABLE_3_0_ENTRY_POINT *Entry) {
  Entry->EntryPointStructureChecksum = 0;
  Entry->EntryPointStructureChecksum = PnpChecksum((UINT8 *)Entry, Entry->EntryPointLength);
}

VOID UpdateEntryPoint32(const PNP_TABLE *Table) {
  SMBIOS_TABLE_ENTRY_POINT *Entry = mSmbiosEfiEntry;
  // Measured over Room rather than the old TableLength, so that growth past the stated length is
  // seen. A result of 0 leaves the entry point as it was.
  UINTN Length = SmbiosTableLength(Table->Start, Table->Room);
  if (Length == 0) {
    return;
  }
  UINTN Largest = 0;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table->Start, Length);
  while (SmbiosWalkNext(&Walk)) {
    if (Walk.Size > Largest) {
      Largest = Walk.Size;
    }
  }
  // The casts lose nothing: Room for a 2.x table is at most FFFFh, and no structure is larger than
  // the table.
  Entry->TableLength = (UINT16)Length;
  Entry->MaxStructureSize = (UINT16)Largest;
  PnpChecksumEntry32(Entry);

  UINT8 *LegacyStart;
  UINTN LegacyRoom;
  // PnpLegacyTable must run first: it may be the call that finds and sets mSmbiosLegacyEntry,
  // which is compared here and written below.
  if (!PnpLegacyTable(PnpTable32, &LegacyStart, &LegacyRoom) || mSmbiosLegacyEntry == Entry) {
    return;
  }
  // The legacy table and its entry point are both left unchanged, so they still match each other.
  // PnpTableCanHold tests this same limit.
  if (Length > LegacyRoom) {
    DEBUG((DEBUG_ERROR, "legacy SMBIOS table has no room for %X bytes\n", (UINT32)Length));
    return;
  }
  PnpMoveBytes(LegacyStart, Table->Start, Length);
  mSmbiosLegacyEntry->TableLength = Entry->TableLength;
  mSmbiosLegacyEntry->MaxStructureSize = Entry->MaxStructureSize;
  // The structure count is not computed here; the legacy entry point takes the one the main entry
  // point holds.
  mSmbiosLegacyEntry->NumberOfSmbiosStructures = Entry->NumberOfSmbiosStructures;
  PnpChecksumEntry32(mSmbiosLegacyEntry);
}

VOID UpdateEntryPoint64(const PNP_TABLE *Table) {
  SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = mSmbios30EfiEntry;
  UINTN Length = SmbiosTableLength(Table->Start, Table->Room);
  if (Length == 0) {
    return;
  }
  // The maximum size is set to the measured length, so later walks stop there, while the learned
  // Room still allows growth.
  Entry->TableMaximumSize = (UINT32)Length;
  PnpChecksumEntry64(Entry);

  UINT8 *LegacyStart;
  UINTN LegacyRoom;
  if (!PnpLegacyTable(PnpTable64, &LegacyStart, &LegacyRoom) || mSmbios30LegacyEntry == Entry) {
    return;
  }
  if (Length > LegacyRoom) {
    DEBUG((DEBUG_ERROR, "legacy SMBIOS 3.0 table has no room for %X bytes\n", (UINT32)Length));
    return;
  }
  // If the legacy entry point names the same table, the move does nothing and only its size and
  // checksum are refreshed.
  PnpMoveBytes(LegacyStart, Table->Start, Length);
  mSmbios30LegacyEntry->TableMaximumSize = Entry->TableMaximumSize;
  PnpChecksumEntry64(mSmbios30LegacyEntry);
}

VOID PnpRefreshEntryPoints(VOID) {
  PNP_TABLE Table;
  if (PnpGetTable(PnpTable64, &Table)) {
    UpdateEntryPoint64(&Table);
  }
  if (PnpGetTable(PnpTable32, &Table)) {
    UpdateEntryPoint32(&Table);
  }
}
