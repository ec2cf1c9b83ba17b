// vornsim smbios region: the change records PnpDmiSmm keeps in the flash change region.
#include <cstdio>
#include <cstring>
#include <string>

#include "Machine.h"
#include "PnpSmbios.h"
#include "SmbiosChangeRecord.h"
#include "SmmEnvironment.h"
#include "VornSim.h"

namespace {

// Lists the change records held in the flash, reading them without altering the region.
// VornSimSmbiosRegion copies the whole region into memory, walks the records from its start, and
// gathers them before printing, because the heading gives their number and the bytes used. The
// walk ends at the first header without the signature, at a bad length, or when no header fits.
// CommandName and PrintData then turn a record's command and payload into text.
const char *CommandName(UINT8 Command) {
  static const char *const Names[] = {"byte change", "word change", "dword change", "add structure",
                                      "delete structure", "string change", "block change"};
  // The order of Names must follow the command numbers, 0 to 6; 7 and up are unknown.
  return Command < sizeof(Names) / sizeof(Names[0]) ? Names[Command] : "unknown command";
}

VOID PrintData(const DMI_CHANGE_HEADER &Change, const UINT8 *Data, size_t Length) {
  // These commands carry their change in the header's mask and value, so Data is not shown.
  if (Change.Command <= DMI_DWORD_CHANGE) {
    printf("  mask 0x%08X value 0x%08X", Change.ChangeMask, Change.ChangeValue);
    return;
  }
  // Shown as text only with a single zero byte, at the very end: 41 42 00 prints "AB", while 41 00
  // 42 00 falls through to the byte listing. The Length test must come first, since Data[Length -
  // 1] needs a byte.
  if (Change.Command == DMI_STRING_CHANGE && Length > 0 && Data[Length - 1] == 0 &&
      memchr(Data, 0, Length - 1) == NULL) {
    printf("  \"");
    for (size_t Index = 0; Index + 1 < Length; Index++) {
      UINT8 Byte = Data[Index];
      if (Byte >= 0x20 && Byte < 0x7F && Byte != '"' && Byte != '\\') {
        putchar(Byte);
      } else {
        printf("\\x%02X", Byte);
      }
    }
    printf("\"");
    return;
  }
  printf("  %zu bytes:", Length);
  for (size_t Index = 0; Index < Length && Index < 32; Index++) {
    printf(" %02X", Data[Index]);
  }
  if (Length > 32) {
    printf(" ...");
  }
}

constexpr size_t kFillBar = 50;

// The structure of the base table a record names, by type and handle; NULL when there is none.
const UINT8 *BaseStructure(const std::vector<UINT8> &Table, const DMI_CHANGE_HEADER &Change, UINTN *Size) {
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    UINT16 Handle = (UINT16)(Walk.Structure[2] | (Walk.Structure[3] << 8));
    if (Walk.Structure[0] == Change.StructureType && Handle == Change.StructureHandle) {
      *Size = Walk.Size;
      return Walk.Structure;
    }
  }
  return NULL;
}

// What the base table holds where a record changes it, the value a boot starts from; the byte, word
// and dword changes also with the value the record makes of it.
VOID PrintBaseValue(const std::vector<UINT8> &Table, const DMI_CHANGE_HEADER &Change, size_t DataLength) {
  UINTN Size = 0;
  const UINT8 *Structure = BaseStructure(Table, Change, &Size);
  if (Structure == NULL) {
    printf("  (no such structure in the base table)");
    return;
  }
  const UINT8 Formatted = Structure[1];
  if (Change.Command <= DMI_DWORD_CHANGE) {
    UINTN Width = (UINTN)1 << Change.Command;
    if (Change.FieldOffset + Width > Formatted) {
      printf("  (field past the structure's formatted area)");
      return;
    }
    UINT32 Old = 0;
    memcpy(&Old, Structure + Change.FieldOffset, Width);
    UINT32 Mask = Width == 4 ? 0xFFFFFFFFU : ((1U << (8 * Width)) - 1);
    UINT32 New = ((Old & Change.ChangeMask) | Change.ChangeValue) & Mask;
    printf(": 0x%0*X -> 0x%0*X", (int)(2 * Width), Old, (int)(2 * Width), New);
    return;
  }
  if (Change.Command == DMI_BLOCK_CHANGE && Change.FieldOffset + DataLength <= Formatted) {
    printf(" (base:");
    for (size_t Index = 0; Index < DataLength && Index < 32; Index++) {
      printf(" %02X", Structure[Change.FieldOffset + Index]);
    }
    printf(")");
    return;
  }
  if (Change.Command != DMI_STRING_CHANGE || Change.FieldOffset >= Formatted) {
    return;
  }
  UINT8 Number = Structure[Change.FieldOffset];
  const char *String = (const char *)Structure + Formatted;
  const char *End = (const char *)Structure + Size;
  for (UINT8 Index = 1; Number != 0 && Index < Number && String < End; Index++) {
    String += strnlen(String, (size_t)(End - String)) + 1;
  }
  if (Number == 0 || String >= End || *String == 0) {
    printf(" (base: no string)");
  } else {
    printf(" (base: \"%.*s\")", (int)strnlen(String, (size_t)(End - String)), String);
  }
}

}  // namespace

