// The dump file layout: round trips, refused files, and what dmidecode makes of the sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "EmulationTestSupport.h"
#include "Dmidecode.h"
#include "MachineFixture.h"
#include "SmbiosQuirkTables.h"
#include "SmbiosTable.h"

namespace {

// Builds dumps of the sample table in memory, changes single bytes or lengths, and checks what the
// parsers hand back: table, version, error text and warnings. A dump is an entry point at offset 0
// with the table at 20h behind it. A test that edits an entry point field runs FixChecksums
// afterwards, since otherwise a stale checksum would be reason enough to refuse the file and the
// rule meant would go untested. The dmidecode tests at the end write dumps to disk and read them
// with that tool instead.
std::vector<UINT8> SampleDump(UINT8 Major) {
  SMBIOS_TABLE_VERSION Version = {Major, Major >= 3 ? (UINT8)3 : (UINT8)8, 0};
  return SmbiosDumpBuild(&Version, SmbiosSampleTable());
}

std::string Hex(UINTN Value) {
  char Text[20];
  snprintf(Text, sizeof(Text), "%llX", (unsigned long long)Value);
  return Text;
}

// Picks the layout by the anchor and rewrites its checksum bytes in place. The offsets are fixed,
// so the file must hold a whole entry point; the cases that cut it shorter keep their old
// checksums.
VOID FixChecksums(std::vector<UINT8> &File) {
  if (memcmp(File.data(), "_SM3_", 5) == 0) {
    // The range is the length the entry point states. With byte 06h set to 10h the sum is right
    // over 10h bytes, which leaves the length itself as the fault.
    File[0x05] = SmbiosChecksum(File.data(), File[0x06], 0x05);
  } else {
    // The intermediate checksum goes first: its byte at 15h lies in the range the outer checksum
    // at 04h covers, so the other order would leave the outer sum stale.
    File[0x15] = SmbiosChecksum(File.data() + 0x10, 0x0F, 0x05);
    File[0x04] = SmbiosChecksum(File.data(), File[0x05], 0x04);
  }
}

TEST(SmbiosDumpTest, BothEntryPointKindsRoundTrip) {
  for (UINT8 Major : {3, 2}) {
    std::vector<UINT8> File = SampleDump(Major);
    EXPECT_EQ(memcmp(File.data(), Major == 3 ? "_SM3_" : "_SM_", Major == 3 ? 5 : 4), 0);
    // The table is the last thing in the file, with no padding after it. Other tests rely on this
    // when they count back from the end of the dump.
    EXPECT_EQ(File.size(), SMBIOS_DUMP_TABLE_OFFSET + SmbiosSampleTable().size());
    std::vector<UINT8> Table;
    SMBIOS_TABLE_VERSION Version;
    std::string Error;
    ASSERT_TRUE(SmbiosDumpParse(File, &Table, &Version, &Error)) << Error;
    EXPECT_EQ(Table, SmbiosSampleTable());
    EXPECT_EQ(Version.MajorVersion, Major);
  }
}

TEST(SmbiosDumpTest, MalformedFilesAreRefused) {
  // Offsets into the 3.x dump: 20h is the first structure (type 0, 1Ah long, 64 bytes with strings).
  struct {
    const char *Name;
    UINT8 Major;
    std::function<VOID(std::vector<UINT8> &)> Damage;
    BOOLEAN KeepChecksums;
  } Cases[] = {
      {"empty file", 3, [](std::vector<UINT8> &F) { F.clear(); }, TRUE},
      {"no anchor", 3, [](std::vector<UINT8> &F) { F[0] = 'X'; }, TRUE},
      {"entry point cut short", 3, [](std::vector<UINT8> &F) { F.resize(0x10); }, TRUE},
      {"3.0 checksum", 3, [](std::vector<UINT8> &F) { F[0x05]++; }, TRUE},
      {"2.x checksum", 2, [](std::vector<UINT8> &F) { F[0x04]++; }, TRUE},
      {"2.x intermediate checksum", 2, [](std::vector<UINT8> &F) { F[0x15]++; F[0x04]--; }, TRUE},
      {"2.x without _DMI_", 2, [](std::vector<UINT8> &F) { F[0x10] = 'X'; }, FALSE},
      {"entry point length", 3, [](std::vector<UINT8> &F) { F[0x06] = 0x10; }, FALSE},
      {"table address past the file", 3, [](std::vector<UINT8> &F) { F[0x11] = 0x40; }, FALSE},
      {"2.x table length past the file", 2, [](std::vector<UINT8> &F) { F[0x17] = 0x40; }, FALSE},
      {"3.x dump cut inside a structure", 3, [](std::vector<UINT8> &F) { F.resize(0x20 + 70); }, TRUE},
      {"3.x dump cut one byte into a structure", 3, [](std::vector<UINT8> &F) { F.resize(0x20 + 64 + 1); }, TRUE},
      {"3.x dump cut three bytes into a structure", 3, [](std::vector<UINT8> &F) { F.resize(0x20 + 64 + 3); }, TRUE},
      {"zero table length", 2, [](std::vector<UINT8> &F) { F[0x16] = 0; F[0x17] = 0; }, FALSE},
      {"structure length below 4", 3, [](std::vector<UINT8> &F) { F[0x21] = 3; }, TRUE},
      {"structure running past the table", 3, [](std::vector<UINT8> &F) { F[F.size() - 5] = 8; }, TRUE},
      {"strings not terminated", 3, [](std::vector<UINT8> &F) {
         F.resize(0x20 + 64);
         F[0x20 + 62] = 'x';
         F[0x20 + 63] = 'x';
         UINT32 Length = 64;
         memcpy(&F[0x0C], &Length, 4);
       }, FALSE},
      {"zeros after the last structure, no type 127", 3, [](std::vector<UINT8> &F) {
         std::fill(F.end() - 6, F.end(), 0);
       }, TRUE},
      {"no structure at all", 3, [](std::vector<UINT8> &F) {
         F.resize(0x23);
         F[0x0C] = 3;
         F[0x0D] = 0;
       }, FALSE},
      {"reserved handle", 3, [](std::vector<UINT8> &F) { F[0x22] = 0xFE; F[0x23] = 0xFF; }, TRUE},
      {"legacy entry point cut short", 3, [](std::vector<UINT8> &F) { F = {'_', 'D', 'M', 'I', '_', 0, 0}; }, TRUE},
      {"legacy entry point checksum", 3, [](std::vector<UINT8> &F) {
         F = SmbiosDumpLegacy(0x20, SmbiosSampleTable(), 18);
         F[0x05]++;
       }, TRUE},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<UINT8> File = SampleDump(Case.Major);
    Case.Damage(File);
    if (!Case.KeepChecksums) {
      FixChecksums(File);
    }
    std::vector<UINT8> Table = {1, 2, 3};
    SMBIOS_TABLE_VERSION Version = {9, 9, 9};
    std::string Error;
    EXPECT_FALSE(SmbiosDumpParse(File, &Table, &Version, &Error));
    EXPECT_FALSE(Error.empty());
    EXPECT_EQ(Table, (std::vector<UINT8>{1, 2, 3}));
    EXPECT_EQ(Version.MajorVersion, 9);
  }
}

TEST(SmbiosDumpTest, ATableLongerThanItsEndStructureEndsThere) {
  std::vector<UINT8> File = SampleDump(3);
  File.insert(File.end(), 32, 0xAA);
  // Taken after the padding went in, so the stated length covers the 32 extra bytes too. Only the
  // type 127 structure can then tell the parser where to stop; read on, AAh bytes would look like
  // another structure.
  UINT32 Length = (UINT32)File.size() - 0x20;
  memcpy(&File[0x0C], &Length, 4);
  FixChecksums(File);
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  std::string Error;
  ASSERT_TRUE(SmbiosDumpParse(File, &Table, &Version, &Error)) << Error;
  EXPECT_EQ(Table, SmbiosSampleTable());
}

TEST(SmbiosDumpTest, RealFirmwareQuirksLoadWithOneWarningEach) {
  for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
    SCOPED_TRACE(Quirk.Name);
    std::vector<UINT8> Table;
    SMBIOS_TABLE_VERSION Version;
    std::string Error;
    // A message from an earlier call must be gone after the parse, or the count below would be one
    // too high.
    std::vector<std::string> Warnings = {"left over"};
    ASSERT_TRUE(SmbiosDumpParse(Quirk.Dump, &Table, &Version, &Error, &Warnings)) << Error;
    EXPECT_EQ(Table, Quirk.Table);
    ASSERT_EQ(Warnings.size(), Quirk.Warnings.size()) << testing::PrintToString(Warnings);
    for (size_t Index = 0; Index < Warnings.size(); Index++) {
      // rfind with position 0 tests for a prefix, so the quirk list needs to hold just the start
      // of each message.
      EXPECT_EQ(Warnings[Index].rfind(Quirk.Warnings[Index], 0), 0u) << Warnings[Index];
    }
    // What the machine stores reads back the same, without a quirk left.
    std::vector<UINT8> Again;
    // Version is both read and written here. That works because SmbiosDumpBuild has finished
    // before SmbiosDumpParse is entered.
    ASSERT_TRUE(SmbiosDumpParse(SmbiosDumpBuild(&Version, Table), &Again, &Version, &Error, &Warnings)) << Error;
    EXPECT_EQ(Again, Table);
    // Repeated handles are kept in the table, not repaired, so this one warning comes back on the
    // second parse.
    BOOLEAN Repeats = Quirk.Name == std::string("repeated handles");
    EXPECT_EQ(Warnings.size(), Repeats ? 1u : 0u) << testing::PrintToString(Warnings);
  }
}

