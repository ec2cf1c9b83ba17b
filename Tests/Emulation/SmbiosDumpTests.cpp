// The dump file layout: round trips, refused files, and what dmidecode makes of the sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "EmulationTestSupport.h"
#include "Dmidecode.h"
#include "MachineFixture.h"
#include "SmbiosTable.h"

namespace {

std::vector<UINT8> SampleDump(UINT8 Major) {
  SMBIOS_TABLE_VERSION Version = {Major, Major >= 3 ? (UINT8)3 : (UINT8)8, 0};
  return SmbiosDumpBuild(&Version, SmbiosSampleTable());
}

VOID FixChecksums(std::vector<UINT8> &File) {
  if (memcmp(File.data(), "_SM3_", 5) == 0) {
    File[0x05] = SmbiosChecksum(File.data(), File[0x06], 0x05);
  } else {
    File[0x15] = SmbiosChecksum(File.data() + 0x10, 0x0F, 0x05);
    File[0x04] = SmbiosChecksum(File.data(), File[0x05], 0x04);
  }
}

TEST(SmbiosDumpTest, BothEntryPointKindsRoundTrip) {
  for (UINT8 Major : {3, 2}) {
    std::vector<UINT8> File = SampleDump(Major);
    EXPECT_EQ(memcmp(File.data(), Major == 3 ? "_SM3_" : "_SM_", Major == 3 ? 5 : 4), 0);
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
      {"table length past the file", 3, [](std::vector<UINT8> &F) { F[0x0D] = 0x40; }, FALSE},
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
      {"no end-of-table structure", 3, [](std::vector<UINT8> &F) {
         F.resize(F.size() - 6);
         UINT32 Length = (UINT32)F.size() - 0x20;
         memcpy(&F[0x0C], &Length, 4);
       }, FALSE},
      {"duplicate handle", 3, [](std::vector<UINT8> &F) { F[0x20 + 64 + 2] = 0; }, TRUE},
      {"reserved handle", 3, [](std::vector<UINT8> &F) { F[0x22] = 0xFE; F[0x23] = 0xFF; }, TRUE},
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
  UINT32 Length = (UINT32)File.size() - 0x20;
  memcpy(&File[0x0C], &Length, 4);
  FixChecksums(File);
  std::vector<UINT8> Table;
  SMBIOS_TABLE_VERSION Version;
  std::string Error;
  ASSERT_TRUE(SmbiosDumpParse(File, &Table, &Version, &Error)) << Error;
  EXPECT_EQ(Table, SmbiosSampleTable());
}

class DmidecodeTest : public MachineFixture {};

TEST_F(DmidecodeTest, ThePublishedTableDecodesWithoutComplaints) {
  ASSERT_TRUE(DmidecodeAvailable()) << "scripts/install-deps installs dmidecode";
  for (UINT8 Major : {3, 2}) {
    SCOPED_TRACE(Major);
    std::vector<UINT8> Table = Major == 3 ? Table3() : Table2();
    SMBIOS_TABLE_VERSION Version = {Major, Major == 3 ? (UINT8)3 : (UINT8)8, 0};
    std::string Path = Directory + "/decode.bin";
    WriteWholeFile(Path, SmbiosDumpBuild(&Version, Table));
    std::string Output = DmidecodeFromDump(Path);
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
