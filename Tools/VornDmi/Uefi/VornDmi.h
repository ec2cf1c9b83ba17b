// VornDmi: what its parts share — the process-wide state and the routines behind each option.
#pragma once

#include "Protocol/Smbios.h"

// Set once at start-up, kept to the end of the run.
extern EFI_SMBIOS_PROTOCOL *mSmbiosProtocol;
extern VOID *mSystemPasswordProtocol;

EFI_STATUS EFIAPI VornDmiMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Decimal command-line words (VornDmi.cpp): every character 0-9 (the empty word reads as 0), the low
// 8 bits of the number kept. FALSE after the message for a word that is not decimal.
BOOLEAN ReadDecimalWords(CHAR16 **Words, UINTN Count, UINT8 *Values);

// Structure access (SmbiosAccess.cpp).
// Prints "Number is invalid\n" and returns the GetNext status when there is no such instance.
EFI_STATUS FindStructure(UINT8 Type, UINT8 Number, SMBIOS_STRUCTURE **Record, UINT16 *Handle);
EFI_STATUS ShowAllOfType(UINT8 Type);
UINT64 GetSmbiosVersionCode(VOID);
VOID ShowSmbiosInfo(VOID);

// Views (SmbiosView.cpp and the per-type view files). Record is NULL for type 127.
EFI_STATUS ShowStructure(UINT8 Type, UINT8 Number, const SMBIOS_STRUCTURE *Record);
EFI_STATUS ShowStructureField(UINT8 Type, UINT8 Number, const SMBIOS_STRUCTURE *Record, UINT8 Offset);

// Editing (SmbiosEdit.cpp): the -type option with the words after it.
EFI_STATUS EditStructure(UINTN WordCount, CHAR16 **Words);
// The 16 bytes of an automatic UUID for Time: 8 from the date and time, 8 random (0 without a generator).
EFI_STATUS BuildAutomaticUuid(const EFI_TIME *Time, UINT8 *Uuid);
