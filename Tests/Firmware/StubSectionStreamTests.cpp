// The platform stub's section walk: it must give back what vornsim writes for the database file, count
// instances per type, and refuse a stream that does not end in whole sections.
#include <gtest/gtest.h>

#include <vector>

#include "SectionStream.h"
#include "SetupItemsBuilder.h"

namespace {

using BYTES = std::vector<UINT8>;

// Builds a 4-byte head, which is a 24-bit little-endian size that counts the head itself and then
// the type, and puts the data behind it. Section(EFI_SECTION_RAW, {1}) starts 05 00 00. No padding
// is added, so a caller that appends another section must align it first.
std::vector<UINT8> Section(UINT8 Type, const BYTES &Data) {
  UINTN Size = Data.size() + 4;
  BYTES Out = {(UINT8)Size, (UINT8)(Size >> 8), (UINT8)(Size >> 16), Type};
  Out.insert(Out.end(), Data.begin(), Data.end());
  return Out;
}

// Returns a copy of the bytes found. A failed lookup and an empty section both come back as empty
// BYTES, so a test that expects no data has to look at Status as well.
BYTES Find(const BYTES &Stream, UINT8 Type, UINTN Instance, EFI_STATUS *Status) {
  const UINT8 *Data = nullptr;
  UINTN Size = 0;
  *Status = SectionStreamFind(Stream.data(), Stream.size(), Type, Instance, &Data, &Size);
  return EFI_ERROR(*Status) ? BYTES() : BYTES(Data, Data + Size);
}

TEST(StubSectionStream, ReadsBackTheDatabaseSectionsOfTheDiskFile) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  ASSERT_TRUE(SetupDbParseJson(SetupDbSampleJson(), &Description, &Error)) << Error;
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  BYTES Stream = SetupDbSectionStream(&Image);
  UINTN Bad = 0;
  ASSERT_EQ(SectionStreamCheck(Stream.data(), Stream.size(), &Bad), EFI_SUCCESS);
  EFI_STATUS Status;
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 0, &Status), Image.Tables);
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 1, &Status), Image.Names);
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 2, &Status), Image.Options);
  // The stream holds three raw sections, so instance 3 is the first one past the end.
  Find(Stream, EFI_SECTION_RAW, 3, &Status);
  EXPECT_EQ(Status, EFI_NOT_FOUND);
  Find(Stream, EFI_SECTION_PE32, 0, &Status);
  EXPECT_EQ(Status, EFI_NOT_FOUND);
}

TEST(StubSectionStream, ReadsBackTheMailboxListsOfTheListsFile) {
  SETUP_DB_DESCRIPTION Description;
  std::string Error;
  ASSERT_TRUE(SetupDbParseJson(SetupDbSampleJson(), &Description, &Error)) << Error;
  SETUP_DB_IMAGE Image = SetupDbBuild(&Description);
  BYTES Stream = SetupDbListStream(&Image);
  UINTN Bad = 0;
  ASSERT_EQ(SectionStreamCheck(Stream.data(), Stream.size(), &Bad), EFI_SUCCESS);
  EFI_STATUS Status;
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 0, &Status), Image.Names);
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 1, &Status), Image.Options);
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 2, &Status), Image.Comments);
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 3, &Status), Image.OptionTexts);
  EXPECT_FALSE(Image.Comments.empty());
  Find(Stream, EFI_SECTION_RAW, 4, &Status);
  EXPECT_EQ(Status, EFI_NOT_FOUND);
}

TEST(StubSectionStream, CountsInstancesPerTypeAcrossPadding) {
  // A 5-byte section, so that the next one starts after 3 bytes of padding.
  BYTES Stream = Section(EFI_SECTION_RAW, {1});
  Stream.insert(Stream.end(), 3, 0);
  BYTES Pe = Section(EFI_SECTION_PE32, {2, 2, 2, 2});
  // The PE32 section fills offsets 8 to 15, so this empty one starts at 16 without padding.
  BYTES Raw = Section(EFI_SECTION_RAW, {});
  Stream.insert(Stream.end(), Pe.begin(), Pe.end());
  Stream.insert(Stream.end(), Raw.begin(), Raw.end());
  UINTN Bad = 0;
  ASSERT_EQ(SectionStreamCheck(Stream.data(), Stream.size(), &Bad), EFI_SUCCESS);
  EFI_STATUS Status;
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 0, &Status), BYTES({1}));
  EXPECT_EQ(Find(Stream, EFI_SECTION_RAW, 1, &Status), BYTES());
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(Find(Stream, EFI_SECTION_PE32, 0, &Status), BYTES({2, 2, 2, 2}));
  Find(Stream, EFI_SECTION_PE32, 1, &Status);
  EXPECT_EQ(Status, EFI_NOT_FOUND);
}

TEST(StubSectionStream, RefusesStreamsThatDoNotEndInWholeSections) {
  // Eight bytes with the head, already a multiple of 4, so each tail starts at offset 8.
  BYTES Good = Section(EFI_SECTION_RAW, {1, 2, 3, 4});
  auto After = [&](const BYTES &Tail) {
    BYTES Stream = Good;
    Stream.insert(Stream.end(), Tail.begin(), Tail.end());
    return Stream;
  };
  // BadOffset is where the refused head starts, not where the stream ends. In "a size past the
  // end" the tail claims 9 bytes but has 5.
  struct CASE {
    const char *What;
    BYTES Stream;
    UINTN BadOffset;
  } Cases[] = {
      {"a head cut short", After({9, 0}), 8},
      {"a size below the head's", After({3, 0, 0, 0x19}), 8},
      {"a size past the end", After({9, 0, 0, 0x19, 0}), 8},
      {"the extended-size mark", After({0xFF, 0xFF, 0xFF, 0x19}), 8},
      {"zeros after the last section beyond its 4-byte step", After({0, 0, 0, 0, 0}), 8},
      {"an empty head first", BYTES(4, 0), 0},
  };
  for (const CASE &Case : Cases) {
    // The all-ones start value gives the last case its meaning: the expected offset 0 must have
    // been written by the check.
    UINTN Bad = ~(UINTN)0;
    EXPECT_EQ(SectionStreamCheck(Case.Stream.data(), Case.Stream.size(), &Bad), EFI_VOLUME_CORRUPTED) << Case.What;
    EXPECT_EQ(Bad, Case.BadOffset) << Case.What;
  }
}

}  // namespace
