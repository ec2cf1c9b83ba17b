// Structure access through EFI_SMBIOS_PROTOCOL, the version code, the -viewall loop and -smbiosinfo.
#include "SmbiosView.h"

#include "Guids.h"
#include "PrintLib.h"
#include "ServicesLib.h"
#include "StringLib.h"

UINT64 mSmbiosVersionCode = 0;

// The highest address a pointer can hold.
static constexpr UINTN mMaxAddress = ~(UINTN)0;

// The entry points the firmware published in the configuration table; NULL when absent.
static const SMBIOS_TABLE_ENTRY_POINT *GetEntryPoint2x(VOID) {
  VOID *Table = nullptr;
  if (gST == nullptr || EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbiosTableGuid, &Table))) {
    return nullptr;
  }
  return (const SMBIOS_TABLE_ENTRY_POINT *)Table;
}

static const SMBIOS_TABLE_3_0_ENTRY_POINT *GetEntryPoint30(VOID) {
  VOID *Table = nullptr;
  if (gST == nullptr || EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbios3TableGuid, &Table))) {
    return nullptr;
  }
  return (const SMBIOS_TABLE_3_0_ENTRY_POINT *)Table;
}

/**
  Finds the Number-th structure (0-based) of Type in GetNext order.
  EFI_SUCCESS with *Record and *Handle set; otherwise the status of the failing GetNext call,
  after "Number is invalid\n".
**/
EFI_STATUS FindStructure(UINT8 Type, UINT8 Number, SMBIOS_STRUCTURE **Record, UINT16 *Handle) {
  EFI_SMBIOS_HANDLE SearchHandle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Found = nullptr;
  EFI_STATUS Status = EFI_NOT_FOUND;

  if (mSmbiosProtocol == nullptr) {
    Print(u"Number is invalid\n");
    return EFI_NOT_FOUND;
  }
  for (UINTN Call = 0; Call <= Number; Call++) {
    EFI_SMBIOS_TYPE Filter = Type;
    Status = mSmbiosProtocol->GetNext(mSmbiosProtocol, &SearchHandle, &Filter, &Found, nullptr);
    if (!EFI_ERROR(Status) && Found == nullptr) {
      Status = EFI_NOT_FOUND;
    }
    if (EFI_ERROR(Status)) {
      Print(u"Number is invalid\n");
      return Status;
    }
  }
  if (Record != nullptr) {
    *Record = Found;
  }
  if (Handle != nullptr) {
    *Handle = SearchHandle;
  }
  return EFI_SUCCESS;
}

/**
  Shows every structure of Type (the -viewall option); type 127 shows the end-of-table lines once.
  Returns the status of the GetNext call that ended the walk (EFI_SUCCESS for type 127).
**/
EFI_STATUS ShowAllOfType(UINT8 Type) {
  if (Type == SMBIOS_TYPE_END_OF_TABLE) {
    ShowStructure(SMBIOS_TYPE_END_OF_TABLE, 0, nullptr);
    return EFI_SUCCESS;
  }
  if (mSmbiosProtocol == nullptr) {
    Print(u"Type%d not exist or is empty\n", (UINT32)Type);
    return EFI_NOT_FOUND;
  }

  EFI_SMBIOS_HANDLE SearchHandle = SMBIOS_HANDLE_PI_RESERVED;
  UINT8 Number = 0;
  BOOLEAN Shown = FALSE;
  EFI_STATUS Status;
  for (;;) {
    EFI_SMBIOS_TYPE Filter = Type;
    EFI_SMBIOS_TABLE_HEADER *Found = nullptr;
    Status = mSmbiosProtocol->GetNext(mSmbiosProtocol, &SearchHandle, &Filter, &Found, nullptr);
    if (!EFI_ERROR(Status) && Found == nullptr) {
      Status = EFI_NOT_FOUND;
    }
    if (EFI_ERROR(Status)) {
      break;
    }
    ShowStructure(Type, Number, Found);
    Number++;
    Shown = TRUE;
  }
  if (!Shown) {
    Print(u"Type%d not exist or is empty\n", (UINT32)Type);
  }
  return Status;
}

