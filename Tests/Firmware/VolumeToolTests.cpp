// vornfv on a small firmware shaped like OVMF's: drivers land in the DXE volume inside the compressed
// image with their sections, the file keeps its size and every byte it does not rewrite; whatever
// does not fit or does not parse is refused and nothing is written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "FirmwareVolumeFixture.h"

namespace {

const EFI_GUID kSmmCpu = {0xEB346B97, 0x975F, 0x4A9F, {0x8B, 0x22, 0xF8, 0xE9, 0x2B, 0xB3, 0xD5, 0x69}};
const EFI_GUID kFlash = {0xF18AFA82, 0x5F80, 0x4A30, {0x88, 0xB9, 0x4C, 0x23, 0x60, 0xC4, 0xC6, 0xB5}};

FV_DRIVER Driver(const char *Name, UINT8 Tag, size_t Size, std::vector<EFI_GUID> Depex) {
  FV_DRIVER Result;
  Result.Name = Name;
  Result.FileName = {0xABCD0000u + Tag, 1, 2, {3, 4, 5, 6, 7, 8, 9, Tag}};
  Result.Depex = Depex;
  for (size_t Index = 0; Index < Size; Index++) {
    Result.Image.push_back((UINT8)(Index * 7 + Tag));
  }
  return Result;
}

// The DXE volume of a firmware file, decoded.
void DecodeDxe(const FV_BYTES &Image, FV_BYTES *Decoded, FV_VOLUME *Dxe) {
  std::vector<FV_VOLUME> Volumes;
  std::string Error;
  ASSERT_EQ(FvParseImage(Image, &Volumes, &Error), EFI_SUCCESS) << Error;
  const FV_FILE_REF &File = Volumes[0].Files.at(0);
  std::vector<FV_SECTION_REF> Sections;
  ASSERT_EQ(FvParseSections(Image, File.Offset + File.HeaderSize, File.Offset + File.Size, &Sections, &Error),
            EFI_SUCCESS);
  size_t Data = Sections[0].Offset + 0x18;
  ASSERT_EQ(FvLzmaDecode(&Image[Data], Sections[0].Offset + Sections[0].Size - Data, FV_MAX_DECODED_SIZE, Decoded,
                         &Error),
            EFI_SUCCESS)
      << Error;
  ASSERT_EQ(FvParseSections(*Decoded, 0, Decoded->size(), &Sections, &Error), EFI_SUCCESS);
  ASSERT_EQ(Sections.size(), 2u);
  ASSERT_EQ(FvParseVolume(*Decoded, Sections[1].Offset + 4, Sections[1].Offset + Sections[1].Size, Dxe, &Error),
            EFI_SUCCESS)
      << Error;
}

TEST(VolumeTool, AddsSmmFilesToTheDxeVolumeAndKeepsTheRest) {
  FV_FIXTURE Fixture = FixtureFirmware();
  std::vector<FV_DRIVER> Drivers = {Driver("PnpDmiSmm", 1, 0x1235, {kSmmCpu, kFlash}), Driver("Stub", 2, 0x801, {kSmmCpu})};
  FV_BYTES Output;
  std::string Error;
  ASSERT_EQ(FvAddDrivers(Fixture.Image, Drivers, {{0x3000, 0x1000}}, &Output, &Error), EFI_SUCCESS) << Error;
  ASSERT_EQ(Output.size(), Fixture.Image.size());
  // The second volume and everything past the compressed file are as they were.
  EXPECT_TRUE(std::equal(Output.begin() + 0x2000, Output.end(), Fixture.Image.begin() + 0x2000));
  EXPECT_TRUE(std::equal(Output.begin(), Output.begin() + Fixture.CompressedFile, Fixture.Image.begin()));

  FV_BYTES Decoded;
  FV_VOLUME Dxe;
  DecodeDxe(Output, &Decoded, &Dxe);
  ASSERT_EQ(Dxe.Files.size(), 3u);
  for (size_t Index = 0; Index < Drivers.size(); Index++) {
    const FV_FILE_REF &File = Dxe.Files[Index + 1];
    EXPECT_EQ(memcmp(&File.Name, &Drivers[Index].FileName, sizeof(EFI_GUID)), 0);
    EXPECT_EQ(File.Type, EFI_FV_FILETYPE_SMM);
    EXPECT_EQ(File.Offset % 8, 0u);
    EXPECT_EQ(Decoded[File.Offset + offsetof(EFI_FFS_FILE_HEADER, State)], 0xF8);
    std::vector<FV_SECTION_REF> Sections;
    ASSERT_EQ(FvParseSections(Decoded, File.Offset + File.HeaderSize, File.Offset + File.Size, &Sections, &Error),
              EFI_SUCCESS);
    ASSERT_EQ(Sections.size(), 3u);
    EXPECT_EQ(Sections[0].Type, EFI_SECTION_SMM_DEPEX);
    EXPECT_EQ(Sections[1].Type, EFI_SECTION_PE32_IMAGE);
    EXPECT_EQ(Sections[2].Type, EFI_SECTION_UI);
    FV_BYTES Depex;
    for (size_t Number = 0; Number < Drivers[Index].Depex.size(); Number++) {
      Depex.push_back(EFI_DEP_PUSH);
      const UINT8 *Guid = (const UINT8 *)&Drivers[Index].Depex[Number];
      Depex.insert(Depex.end(), Guid, Guid + 16);
    }
    if (Drivers[Index].Depex.size() == 2) {
      Depex.push_back(EFI_DEP_AND);
    }
    Depex.push_back(EFI_DEP_END);
    EXPECT_EQ(FV_BYTES(Decoded.begin() + Sections[0].Offset + 4, Decoded.begin() + Sections[0].Offset + Sections[0].Size),
              Depex);
    EXPECT_EQ(FV_BYTES(Decoded.begin() + Sections[1].Offset + 4, Decoded.begin() + Sections[1].Offset + Sections[1].Size),
              Drivers[Index].Image);
  }
  std::string Text;
  ASSERT_EQ(FvDescribe(Output, &Text, &Error), EFI_SUCCESS) << Error;
  EXPECT_NE(Text.find("section 15 size 18 \"PnpDmiSmm\""), std::string::npos) << Text;
  EXPECT_NE(Text.find("\"Stub\""), std::string::npos);
}

TEST(VolumeTool, RefusesWhatDoesNotFitOrDoesNotParse) {
  typedef struct {
    const char *Name;
    std::function<void(FV_FIXTURE *, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *)> Change;
    EFI_STATUS Status;
    const char *Says;
  } REFUSAL;
  const std::vector<REFUSAL> Cases = {
      {"a name the volume has",
       [](FV_FIXTURE *, std::vector<FV_DRIVER> *Drivers, std::vector<FV_RANGE> *) {
         (*Drivers)[0].FileName = gFixtureDxeCoreName;
       },
       EFI_ALREADY_STARTED, "already"},
      {"no room in the DXE volume",
       [](FV_FIXTURE *, std::vector<FV_DRIVER> *Drivers, std::vector<FV_RANGE> *) {
         Drivers->push_back(Driver("Large", 3, 0x7C00, {kSmmCpu}));
       },
       EFI_VOLUME_FULL, "does not fit in the DXE volume"},
      {"a compressed image that outgrows its volume",
       [](FV_FIXTURE *, std::vector<FV_DRIVER> *Drivers, std::vector<FV_RANGE> *) {
         FV_DRIVER Noise = Driver("Noise", 4, 0x5000, {kSmmCpu});
         UINT32 Seed = 1;
         for (UINT8 &Byte : Noise.Image) {
           Seed = Seed * 1103515245 + 12345;
           Byte = (UINT8)(Seed >> 23);
         }
         Drivers->push_back(Noise);
       },
       EFI_VOLUME_FULL, "does not fit in its volume"},
      {"growth into a range kept free",
       [](FV_FIXTURE *Fixture, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *Keep) {
         std::vector<FV_VOLUME> Volumes;
         std::string Error;
         FvParseImage(Fixture->Image, &Volumes, &Error);
         Keep->push_back({Volumes[0].FreeStart, 8});
       },
       EFI_VOLUME_FULL, "to keep free"},
      {"a range to keep free that is not erased",
       [](FV_FIXTURE *Fixture, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *Keep) {
         Fixture->Image[0x3800] = 0;
         Keep->push_back({0x3000, 0x1000});
       },
       EFI_VOLUME_FULL, "not erased"},
      {"a range to keep free past the file",
       [](FV_FIXTURE *, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *Keep) { Keep->push_back({0x5000, 0x1000}); },
       EFI_VOLUME_FULL, "not erased"},
      {"a driver without a dependency",
       [](FV_FIXTURE *, std::vector<FV_DRIVER> *Drivers, std::vector<FV_RANGE> *) { (*Drivers)[0].Depex.clear(); },
       EFI_INVALID_PARAMETER, "dependency"},
      {"a broken volume header checksum",
       [](FV_FIXTURE *Fixture, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *) { Fixture->Image[0x20] ^= 1; },
       EFI_VOLUME_CORRUPTED, "at 0h:"},
      {"a broken file header checksum",
       [](FV_FIXTURE *Fixture, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *) {
         Fixture->Image[Fixture->CompressedFile + 20] ^= 1;
       },
       EFI_VOLUME_CORRUPTED, "file"},
      {"a volume cut short",
       [](FV_FIXTURE *Fixture, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *) { Fixture->Image.resize(0x3000); },
       EFI_VOLUME_CORRUPTED, "runs past"},
      {"damaged compressed data",
       [](FV_FIXTURE *Fixture, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *) {
         for (size_t At = Fixture->CompressedFile + 0x60; At < Fixture->CompressedFile + 0x70; At++) {
           Fixture->Image[At] ^= 0x5A;
         }
       },
       EFI_VOLUME_CORRUPTED, "decode"},
      {"no compressed image",
       [](FV_FIXTURE *Fixture, std::vector<FV_DRIVER> *, std::vector<FV_RANGE> *) {
         Fixture->Image = FixtureVolume(0x1000, {});
       },
       EFI_NOT_FOUND, "no LZMA"},
  };
  for (const REFUSAL &Case : Cases) {
    FV_FIXTURE Fixture = FixtureFirmware();
    std::vector<FV_DRIVER> Drivers = {Driver("PnpDmiSmm", 1, 0x400, {kSmmCpu})};
    std::vector<FV_RANGE> Keep;
    Case.Change(&Fixture, &Drivers, &Keep);
    FV_BYTES Output;
    std::string Error;
    EXPECT_EQ(FvAddDrivers(Fixture.Image, Drivers, Keep, &Output, &Error), Case.Status) << Case.Name << ": " << Error;
    EXPECT_NE(Error.find(Case.Says), std::string::npos) << Case.Name << ": " << Error;
    EXPECT_TRUE(Output.empty()) << Case.Name;
  }
}

TEST(VolumeTool, SectionsAndVolumesStayInsideTheirBytes) {
  // Every cut of a section stream either parses within it or names a place inside it.
  FV_BYTES Stream = FixtureSection(EFI_SECTION_UI, {'A', 0, 0, 0});
  FV_BYTES Second = FixtureSection(EFI_SECTION_PE32_IMAGE, FV_BYTES(9, 1));
  Stream.insert(Stream.end(), Second.begin(), Second.end());
  for (size_t Cut = 0; Cut <= Stream.size(); Cut++) {
    FV_BYTES Part(Stream.begin(), Stream.begin() + Cut);
    std::vector<FV_SECTION_REF> Sections;
    std::string Error;
    if (!EFI_ERROR(FvParseSections(Part, 0, Part.size(), &Sections, &Error))) {
      for (const FV_SECTION_REF &Section : Sections) {
        EXPECT_LE(Section.Offset + Section.Size, Cut);
      }
      EXPECT_TRUE(Cut == 0 || Cut == 8 || Cut == Stream.size()) << Cut;
    }
  }
  // An extended size that points past the stream.
  FV_BYTES Extended = {0xFF, 0xFF, 0xFF, 0x19, 0x00, 0x01, 0x00, 0x00};
  std::vector<FV_SECTION_REF> Sections;
  std::string Error;
  EXPECT_EQ(FvParseSections(Extended, 0, Extended.size(), &Sections, &Error), EFI_VOLUME_CORRUPTED);
  // A compressed stream that states more than allowed is not decoded at all.
  FV_BYTES Huge = {0x5D, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  FV_BYTES Decoded;
  EXPECT_EQ(FvLzmaDecode(Huge.data(), Huge.size(), FV_MAX_DECODED_SIZE, &Decoded, &Error), EFI_VOLUME_CORRUPTED);
  EXPECT_NE(Error.find("more than"), std::string::npos);
}

TEST(VolumeTool, AStatedDictionaryLargerThanTheDataCostsNoMemory) {
  FV_FIXTURE Fixture = FixtureFirmware();
  // The compressed data after the file's and the guided section's heads: a 4 GiB dictionary stated.
  const size_t Data = Fixture.CompressedFile + sizeof(EFI_FFS_FILE_HEADER) + sizeof(EFI_GUID_DEFINED_SECTION_HEADER);
  const UINT32 Huge = 0xFFFF0000;
  memcpy(&Fixture.Image[Data + 1], &Huge, sizeof(Huge));
  FV_BYTES Decoded;
  std::string Error;
  EXPECT_EQ(FvLzmaDecode(&Fixture.Image[Data], 0x1000, FV_MAX_DECODED_SIZE, &Decoded, &Error), EFI_SUCCESS) << Error;
  EXPECT_GT(Decoded.size(), 0x8000u);
}

TEST(VolumeTool, GuidText) {
  EFI_GUID Guid;
  ASSERT_TRUE(FvParseGuid("EB346B97-975F-4A9F-8B22-F8E92BB3D569", &Guid));
  EXPECT_EQ(memcmp(&Guid, &kSmmCpu, sizeof(Guid)), 0);
  EXPECT_EQ(FvGuidText(Guid), "EB346B97-975F-4A9F-8B22-F8E92BB3D569");
  for (const char *Bad : {"EB346B97-975F-4A9F-8B22-F8E92BB3D56", "EB346B97x975F-4A9F-8B22-F8E92BB3D569",
                          "EB346B97-975F-4A9F-8B22-F8E92BB3D56G", "+B346B97-975F-4A9F-8B22-F8E92BB3D569"}) {
    EXPECT_FALSE(FvParseGuid(Bad, &Guid)) << Bad;
  }
}

}  // namespace