TEST(SmbiosDumpTest, WarningsSayWhatTheMachineMakesOfTheTable) {
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  std::string Error;
  std::vector<std::string> Warnings;
  const std::vector<UINT8> Sample = SmbiosSampleTable();
  // The count of 5 is wrong on purpose; it yields a warning and the table still loads whole.
  ASSERT_TRUE(SmbiosDumpParse(SmbiosDump2({2, 8, 0}, Sample, 5), &Table, &Version, &Error, &Warnings)) << Error;
  EXPECT_EQ(Warnings, (std::vector<std::string>{"the entry point counts 5 structures; the table holds " +
                                                std::to_string(TableStructures(Sample).size())}));

  // Drops the 6-byte end structure. The length given below is 3 bytes too long as well, so two
  // warnings are due, the length first.
  std::vector<UINT8> Open(Sample.begin(), Sample.end() - 6);
  ASSERT_TRUE(SmbiosDumpParse(SmbiosDump3({3, 3, 0}, Open, (UINT32)Open.size() + 3), &Table, &Version, &Error,
                              &Warnings));
  EXPECT_EQ(Warnings, (std::vector<std::string>{
                          "the entry point gives the table length 0x" + Hex(Open.size() + 3) +
                              "; the table ends at 0x" + Hex(Open.size()) + ", after its last whole structure",
                          "no end-of-table structure (type 127): the machine adds one with handle 0x0011"}));

  std::vector<UINT8> Twice = Sample;
  Twice[64 + 2] = 0;  // the second structure takes the first one's handle
  // The end structure starts 6 bytes before the end and its handle 2 bytes into it. With the
  // second structure that makes two repeats of handle 0; the first holder is not counted.
  Twice[Sample.size() - 6 + 2] = 0;
  ASSERT_TRUE(SmbiosDumpParse(SmbiosDump3({3, 3, 0}, Twice, (UINT32)Twice.size()), &Table, &Version, &Error,
                              &Warnings));
  EXPECT_EQ(Warnings, (std::vector<std::string>{"structures with a repeated handle: 2 (the first has 0x0000); a "
                                                "lookup by handle finds the first structure with it"}));
}

