// EFI_SMBIOS_PROTOCOL of the machine and the tables it publishes.
#include <algorithm>
#include <cstring>

#include "EmulationTestSupport.h"
#include "MachineFixture.h"
#include "SmbiosProducer.h"
#include "SmbiosQuirkTables.h"
#include "SmmEnvironment.h"

namespace {

// Drives the machine's SMBIOS protocol and compares what callers see through GetNext with the
// tables published in memory for the 2.x and 3.0 entry points. The fixture boots the machine;
// tests then add, update or remove records, or change the settings or the base table and call
// Reboot, because those are taken up at boot. CheckPublication returns an empty string when the
// published state is in order, and is called after most changes. RepeatedHandleTest runs the same
// protocol on a base table in which two records share a handle.
class SmbiosProducerTest : public MachineFixture {
 protected:
  EFI_SMBIOS_PROTOCOL *Smbios() { return SmbiosProducerProtocol(); }

  // Starts a walk at the reserved handle, which asks GetNext for the first record, and stops at
  // the first match. The result is nullptr when the walk ends without one. The pointer leads into
  // the producer's own record, not to a copy.
  EFI_SMBIOS_TABLE_HEADER *Find(UINT16 Handle) {
    EFI_SMBIOS_HANDLE Cursor = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
    while (Smbios()->GetNext(Smbios(), &Cursor, nullptr, &Record, nullptr) == EFI_SUCCESS) {
      if (Cursor == Handle) {
        return Record;
      }
    }
    return nullptr;
  }

  // String n (1-based) of a record, "" when absent.
  std::string StringOf(UINT16 Handle, UINTN Number) {
    // Strings begin right after the formatted area, whose size is the header's Length. The handle
    // must exist, since the result of Find is used without a test.
    const CHAR8 *Text = (const CHAR8 *)Find(Handle) + Find(Handle)->Length;
    // An empty string marks the end of the set, so a Number past the last string, or 0, falls out
    // of the loop.
    for (UINTN Index = 1; *Text != 0; Index++) {
      if (Index == Number) {
        return Text;
      }
      Text += strlen(Text) + 1;
    }
    return "";
  }

