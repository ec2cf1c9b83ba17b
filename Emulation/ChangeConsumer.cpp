// The boot-time consumer of the SMBIOS change region: the firmware component that, at every boot,
// applies the 55AAh records that PnpDmiSmm left in flash to the table it is about to publish.
// A record that does not describe a sound change, or that would grow the table past what the boot can
// publish, is skipped, each time alike: an edit made on the table of such a boot holds at the next.
// A damaged record list ends the walk; records that still leave no sound table give the base table.
#include <cstring>

#include "PnpSmbios.h"
#include "SmbiosChangeRecord.h"
#include "SmbiosProducer.h"
#include "SmbiosTable.h"
#include "SmmEnvironment.h"

namespace {

typedef struct {
  size_t Offset;
  size_t Size;
} STRUCTURE_SPAN;

constexpr UINT8 kOemStringsType = 11;
constexpr UINT16 kHandleLimit = 0xFEFF;

// The structures up to and including type 127; FALSE when the table does not reach one.
BOOLEAN TableLayout(const std::vector<UINT8> &Table, std::vector<STRUCTURE_SPAN> *Spans) {
  Spans->clear();
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    Spans->push_back({Walk.Offset, Walk.Size});
  }
  return Walk.EndOfTable;
}

UINT16 HandleAt(const std::vector<UINT8> &Table, const STRUCTURE_SPAN &Span) {
  UINT16 Handle;
  memcpy(&Handle, Table.data() + Span.Offset + 2, sizeof(Handle));
  return Handle;
}

// Index of the structure (not the end of table) with this handle, or -1.
long FindByHandle(const std::vector<UINT8> &Table, const std::vector<STRUCTURE_SPAN> &Spans, UINT16 Handle) {
  for (size_t Index = 0; Index + 1 < Spans.size(); Index++) {
    if (HandleAt(Table, Spans[Index]) == Handle) {
      return (long)Index;
    }
  }
  return -1;
}

BOOLEAN ApplyInPlace(std::vector<UINT8> &Table, const STRUCTURE_SPAN &Span, const DMI_CHANGE_HEADER &Change,
                     const UINT8 *Data) {
  size_t Width = Change.Command == DMI_BYTE_CHANGE    ? 1
                 : Change.Command == DMI_WORD_CHANGE  ? 2
                 : Change.Command == DMI_DWORD_CHANGE ? 4
                                                      : Change.DataLength;
  UINT8 *Structure = Table.data() + Span.Offset;
  if (Change.FieldOffset < sizeof(SMBIOS_STRUCTURE) || Change.FieldOffset + Width > Structure[1]) {
    return FALSE;
  }
  UINT8 *Field = Structure + Change.FieldOffset;
  if (Change.Command == DMI_BLOCK_CHANGE) {
    memcpy(Field, Data, Width);
    return TRUE;
  }
  UINT32 Value = 0;
  memcpy(&Value, Field, Width);
  Value = (Value & Change.ChangeMask) | Change.ChangeValue;
  memcpy(Field, &Value, Width);
  return TRUE;
}