TEST(SmbiosDumpTest, EntryPointAndTableHeldApartAsSysfsOffersThem) {
  const std::vector<UINT8> Sample = SmbiosSampleTable();
  for (UINT8 Major : {3, 2}) {
    SCOPED_TRACE(Major);
    std::vector<UINT8> Dump = SampleDump(Major);
    // 18h and 1Fh are the sizes of the 3.0 and 2.x entry points, so Entry ends before the padding
    // that leads up to the table.
    std::vector<UINT8> Entry(Dump.begin(), Dump.begin() + (Major == 3 ? 0x18 : 0x1F));
    // sysfs keeps the firmware's address, which names no place in either file.
    Entry[Major == 3 ? 0x13 : 0x1B] = 0x7F;
    FixChecksums(Entry);
    std::vector<UINT8> Table;
    SMBIOS_TABLE_VERSION Version;
    std::string Error;
    std::vector<std::string> Warnings;
    ASSERT_TRUE(SmbiosTablesParse(Entry, Sample, &Table, &Version, &Error, &Warnings)) << Error;
    EXPECT_EQ(Table, Sample);
    EXPECT_TRUE(Warnings.empty());
    EXPECT_EQ(Version.MajorVersion, Major);
    // Seven bytes are the end structure and the last NUL of the structure before it, so the table
    // stops inside a structure.
    EXPECT_FALSE(SmbiosTablesParse(Entry, std::vector<UINT8>(Sample.begin(), Sample.end() - 7), &Table, &Version,
                                   &Error, &Warnings));
    // One byte short of the length the entry point states for itself.
    EXPECT_FALSE(SmbiosTablesParse(std::vector<UINT8>(Entry.begin(), Entry.end() - 1), Sample, &Table, &Version,
                                   &Error, &Warnings));
  }
}

