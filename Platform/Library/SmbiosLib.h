// SMBIOS structure walking shared by the tools, the SMM driver and the simulated firmware.
#pragma once

#include "Uefi.h"

// The size of the structure at Structure: its formatted area and its string set up to and including
// the double NUL. 0 when the structure is malformed or does not end within Available bytes. Nothing past
// the double NUL is read: Available may be an upper bound rather than the buffer's size.
UINTN SmbiosStructureSize(const UINT8 *Structure, UINTN Available);

// A walk over the structures of a raw table that never reads past its Length: each whole structure
// in order, up to and including the end-of-table structure (type 127). A structure whose header or
// string set runs past the end, or a formatted length below 4, ends the walk where it starts.
typedef struct {
  const UINT8 *Table;
  UINTN Length;
  const UINT8 *Structure;  // the current structure; NULL before the first and once the walk is over
  UINTN Offset;            // of the current structure; once the walk is over, where it stopped
  UINTN Size;              // of the current structure; 0 when there is none
  BOOLEAN EndOfTable;      // the walk is over after an end-of-table structure
  BOOLEAN Over;
} SMBIOS_WALK;

// A Table of NULL walks over nothing.
VOID SmbiosWalkStart(SMBIOS_WALK *Walk, const VOID *Table, UINTN Length);
// TRUE with the next structure current; FALSE once the walk is over. Then Offset is just past the
// end-of-table structure (EndOfTable), Length when the bytes ran out between structures, or the
// offset of the structure that does not fit.
BOOLEAN SmbiosWalkNext(SMBIOS_WALK *Walk);

// Bytes from Table up to and including the first end-of-table structure; 0 when the walk does not
// reach one inside Length.
UINTN SmbiosTableLength(const VOID *Table, UINTN Length);
