// Writes the seed inputs of every fuzz target, built from the system's own writers so that they follow
// the formats: FuzzSeeds DIRECTORY makes DIRECTORY/<Target>/seed-N.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FirmwareImageLayout.h"
#include "FirmwareVolumeFixture.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "FuzzSupport.h"
#include "MachineConfig.h"
#include "MachineMemory.h"
#include "PasswordStore.h"
#include "PnpSmbios.h"
#include "SetupItemsBuilder.h"
#include "ServicesLib.h"
#include "SetupItemsCache.h"
#include "SmbiosProducer.h"
#include "SmbiosLib.h"
#include "SmbiosQuirkTables.h"
#include "SmbiosTable.h"
#include "SmbiosView.h"
#include "VariableStore.h"

namespace {

typedef std::vector<UINT8> BYTES;

std::filesystem::path mDirectory;
BOOLEAN mFailed = FALSE;

VOID Write(const char *Target, const std::vector<BYTES> &Seeds) {
  std::filesystem::path Folder = mDirectory / Target;
  std::error_code Error;
  std::filesystem::create_directories(Folder, Error);
  for (size_t Index = 0; Index < Seeds.size(); Index++) {
    std::filesystem::path Path = Folder / ("seed-" + std::to_string(Index));
    std::ofstream Stream(Path, std::ios::binary | std::ios::trunc);
    Stream.write((const char *)Seeds[Index].data(), (std::streamsize)Seeds[Index].size());
    if (!Stream) {
      fprintf(stderr, "FuzzSeeds: cannot write %s\n", Path.c_str());
      mFailed = TRUE;
    }
  }
}

BYTES Text(const std::string &Value) { return BYTES(Value.begin(), Value.end()); }

VOID Put(BYTES *Bytes, UINT64 Value, UINTN Width) {
  for (UINTN Index = 0; Index < Width; Index++) {
    Bytes->push_back((UINT8)(Value >> (8 * Index)));
  }
}

VOID Append(BYTES *Bytes, const BYTES &More) { Bytes->insert(Bytes->end(), More.begin(), More.end()); }

typedef struct {
  UINTN Offset;
  UINT8 Type;
  UINT8 Length;
  UINT16 Handle;
  UINTN Size;  // with its strings
} STRUCTURE;

std::vector<STRUCTURE> Structures(const BYTES &Table) {
  std::vector<STRUCTURE> Found;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  while (SmbiosWalkNext(&Walk)) {
    const UINT8 *Structure = Walk.Structure;
    Found.push_back(
        {Walk.Offset, Structure[0], Structure[1], (UINT16)(Structure[2] | (Structure[3] << 8)), Walk.Size});
  }
  return Found;
}

STRUCTURE FirstOfType(const BYTES &Table, UINT8 Type) {
  for (const STRUCTURE &Structure : Structures(Table)) {
    if (Structure.Type == Type) {
      return Structure;
    }
  }
  return {0, Type, 0, 0, 0};
}

BYTES Change(UINT8 Command, UINT8 FieldOffset, const STRUCTURE &Target, const BYTES &Data = {}, UINT32 Mask = 0,
             UINT32 Value = 0) {
  BYTES Bytes = {Command, FieldOffset};
  Put(&Bytes, Mask, 4);
  Put(&Bytes, Value, 4);
  Put(&Bytes, Data.size(), 2);
  Bytes.push_back(Target.Type);
  Bytes.push_back(Target.Length);
  Put(&Bytes, Target.Handle, 2);
  Append(&Bytes, Data);
  return Bytes;
}

BYTES String(const std::string &Value) {
  BYTES Bytes = Text(Value);
  Bytes.push_back(0);
  return Bytes;
}

BYTES Record(const BYTES &Change) {
  BYTES Bytes = {0xAA, 0x55};
  Put(&Bytes, Change.size() + 4, 2);
  Append(&Bytes, Change);
  return Bytes;
}

// One request of the handler target: the caller, "$BSB", the function, five pointers, control, blob.
BYTES Request(UINT8 Function, const std::vector<std::pair<UINT8, UINT16>> &Pointers, UINT8 Control, const BYTES &Blob) {
  BYTES Bytes = {1, 0, Function};
  for (UINTN Index = 0; Index < 5; Index++) {
    std::pair<UINT8, UINT16> Pointer = Index < Pointers.size() ? Pointers[Index] : std::make_pair((UINT8)2, (UINT16)0);
    Bytes.push_back(Pointer.first);
    Put(&Bytes, Pointer.second, 2);
  }
  Bytes.push_back(Control);
  Put(&Bytes, Blob.size(), 2);
  Append(&Bytes, Blob);
  return Bytes;
}

BYTES Requests(UINT8 Flags, const std::vector<BYTES> &List) {
  BYTES Bytes = {Flags, (UINT8)(List.size() - 1)};
  for (const BYTES &One : List) {
    Append(&Bytes, One);
  }
  return Bytes;
}

// The region, then the spare (sealed or not), then the rest of the input.
BYTES WithRegion(const BYTES &Region, const BYTES &Rest, const BYTES &Spare = {}, BOOLEAN Sealed = FALSE) {
  BYTES Bytes;
  Put(&Bytes, Region.size(), 2);
  Append(&Bytes, Region);
  Bytes.push_back(Sealed ? 1 : 0);
  Put(&Bytes, Spare.size(), 2);
  Append(&Bytes, Spare);
  Append(&Bytes, Rest);
  return Bytes;
}

}  // namespace