class DmidecodeTest : public MachineFixture {};

TEST_F(DmidecodeTest, TheQuirkTablesDecodeWithoutComplaints) {
  ASSERT_TRUE(DmidecodeAvailable()) << "scripts/install-deps installs dmidecode";
  for (const SMBIOS_QUIRK_TABLE &Quirk : SmbiosQuirkTables()) {
    SCOPED_TRACE(Quirk.Name);
    std::string Path = Directory + "/quirk.bin";
    WriteWholeFile(Path, Quirk.Dump);
    std::string Output = DmidecodeFromDump(Path);
    EXPECT_EQ(DmidecodeComplaint(Output), "") << Output;
    // Output without a complaint could also be empty; this shows that the table was really
    // decoded.
    EXPECT_NE(Output.find("BIOS Information"), std::string::npos) << Output;
  }
}

TEST_F(DmidecodeTest, ThePublishedTableDecodesWithoutComplaints) {
  ASSERT_TRUE(DmidecodeAvailable()) << "scripts/install-deps installs dmidecode";
  for (UINT8 Major : {3, 2}) {
    SCOPED_TRACE(Major);
    std::vector<UINT8> Table = Major == 3 ? Table3() : Table2();
    SMBIOS_TABLE_VERSION Version = {Major, Major == 3 ? (UINT8)3 : (UINT8)8, 0};
    std::string Path = Directory + "/decode.bin";
    WriteWholeFile(Path, SmbiosDumpBuild(&Version, Table));
    std::string Output = DmidecodeFromDump(Path);
    // The 2.x entry point carries a structure count, which dmidecode prints. The 3.0 one has no
    // such field, so there is nothing to compare.
    if (Major == 2) {
      std::string Count = std::to_string(TableStructures(Table).size()) + " structures occupying";
      EXPECT_NE(Output.find(Count), std::string::npos) << Output;
    }
    EXPECT_NE(Output.find("Manufacturer: Halvane"), std::string::npos) << Output;
    EXPECT_NE(Output.find("L3 Cache Handle: 0x0006"), std::string::npos) << Output;
    EXPECT_NE(Output.find("String 3: Board revision A2"), std::string::npos) << Output;
    EXPECT_NE(Output.find("End Of Table"), std::string::npos) << Output;
    EXPECT_EQ(DmidecodeComplaint(Output), "") << Output;
  }
}

}  // namespace