BOOLEAN ApplyString(std::vector<UINT8> &Table, const STRUCTURE_SPAN &Span, const DMI_CHANGE_HEADER &Change,
                    const UINT8 *Data, size_t Length0, size_t Limit) {
  size_t Length = Change.DataLength;
  if (Length < 2 || Data[Length - 1] != 0 || memchr(Data, 0, Length - 1) != NULL) {
    return FALSE;
  }
  const UINT8 *Structure = Table.data() + Span.Offset;
  size_t Formatted = Structure[1];
  size_t Number;
  if (Structure[0] == kOemStringsType) {
    Number = Change.FieldOffset;
  } else {
    Number = (Change.FieldOffset >= sizeof(SMBIOS_STRUCTURE) && Change.FieldOffset < Formatted)
                 ? Structure[Change.FieldOffset]
                 : 0;
  }
  if (Number == 0) {
    return FALSE;
  }
  std::vector<UINT8> Rebuilt(Structure, Structure + Formatted);
  size_t Position = Formatted;
  size_t Current = 1;
  BOOLEAN Replaced = FALSE;
  while (Position + 1 < Span.Size && Structure[Position] != 0) {
    size_t StringLength = strlen((const char *)Structure + Position);
    if (Current == Number) {
      Rebuilt.insert(Rebuilt.end(), Data, Data + Length);
      Replaced = TRUE;
    } else {
      Rebuilt.insert(Rebuilt.end(), Structure + Position, Structure + Position + StringLength + 1);
    }
    Position += StringLength + 1;
    Current++;
  }
  if (!Replaced) {
    return FALSE;
  }
  Rebuilt.push_back(0);
  if (Length0 - Span.Size + Rebuilt.size() > Limit) {
    return FALSE;
  }
  Table.erase(Table.begin() + (long)Span.Offset, Table.begin() + (long)(Span.Offset + Span.Size));
  Table.insert(Table.begin() + (long)Span.Offset, Rebuilt.begin(), Rebuilt.end());
  return TRUE;
}

BOOLEAN ApplyAdd(std::vector<UINT8> &Table, const std::vector<STRUCTURE_SPAN> &Spans, const DMI_CHANGE_HEADER &Change,
                 const UINT8 *Data, size_t Length0, size_t Limit) {
  std::vector<UINT8> Structure(sizeof(SMBIOS_STRUCTURE) + Change.DataLength);
  memcpy(Structure.data(), &Change.StructureType, sizeof(SMBIOS_STRUCTURE));
  memcpy(Structure.data() + sizeof(SMBIOS_STRUCTURE), Data, Change.DataLength);
  if (Change.StructureType == SMBIOS_TYPE_END_OF_TABLE ||
      SmbiosStructureSize(Structure.data(), Structure.size()) != Structure.size() ||
      Structure.size() > Limit - Length0) {
    return FALSE;
  }
  // The handle the driver picked for the same add: the one asked for when free, else one past the
  // highest in use before the end of table, else the lowest free one.
  auto InUse = [&](UINT32 Candidate) {
    return FindByHandle(Table, Spans, (UINT16)Candidate) >= 0 || HandleAt(Table, Spans.back()) == Candidate;
  };
  UINT32 Handle = Change.StructureHandle;
  if (Handle >= kHandleLimit || InUse(Handle)) {
    UINT32 Highest = 0;
    for (size_t Index = 0; Index + 1 < Spans.size(); Index++) {
      UINT16 Used = HandleAt(Table, Spans[Index]);
      if (Used < kHandleLimit && Used > Highest) {
        Highest = Used;
      }
    }
    // One past the highest may be the end of table's own handle.
    Handle = Highest + 1;
    if (Handle >= kHandleLimit || InUse(Handle)) {
      for (Handle = 0; Handle < kHandleLimit && InUse(Handle); Handle++) {
      }
      if (Handle >= kHandleLimit) {
        return FALSE;
      }
    }
  }
  UINT16 Chosen = (UINT16)Handle;
  memcpy(Structure.data() + 2, &Chosen, sizeof(Chosen));
  Table.insert(Table.begin() + (long)Spans.back().Offset, Structure.begin(), Structure.end());
  return TRUE;
}

// Applies one record to a table of at most Limit bytes; FALSE when it does not apply.
BOOLEAN ApplyRecord(std::vector<UINT8> &Table, const DMI_CHANGE_HEADER &Change, const UINT8 *Data, size_t Limit) {
  std::vector<STRUCTURE_SPAN> Spans;
  if (!TableLayout(Table, &Spans)) {
    return FALSE;
  }
  size_t Length = Spans.back().Offset + Spans.back().Size;
  if (Length > Limit) {
    return FALSE;
  }
  if (Change.Command == DMI_ADD_STRUCTURE) {
    return ApplyAdd(Table, Spans, Change, Data, Length, Limit);
  }
  long Index = FindByHandle(Table, Spans, Change.StructureHandle);
  if (Index < 0) {
    // A structure that is not there is as a delete leaves it.
    return Change.Command == DMI_DELETE_STRUCTURE;
  }
  const STRUCTURE_SPAN &Span = Spans[(size_t)Index];
  if (Change.Command == DMI_DELETE_STRUCTURE) {
    Table.erase(Table.begin() + (long)Span.Offset, Table.begin() + (long)(Span.Offset + Span.Size));
    return TRUE;
  }
  if (Table[Span.Offset] != Change.StructureType) {
    return FALSE;
  }
  if (Change.Command == DMI_STRING_CHANGE) {
    return ApplyString(Table, Span, Change, Data, Length, Limit);
  }
  return ApplyInPlace(Table, Span, Change, Data);
}

}  // namespace