int VornSimSmbiosRegion(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  (VOID)Args;
  if (!VornSimOpen()) {
    return 1;
  }
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  if (Flash == NULL) {
    return VornSimFail("the flash of the machine cannot be read");
  }
  std::vector<UINT8> Region(SMBIOS_CHANGE_REGION_SIZE);
  if (EFI_ERROR(NorFlashRead(Flash, SMBIOS_CHANGE_REGION_ADDRESS, Region.data(), Region.size()))) {
    return VornSimFail("the change region cannot be read");
  }
  // A compaction cut after its seal: the spare's list is the one the boot applies.
  std::vector<UINT8> Spare(SMBIOS_CHANGE_REGION_SIZE);
  BOOLEAN SpareRead = !EFI_ERROR(NorFlashRead(Flash, SMBIOS_CHANGE_SPARE_ADDRESS, Spare.data(), Spare.size()));
  const UINT8 *List = SmbiosChangeListSource(Region.data(), SpareRead ? Spare.data() : NULL);
  BOOLEAN FromSpare = List == Spare.data();
  typedef struct {
    size_t Offset;
    DMI_CHANGE_HEADER Change;
    std::vector<UINT8> Data;
  } REGION_RECORD;
  std::vector<REGION_RECORD> Records;
  // The records the boot-time walk takes, by the same rule.
  size_t Offset = 0;
  for (size_t Length; (Length = SmbiosChangeRecordAt(List, SMBIOS_CHANGE_REGION_SIZE, Offset)) != 0; Offset += Length) {
    REGION_RECORD Record;
    Record.Offset = Offset;
    memcpy(&Record.Change, List + Offset + sizeof(SMBIOS_CHANGE_RECORD_HEADER), sizeof(Record.Change));
    Record.Data.assign(List + Offset + SMBIOS_CHANGE_RECORD_MIN_LENGTH, List + Offset + Length);
    Records.push_back(Record);
  }
  // A record's signature where the walk stopped: a record it refuses, and nothing after it applies.
  UINT16 NextSignature = 0xFFFF;
  if (Offset + sizeof(NextSignature) <= SMBIOS_CHANGE_REGION_SIZE) {
    memcpy(&NextSignature, List + Offset, sizeof(NextSignature));
  }
  BOOLEAN Damaged = NextSignature == SMBIOS_CHANGE_RECORD_SIGNATURE;
  printf("change region at 0x%llX: %zu record%s, %zu of %u bytes used\n",
         (unsigned long long)SMBIOS_CHANGE_REGION_ADDRESS, Records.size(), Records.size() == 1 ? "" : "s", Offset,
         (unsigned)SMBIOS_CHANGE_REGION_SIZE);
  size_t Filled = (Offset * kFillBar + SMBIOS_CHANGE_REGION_SIZE - 1) / SMBIOS_CHANGE_REGION_SIZE;
  printf("  [%s%s] %zu%%\n", std::string(Filled, '#').c_str(), std::string(kFillBar - Filled, '.').c_str(),
         Offset * 100 / SMBIOS_CHANGE_REGION_SIZE);
  std::vector<UINT8> Base;
  SMBIOS_TABLE_VERSION Version;
  BOOLEAN HaveBase = Records.empty() || !EFI_ERROR(MachineLoadBaseTable(&Base, &Version));
  for (size_t Index = 0; Index < Records.size(); Index++) {
    const REGION_RECORD &Record = Records[Index];
    printf("  #%zu at 0x%04zX: %-16s type %3u handle 0x%04X length 0x%02X field 0x%02X", Index + 1, Record.Offset,
           CommandName(Record.Change.Command), Record.Change.StructureType, Record.Change.StructureHandle,
           Record.Change.StructureLength, Record.Change.FieldOffset);
    PrintData(Record.Change, Record.Data.data(), Record.Data.size());
    if (HaveBase) {
      PrintBaseValue(Base, Record.Change, Record.Data.size());
    }
    printf("\n");
  }
  if (Damaged) {
    printf("  (the record at 0x%04zX is not well formed: the boot-time walk ends there)\n", Offset);
  }
  if (FromSpare) {
    printf("  (a compaction was cut after its seal: these are the records of the spare at 0x%llX, which the boot "
           "applies; the next edit finishes the compaction)\n",
           (unsigned long long)SMBIOS_CHANGE_SPARE_ADDRESS);
  }
  return 0;
}
