// The probe's "-dump FILE": the published SMBIOS table as a dump file, so that the host can run the
// host programs on the very table the firmware shows and read it with dmidecode.
#include "Guids.h"
#include "IndustryStandard/Smbios.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ProbeInternal.h"
#include "ShellLib.h"
#include "ServicesLib.h"

namespace {

// Both entry points fit below this offset: 1Fh bytes for 2.x, 18h for 3.0.
constexpr UINT32 kDumpTableOffset = 0x20;

// The value that brings the byte sum to 0 modulo 256: a sum of 01h gives FFh, and a sum of 0 gives
// 100h, cut to 0. The checksum field itself must be zero beforehand, or its old value is counted
// in.
UINT8 Checksum(const UINT8 *Bytes, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = static_cast<UINT8>(Sum + Bytes[Index]);
  }
  return static_cast<UINT8>(0x100 - Sum);
}

// The dump file: EntryLength bytes of the (already rewritten) entry point, zeros up to 20h, the table.
EFI_STATUS WriteDump(const CHAR16 *FileName, const VOID *Entry, UINTN EntryLength, const VOID *Table,
                     UINTN TableLength) {
  // EntryLength must not exceed 20h, or the table copied second would overwrite the end of the
  // entry point.
  const UINTN Size = kDumpTableOffset + TableLength;
  PoolPtr<UINT8> File(static_cast<UINT8 *>(AllocateZeroPool(Size)));
  if (!File) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(File.Get(), Entry, EntryLength);
  CopyMem(File.Get() + kDumpTableOffset, Table, TableLength);
  return ShellWriteWholeFile(FileName, File.Get(), Size);
}

EFI_STATUS DumpFromEntryPoint2(const CHAR16 *FileName, const SMBIOS_TABLE_ENTRY_POINT *Published) {
  SMBIOS_TABLE_ENTRY_POINT Entry;
  // The rewriting below is done on this copy; the entry point the firmware publishes stays as it
  // is.
  CopyMem(&Entry, Published, sizeof(Entry));
  Print(u"Dump entry=2.x version=%d.%d address=%08x length=%x structures=%d max=%x\n", Entry.MajorVersion,
        Entry.MinorVersion, Entry.TableAddress, Entry.TableLength, Entry.NumberOfSmbiosStructures,
        Entry.MaxStructureSize);
  // The table's address in memory is taken before the field is overwritten with the file offset.
  const VOID *Table = reinterpret_cast<const VOID *>(static_cast<UINTN>(Entry.TableAddress));
  const UINTN TableLength = Entry.TableLength;
  Entry.TableAddress = kDumpTableOffset;
  Entry.IntermediateChecksum = 0;
  // This sum covers bytes 10h to 1Eh, where TableAddress lies, so it has to follow the new
  // address. The structure checksum covers all 1Fh bytes, this one included, and therefore comes
  // last.
  Entry.IntermediateChecksum = Checksum(reinterpret_cast<const UINT8 *>(&Entry) + 0x10, 0x0F);
  Entry.EntryPointStructureChecksum = 0;
  Entry.EntryPointStructureChecksum = Checksum(reinterpret_cast<const UINT8 *>(&Entry), sizeof(Entry));
  return WriteDump(FileName, &Entry, sizeof(Entry), Table, TableLength);
}

EFI_STATUS DumpFromEntryPoint3(const CHAR16 *FileName, const SMBIOS_TABLE_3_0_ENTRY_POINT *Published) {
  SMBIOS_TABLE_3_0_ENTRY_POINT Entry;
  CopyMem(&Entry, Published, sizeof(Entry));
  Print(u"Dump entry=3.0 version=%d.%d.%d address=%016lx length=%x\n", Entry.MajorVersion, Entry.MinorVersion,
        Entry.DocRev, Entry.TableAddress, Entry.TableMaximumSize);
  const VOID *Table = reinterpret_cast<const VOID *>(static_cast<UINTN>(Entry.TableAddress));
  // The 3.0 length is a maximum; the table ends at its type-127 structure, which readers look for.
  const UINTN TableLength = Entry.TableMaximumSize;
  Entry.TableAddress = kDumpTableOffset;
  Entry.EntryPointStructureChecksum = 0;
  // The 3.0 entry point has a single checksum over the whole structure, again computed after the
  // address change.
  Entry.EntryPointStructureChecksum = Checksum(reinterpret_cast<const UINT8 *>(&Entry), sizeof(Entry));
  return WriteDump(FileName, &Entry, sizeof(Entry), Table, TableLength);
}

}  // namespace

EFI_STATUS ProbeDumpSmbios(const CHAR16 *FileName, BOOLEAN Table30) {
  VOID *Published = nullptr;
  EFI_STATUS Status;
  if (!Table30 && !EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbiosTableGuid, &Published))) {
    const SMBIOS_TABLE_ENTRY_POINT *Entry = static_cast<const SMBIOS_TABLE_ENTRY_POINT *>(Published);
    Status = CompareMem(Entry->AnchorString, "_SM_", 4) == 0 ? DumpFromEntryPoint2(FileName, Entry)
                                                             : EFI_VOLUME_CORRUPTED;
  } else if (!EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbios3TableGuid, &Published))) {
    const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = static_cast<const SMBIOS_TABLE_3_0_ENTRY_POINT *>(Published);
    Status = CompareMem(Entry->AnchorString, "_SM3_", 5) == 0 ? DumpFromEntryPoint3(FileName, Entry)
                                                              : EFI_VOLUME_CORRUPTED;
  } else {
    Status = EFI_NOT_FOUND;
  }
  Print(u"Dump file=%r\n", Status);
  return Status;
}
