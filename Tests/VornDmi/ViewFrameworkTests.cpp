// The dispatchers, the end-of-table lines, bit lists, and the bounds every view keeps to.
#include <cstring>
#include <set>

#include "ViewFixture.h"

namespace {

// Both dispatchers print this text, and the tests compare whole outputs, so its newline counts.
const char *const kNotSupported = "This type not support or not exist\n";

// The record is null and the index arbitrary, so the handle has to come from the table's version:
// 65534 (FFFEh) for 2.0, 65279 (FEFFh) for 2.1 and 3.3. A GetNext count of zero shows that no walk
// over the records took place.
TEST_F(ViewTest, EndOfTableLinesNeedNoRecord) {
  struct {
    UINT8 Major, Minor;
    const char *Handle;
  } const Cases[] = {{2, 0, "65534"}, {2, 1, "65279"}, {3, 3, "65279"}};
  for (const auto &Case : Cases) {
    // Boot clears mSmbiosVersionCode, so a case can't inherit the version of the one before it.
    mSmbios.Boot();
    mSmbios.Publish({SmbiosStructure({127, 0, 0, 0}, {})}, Case.Major, Case.Minor);
    std::string Expected = "-------------------------------------------------------------------------\nType : 127\n"
                           "Handle : " + std::string(Case.Handle) + "\n";
    EXPECT_EQ(Capture([] { ShowStructure(127, 5, nullptr); }), Expected);
    EXPECT_EQ(Capture([] { ShowStructureField(127, 0, nullptr, 4); }), Expected);
    EXPECT_EQ(mSmbios.mGetNextCalls, 0u);
  }
}

TEST_F(ViewTest, TypesWithoutAView) {
  std::vector<UINT8> Language = SmbiosStructure({13, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                                {"en|US|iso8859-1"});
  std::vector<UINT8> Oem = SmbiosStructure({200, 0, 0, 0, 1}, {"OEM"});
  mSmbios.Publish({Language, Oem}, 3, 3);
  // Offset 21 (15h) is where type 13 keeps its current language number, so the message follows
  // from the type, not from a bad offset.
  EXPECT_EQ(Capture([&] { ShowStructureField(13, 0, mSmbios.Record(0), 21); }),
            "Type 13 shows the current language,not support offset\n");
  EXPECT_EQ(Capture([&] { ShowStructureField(200, 0, mSmbios.Record(1), 4); }), kNotSupported);
  EXPECT_EQ(Capture([&] { ShowStructure(200, 0, mSmbios.Record(1)); }), kNotSupported);
  // A decoded type asked to show no record.
  EXPECT_EQ(Capture([] { ShowStructure(4, 0, nullptr); }), kNotSupported);
}

// Which types each dispatcher decodes and how; every other type gets the unsupported message from both,
// whatever record it is handed.
TEST_F(ViewTest, EveryTypeTakesItsDispatchRow) {
  // Full ends up with 40 types, 0 to 41 without 29 and 31. ByKey gets 35 of them, because 13 and
  // the four AsFull types drop out too.
  std::set<UINT8> ByKey, AsFull = {24, 32, 37, 40}, Full;
  for (UINTN Type = 0; Type <= 41; Type++) {
    if (Type != 29 && Type != 31) {
      Full.insert((UINT8)Type);
    }
    if (Type != 13 && Type != 29 && Type != 31 && AsFull.count((UINT8)Type) == 0) {
      ByKey.insert((UINT8)Type);
    }
  }
  std::vector<UINT8> Oem = SmbiosStructure({200, 0, 0, 0, 1}, {"OEM"});
  mSmbios.Publish({Oem}, 3, 3);
  // The counter is wider than UINT8, which would wrap from 255 to 0 and keep the loop running
  // forever.
  for (UINTN Value = 0; Value < 256; Value++) {
    UINT8 Type = (UINT8)Value;
    const VIEW_REGISTRY_ROW *Row = FindViewRow(Type);
    // Type 127 has no row, yet the dispatchers answer it with the end-of-table lines, so it must
    // skip the unsupported-message checks below.
    if (Type == SMBIOS_TYPE_END_OF_TABLE) {
      EXPECT_EQ(Row, nullptr);
      continue;
    }
    EXPECT_EQ(Row != nullptr && Row->View != nullptr, Full.count(Type) == 1) << (int)Type;
    if (Row == nullptr) {
      EXPECT_EQ(Capture([&] { ShowStructure(Type, 0, mSmbios.Record(0)); }), kNotSupported) << (int)Type;
      EXPECT_EQ(Capture([&] { ShowStructureField(Type, 0, mSmbios.Record(0), 4); }), kNotSupported) << (int)Type;
      continue;
    }
    VIEW_FIELD_MODE Expected = Type == 13                 ? ViewFieldLanguageMessage
                               : AsFull.count(Type) == 1 ? ViewFieldAsFull
                                                         : ViewFieldByKey;
    EXPECT_EQ(Row->Field, Expected) << (int)Type;
    // A row with a null View and key mode, for a type outside Full, would pass both checks above.
    // ByKey lacks that type, so this one fails.
    EXPECT_EQ(ByKey.count(Type) == 1, Row->Field == ViewFieldByKey) << (int)Type;
  }
  // Types 11 and 12 share one view.
  EXPECT_EQ(FindViewRow(11)->View, FindViewRow(12)->View);
}

TEST_F(ViewTest, BitListsReadBothHalves) {
  const CHAR8 *const Two[] = {"Low0", "Low1", nullptr};
  // The nullptr ends the list after two names, so the other 62 set bits print nothing. FFFFFFFEh
  // has bit 0 clear and bit 1 set.
  EXPECT_EQ(Capture([&] { PrintBitList("Two", Two, 0xFFFFFFFE, 0xFFFFFFFF); }),
            "                       *Two*\nLow0:NO\nLow1:YES\n");

  std::vector<std::string> Names;
  std::vector<const CHAR8 *> List;
  for (int Bit = 0; Bit < 34; Bit++) {
    Names.push_back("B" + std::to_string(Bit));
  }
  // Pointers are taken only once Names is complete: push_back can move the strings and leave
  // earlier c_str() results dangling.
  for (const std::string &Name : Names) {
    List.push_back(Name.c_str());
  }
  List.push_back(nullptr);
  // 80000001h sets bits 0 and 31. The 2h in the upper half sets bit 32 + 1 = 33, so B31 to B33
  // crosses from one half to the other.
  std::string Output = Capture([&] { PrintBitList("Wide", List.data(), 0x80000001, 0x00000002); });
  EXPECT_NE(Output.find("\nB0:YES\nB1:NO\n"), std::string::npos);
  EXPECT_NE(Output.find("\nB31:YES\nB32:NO\nB33:YES\n"), std::string::npos);
}

// Lines of the processor fixture up to the upgrade byte: what a 2.0-length structure holds.
const char *const kProcessorShortBody =
    "Socket Designation       :CPU0\n"
    "Processor Type           :Central Processor\n"
    "Processor Family         :Obtain from the Processor Family 2 field\n"
    "Processor Manufacturer   :Vornix\n"
    "Processor ID             :000306A9 BFEBFBFF\n"
    "Processor Version        :Vornix Core 9\n"
    "Voltage                  :1.2 V\n"
    "External Clock           :100  MHz\n"
    "Max Speed                :3800 MHz\n"
    "Current Speed            :3400 MHz\n"
    "CPU Socket               :Socketed\n"
    "Status                   :CPU Enabled\n"
    "Processor Upgrade        :Socket LGA775\n";

// A structure shorter than its table's version: the missing fields are omitted, never read from the
// strings or the next structure.
TEST_F(ViewTest, FieldsBeyondTheLengthAreOmitted) {
  std::vector<UINT8> Formatted = ProcessorFormatted();
  // 1Ah bytes end with the upgrade byte at 19h. Byte 1 still holds 30h here, so the expected
  // output relies on SmbiosStructure storing the real length.
  Formatted.resize(0x1A);
  std::vector<UINT8> Short = SmbiosStructure(Formatted, kProcessorStrings);
  std::vector<UINT8> Next = SmbiosStructure({7, 0, 0x55, 0x55, 0x77, 0x77, 0x77, 0x77}, {"NEXT"});
  mSmbios.Publish({Short, Next}, 3, 3);

  EXPECT_EQ(Capture([&] { ShowStructure(4, 0, mSmbios.Record(0)); }), ViewHeader(4, 0) + kProcessorShortBody);
  // These keys are valid field starts that lie past the cut, 26 (1Ah) being the first missing
  // byte. The view prints just its header, not the bad-offset message.
  for (UINT8 Key : {26, 32, 35, 38, 40, 42}) {
    EXPECT_EQ(Capture([&] { ShowStructureField(4, 0, mSmbios.Record(0), Key); }), ViewHeader(4, 0)) << (int)Key;
  }

  // A cut inside a line's two fields drops the whole line.
  mSmbios.Boot();
  // The processor ID is two 4-byte halves at 08h and 0Ch. With 0Eh bytes the first half is whole
  // and the second is not, and neither is printed.
  Formatted.resize(0x0E);
  EXPECT_EQ(FieldOf(SmbiosStructure(Formatted, {"CPU0"}), 3, 3, 8), ViewHeader(4, 0));
}

TEST_F(ViewTest, MissingStringsPrintNull) {
  // The fixture uses string numbers 1 to 6; with two strings present, numbers 3 to 6 have no text.
  std::string Output = FullOf(SmbiosStructure(ProcessorFormatted(), {"CPU0", "Vornix"}), 3, 3);
  EXPECT_NE(Output.find("Processor Manufacturer   :Vornix\nProcessor ID"), std::string::npos);
  EXPECT_NE(Output.find("Processor Version        :NULL\n"), std::string::npos);
  EXPECT_NE(Output.find("Serial Number            :NULL\nAssert Tag               :NULL\n"
                        "Part Number              :NULL\n"),
            std::string::npos);

  // No strings at all: every position is absent.
  mSmbios.Boot();
  Output = FieldOf(SmbiosStructure(ProcessorFormatted(), {}), 3, 3, 32);
  EXPECT_EQ(Output, ViewHeader(4, 0) + "Serial Number            :NULL\nAssert Tag               :NULL\n"
                                       "Part Number              :NULL\n");
}

// The last structure's string set runs into the end of the published table without its double NUL.
TEST_F(ViewTest, UnterminatedStringSetStopsAtTheTableEnd) {
  std::vector<UINT8> Bytes = ProcessorFormatted();
  const char Strings[] = "CPU0\0Vornix";
  // sizeof counts the literal's closing NUL, so minus 1 leaves 11 bytes ending in "x".
  // FAKE_OUTSIDE_TEXT follows directly, and an unbounded read would append it to "Vornix".
  Bytes.insert(Bytes.end(), Strings, Strings + sizeof(Strings) - 1);
  std::vector<UINT8> First = SmbiosStructure({7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"L1"});

  // The table's end must be found with both entry points and with either one alone.
  for (UINT32 Flags : {FAKE_ENTRY_2X | FAKE_ENTRY_3X, FAKE_ENTRY_2X, FAKE_ENTRY_3X}) {
    mSmbios.Boot();
    mSmbios.Publish({First, Bytes}, 3, 3, Flags);
    std::string Output = Capture([&] { ShowStructure(4, 0, mSmbios.Record(1)); });
    EXPECT_EQ(Output.find("OUTSIDE"), std::string::npos) << Flags;
    EXPECT_NE(Output.find("Socket Designation       :CPU0\n"), std::string::npos);
    EXPECT_NE(Output.find("Processor Manufacturer   :Vornix\n"), std::string::npos);
    EXPECT_NE(Output.find("Processor Version        :NULL\n"), std::string::npos);
    EXPECT_NE(Output.find("Part Number              :NULL\n"), std::string::npos);
  }

  // A formatted area that itself runs past the table end: only what lies inside is read.
  mSmbios.Boot();
  std::vector<UINT8> Cut = ProcessorFormatted();
  Cut.resize(0x1C);  // Length byte still says 30h
  mSmbios.Publish({First, Cut}, 3, 3);
  std::string Output = Capture([&] { ShowStructure(4, 0, mSmbios.Record(1)); });
  EXPECT_EQ(Output.find("OUTSIDE"), std::string::npos);
  // The string set would start at 30h, beyond the 1Ch bytes, so string 1 is absent. The L1 handle
  // at 1Ah is the last field that fits; L2 would start at 1Ch.
  EXPECT_NE(Output.find("Socket Designation       :NULL\n"), std::string::npos);
  EXPECT_NE(Output.find("L1 Cache Handle          :0010\n"), std::string::npos);
  EXPECT_EQ(Output.find("L2 Cache Handle"), std::string::npos);
}

// Records the producer keeps outside both tables are shown the same way.
TEST_F(ViewTest, RecordsOutsideThePublishedTables) {
  std::string InTable = FullOf(Processor(), 3, 3);
  mSmbios.Boot();
  mSmbios.Publish({Processor()}, 3, 3, FAKE_ENTRY_2X | FAKE_ENTRY_3X | FAKE_RECORD_COPIES);
  EXPECT_EQ(Capture([&] { ShowStructure(4, 0, mSmbios.Record(0)); }), InTable);
  VIEW_RECORD Record;
  ViewRecordInit(&Record, mSmbios.Record(0), 4, 0);
  EXPECT_EQ(Record.Length, 0x30u);
  // The set ends at the second NUL of the closing pair: the six strings with their terminators
  // take 50 bytes, and the total size less 30h and 1 is also 50.
  EXPECT_EQ((const CHAR8 *)Record.StringsEnd, FirstString(mSmbios.Record(0)) + Processor().size() - 0x30 - 1);
}

}  // namespace
