// A raw SMBIOS table in simulated memory, published through the configuration table, behind a fake
// EFI_SMBIOS_PROTOCOL whose records point into that table (or into copies outside it).
#pragma once

#include <string>
#include <vector>

#include "SmbiosView.h"

// Bytes of one structure: the formatted area, the strings, the double NUL.
std::vector<UINT8> SmbiosStructure(std::vector<UINT8> Formatted, const std::vector<std::string> &Strings);

#define FAKE_ENTRY_2X 0x01
#define FAKE_ENTRY_3X 0x02
#define FAKE_RECORD_COPIES 0x04  // GetNext returns copies that lie outside both tables

// Text written right after the table: a read past the table's end would show it.
#define FAKE_OUTSIDE_TEXT "<<OUTSIDE THE TABLE>>"

class FakeSmbios {
 public:
  // A fresh system table (console and memory reset); mSmbiosProtocol points at this fake.
  VOID Boot();
  // Lays Records one after another (each handle set to 100h + index) as the whole table, writes
  // FAKE_OUTSIDE_TEXT after it, and publishes the entry points that Flags names with Major.Minor.
  VOID Publish(const std::vector<std::vector<UINT8>> &Records, UINT8 Major, UINT8 Minor,
               UINT32 Flags = FAKE_ENTRY_2X | FAKE_ENTRY_3X);
  // The record of Index as GetNext returns it.
  SMBIOS_STRUCTURE *Record(UINTN Index) const { return mRecords[Index]; }
  UINTN RecordCount() const { return mRecords.size(); }
  SMBIOS_TABLE_ENTRY_POINT *Entry2x() const { return mEntry2x; }

  EFI_SMBIOS_PROTOCOL mProtocol = {};
  UINTN mGetNextCalls = 0;

 private:
  static EFI_STATUS EFIAPI GetNext(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *Handle,
                                   EFI_SMBIOS_TYPE *Type, EFI_SMBIOS_TABLE_HEADER **Record,
                                   EFI_HANDLE *Producer);
  UINT8 *Allocate(UINTN Size);

  std::vector<SMBIOS_STRUCTURE *> mRecords;
  std::vector<std::vector<UINT8>> mCopies;
  SMBIOS_TABLE_ENTRY_POINT *mEntry2x = nullptr;
  static FakeSmbios *mCurrent;
};
