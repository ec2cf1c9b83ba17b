// The row kinds of the view framework on small tables of their own: key groups, repeated groups,
// index keys, version windows and ranges, clamps.
#include "ViewFixture.h"
#include "ViewNames.h"

namespace {

// A chassis-like structure: a count and a scale, their n x m bytes, and a byte placed after them.
constexpr VIEW_LINE mElementRows[] = {Formatted(0, 1, u"%02x ")};
constexpr VIEW_GROUP mElements = {0x07, 1, 0x05, 0x06, 0, 0, 0, 0, mElementRows, 1, u"\n"};
constexpr VIEW_LINE mElementLines[] = {
    StringLine(u"Name :", 0x04, 1),
    InKeyGroup(LabelValue(u"Elements :", 0x05, 1, u"%03x "), 1),
    InKeyGroup(WithFlags(GroupLine(&mElements), VIEW_NO_KEY), 1),
    InKeyGroup(WithFlags(LabelValue(u"Sku :", 0, 1, u"%02x\n"), VIEW_NO_KEY | VIEW_PAST_GROUP), 1),
    LabelValue(u"Scale :", 0x06, 1, u"%02x\n"),
};
constexpr VIEW_LENGTH mElementLengths[] = {{0, 0x07}};
constexpr VIEW_TYPE mElementView = VIEW_TYPE_NO_KEYS(mElementLines, nullptr, 0, mElementLengths);

// Numbered strings counted by a byte, shown one by one under an index key.
constexpr VIEW_LINE mStringRows[] = {EntryString(u"Item %d: ", 1, VIEW_NUMBERED_LABEL)};
constexpr VIEW_GROUP mStrings = {0x05, 0, 0x04, 0, 0, 0, 0, 1, mStringRows, 1, nullptr};
constexpr VIEW_LINE mStringLines[] = {GroupLine(&mStrings)};
constexpr VIEW_INDEX_KEY mStringIndex = {&mStrings, nullptr, 0, VIEW_INDEX_OUT_MESSAGE};
constexpr VIEW_TYPE mStringView = VIEW_TYPE_NO_KEYS(mStringLines, &mStringIndex, 0, mElementLengths);

// Bytes counted by the Length, at least one and at most three.
constexpr VIEW_LINE mStatusRows[] = {Formatted(0, 1, u"%02X ")};
constexpr VIEW_GROUP mStatus = {0x06, 1, 0, 0, 0x06, 1, 3, 0, mStatusRows, 1, u"\n"};
constexpr VIEW_LINE mStatusLines[] = {Hint(u"Status :", 0x04, 0, nullptr), GroupLine(&mStatus)};
constexpr VIEW_TYPE mStatusView = VIEW_TYPE_NO_KEYS(mStatusLines, nullptr, 0, mElementLengths);

// Version windows, ranged names, a clamp and a string chosen by a field.
constexpr VIEW_NAME mSlotEntries[] = {{0x01, "A"}, {0x02, "B"}, {0x0F, "F"}};
constexpr VIEW_NAME_RANGE mSlotRanges[] = {{0x00, 0x02, 0, 0}, {0x0F, 0x0F, 21, 0}};
constexpr VIEW_NAME_TABLE mSlotNames = VIEW_NAMES_RANGED(mSlotEntries, "Other", nullptr, mSlotRanges);
constexpr VIEW_LINE mVersionLines[] = {
    Named(u"Slot :", 0x04, 1, &mSlotNames),
    UpTo(LabelValue(u"Old :", 0x05, 1, u"%02X\n"), 20),
    ExceptVersions(LabelValue(u"New :", 0x05, 1, u"%02X\n"), 20, 20),
    Clamped(LabelValue(u"Month :", 0x06, 1, u"%02X\n"), 1, 0x12),
    WithFlags(StringLine(u"Language :", 0x07, 1), VIEW_POSITION_IN_FIELD | VIEW_NO_ABSENT_TEST),
    WithFlags(LabelValue(u"Late :", 0x08, 1, u"%02X\n", 30), VIEW_GATE_MESSAGE),
};
// A key whose bit list has one title up to 2.0 and another after it.
constexpr const CHAR8 *mSlotBits[] = {"Low", "High", nullptr};
constexpr VIEW_LINE mSlotTitleLines[] = {
    UpTo(BitList("Old title", 0x04, 1, mSlotBits, 20), 20),
    ExceptVersions(BitList("New title", 0x04, 1, mSlotBits), 20, 20),
};
constexpr VIEW_KEY mVersionKeys[] = {VIEW_KEY_LINES(4, mSlotTitleLines)};
constexpr VIEW_LENGTH mVersionLengths[] = {{0, 0x09}};
constexpr VIEW_TYPE mVersionView = VIEW_TYPE_OF(mVersionLines, mVersionKeys, nullptr, 0, mVersionLengths);

// Powers of two with named special values, and listed keys whose lines stand in version windows or
// print the field one byte further.
constexpr VIEW_NAME mSizeSpecialEntries[] = {{0x7E, "Installed"}, {0x7F, "Empty"}};
constexpr VIEW_NAME_TABLE mSizeSpecials = VIEW_NAMES(mSizeSpecialEntries, nullptr, nullptr);
constexpr const CHAR8 *mOldBits[] = {"Old0", "Old1", nullptr};
constexpr const CHAR8 *mNewBits[] = {"New0", "New1", "New2", nullptr};
constexpr VIEW_LINE mPowerLines[] = {
    PowerOfTwo(u"Max :", 0x04, 0, 4, u"%a MB\n"),
    PowerOfTwo(u"Size :", 0x05, 0x7F, 4, u"%aMB\n", &mSizeSpecials),
    WithFlags(Hint(u"Status :Ask key 5\n", 0x06, 1, nullptr), VIEW_NO_KEY),
};
constexpr VIEW_LINE mPowerStatusBits[] = {
    UpTo(BitList("Status", 0x06, 1, mOldBits, 20), 20),
    ExceptVersions(BitList("Status", 0x06, 1, mNewBits), 20, 20),
};
constexpr VIEW_KEY mPowerKeys[] = {VIEW_KEY_FIELD_LINES(5, 6, mPowerStatusBits)};
constexpr VIEW_LENGTH mPowerLengths[] = {{0, 0x07}};
constexpr VIEW_TYPE mPowerView = VIEW_TYPE_OF(mPowerLines, mPowerKeys, nullptr, 0, mPowerLengths);

class RowKindsTest : public ViewTest {
 protected:
  // The full view, or the field view at Key, of one structure in a table of version code Code.
  std::string Show(const VIEW_TYPE *View, const std::vector<UINT8> &Bytes, UINT8 Code, INT32 Key = -1) {
    mSmbios.Boot();
    mSmbios.Publish({Bytes}, (UINT8)(Code / 10), (UINT8)(Code % 10));
    mSmbiosVersionCode = Code;
    VIEW_RECORD Record;
    ViewRecordInit(&Record, mSmbios.Record(0), Bytes[0], 0);
    return Capture([&] {
      if (Key < 0) {
        ViewShowFull(View, &Record);
      } else {
        ViewShowByKey(View, &Record, (UINT8)Key);
      }
    });
  }
};

const std::string kHeader200 = ViewHeader(200, 0);

TEST_F(RowKindsTest, RepeatedBytesAndTheByteAfterThem) {
  // Two elements of three bytes, then the byte after them.
  std::vector<UINT8> Formatted = {200, 0x0E, 0, 0, 1, 2, 3, 0xA1, 0xA2, 0xA3, 0xB1, 0xB2, 0xB3, 0x05};
  std::vector<UINT8> Bytes = SmbiosStructure(Formatted, {"Box"});
  const std::string Group = "Elements :002 A1 A2 A3 B1 B2 B3 \nSku :05\n";
  EXPECT_EQ(Show(&mElementView, Bytes, 33), kHeader200 + "Name :Box\n" + Group + "Scale :03\n");
  // The count's key prints the whole key group; the group's own bytes and the scale's key do not.
  EXPECT_EQ(Show(&mElementView, Bytes, 33, 5), kHeader200 + Group);
  EXPECT_EQ(Show(&mElementView, Bytes, 33, 6), kHeader200 + "Scale :03\n");
  EXPECT_EQ(Show(&mElementView, Bytes, 33, 7), kHeader200 + kOffsetMessage);

  // A Length that cuts the group: the bytes inside it show, the byte after the group is gone.
  Formatted[1] = 0x0A;
  Formatted.resize(0x0A);
  EXPECT_EQ(Show(&mElementView, SmbiosStructure(Formatted, {"Box"}), 33, 5), kHeader200 + "Elements :002 A1 A2 A3 \n");

  // Counts whose product runs far past any structure stop at its end.
  std::vector<UINT8> Huge = {200, 0x08, 0, 0, 1, 0xFF, 0xFF, 0x42};
  EXPECT_EQ(Show(&mElementView, SmbiosStructure(Huge, {}), 33, 5), kHeader200 + "Elements :0FF 42 \n");
}

TEST_F(RowKindsTest, NumberedStringsAndTheirIndexKey) {
  std::vector<UINT8> Bytes = SmbiosStructure({201, 0x05, 0, 0, 3}, {"one", "two"});
  EXPECT_EQ(Show(&mStringView, Bytes, 33), ViewHeader(201, 0) + "Item 1: one\nItem 2: two\nItem 3: NULL\n");
  struct {
    UINT8 Key;
    const char *Shown;
  } const Cases[] = {{0, kOffsetMessage}, {1, "Item 1: one\n"}, {2, "Item 2: two\n"}, {3, "Item 3: NULL\n"},
                     {4, kOffsetMessage}, {255, kOffsetMessage}};
  for (const auto &Case : Cases) {
    EXPECT_EQ(Show(&mStringView, Bytes, 33, Case.Key), ViewHeader(201, 0) + Case.Shown) << (int)Case.Key;
  }
  // A count of zero prints nothing but the header.
  EXPECT_EQ(Show(&mStringView, SmbiosStructure({201, 0x05, 0, 0, 0}, {"one"}), 33), ViewHeader(201, 0));
}

TEST_F(RowKindsTest, CountFromTheLengthWithinItsBounds) {
  struct {
    UINT8 Length;
    const char *Shown;
  } const Cases[] = {
      {0x06, "Status :\n"},            // raised to one, whose byte lies past the Length
      {0x04, "Status :\n"},            // a Length below the group's base
      {0x08, "Status :01 02 \n"},
      {0x0C, "Status :01 02 03 \n"},   // lowered to three
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Formatted = {202, Case.Length, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    Formatted.resize(Case.Length < 4 ? 4 : Case.Length);
    EXPECT_EQ(Show(&mStatusView, SmbiosStructure(Formatted, {}), 33), ViewHeader(202, 0) + Case.Shown)
        << (int)Case.Length;
  }
}

TEST_F(RowKindsTest, VersionWindowsRangesClampsAndFieldPositions) {
  struct {
    UINT8 Code;
    UINT8 Slot, Month, Language;
    const char *Shown;
  } const Cases[] = {
      {20, 0x0F, 0x13, 0, "Slot :Other\nOld :07\nMonth :12\nLanguage :en\n"},
      {21, 0x0F, 0x00, 1, "Slot :F\nNew :07\nMonth :01\nLanguage :en\n"},
      {19, 0x03, 0x05, 2, "Slot :Other\nOld :07\nNew :07\nMonth :05\nLanguage :fr\n"},
      {30, 0x02, 0x12, 3, "Slot :B\nNew :07\nMonth :12\nLanguage :\nLate :09\n"},
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Bytes = SmbiosStructure({203, 0x09, 0, 0, Case.Slot, 0x07, Case.Month, Case.Language, 9},
                                               {"en", "fr"});
    EXPECT_EQ(Show(&mVersionView, Bytes, Case.Code), ViewHeader(203, 0) + Case.Shown) << (int)Case.Code;
  }
  // A failed gate that asks for it prints the offset message in the field view.
  std::vector<UINT8> Bytes = SmbiosStructure({203, 0x09, 0, 0, 1, 7, 1, 1, 9}, {"en"});
  EXPECT_EQ(Show(&mVersionView, Bytes, 26, 8), ViewHeader(203, 0) + kOffsetMessage);
  EXPECT_EQ(Show(&mVersionView, Bytes, 30, 8), ViewHeader(203, 0) + "Late :09\n");
  // Two rows of one offset in separate version windows: the key prints the one its version shows.
  EXPECT_EQ(Show(&mVersionView, Bytes, 20, 5), ViewHeader(203, 0) + "Old :07\n");
  EXPECT_EQ(Show(&mVersionView, Bytes, 33, 5), ViewHeader(203, 0) + "New :07\n");
  // So for a listed key's own lines: the first one's window does not decide for the others.
  EXPECT_EQ(Show(&mVersionView, Bytes, 20, 4), ViewHeader(203, 0) + "                       *Old title*\nLow:YES\nHigh:NO\n");
  EXPECT_EQ(Show(&mVersionView, Bytes, 33, 4), ViewHeader(203, 0) + "                       *New title*\nLow:YES\nHigh:NO\n");
}

TEST_F(RowKindsTest, PowersOfTwoWithSpecialValues) {
  struct {
    UINT8 Max, Size;
    const char *Shown;
  } const Cases[] = {
      {0x00, 0x0B, "Max :0001 MB\nSize :2048MB\n"},
      {0x0A, 0x7E, "Max :1024 MB\nSize :Installed\n"},
      {0x0E, 0xFF, "Max :16384 MB\nSize :Empty\n"},  // the mask keeps bits 6:0
      {0x1F, 0x7C, "Max :2147483648 MB\nSize :21267647932558653966460912964485513216MB\n"},
      {0x40, 0x80, "Max :18446744073709551616 MB\nSize :0001MB\n"},
      {0xFF, 0x00,
       "Max :57896044618658097711785492504343953926634992332820282019728792003956564819968 MB\nSize :0001MB\n"},
  };
  for (const auto &Case : Cases) {
    std::vector<UINT8> Bytes = SmbiosStructure({204, 0x07, 0, 0, Case.Max, Case.Size, 0x05}, {});
    EXPECT_EQ(Show(&mPowerView, Bytes, 33), ViewHeader(204, 0) + Case.Shown + "Status :Ask key 5\n")
        << (int)Case.Max;
  }
}

TEST_F(RowKindsTest, ListedKeyWithVersionWindowsAndAFieldFurtherOn) {
  std::vector<UINT8> Bytes = SmbiosStructure({204, 0x07, 0, 0, 1, 1, 0x05}, {});
  // The key names the byte before its field; whichever window the version opens prints.
  EXPECT_EQ(Show(&mPowerView, Bytes, 20, 5),
            ViewHeader(204, 0) + "                       *Status*\nOld0:YES\nOld1:NO\n");
  EXPECT_EQ(Show(&mPowerView, Bytes, 33, 5),
            ViewHeader(204, 0) + "                       *Status*\nNew0:YES\nNew1:NO\nNew2:YES\n");
  EXPECT_EQ(Show(&mPowerView, Bytes, 19, 5),
            ViewHeader(204, 0) + "                       *Status*\nNew0:YES\nNew1:NO\nNew2:YES\n");
  // The field's own offset is no key.
  EXPECT_EQ(Show(&mPowerView, Bytes, 33, 6), ViewHeader(204, 0) + kOffsetMessage);
}

}  // namespace