/**
  The version code the views gate on, computed once: major * 10 + minor of the 2.x entry point.
  Without one, the 3.0 entry point's version; without either, the protocol's; else 0.
**/
UINT64 GetSmbiosVersionCode(VOID) {
  if (mSmbiosVersionCode != 0) {
    return mSmbiosVersionCode;
  }
  const SMBIOS_TABLE_ENTRY_POINT *Entry2x = GetEntryPoint2x();
  if (Entry2x != nullptr) {
    mSmbiosVersionCode = (UINT64)Entry2x->MajorVersion * 10 + Entry2x->MinorVersion;
    return mSmbiosVersionCode;
  }
  const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry30 = GetEntryPoint30();
  if (Entry30 != nullptr) {
    mSmbiosVersionCode = (UINT64)Entry30->MajorVersion * 10 + Entry30->MinorVersion;
  } else if (mSmbiosProtocol != nullptr) {
    mSmbiosVersionCode = (UINT64)mSmbiosProtocol->MajorVersion * 10 + mSmbiosProtocol->MinorVersion;
  }
  return mSmbiosVersionCode;
}

// The -smbiosinfo summary of the 2.x entry point.
VOID ShowSmbiosInfo(VOID) {
  const SMBIOS_TABLE_ENTRY_POINT *Entry = GetEntryPoint2x();
  if (Entry == nullptr) {
    Print(u"Get SmbiosTable failed\n");
    return;
  }
  Print(u"SMBIOS Version                    :");
  Print(u"%02x%02x\n", (UINT32)Entry->MajorVersion, (UINT32)Entry->MinorVersion);
  Print(u"Number Of Structures              :%x\n", (UINT32)Entry->NumberOfSmbiosStructures);
  Print(u"Largest Structure Size            :%x\n", (UINT32)Entry->MaxStructureSize);
  Print(u"Segment Address Of Storage Buffer :");
  Print(u"%lx\n", (UINT64)(Entry->TableAddress >> 4));
  Print(u"Offset Address Of Storage Buffer  :");
  Print(u"%lx\n", (UINT64)(Entry->TableAddress & 0x0F));
  Print(u"Size Of Storage Buffer            :");
  Print(u"%lx\n", (UINT64)Entry->TableLength);
  Print(u"EPS Location                      : NULL\n");
  Print(u"PnP Head Location                 : NULL\n");
}

const CHAR8 *FirstString(const SMBIOS_STRUCTURE *Structure) {
  return (const CHAR8 *)Structure + Structure->Length;
}

const CHAR8 *NextString(const CHAR8 *String) {
  return String + AsciiStrLen(String) + 1;
}

// Whether [Start, Start + Size) holds Address; the end is returned through *End.
static BOOLEAN TableHolds(UINT64 Start, UINT64 Size, UINTN Address, const UINT8 **End) {
  if (Start == 0 || Size == 0 || Start > mMaxAddress - Size) {
    return FALSE;
  }
  if (Address < Start || Address >= Start + Size) {
    return FALSE;
  }
  *End = (const UINT8 *)(UINTN)(Start + Size);
  return TRUE;
}

const UINT8 *SmbiosRecordLimit(const VOID *Record) {
  UINTN Address = (UINTN)Record;
  const UINT8 *End = nullptr;

  const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry30 = GetEntryPoint30();
  if (Entry30 != nullptr && TableHolds(Entry30->TableAddress, Entry30->TableMaximumSize, Address, &End)) {
    return End;
  }
  const SMBIOS_TABLE_ENTRY_POINT *Entry2x = GetEntryPoint2x();
  if (Entry2x != nullptr && TableHolds(Entry2x->TableAddress, Entry2x->TableLength, Address, &End)) {
    return End;
  }
  // Neither table holds it (the producer's own copy): cap the walk.
  if (Address > mMaxAddress - SMBIOS_RECORD_CAP) {
    return (const UINT8 *)mMaxAddress;
  }
  return (const UINT8 *)Record + SMBIOS_RECORD_CAP;
}
