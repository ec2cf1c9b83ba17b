// EFI_SMBIOS_PROTOCOL: the firmware's own list of SMBIOS records.
#pragma once

#include "../Uefi.h"
#include "../IndustryStandard/Smbios.h"

// Lets drivers add, edit, remove and walk SMBIOS records, each identified by its handle. The
// record types are aliases of the industry-standard header, so one definition serves both the
// protocol and raw table parsing.
typedef SMBIOS_HANDLE EFI_SMBIOS_HANDLE;
typedef SMBIOS_TYPE EFI_SMBIOS_TYPE;
typedef SMBIOS_STRUCTURE EFI_SMBIOS_TABLE_HEADER;

struct EFI_SMBIOS_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_ADD)(const EFI_SMBIOS_PROTOCOL *This, EFI_HANDLE ProducerHandle,
                                          EFI_SMBIOS_HANDLE *SmbiosHandle, EFI_SMBIOS_TABLE_HEADER *Record);
// StringNumber counts from 1, as string references in SMBIOS records do.
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_UPDATE_STRING)(const EFI_SMBIOS_PROTOCOL *This,
                                                    EFI_SMBIOS_HANDLE *SmbiosHandle, UINTN *StringNumber,
                                                    CHAR8 *String);
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_REMOVE)(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE SmbiosHandle);
// An iterator: SmbiosHandle holds the previous record on entry and the found one on return. A null
// Type walks records of every type.
typedef EFI_STATUS(EFIAPI *EFI_SMBIOS_GET_NEXT)(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *SmbiosHandle,
                                               EFI_SMBIOS_TYPE *Type, EFI_SMBIOS_TABLE_HEADER **Record,
                                               EFI_HANDLE *ProducerHandle);

struct EFI_SMBIOS_PROTOCOL {
  EFI_SMBIOS_ADD Add;
  EFI_SMBIOS_UPDATE_STRING UpdateString;
  EFI_SMBIOS_REMOVE Remove;
  EFI_SMBIOS_GET_NEXT GetNext;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
};
// Four function pointers of 8 bytes precede the version bytes.
static_assert(offsetof(EFI_SMBIOS_PROTOCOL, MajorVersion) == 32, "EFI_SMBIOS_PROTOCOL layout");

// The longest string the protocol takes, without its NUL.
#define SMBIOS_STRING_MAX_LENGTH 64
