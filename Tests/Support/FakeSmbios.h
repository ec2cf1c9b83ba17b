// SMBIOS structures for tests: one builder, and a fake EFI_SMBIOS_PROTOCOL over records that are
// either buffers of their own or the structures of a raw table in simulated memory with its entry
// points in the configuration table.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "HostPlatform.h"
#include "IndustryStandard/Smbios.h"
#include "Protocol/Smbios.h"

// Bytes of one structure: the formatted area (its length byte set to its size), the strings, the
// double NUL.
std::vector<UINT8> SmbiosStructure(std::vector<UINT8> Formatted, const std::vector<std::string> &Strings);
// The same from the header: Type, Length and Handle, then Fields, cut or padded with zeros to Length.
std::vector<UINT8> SmbiosStructure(UINT8 Type, UINT8 Length, UINT16 Handle, const std::vector<UINT8> &Fields,
                                   const std::vector<std::string> &Strings);

#define FAKE_ENTRY_2X 0x01
#define FAKE_ENTRY_3X 0x02
#define FAKE_RECORD_COPIES 0x04  // GetNext returns copies that lie outside both tables

// Text written right after a published table: a read past the table's end would show it.
#define FAKE_OUTSIDE_TEXT "<<OUTSIDE THE TABLE>>"

// GetNext walks the records in order (of one type when asked); UpdateString notes what it was
// asked and succeeds; Add and Remove are not offered. One fake is current at a time: the last
// one reset.
class FakeSmbios {
 public:
  // A fresh system table (console and memory reset, services library on it), then Reset.
  VOID Boot();
  // No records, no tables; the protocol's functions and version 3.3 set, this fake the current one.
  VOID Reset();
  // Installs the protocol on a new handle of the system table; that handle.
  EFI_HANDLE Install();

  // A record in a buffer of its own, its handle as Bytes give it, at Index (the end by default).
  VOID Add(std::vector<UINT8> Bytes, UINTN Index = (UINTN)-1);
  // Drops the first record of Type, if any.
  VOID RemoveType(UINT8 Type);
  // Lays Records one after another (each handle set to 100h + index) as the whole table, writes
  // FAKE_OUTSIDE_TEXT after it, and publishes the entry points that Flags names with Major.Minor.
  VOID Publish(const std::vector<std::vector<UINT8>> &Records, UINT8 Major, UINT8 Minor,
               UINT32 Flags = FAKE_ENTRY_2X | FAKE_ENTRY_3X);

  // The record of Index as GetNext returns it, and its size.
  SMBIOS_STRUCTURE *Record(UINTN Index) const { return (SMBIOS_STRUCTURE *)mRecords[Index].Bytes; }
  UINT8 *Bytes(UINTN Index) const { return mRecords[Index].Bytes; }
  UINTN Size(UINTN Index) const { return mRecords[Index].Size; }
  UINTN RecordCount() const { return mRecords.size(); }
  SMBIOS_TABLE_ENTRY_POINT *Entry2x() const { return mEntry2x; }

  typedef struct {
    UINT8 *Bytes;
    UINTN Size;
  } FAKE_RECORD;

  EFI_SMBIOS_PROTOCOL mProtocol = {};
  // GetNext's order; a test may reorder it.
  std::vector<FAKE_RECORD> mRecords;
  UINTN mGetNextCalls = 0;
  std::vector<std::pair<UINTN, std::string>> mUpdateStrings;  // (string number, text) of each UpdateString

 private:
  static EFI_STATUS EFIAPI GetNext(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *Handle,
                                   EFI_SMBIOS_TYPE *Type, EFI_SMBIOS_TABLE_HEADER **Record,
                                   EFI_HANDLE *Producer);
  static EFI_STATUS EFIAPI UpdateString(const EFI_SMBIOS_PROTOCOL *This, EFI_SMBIOS_HANDLE *Handle,
                                        UINTN *StringNumber, CHAR8 *String);
  UINT8 *OwnBuffer(const UINT8 *Bytes, UINTN Size);

  std::deque<std::vector<UINT8>> mBuffers;  // a deque keeps every buffer where it is
  SMBIOS_TABLE_ENTRY_POINT *mEntry2x = nullptr;
  static FakeSmbios *mCurrent;
};