  // A record of Type with one string of Length characters.
  std::vector<UINT8> MakeRecord(UINT8 Type, UINTN StringLength) {
    // The fifth byte is a string number that refers to string 1. The handle stays 0 for the caller
    // or Add to settle. The whole record takes StringLength + 7 bytes: 5 formatted, the string,
    // its NUL and the closing NUL.
    std::vector<UINT8> Bytes = {Type, 5, 0, 0, 1};
    Bytes.insert(Bytes.end(), StringLength, 'x');
    Bytes.push_back(0);
    Bytes.push_back(0);
    return Bytes;
  }
};

TEST_F(SmbiosProducerTest, GetNextWalksTheTableAndFiltersByType) {
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE Type = 7;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  std::vector<UINT16> Caches;
  while (Smbios()->GetNext(Smbios(), &Handle, &Type, &Record, nullptr) == EFI_SUCCESS) {
    EXPECT_EQ(Record->Type, 7);
    EXPECT_EQ(Record->Handle, Handle);
    Caches.push_back(Handle);
  }
  EXPECT_EQ(Caches, (std::vector<UINT16>{4, 5, 6}));
  // The call that finds nothing more puts the reserved handle back, so the same variable could
  // start a new walk.
  EXPECT_EQ(Handle, SMBIOS_HANDLE_PI_RESERVED);

  UINTN Count = 0;
  Handle = SMBIOS_HANDLE_PI_RESERVED;
  while (Smbios()->GetNext(Smbios(), &Handle, nullptr, &Record, nullptr) == EFI_SUCCESS) {
    Count++;
  }
  EXPECT_EQ(Count, TableStructures(SmbiosSampleTable()).size());
  // The failing last call leaves Record alone; it still points to the end record that the call
  // before it returned.
  EXPECT_EQ(Record->Type, SMBIOS_TYPE_END_OF_TABLE);

  // A handle that no record holds gives no place to go on from, which is reported as not found and
  // not as a fresh start.
  Handle = 0x7000;
  EXPECT_EQ(Smbios()->GetNext(Smbios(), &Handle, nullptr, &Record, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Smbios()->GetNext(Smbios(), nullptr, nullptr, &Record, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Smbios()->MajorVersion, 3);
  EXPECT_EQ(Smbios()->MinorVersion, 3);
}

TEST_F(SmbiosProducerTest, AddAssignsAFreeHandleAndPlacesTheRecordBeforeTheEnd) {
  std::vector<UINT8> Bytes = MakeRecord(0xC8, 5);
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  ASSERT_EQ(Smbios()->Add(Smbios(), nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Bytes.data()), EFI_SUCCESS);
  // The sample uses handles up to 0011h, its end record included, so the next free one is 0012h.
  EXPECT_EQ(Handle, 0x0012);
  std::vector<std::pair<UINT8, UINT16>> Structures = TableStructures(Table3());
  ASSERT_GE(Structures.size(), 2u);
  // The last place belongs to the end record, so the new record is expected second to last.
  EXPECT_EQ(Structures[Structures.size() - 2], (std::pair<UINT8, UINT16>{0xC8, 0x0012}));
  EXPECT_EQ(Structures.back().first, SMBIOS_TYPE_END_OF_TABLE);
  // The 2.x entry point's count must follow the change; it includes the end record.
  EXPECT_EQ(EntryPoint2()->NumberOfSmbiosStructures, TableStructures(SmbiosSampleTable()).size() + 1);
  EXPECT_EQ(CheckPublication(), "");

  EFI_SMBIOS_HANDLE Taken = 0x0003;
  EXPECT_EQ(Smbios()->Add(Smbios(), nullptr, &Taken, (EFI_SMBIOS_TABLE_HEADER *)Bytes.data()), EFI_ALREADY_STARTED);
  // A length of 2 is less than the 4-byte header every structure starts with.
  UINT8 Short[] = {0xC9, 2, 0, 0, 0, 0};
  Handle = SMBIOS_HANDLE_PI_RESERVED;
  EXPECT_EQ(Smbios()->Add(Smbios(), nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Short), EFI_INVALID_PARAMETER);
  // The table has its end already: a second one would lie past it, published and never read.
  UINT8 End[] = {SMBIOS_TYPE_END_OF_TABLE, 4, 0, 0, 0, 0};
  Handle = SMBIOS_HANDLE_PI_RESERVED;
  EXPECT_EQ(Smbios()->Add(Smbios(), nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)End), EFI_INVALID_PARAMETER);
  EXPECT_EQ(CheckPublication(), "");
}

TEST_F(SmbiosProducerTest, LoadTableAddsInTableOrderBeforeTheEndAndRefusesWhatDoesNotFit) {
  // Puts the handle into bytes 2 and 3, low byte first, as SMBIOS stores it: 7101h becomes 01h,
  // 71h.
  auto Record = [this](UINT16 Handle, UINT8 Type, UINTN StringLength) {
    std::vector<UINT8> Bytes = MakeRecord(Type, StringLength);
    Bytes[2] = (UINT8)Handle;
    Bytes[3] = (UINT8)(Handle >> 8);
    return Bytes;
  };
  auto TableOf = [](const std::vector<std::vector<UINT8>> &Records) {
    std::vector<UINT8> Table;
    for (const std::vector<UINT8> &Bytes : Records) {
      Table.insert(Table.end(), Bytes.begin(), Bytes.end());
    }
    return Table;
  };
  // Every record, end records too, as GetNext walks them.
  auto Records = [this]() {
    std::vector<std::pair<UINT8, UINT16>> Found;
    EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TABLE_HEADER *Header = nullptr;
    while (Smbios()->GetNext(Smbios(), &Handle, nullptr, &Header, nullptr) == EFI_SUCCESS) {
      Found.push_back({Header->Type, Handle});
    }
    return Found;
  };
  std::vector<std::pair<UINT8, UINT16>> Before = Records();
  // The new records go before the end record there is, in table order; a new end record goes last,
  // and nothing after it is taken.
  // Handles from 7000h on, which no part of the sample table holds.
  std::vector<UINT8> End = {SMBIOS_TYPE_END_OF_TABLE, 4, 0x02, 0x71, 0, 0};
  // Record 7103h stands behind the end record and is there to be ignored; it must not turn up in
  // the walk below.
  ASSERT_EQ(SmbiosProducerLoadTable(TableOf({Record(0x7100, 0xC8, 3), Record(0x7101, 0xC9, 3), End,
                                             Record(0x7103, 0xCA, 3)})),
            EFI_SUCCESS);
  // Takes the old list without its end record, then adds the two new records, the old end and the
  // new end 7102h. GetNext therefore shows two end records after such a load.
  std::vector<std::pair<UINT8, UINT16>> Expected(Before.begin(), Before.end() - 1);
  Expected.insert(Expected.end(), {{0xC8, 0x7100}, {0xC9, 0x7101}, Before.back(), {SMBIOS_TYPE_END_OF_TABLE, 0x7102}});
  EXPECT_EQ(Records(), Expected);
  EXPECT_EQ(CheckPublication(), "");

  struct {
    std::vector<std::vector<UINT8>> Records;
    EFI_STATUS Status;
  } Refused[] = {
      // A handle taken already is taken again, as real tables repeat them (RepeatedHandleTest).
      {{Record(SMBIOS_HANDLE_PI_RESERVED, 0xC8, 3)}, EFI_VOLUME_CORRUPTED},
      {{Record(0x7300, 0xC8, SMBIOS_PRODUCER_TABLE_MAX)}, EFI_OUT_OF_RESOURCES},    // past the largest table
  };
  // The second case has a string as long as the largest table, so with the 7 bytes around it the
  // record is too big even for an empty one.
  for (const auto &Case : Refused) {
    EXPECT_EQ(SmbiosProducerLoadTable(TableOf(Case.Records)), Case.Status);
  }
}

TEST_F(SmbiosProducerTest, UpdateStringFollowsTheProtocolRules) {
  // The rows run in order on one machine. The 64-character text is stored first, so the check
  // after the loop also proves that the refused 65-character one did not replace it.
  struct {
    UINT16 Handle;
    UINTN Number;
    std::string Text;
    EFI_STATUS Expected;
  } Cases[] = {
      {0x0001, 2, "Vector X9", EFI_SUCCESS},
      {0x0001, 6, std::string(64, 'a'), EFI_SUCCESS},
      {0x0001, 6, std::string(65, 'a'), EFI_UNSUPPORTED},
      {0x0001, 0, "zero", EFI_NOT_FOUND},
      {0x0001, 7, "beyond the six strings", EFI_NOT_FOUND},
      {0x000B, 1, "type 16 has no strings", EFI_NOT_FOUND},
      {0x0001, 1, "", EFI_UNSUPPORTED},
      {0x7000, 1, "no such handle", EFI_INVALID_PARAMETER},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // The protocol takes handle and string number by pointer, hence the local copies.
    EFI_SMBIOS_HANDLE Handle = Case.Handle;
    UINTN Number = Case.Number;
    EXPECT_EQ(Smbios()->UpdateString(Smbios(), &Handle, &Number, (CHAR8 *)Case.Text.c_str()), Case.Expected);
  }
  // String 1 was the target of the refused empty text and must still read as in the sample.
  EXPECT_EQ(StringOf(1, 1), "Halvane");
  EXPECT_EQ(StringOf(1, 2), "Vector X9");
  EXPECT_EQ(StringOf(1, 6), std::string(64, 'a'));
  std::vector<UINT8> Table = Table3();
  static const char kProduct[] = "Vector X9";
  // Searches the published bytes, not the producer's records. The end pointer is 9 characters on,
  // which leaves the NUL out of the match.
  EXPECT_NE(std::search(Table.begin(), Table.end(), kProduct, kProduct + 9), Table.end());
  EXPECT_EQ(CheckPublication(), "");
}

TEST_F(SmbiosProducerTest, RemoveDropsTheRecordFromThePublishedTables) {
  EXPECT_EQ(Smbios()->Remove(Smbios(), 0x0008), EFI_SUCCESS);
  EXPECT_EQ(Find(0x0008), nullptr);
  // Looks in the 2.x table, while Find above went through the protocol; a removed record has to
  // vanish from both.
  for (auto &Structure : TableStructures(Table2())) {
    EXPECT_NE(Structure.second, 0x0008);
  }
  EXPECT_EQ(Smbios()->Remove(Smbios(), 0x0008), EFI_INVALID_PARAMETER);
  EXPECT_EQ(CheckPublication(), "");
}

TEST_F(SmbiosProducerTest, GrowingPastAPageMovesTheTableButNotTheEntryPoints) {
  SMBIOS_PUBLICATION Before;
  SmbiosProducerPublication(&Before);
  ASSERT_EQ(Before.Table3Pages, 1u);
  // Each record is 67 bytes, so the loop below ends at most 67 bytes past 1000h and the table fits
  // in two pages.
  std::vector<UINT8> Bytes = MakeRecord(0xD0, 60);
  while (SmbiosProducerRecordTable().size() <= 0x1000) {
    EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
    ASSERT_EQ(Smbios()->Add(Smbios(), nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Bytes.data()), EFI_SUCCESS);
    EXPECT_EQ(CheckPublication(), "");
  }
  SMBIOS_PUBLICATION After;
  SmbiosProducerPublication(&After);
  EXPECT_EQ(After.Table3Pages, 2u);
  EXPECT_EQ(After.Table2Pages, 2u);
  // A caller that looked up an entry point earlier may still hold its address, so the table can
  // move to new pages but the entry points must stay.
  EXPECT_EQ(After.EntryPoint2, Before.EntryPoint2);
  EXPECT_EQ(After.EntryPoint3, Before.EntryPoint3);
  EXPECT_EQ(EntryPoint3(), After.EntryPoint3);
  // The rest of the last page is zero: room for the SMM side to grow the table in place.
  const UINT8 *Page = (const UINT8 *)(UINTN)After.Table3;
  UINTN Used = SmbiosProducerRecordTable().size();
  for (UINTN Offset = Used; Offset < 2 * 0x1000; Offset++) {
    ASSERT_EQ(Page[Offset], 0) << Offset;
  }
}

TEST_F(SmbiosProducerTest, LegacyCopiesFollowTheMachineSetting) {
  EXPECT_EQ(memcmp((const VOID *)(UINTN)SMBIOS_LEGACY_ENTRY_POINT_2, "_SM_", 4), 0);
  // The setting is read at boot, so the copies shown by the check above go away with the reboot
  // and not before.
  MachineConfig()->LegacySmbiosCopies = FALSE;
  Reboot();
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  EXPECT_FALSE(Publication.LegacyCopies);
  // No anchor may stay anywhere in the F segment for a search to find.
  for (UINT64 Address = 0xF0000; Address < 0x100000; Address += 16) {
    ASSERT_NE(memcmp((const VOID *)(UINTN)Address, "_SM", 3), 0) << std::hex << Address;
  }
  EXPECT_EQ(CheckPublication(), "");
}

TEST_F(SmbiosProducerTest, ToolInfoRecordCarriesTheMailboxAndTheMachineValues) {
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE Type = TOOL_INFO_RECORD_TYPE;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  ASSERT_EQ(Smbios()->GetNext(Smbios(), &Handle, &Type, &Record, nullptr), EFI_SUCCESS);
  TOOL_INFO_RECORD *Info = (TOOL_INFO_RECORD *)Record;
  EXPECT_EQ(Info->Length, 0x14);
  EXPECT_NE(Info->MailboxAddress, 0u);
  EXPECT_EQ(Info->MailboxAddress, SmmEnvironmentMailbox());
  EXPECT_EQ(Info->SmiCommandPort, 0xB2u);
  EXPECT_EQ(Info->DmiToolInterfaceVersion, 1);

  MachineConfig()->ToolMode = 3;
  // Wider than 16 bits, so a port cut to a 16-bit field would show up as 2345h.
  MachineConfig()->SmiCommandPort = 0x12345;
  MachineConfig()->CfgToolVersion = 2;
  Reboot();
  Handle = SMBIOS_HANDLE_PI_RESERVED;
  ASSERT_EQ(Smbios()->GetNext(Smbios(), &Handle, &Type, &Record, nullptr), EFI_SUCCESS);
  Info = (TOOL_INFO_RECORD *)Record;
  // The mode sits in the upper four bits: mode 3 gives 3xh, and the shift drops the lower flags.
  EXPECT_EQ(Info->ToolModeFlags >> 4, 3);
  EXPECT_EQ(Info->SmiCommandPort, 0x12345u);
  EXPECT_EQ(Info->CfgToolInterfaceVersion, 2);
  // Compared with the mailbox address asked for after the reboot, not with the one seen before it.
  EXPECT_EQ(Info->MailboxAddress, SmmEnvironmentMailbox());
  EXPECT_EQ(CheckPublication(), "");

  // The base table still holds such a record; with the setting off the boot must leave it out.
  MachineConfig()->ToolInfoRecord = FALSE;
  Reboot();
  Handle = SMBIOS_HANDLE_PI_RESERVED;
  EXPECT_EQ(Smbios()->GetNext(Smbios(), &Handle, &Type, &Record, nullptr), EFI_NOT_FOUND);
}

TEST_F(SmbiosProducerTest, AShortOrMissingToolInfoRecordBecomesAFullOne) {
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  ASSERT_EQ(MachineLoadBaseTable(&Table, &Version), EFI_SUCCESS);
  // Cut the sample's type-224 record to 8 bytes, keeping a string, and boot from that base.
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table.data(), Table.size());
  // The empty body is intended: the walk stops on the type 224 structure, and Walk keeps its place
  // and offset.
  while (SmbiosWalkNext(&Walk) && Walk.Structure[0] != TOOL_INFO_RECORD_TYPE) {
  }
  ASSERT_NE(Walk.Structure, nullptr);
  UINTN Offset = Walk.Offset;
  // Built before the erase because it copies the handle from the old record. Its length is 8: the
  // header and four bytes of 9, then the string "oem" and the closing NUL, 13 bytes in all.
  std::vector<UINT8> Short = {0xE0, 0x08, Table[Offset + 2], Table[Offset + 3], 9, 9, 9, 9, 'o', 'e', 'm', 0, 0};
  // 16h is the full record: 14h formatted bytes and the two NULs of an empty string set.
  Table.erase(Table.begin() + (std::ptrdiff_t)Offset, Table.begin() + (std::ptrdiff_t)Offset + 0x16);
  Table.insert(Table.begin() + (std::ptrdiff_t)Offset, Short.begin(), Short.end());
  // Written straight to the file, since MachineStoreBaseTable supplies a tool record itself when
  // the table has none, as the end of this test shows. Here the boot has to do the work.
  WriteWholeFile(Directory + "/smbios-base.bin", SmbiosDumpBuild(&Version, Table));
  Reboot();
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TYPE Type = TOOL_INFO_RECORD_TYPE;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  ASSERT_EQ(Smbios()->GetNext(Smbios(), &Handle, &Type, &Record, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Record->Length, 0x14);
  EXPECT_EQ(Handle, 0x0010);
  // Growing the record keeps its handle, the bytes it already had and its string, which moves from
  // offset 8 to 14h. The mailbox address is filled in anew.
  EXPECT_EQ(((UINT8 *)Record)[4], 9);
  EXPECT_EQ(((TOOL_INFO_RECORD *)Record)->MailboxAddress, SmmEnvironmentMailbox());
  EXPECT_STREQ((const char *)Record + 0x14, "oem");

  // A base table without one gets one when it is stored.
  Table.erase(Table.begin() + (std::ptrdiff_t)Offset, Table.begin() + (std::ptrdiff_t)(Offset + Short.size()));
  ASSERT_EQ(MachineStoreBaseTable(Table, &Version), EFI_SUCCESS);
  std::vector<UINT8> Stored;
  ASSERT_EQ(MachineLoadBaseTable(&Stored, &Version), EFI_SUCCESS);
  BOOLEAN Found = FALSE;
  for (auto &Structure : TableStructures(Stored)) {
    Found = Found || Structure.first == TOOL_INFO_RECORD_TYPE;
  }
  EXPECT_TRUE(Found);
}


class RepeatedHandleTest : public SmbiosProducerTest {
 protected:
  void SetUp() override {
    // The base class comes first because it sets up Directory and boots. The file written
    // afterwards takes effect with the Reboot below.
    SmbiosProducerTest::SetUp();
    for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
      if (Quirk.Name == std::string("repeated handles")) {
        WriteWholeFile(Directory + "/smbios-base.bin", Quirk.Dump);
      }
    }
    Reboot();
  }

  // (handle, record) of a whole GetNext walk, stopped after 20 steps should it loop.
  std::vector<std::pair<UINT16, EFI_SMBIOS_TABLE_HEADER *>> Walk(EFI_SMBIOS_TYPE *Type) {
    std::vector<std::pair<UINT16, EFI_SMBIOS_TABLE_HEADER *>> Seen;
    EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
    EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
    // A producer that looked up its place by handle alone would go from the second 40h back to 41h
    // and never finish, hence the limit.
    while (Seen.size() < 20 && Smbios()->GetNext(Smbios(), &Handle, Type, &Record, nullptr) == EFI_SUCCESS) {
      Seen.push_back({Handle, Record});
    }
    return Seen;
  }
};

TEST_F(RepeatedHandleTest, GetNextVisitsEveryRecordOnceInTableOrder) {
  // The base: BIOS 0, processors 40h, 41h, 40h, the tool record 42h, the end 43h.
  auto All = Walk(nullptr);
  ASSERT_EQ(All.size(), 6u);
  std::vector<UINT16> Handles;
  for (auto &Step : All) {
    Handles.push_back(Step.first);
  }
  EXPECT_EQ(Handles, (std::vector<UINT16>{0, 0x40, 0x41, 0x40, 0x42, 0x43}));
  // Same handle, different records: the addresses tell the two apart where the handles can't.
  EXPECT_NE(All[1].second, All[3].second);
  EFI_SMBIOS_TYPE Processor = 4;
  auto Processors = Walk(&Processor);
  // The type filter must not lose the place either; the third processor found is again the second
  // record with handle 40h.
  ASSERT_EQ(Processors.size(), 3u);
  EXPECT_EQ(Processors[0].second, All[1].second);
  EXPECT_EQ(Processors[2].second, All[3].second);
  EXPECT_EQ(CheckPublication(), "");

  // A walk that is not the last one's continuation starts after the first record of its handle.
  EFI_SMBIOS_HANDLE Handle = 0x40;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  ASSERT_EQ(Smbios()->GetNext(Smbios(), &Handle, nullptr, &Record, nullptr), EFI_SUCCESS);
  // Going on from the second 40h would have given 42h instead.
  EXPECT_EQ(Handle, 0x41);
}

TEST_F(RepeatedHandleTest, ALookupByHandleFindsTheFirstRecord) {
  auto Before = Walk(nullptr);
  EFI_SMBIOS_HANDLE Handle = 0x40;
  UINTN Number = 1;
  CHAR8 Socket[] = "First socket";
  ASSERT_EQ(Smbios()->UpdateString(Smbios(), &Handle, &Number, Socket), EFI_SUCCESS);
  auto After = Walk(nullptr);
  // Record 1 of the walk is the first 40h and record 3 the second, so the text must show up in one
  // and not in the other.
  EXPECT_STREQ((const char *)After[1].second + After[1].second->Length, "First socket");
  EXPECT_STRNE((const char *)After[3].second + After[3].second->Length, "First socket");

  ASSERT_EQ(Smbios()->Remove(Smbios(), 0x40), EFI_SUCCESS);
  auto Left = Walk(nullptr);
  ASSERT_EQ(Left.size(), 5u);
  // The walk is now 0, 41h, 40h, 42h, 43h. The 40h still there is the former second record, at the
  // address it had before.
  EXPECT_EQ(Left[1].first, 0x41);
  EXPECT_EQ(Left[2].first, 0x40);
  EXPECT_EQ(Left[2].second, After[3].second);
  // Add still refuses a handle in use.
  std::vector<UINT8> Bytes = MakeRecord(0xC8, 3);
  Handle = 0x40;
  EXPECT_EQ(Smbios()->Add(Smbios(), nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Bytes.data()), EFI_ALREADY_STARTED);
}

TEST_F(SmbiosProducerTest, ATableOverFFFFhBytesIsPublishedThroughThe30EntryPointForTheWholeBoot) {
  // 400h bytes over what the 2.x entry point can describe, as its table length is a 16-bit field.
  std::vector<UINT8> Large = SmbiosLargeTable(SMBIOS_TABLE2_MAX + 0x400);
  ASSERT_EQ(MachineStoreBaseTable(Large, &gSmbiosSampleVersion), EFI_SUCCESS);
  Reboot();
  ASSERT_NE(EntryPoint3(), nullptr);
  EXPECT_EQ(EntryPoint2(), nullptr);
  EXPECT_EQ(EntryPoint3()->TableMaximumSize, Large.size());
  EXPECT_EQ(CheckPublication(), "");
  // Grown past the 2.x limit, shrunk below it again: the boot keeps to the 3.0 entry point.
  std::vector<UINT8> Bytes = MakeRecord(0xC8, 0x100);
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  ASSERT_EQ(Smbios()->Add(Smbios(), nullptr, &Handle, (EFI_SMBIOS_TABLE_HEADER *)Bytes.data()), EFI_SUCCESS);
  // Sixteen records go, which must free more than the excess and the 107h bytes just added. The
  // assertion after the loop makes sure that they did.
  for (UINT16 Dimm = 0x4000; Dimm < 0x4010; Dimm++) {
    ASSERT_EQ(Smbios()->Remove(Smbios(), Dimm), EFI_SUCCESS);
  }
  ASSERT_LT(SmbiosProducerRecordTable().size(), (size_t)SMBIOS_TABLE2_MAX);
  EXPECT_EQ(EntryPoint2(), nullptr);
  EXPECT_EQ(CheckPublication(), "");
  // A resume is not a new boot: the 2.x entry point stays away, and the record added at run time
  // is still there.
  Resume();
  EXPECT_EQ(EntryPoint2(), nullptr);
  EXPECT_EQ(CheckPublication(), "");
  EXPECT_NE(Find(Handle), nullptr);

  // A table of its own size again brings the 2.x entry point back.
  ASSERT_EQ(MachineStoreBaseTable(SmbiosSampleTable(), &gSmbiosSampleVersion), EFI_SUCCESS);
  Reboot();
  ASSERT_NE(EntryPoint2(), nullptr);
  EXPECT_EQ(CheckPublication(), "");
}

}  // namespace