int main(int ArgumentCount, char **Arguments) {
  if (ArgumentCount != 2) {
    fprintf(stderr, "usage: FuzzSeeds DIRECTORY\n");
    return 2;
  }
  mDirectory = Arguments[1];
  const BYTES Sample = SmbiosSampleTable();
  const SMBIOS_TABLE_VERSION Version2 = {2, 8, 0};
  const STRUCTURE System = FirstOfType(Sample, 1);
  const STRUCTURE Chassis = FirstOfType(Sample, 3);
  const STRUCTURE Oem = FirstOfType(Sample, 11);

  // Real firmware's quirks: each dump, and its table as the file holds it.
  std::vector<BYTES> Dumps = {SmbiosDumpBuild(&gSmbiosSampleVersion, Sample), SmbiosDumpBuild(&Version2, Sample)};
  std::vector<BYTES> Tables = {Sample, BYTES(Sample.end() - 6, Sample.end())};
  BYTES Repeated;
  for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
    Dumps.push_back(Quirk.Dump);
    Tables.push_back(BYTES(Quirk.Dump.begin() + SMBIOS_DUMP_TABLE_OFFSET, Quirk.Dump.end()));
    if (Quirk.Name == std::string("repeated handles")) {
      Repeated = Quirk.Table;
    }
  }
  Write("SmbiosDump", Dumps);
  Write("SmbiosTableCheck", Tables);

  MACHINE_CONFIG Config;
  MachineConfigDefaults(&Config);
  std::string Defaults = MachineConfigFormat(&Config);
  Config.IgnoredSubFunctions = {0x12, 0x83};
  Config.SmiCommandPort = 0x100B2;
  Write("MachineConfig", {Text(Defaults), Text(MachineConfigFormat(&Config))});

  HOST_RUNTIME_BACKEND Backend = {};
  VariableStoreBackend(&Backend);
  VariableStoreClear();
  CHAR16 Name1[] = u"BiosUpdateOptions";
  CHAR16 Name2[] = u"Scratch";
  UINT8 Value1[] = {1, 2, 3, 4};
  UINT8 Value2[] = {9};
  Backend.SetVariable(Name1, &gEfiGlobalVariableGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                      sizeof(Value1), Value1);
  Backend.SetVariable(Name2, &gEfiGlobalVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(Value2), Value2);
  BYTES NonVolatile = {0};
  Append(&NonVolatile, VariableStoreEncode(TRUE));
  BYTES Volatile = VariableStoreEncode(FALSE);
  BYTES Unsummed = {1};
  Append(&Unsummed, BYTES(Volatile.begin(), Volatile.end() - 4));
  Write("VariableStore", {NonVolatile, Unsummed});

  Write("PasswordStore",
        {Text("# passwords\nadmin pbkdf2-sha256 20000 00112233445566778899aabbccddeeff "
              "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"
              "poweron pbkdf2-sha256 1 ffeeddccbbaa99887766554433221100 "
              "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100\n"),
         Text("")});

  // Producer: add a record, change its string, remove another, publish.
  BYTES Producer = {7, 0};
  Put(&Producer, 0xFFFE, 2);
  BYTES Added = {0xC8, 6, 0, 0, 1, 0};
  Append(&Added, String("Added"));
  Added.push_back(0);
  Put(&Producer, Added.size(), 2);
  Append(&Producer, Added);
  Append(&Producer, {1, 1, 1, 4, 'N', 'a', 'm', 'e', 2, 3, 3});
  // Without its end-of-table record the sample's records and one long one fill the 2.x limit to the byte.
  UINTN Rest = 0xFFFF - (Sample.size() - 6) - 6;
  BYTES Full = {2 | 4, 2, (UINT8)(Structures(Sample).size() - 1), 4};
  Put(&Full, 0xFFFE, 2);
  Full.push_back(0xC8);
  Put(&Full, Rest, 2);
  Full.push_back('A');
  // A small table with a repeated handle, loaded: change a string of the handle, remove a record, publish.
  // (Kept small: every operation republishes and checks the whole table.)
  BYTES Twice = {0xC8, 5, 0x40, 0, 1, 'a', 0, 0, 0xC9, 4, 0x41, 0, 0, 0, 0xC8, 5, 0x40, 0, 1, 'b', 0, 0,
                 SMBIOS_TYPE_END_OF_TABLE, 4, 0x42, 0, 0, 0};
  BYTES Repeats = {8 | 4};
  Put(&Repeats, Twice.size(), 2);
  Append(&Repeats, Twice);
  Append(&Repeats, {1, 2, 1, 3, 'N', 'e', 'w', 2, 0, 3});
  Write("SmbiosProducer", {Producer, {0}, Full, Repeats});

  // The running memory of a producer that published the sample table, with and without legacy copies; the
  // same with its check value to be mended, and a record cut short.
  std::vector<BYTES> Running;
  FuzzHostStart();
  for (BOOLEAN Legacy : {FALSE, TRUE}) {
    HostMemoryReset();
    ServicesLibInit(nullptr, HostSystemTableInit());
    if (EFI_ERROR(SmbiosProducerStart(&gSmbiosSampleVersion, Legacy, FALSE)) ||
        EFI_ERROR(SmbiosProducerLoadTable(Sample)) || EFI_ERROR(SmbiosProducerPublish())) {
      fprintf(stderr, "FuzzSeeds: the sample table is not published\n");
      return 1;
    }
    MACHINE_MEMORY Memory;
    MachineMemoryCapture(&Memory);
    BYTES Seed = {(UINT8)(Legacy ? 2 : 0)};
    Append(&Seed, MachineMemoryEncode(&Memory));
    Running.push_back(Seed);
  }
  BYTES Mended = Running[1];
  Mended[0] |= 1;
  Running.push_back(Mended);
  // The first record's size, one byte short: the last block holds the records.
  BYTES Short = Mended;
  Short[Short.size() - 8 - (Sample.size() + 4 * Structures(Sample).size())]--;
  Running.push_back(Short);
  Write("MachineMemory", Running);

  // Views: every structure of the sample table, full view and a field, as 3.3 and as 2.6.
  std::vector<BYTES> Views;
  for (const STRUCTURE &Structure : Structures(Sample)) {
    for (UINT8 Minor : {3, 6}) {
      BYTES Seed = {(UINT8)(Minor == 3 ? 3 : 2), Minor, 2, 0, 0x10, 0};
      Put(&Seed, Structure.Offset, 2);
      Append(&Seed, Sample);
      Views.push_back(Seed);
    }
  }
  // The BIOS, system, chassis and small system types: keys that print other lines than their rows or
  // name an entry, at 2.0 and 3.3; and each type as a bare header, all of its fields past its Length.
  const UINT8 SystemTypes[] = {0, 1, 2, 3, 11, 12, 13, 14, 15, 23, 24, 25, 30, 32};
  for (const STRUCTURE &Structure : Structures(Sample)) {
    if (std::find(std::begin(SystemTypes), std::end(SystemTypes), Structure.Type) == std::end(SystemTypes)) {
      continue;
    }
    for (UINT8 Key : {1, 4, 9, 19, 23}) {
      for (UINT8 Minor : {0, 3}) {
        BYTES Seed = {(UINT8)(Minor == 3 ? 3 : 2), Minor, 2, 0, Key, 0};
        Put(&Seed, Structure.Offset, 2);
        Append(&Seed, Sample);
        Views.push_back(Seed);
      }
    }
  }
  for (UINT8 Type : SystemTypes) {
    BYTES Seed = {3, 3, 2, 0, 5, 0};
    Put(&Seed, 0, 2);
    Append(&Seed, {Type, 4, 0, 2, 'x', 0, 0, 127, 4, 1, 2, 0, 0});
    Views.push_back(Seed);
  }
  // The views whose names or lines change with the version (types 8, 9, 27) at the codes where they
  // change, and the keys that print a bit list or take a device number.
  struct {
    UINT8 Type;
    UINT8 Key;
  } const ViewKeys[] = {{8, 5}, {9, 11}, {9, 16}, {10, 0}, {10, 1}, {27, 14}, {39, 14}, {41, 10}};
  for (const auto &ViewKey : ViewKeys) {
    for (UINT8 Code : {20, 32, 37}) {
      BYTES Seed = {(UINT8)(Code / 10), (UINT8)(Code % 10), 2, 0, ViewKey.Key, 0};
      Put(&Seed, FirstOfType(Sample, ViewKey.Type).Offset, 2);
      Append(&Seed, Sample);
      Views.push_back(Seed);
    }
  }
  // And each of them as a bare header.
  for (UINT8 Type : {8, 9, 10, 21, 22, 26, 27, 28, 34, 35, 36, 38, 39, 40, 41}) {
    BYTES Seed = {3, 3, 2, 0, 4, 0};
    Put(&Seed, 0, 2);
    Append(&Seed, {Type, 4, 0, 2, 'x', 0, 0, 127, 4, 1, 2, 0, 0});
    Views.push_back(Seed);
  }
  // Structures shorter than the sample's: each Length that a view's type defines, strings kept, alone
  // in a table, their first key and the key just past the Length.
  for (const STRUCTURE &Structure : Structures(Sample)) {
    const VIEW_REGISTRY_ROW *Row = FindViewRow(Structure.Type);
    for (UINTN Index = 0; Row != nullptr && Row->View != nullptr && Index < Row->View->LengthCount; Index++) {
      UINT8 Length = Row->View->Lengths[Index].Length;
      if (Length >= Structure.Length) {
        continue;
      }
      BYTES Short(Sample.begin() + (INTN)Structure.Offset, Sample.begin() + (INTN)(Structure.Offset + Length));
      Short[1] = Length;
      Short.insert(Short.end(), Sample.begin() + (INTN)(Structure.Offset + Structure.Length),
                   Sample.begin() + (INTN)(Structure.Offset + Structure.Size));
      Append(&Short, {127, 4, 0xFF, 0xFE, 0, 0});
      for (UINT8 Key : {(UINT8)4, Length}) {
        BYTES Seed = {3, 3, 2, 0, Key, 0, 0, 0};
        Append(&Seed, Short);
        Views.push_back(Seed);
      }
    }
  }
  Write("View", Views);

  // Handler: presence, information, a walk from handle 0, string, block, byte, add and delete changes.
  const UINT8 Mailbox = 0;
  const UINT8 Scratch = 4;
  BYTES Product = Change(DMI_STRING_CHANGE, 0x05, System, String("Fuzzed Product"));
  BYTES Uuid = Change(DMI_BLOCK_CHANGE, 0x08, System, BYTES(16, 0x5A));
  BYTES ChassisType = Change(DMI_BYTE_CHANGE, 0x05, Chassis, {}, 0x80, 0x17);
  BYTES OemString = Change(DMI_STRING_CHANGE, 1, Oem, String("Oem"));
  STRUCTURE NewOne = {0, 0xC8, 6, 0x50};
  BYTES Add = Change(DMI_ADD_STRUCTURE, 0, NewOne, {1, 2, 'x', 0, 0});
  BYTES Delete = Change(DMI_DELETE_STRUCTURE, 0, NewOne);
  std::vector<std::pair<UINT8, UINT16>> Info = {{Scratch, 0}, {Scratch, 0x10}, {Scratch, 0x20}, {Scratch, 0x30},
                                               {Scratch, 0x40}};
  std::vector<std::pair<UINT8, UINT16>> Get = {{Mailbox, 0x2A}, {Mailbox, 0x2C}};
  std::vector<std::pair<UINT8, UINT16>> Set = {{Mailbox, 0x2B}};
  // A table that repeats the processor's handle: a walk from handle 0 and a change of that processor.
  const STRUCTURE Processor = {0, 4, 0x30, 0x40};
  BYTES RepeatedRequests = Requests(
      7 | 8, {Request(1, Get, 0, {0x40, 0}), Request(2, Set, 1, Change(DMI_STRING_CHANGE, 0x04, Processor, String("Socket")))});
  Append(&RepeatedRequests, Repeated);
  Write("PnpHandler",
        {Requests(7, {Request(3, {}, 0, {}), Request(0, Info, 0, {})}),
         Requests(7, {Request(1, Get, 0, {0, 0}), Request(1, Get, 0, {0, 0})}),
         Requests(7, {Request(2, Set, 1, Product), Request(2, Set, 1, Uuid), Request(2, Set, 1, ChassisType)}),
         Requests(6, {Request(2, Set, 1, OemString), Request(2, Set, 0, Product)}),
         Requests(7, {Request(2, Set, 1, Add), Request(2, Set, 1, Delete)}),
         RepeatedRequests});

  BYTES TwoRecords = Record(Product);
  Append(&TwoRecords, Record(ChassisType));
  // The last two lose the power in the middle of an append and of a rewrite.
  BYTES CutAppend = Uuid;
  CutAppend.push_back(3);
  BYTES OtherProduct = Change(DMI_STRING_CHANGE, 0x05, System, String("Other"));
  BYTES CutRewrite = OtherProduct;
  CutRewrite.push_back(4);
  // A compaction cut after its seal: the spare's list holds.
  Write("ChangeStore", {WithRegion(TwoRecords, Uuid), WithRegion({}, Product), WithRegion(Record(Add), Delete),
                        WithRegion(TwoRecords, CutAppend), WithRegion(TwoRecords, CutRewrite),
                        WithRegion({}, Product, TwoRecords, TRUE)});

  BYTES Region = Record(Product);
  Append(&Region, Record(Uuid));
  Append(&Region, Record(Add));
  Append(&Region, Record(Change(DMI_DELETE_STRUCTURE, 0, Chassis)));
  // Setup items: the sample database through the mailbox and through the sections, and one whose lists run
  // out early (a name limit of 39, the hash index, tool mode 1).
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  if (!SetupDbParseJson(SetupDbSampleJson(), &Description, &Error)) {
    fprintf(stderr, "FuzzSeeds: the sample setup items database: %s\n", Error.c_str());
    return 1;
  }
  SETUP_DB_IMAGE Database = SetupDbBuild(&Description);
  auto SetupSeed = [&](UINT8 Flags, UINTN Cut) {
    BYTES Seed = {Flags};
    Put(&Seed, 0x1234500000003ULL, 8);
    for (const BYTES *List : {&Database.Tables, &Database.Names, &Database.Options, &Database.Comments,
                              &Database.OptionTexts}) {
      UINTN Length = List == &Database.Tables ? List->size() : List->size() - Cut;
      Put(&Seed, Length, 2);
      Seed.insert(Seed.end(), List->begin(), List->begin() + (std::ptrdiff_t)Length);
    }
    for (const BYTES &Default : Database.Defaults) {
      Put(&Seed, Default.size(), 2);
      Append(&Seed, Default);
    }
    return Seed;
  };
  Write("SetupItemsDb", {SetupSeed(0, 0), SetupSeed(1, 0), SetupSeed(14, 5)});
  // The cache of the sample's database, whole (mode 0) and after the header the fuzzer's mode 1 adds.
  const SETUP_ITEMS_CACHE_KEY CacheKey = {100, 1, 2, 3, 4, 5, 6};
  BYTES Cache = {0};
  Append(&Cache, SetupItemsCacheEncode(&CacheKey, &Database));
  SETUP_DB_IMAGE NoDatabase;
  const UINTN CacheHeader = SetupItemsCacheEncode(&CacheKey, &NoDatabase).size() - 6 * sizeof(UINT64);
  BYTES Lists = {1};
  Lists.insert(Lists.end(), Cache.begin() + 1 + (std::ptrdiff_t)CacheHeader, Cache.end());
  Write("SetupItemsCache", {Cache, Lists, BYTES{1, 0, 0}});
  // The stub's database file: the sample's sections, with padding at the end, and cut inside a head.
  BYTES Stream = SetupDbSectionStream(&Database);
  BYTES Padded = Stream;
  while (Padded.size() % 4 != 0) {
    Padded.push_back(0);
  }
  BYTES Cut(Stream.begin(), Stream.begin() + 2);
  Write("StubSections", {Stream, Padded, Cut, BYTES{8, 0, 0, 0x19, 1, 2, 3, 4, 0, 0, 0, 0x10}});
  // The flash tool's policy: the sample database whole, without its option records, and with both
  // policy items set.
  auto PolicySeed = [&](UINT8 Flags, BOOLEAN Set) {
    BYTES Seed = {Flags};
    for (const BYTES *List : {&Database.Tables, &Database.Names, &Database.Options}) {
      Put(&Seed, List->size(), 2);
      Append(&Seed, *List);
    }
    for (BYTES Default : Database.Defaults) {
      if (Set && Default.size() > 8) {
        Default[7] = 1;
        Default[8] = 1;
      }
      Put(&Seed, Default.size(), 2);
      Append(&Seed, Default);
    }
    return Seed;
  };
  Write("UpdatePolicy", {PolicySeed(0, FALSE), PolicySeed(0, TRUE), PolicySeed(2, TRUE)});
  // Firmware images: small ones with a table of every kind of block and a BIOS id, newer and older, and a
  // flash too small for the table.
  auto Image = [&](const char *Version, UINT32 Count) {
    BYTES Bytes(0x800, 0xFF);
    auto At = [&](UINTN Offset, UINT64 Value, UINTN Width) {
      for (UINTN Index = 0; Index < Width; Index++) {
        Bytes[Offset + Index] = (UINT8)(Value >> (8 * Index));
      }
    };
    At(0x20, BIOS_INFO_SIGNATURE, 4);
    At(0x20 + 0x14, 0x1000, 8);
    At(0x20 + 0x24, Count, 4);
    const UINT32 Types[] = {1, 3, 5, 6, 7, 9, 0x81, 0x0A};
    for (UINTN Index = 0; Index < 8; Index++) {
      UINTN Entry = 0x20 + 0x38 + Index * 0x58;
      At(Entry, Types[Index], 4);
      At(Entry + 4, 0x1000 + 0x400 + Index * 0x80, 8);
      At(Entry + 0x0C, 0x80, 8);
      At(Entry + 0x18, 'B', 2);
      At(Entry + 0x1A, 0, 2);
    }
    // FvMain at 480h: its BIOS id at 4A0h.
    At(0x4A0, BIOS_ID_SIGNATURE, 8);
    for (UINTN Char = 0; Char < 4; Char++) {
      At(0x4A0 + 0x24 + 2 * Char, (UINT8)Version[Char], 2);
    }
    return Bytes;
  };
  auto ImageSeed = [&](UINT8 Flags, UINT32 FlashSize, const BYTES &New, const BYTES &Current) {
    BYTES Seed = {Flags};
    Put(&Seed, FlashSize, 4);
    Put(&Seed, New.size(), 2);
    Append(&Seed, New);
    Append(&Seed, Current);
    return Seed;
  };
  const std::vector<BYTES> ImageSeeds = {ImageSeed(0, 0, Image("0101", 8), Image("0100", 8)),
                                         ImageSeed(1, 0x800, Image("0100", 8), Image("0100", 8)),
                                         ImageSeed(1, 0x500, Image("0099", 8), Image("0100", 3)),
                                         ImageSeed(0, 0, Image("0100", 40), Image("0100", 0))};
  Write("FirmwareImage", ImageSeeds);
  // The firmware's check reads the same shapes: its flash is the current copy; flag 2 skips the id.
  std::vector<BYTES> StubSeeds = ImageSeeds;
  StubSeeds.push_back(ImageSeed(2, 0, Image("0100", 8), Image("0100", 8)));
  Write("FirmwareImageCheck", StubSeeds);
  // The update commands and the event log over a part of 4 KiB pieces: the small image into a part that
  // holds it, one too small for it, and every command; a log area with a header and records.
  auto FlashSeed = [&](UINT8 Command, UINT16 Pieces, const BYTES &Bytes) {
    BYTES Seed = {Command};
    Put(&Seed, Pieces, 2);
    Append(&Seed, Bytes);
    return Seed;
  };
  BYTES Log(0x10000, 0xFF);
  const BYTES LogHeader = {0, 0, 0, 0, 0, 0x60, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::copy(LogHeader.begin(), LogHeader.end(), Log.begin());
  std::fill(Log.begin() + 0x10, Log.begin() + 0x10 + 3 * 0x14, 0x08);
  std::vector<BYTES> FlashSeeds;
  for (UINT8 Command = 0; Command < 6; Command++) {
    FlashSeeds.push_back(FlashSeed(Command, 1, Image("0100", 8)));
  }
  BYTES Beyond = Image("0100", 8);
  Beyond.resize(0x11000, 0x5A);
  FlashSeeds.push_back(FlashSeed(0, 0x10, Beyond));
  FlashSeeds.push_back(FlashSeed(6, 0x10, Log));
  FlashSeeds.push_back(FlashSeed(6, 0x10, BYTES(0x10000, 0xFF)));
  Write("FlashUpdate", FlashSeeds);
  // Banks: a firmware with erased space after its code and zeros after that; one of one value only; one
  // with a BiosInfo signature inside; one that leaves no room for the layout.
  BYTES Code(0xC000, 0x11);
  std::fill(Code.begin() + 0x8000, Code.end(), 0xFF);
  BYTES Signed = Code;
  const char Signature[] = "$BI$";
  std::copy(Signature, Signature + 4, Signed.begin() + 0x1001);
  BYTES Crowded(0x18000, 0x22);
  BYTES Bank = {0};
  Append(&Bank, Code);
  BYTES SignedBank = {0};
  Append(&SignedBank, Signed);
  BYTES FullBank = {0xFF};
  Append(&FullBank, Crowded);
  Write("BankImage", {Bank, BYTES{0xFF}, SignedBank, FullBank});
  Write("ChangeConsumer", {WithRegion(Region, Sample), WithRegion(Record(OemString), Sample),
                           WithRegion({}, Sample, Region, TRUE)});

  // Configuration files: a dump of the fuzz target's machine with other values, the same as UTF-16LE with
  // CR LF, and the rules of the format at their edges.
  const std::string Dump =
      "Delay = 0x7; ( 0x0 ~ 0xA ) Seconds\n"
      "Mode = 0x2; ( 0x0 = Zero 0x1 = One 0x2 = Two )\n"
      "Flag = 0x1; ( 0x0 0x1 )\nWord = 0x1234; ( 0x0 ~ 0xFFFF )\nThree = 0x30201;\n"
      "Order = 01 02 03;\n;Order01 = A;\n;Order02 = B;\n;Order03 = C;\n"
      "Pair = 0001 0100;\nBig = 0xFEDCBA9876543210; ( 0x0 ~ 0xFFFFFFFFFFFFFFFF )\n"
      "Wide4 = FFFFFFFFFFFFFFFF 0000000000000003 0000000100000002 0000000000000001;\n"
      "BootOrder = 0002 0001\n;Boot0002 = USB\n;Boot0001 = Disk\n"
      "UefiBootGroupOrder = ODD HDD USB_DISK;\nLegacyBootGroupOrder = HDD ODD;\n"
      "PlatformLang = fr-FR;(en-US;fr-FR;de-DE)\n";
  BYTES Wide = {0xFF, 0xFE};
  for (char Char : Dump) {
    if (Char == '\n') {
      Append(&Wide, {'\r', 0});
    }
    Append(&Wide, {(UINT8)Char, 0});
  }
  Write("ConfigFile", {Text(Dump), Wide,
                       Text("Word =12;\rWord = 0X00aBz;\r\n;Delay = 0x1;\nDe;lay = 0x2;\nBig = 0x10000000000000000;\n"
                            "Order =  03 01 02 ;\nWord = 1 2;\nBootOrder = 0004 0000 10001\nPlatformLang =fr-FR;\n"
                            "UefiBootGroupOrder = PXE HDD ODD\nNope = 0x1;")});

  // Boot options: ordinary, hidden, inactive, too short, without the NUL of their description, with a
  // line end in it, and a BootOrder that names them twice and one that does not exist.
  auto BootOption = [](UINT16 Number, const BYTES &Bytes) {
    BYTES Seed;
    Put(&Seed, Number, 2);
    Put(&Seed, Bytes.size(), 2);
    Append(&Seed, Bytes);
    return Seed;
  };
  BYTES Boot = {1, 7};
  Append(&Boot, BootOption(1, {1, 0, 0, 0, 4, 0, 'D', 0, 0, 0, 0x7F, 0xFF, 4, 0}));
  Append(&Boot, BootOption(0, {9, 0, 0, 0, 4, 0, 'S', 0, 0, 0, 0x7F, 0xFF, 4, 0}));
  Append(&Boot, BootOption(4, {0, 0, 0, 0, 4, 0, 'N', 0, 0, 0}));
  Append(&Boot, BootOption(5, {1, 0}));
  Append(&Boot, BootOption(6, {1, 0, 0, 0, 0xFF, 0xFF, 'A', 0, 'B', 0}));
  Append(&Boot, BootOption(7, {1, 0, 0, 0, 4, 0, 'x', 0, '\n', 0, 'y', 0, 0, 0}));
  Append(&Boot, BootOption(0xAB, {1, 0, 0, 0, 4, 0}));
  BYTES Odd = Boot;
  for (UINT16 Number : {1, 0, 4, 5, 6, 7, 0xAB, 1, 9}) {
    Put(&Boot, Number, 2);
  }
  Append(&Odd, {1, 0, 0, 0, 6});
  Write("BootOrder", {Boot, Odd, BYTES{0, 0, 1, 0}});
  // The firmware-volume tool: the small OVMF-shaped firmware, cut inside its compressed section, and
  // with its DXE volume's core file gone.
  FV_FIXTURE Firmware = FixtureFirmware();
  BYTES CutFirmware(Firmware.Image.begin(), Firmware.Image.begin() + 0x200);
  Write("FirmwareVolume", {Firmware.Image, CutFirmware, FixtureVolume(0x1000, {})});
  return mFailed ? 1 : 0;
}
