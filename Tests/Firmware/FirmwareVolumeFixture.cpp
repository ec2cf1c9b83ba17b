// The fixture firmware for vornfv's tests and fuzz seeds.
#include "FirmwareVolumeFixture.h"

#include <cstring>

const EFI_GUID gFixtureDxeCoreName = {0xD6A2CB7F, 0x6A18, 0x4E2F, {0xB4, 0x3B, 0x99, 0x20, 0xA7, 0x33, 0x70, 0x0A}};

namespace {

const EFI_GUID mVolumeFormat = {0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
const EFI_GUID mLzmaGuid = {0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF}};

EFI_GUID FixtureGuid(UINT8 Tag) { return {0x1000000u + Tag, 0x2000, 0x3000, {0x80, 1, 2, 3, 4, 5, 6, Tag}}; }

}  // namespace

FV_BYTES FixtureSection(UINT8 Type, const FV_BYTES &Data) {
  size_t Size = Data.size() + 4;
  FV_BYTES Section = {(UINT8)Size, (UINT8)(Size >> 8), (UINT8)(Size >> 16), Type};
  Section.insert(Section.end(), Data.begin(), Data.end());
  return Section;
}

FV_BYTES FixtureFile(const EFI_GUID &Name, UINT8 Type, const FV_BYTES &Data) {
  EFI_FFS_FILE_HEADER Header;
  memset(&Header, 0, sizeof(Header));
  Header.Name = Name;
  Header.Type = Type;
  size_t Size = sizeof(Header) + Data.size();
  Header.Size[0] = (UINT8)Size;
  Header.Size[1] = (UINT8)(Size >> 8);
  Header.Size[2] = (UINT8)(Size >> 16);
  UINT8 Sum = 0;
  for (size_t Index = 0; Index < sizeof(Header); Index++) {
    Sum = (UINT8)(Sum + ((UINT8 *)&Header)[Index]);
  }
  Header.HeaderChecksum = (UINT8)-Sum;
  Header.FileChecksum = FFS_FIXED_CHECKSUM;
  Header.State = 0xF8;
  FV_BYTES File((UINT8 *)&Header, (UINT8 *)&Header + sizeof(Header));
  File.insert(File.end(), Data.begin(), Data.end());
  return File;
}

FV_BYTES FixtureVolume(size_t Length, const std::vector<FV_BYTES> &Files) {
  FV_BYTES Volume(Length, 0xFF);
  EFI_FIRMWARE_VOLUME_HEADER Header;
  memset(&Header, 0, sizeof(Header));
  Header.FileSystemGuid = mVolumeFormat;
  Header.FvLength = Length;
  Header.Signature = EFI_FVH_SIGNATURE;
  Header.Attributes = 0x4FEFF;
  Header.HeaderLength = 0x48;
  Header.Revision = EFI_FVH_REVISION;
  Header.BlockMap[0] = {(UINT32)(Length / 0x1000), 0x1000};
  memcpy(Volume.data(), &Header, sizeof(Header));
  memset(&Volume[sizeof(Header)], 0, 8);
  UINT16 Sum = 0;
  for (size_t Index = 0; Index < 0x48; Index += 2) {
    Sum = (UINT16)(Sum + (Volume[Index] | (Volume[Index + 1] << 8)));
  }
  UINT16 Checksum = (UINT16)-Sum;
  memcpy(&Volume[offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum)], &Checksum, 2);
  size_t At = 0x48;
  for (const FV_BYTES &File : Files) {
    memcpy(&Volume[At], File.data(), File.size());
    At = (At + File.size() + 7) & ~(size_t)7;
  }
  return Volume;
}

FV_FIXTURE FixtureFirmware(VOID) {
  FV_BYTES Code(0x300, 0xC3);
  FV_BYTES Pei = FixtureVolume(0x1000, {FixtureFile(FixtureGuid(1), 0x04, FixtureSection(EFI_SECTION_PE32_IMAGE, Code))});
  FV_BYTES Dxe = FixtureVolume(0x8000, {FixtureFile(gFixtureDxeCoreName, EFI_FV_FILETYPE_DXE_CORE,
                                                    FixtureSection(EFI_SECTION_PE32_IMAGE, Code))});
  FV_BYTES Stream = FixtureSection(EFI_SECTION_FIRMWARE_VOLUME_IMAGE, Pei);
  FV_BYTES DxeSection = FixtureSection(EFI_SECTION_FIRMWARE_VOLUME_IMAGE, Dxe);
  Stream.insert(Stream.end(), DxeSection.begin(), DxeSection.end());
  const UINT8 Properties[5] = {0x5D, 0x00, 0x00, 0x01, 0x00};
  FV_BYTES Encoded;
  std::string Error;
  FvLzmaEncode(Stream, Properties, &Encoded, &Error);
  EFI_GUID_DEFINED_SECTION_HEADER Head;
  memset(&Head, 0, sizeof(Head));
  size_t Size = sizeof(Head) + Encoded.size();
  Head.Size[0] = (UINT8)Size;
  Head.Size[1] = (UINT8)(Size >> 8);
  Head.Size[2] = (UINT8)(Size >> 16);
  Head.Type = EFI_SECTION_GUID_DEFINED;
  Head.SectionDefinitionGuid = mLzmaGuid;
  Head.DataOffset = sizeof(Head);
  Head.Attributes = EFI_GUIDED_SECTION_PROCESSING_REQUIRED;
  FV_BYTES Guided((UINT8 *)&Head, (UINT8 *)&Head + sizeof(Head));
  Guided.insert(Guided.end(), Encoded.begin(), Encoded.end());
  FV_FIXTURE Fixture;
  Fixture.Image = FixtureVolume(0x4000, {FixtureFile(FixtureGuid(2), EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE, Guided)});
  Fixture.CompressedFile = 0x48;
  Fixture.SecondVolume = Fixture.Image.size();
  FV_BYTES Sec = FixtureVolume(0x1000, {FixtureFile(FixtureGuid(3), 0x03, FixtureSection(EFI_SECTION_PE32_IMAGE, Code))});
  Fixture.Image.insert(Fixture.Image.end(), Sec.begin(), Sec.end());
  return Fixture;
}