VOID SmbiosChangeRegionApply(std::vector<UINT8> &Table, UINTN Limit, SMBIOS_CHANGE_APPLY_COUNTS *Counts) {
  SMBIOS_CHANGE_APPLY_COUNTS Counted = {0, 0};
  if (Counts != NULL) {
    *Counts = Counted;
  }
  NOR_FLASH *Flash = SmmEnvironmentFlash();
  if (Flash == NULL) {
    return;
  }
  std::vector<UINT8> Region(SMBIOS_CHANGE_REGION_SIZE, 0xFF);
  std::vector<UINT8> Spare(SMBIOS_CHANGE_REGION_SIZE, 0xFF);
  if (EFI_ERROR(NorFlashRead(Flash, SMBIOS_CHANGE_REGION_ADDRESS, Region.data(), Region.size()))) {
    return;
  }
  // A compaction cut after its seal: the spare holds the list.
  BOOLEAN SpareRead = !EFI_ERROR(NorFlashRead(Flash, SMBIOS_CHANGE_SPARE_ADDRESS, Spare.data(), Spare.size()));
  const UINT8 *List = SmbiosChangeListSource(Region.data(), SpareRead ? Spare.data() : NULL);
  size_t Offset = 0;
  for (size_t Length; (Length = SmbiosChangeRecordAt(List, SMBIOS_CHANGE_REGION_SIZE, Offset)) != 0;) {
    DMI_CHANGE_HEADER Change;
    memcpy(&Change, List + Offset + sizeof(SMBIOS_CHANGE_RECORD_HEADER), sizeof(Change));
    Counted.Records++;
    Counted.Applied += ApplyRecord(Table, Change, List + Offset + SMBIOS_CHANGE_RECORD_MIN_LENGTH, Limit);
    Offset += Length;
  }
  if (Counts != NULL) {
    *Counts = Counted;
  }
}

std::vector<UINT8> SmbiosChangeRegionBootTable(const std::vector<UINT8> &Base, std::string *Warning,
                                               SMBIOS_CHANGE_APPLY_COUNTS *Counts) {
  Warning->clear();
  std::vector<UINT8> Changed = Base;
  // A base that both entry points describe stays within what the 2.x one can.
  UINTN Limit = SmbiosProducerTableLimit(Base.size());
  SMBIOS_CHANGE_APPLY_COUNTS Counted;
  SmbiosChangeRegionApply(Changed, Limit, &Counted);
  if (Counts != NULL) {
    *Counts = Counted;
  }
  UINTN Length;
  std::string Error;
  // Handles may repeat as in the base table; the end-of-table structure must stay.
  SMBIOS_TABLE_QUIRKS Quirks;
  if (!SmbiosTableCheck(Changed.data(), Changed.size(), &Length, &Error, &Quirks) || Quirks.EndMissing) {
    *Warning = "the flash change records give no sound table (" +
               (Error.empty() ? std::string("no end-of-table structure (type 127)") : Error) +
               "); booting the base table";
    if (Counts != NULL) {
      Counts->Applied = 0;
    }
    return Base;
  }
  if (Counted.Applied < Counted.Records) {
    *Warning = std::to_string(Counted.Records - Counted.Applied) + " of " + std::to_string(Counted.Records) +
               " flash change records do not apply to the base table and are skipped";
  }
  Changed.resize(Length);
  return Changed;
}
