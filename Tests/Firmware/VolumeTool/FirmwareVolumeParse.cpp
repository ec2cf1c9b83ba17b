// Volumes, files and sections of a firmware file, each length checked against what holds it.
#include <cstdio>
#include <cstring>

#include "FirmwareVolumeTool.h"

namespace {

size_t AlignUp(size_t Value, size_t Alignment) { return (Value + Alignment - 1) & ~(Alignment - 1); }

std::string Hex(size_t Value) {
  char Text[24];
  snprintf(Text, sizeof(Text), "%zXh", Value);
  return Text;
}

EFI_STATUS Corrupted(std::string *Error, size_t At, const std::string &What) {
  *Error = "at " + Hex(At) + ": " + What;
  return EFI_VOLUME_CORRUPTED;
}

UINT32 Size24(const UINT8 *Size) { return Size[0] | (Size[1] << 8) | (Size[2] << 16); }

BOOLEAN AllBytes(const UINT8 *Data, size_t Size, UINT8 Value) {
  for (size_t Index = 0; Index < Size; Index++) {
    if (Data[Index] != Value) {
      return FALSE;
    }
  }
  return TRUE;
}

// The header checksum is over the whole header with State and the file checksum counted as 0.
UINT8 FileHeaderSum(const UINT8 *Header, size_t HeaderSize) {
  UINT8 Sum = 0;
  for (size_t Index = 0; Index < HeaderSize; Index++) {
    if (Index != offsetof(EFI_FFS_FILE_HEADER, FileChecksum) && Index != offsetof(EFI_FFS_FILE_HEADER, State)) {
      Sum = (UINT8)(Sum + Header[Index]);
    }
  }
  return Sum;
}

}  // namespace

EFI_STATUS FvParseVolume(const FV_BYTES &Image, size_t Offset, size_t Limit, FV_VOLUME *Volume, std::string *Error) {
  if (Limit > Image.size()) {
    Limit = Image.size();
  }
  // A header with at least one block map entry and its terminator.
  const size_t MinHeader = offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);
  if (Offset > Limit || Limit - Offset < MinHeader) {
    return Corrupted(Error, Offset, "too short for a volume header");
  }
  EFI_FIRMWARE_VOLUME_HEADER Header;
  memcpy(&Header, Image.data() + Offset, sizeof(Header));
  if (Header.Signature != EFI_FVH_SIGNATURE) {
    return Corrupted(Error, Offset, "no volume signature _FVH");
  }
  if (Header.Revision != EFI_FVH_REVISION) {
    return Corrupted(Error, Offset, "volume revision " + std::to_string(Header.Revision) + ", not 2");
  }
  if (Header.FvLength > Limit - Offset) {
    return Corrupted(Error, Offset, "volume length " + Hex(Header.FvLength) + " runs past its container");
  }
  const size_t Length = (size_t)Header.FvLength;
  if (Header.HeaderLength < MinHeader || Header.HeaderLength > Length || Header.HeaderLength % 2 != 0) {
    return Corrupted(Error, Offset, "volume header length " + Hex(Header.HeaderLength) + " does not hold");
  }
  const UINT8 *Start = Image.data() + Offset;
  UINT16 Sum = 0;
  for (size_t Index = 0; Index < Header.HeaderLength; Index += 2) {
    Sum = (UINT16)(Sum + (Start[Index] | (Start[Index + 1] << 8)));
  }
  if (Sum != 0) {
    return Corrupted(Error, Offset, "volume header checksum is not valid");
  }
  // The block map ends with a zero entry inside the header.
  BOOLEAN Terminated = FALSE;
  for (size_t At = offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap); At + sizeof(EFI_FV_BLOCK_MAP_ENTRY) <= Header.HeaderLength;
       At += sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
    if (AllBytes(Start + At, sizeof(EFI_FV_BLOCK_MAP_ENTRY), 0)) {
      Terminated = TRUE;
      break;
    }
  }
  if (!Terminated) {
    return Corrupted(Error, Offset, "volume block map has no end entry");
  }

  Volume->Offset = Offset;
  Volume->Length = Length;
  Volume->ErasedByte = (Header.Attributes & EFI_FVB2_ERASE_POLARITY) ? 0xFF : 0x00;
  Volume->Files.clear();
  size_t FilesStart = Header.HeaderLength;
  if (Header.ExtHeaderOffset != 0) {
    EFI_FIRMWARE_VOLUME_EXT_HEADER Ext;
    if (Header.ExtHeaderOffset < Header.HeaderLength || Header.ExtHeaderOffset > Length ||
        Length - Header.ExtHeaderOffset < sizeof(Ext)) {
      return Corrupted(Error, Offset, "volume extension header out of place");
    }
    memcpy(&Ext, Start + Header.ExtHeaderOffset, sizeof(Ext));
    if (Ext.ExtHeaderSize < sizeof(Ext) || Ext.ExtHeaderSize > Length - Header.ExtHeaderOffset) {
      return Corrupted(Error, Offset + Header.ExtHeaderOffset, "volume extension header size does not hold");
    }
    FilesStart = Header.ExtHeaderOffset + Ext.ExtHeaderSize;
  }
  Volume->FilesStart = Offset + AlignUp(FilesStart, 8);

  size_t At = AlignUp(FilesStart, 8);
  Volume->FreeStart = Offset + Length;
  while (At < Length && Length - At >= sizeof(EFI_FFS_FILE_HEADER)) {
    const UINT8 *File = Start + At;
    if (AllBytes(File, sizeof(EFI_FFS_FILE_HEADER), Volume->ErasedByte)) {
      Volume->FreeStart = Offset + At;
      break;
    }
    EFI_FFS_FILE_HEADER FileHeader;
    memcpy(&FileHeader, File, sizeof(FileHeader));
    size_t HeaderSize = sizeof(EFI_FFS_FILE_HEADER);
    UINT64 Size = Size24(FileHeader.Size);
    if (FileHeader.Attributes & FFS_ATTRIB_LARGE_FILE) {
      if (Length - At < sizeof(EFI_FFS_FILE_HEADER2)) {
        return Corrupted(Error, Offset + At, "large file header cut off");
      }
      HeaderSize = sizeof(EFI_FFS_FILE_HEADER2);
      memcpy(&Size, File + offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize), sizeof(Size));
    }
    if (Size < HeaderSize || Size > Length - At) {
      return Corrupted(Error, Offset + At, "file size " + Hex(Size) + " does not hold");
    }
    if (FileHeaderSum(File, HeaderSize) != 0) {
      return Corrupted(Error, Offset + At, "file header checksum is not valid");
    }
    if (FileHeader.Attributes & FFS_ATTRIB_CHECKSUM) {
      UINT8 DataSum = FileHeader.FileChecksum;
      for (size_t Index = HeaderSize; Index < Size; Index++) {
        DataSum = (UINT8)(DataSum + File[Index]);
      }
      if (DataSum != 0) {
        return Corrupted(Error, Offset + At, "file checksum is not valid");
      }
    } else if (FileHeader.FileChecksum != FFS_FIXED_CHECKSUM) {
      return Corrupted(Error, Offset + At, "file without checksum has no fixed AAh in its place");
    }
    FV_FILE_REF Ref;
    Ref.Offset = Offset + At;
    Ref.HeaderSize = HeaderSize;
    Ref.Size = (size_t)Size;
    Ref.Name = FileHeader.Name;
    Ref.Type = FileHeader.Type;
    Ref.Attributes = FileHeader.Attributes;
    Volume->Files.push_back(Ref);
    At = AlignUp(At + (size_t)Size, 8);
  }
  return EFI_SUCCESS;
}

EFI_STATUS FvParseSections(const FV_BYTES &Data, size_t Start, size_t End, std::vector<FV_SECTION_REF> *Sections,
                           std::string *Error) {
  Sections->clear();
  if (End > Data.size() || Start > End) {
    return Corrupted(Error, Start, "section stream outside its container");
  }
  size_t At = Start;
  while (At < End) {
    if (End - At < FV_SECTION_HEAD_SIZE) {
      return Corrupted(Error, At, "section head cut off");
    }
    FV_SECTION_REF Ref;
    Ref.Offset = At;
    Ref.HeaderSize = FV_SECTION_HEAD_SIZE;
    Ref.Type = Data[At + 3];
    size_t Size = Size24(&Data[At]);
    if (Size == EFI_SECTION_EXTENDED_SIZE) {
      if (End - At < 8) {
        return Corrupted(Error, At, "extended section head cut off");
      }
      UINT32 Extended;
      memcpy(&Extended, &Data[At + 4], sizeof(Extended));
      Size = Extended;
      Ref.HeaderSize = 8;
    }
    if (Size < Ref.HeaderSize || Size > End - At) {
      return Corrupted(Error, At, "section size " + Hex(Size) + " does not hold");
    }
    Ref.Size = Size;
    Sections->push_back(Ref);
    // The next head is 4-byte aligned from the stream's start; padding may end the stream.
    At = Start + AlignUp(At + Size - Start, 4);
  }
  return EFI_SUCCESS;
}

EFI_STATUS FvParseImage(const FV_BYTES &Image, std::vector<FV_VOLUME> *Volumes, std::string *Error) {
  Volumes->clear();
  size_t At = 0;
  while (At < Image.size()) {
    FV_VOLUME Volume;
    std::string Reason;
    if (Image.size() - At >= sizeof(EFI_FIRMWARE_VOLUME_HEADER) &&
        memcmp(&Image[At + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature)], "_FVH", 4) == 0) {
      EFI_STATUS Status = FvParseVolume(Image, At, Image.size(), &Volume, Error);
      if (EFI_ERROR(Status)) {
        return Status;
      }
      Volumes->push_back(Volume);
      At += AlignUp(Volume.Length, 0x1000);
    } else {
      At += 0x1000;
    }
  }
  if (Volumes->empty()) {
    *Error = "no firmware volume in the file";
    return EFI_VOLUME_CORRUPTED;
  }
  return EFI_SUCCESS;
}

BOOLEAN FvParseGuid(const std::string &Text, EFI_GUID *Guid) {
  unsigned Field[11];
  int Used = 0;
  if (Text.size() != 36 ||
      sscanf(Text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &Field[0], &Field[1], &Field[2], &Field[3],
             &Field[4], &Field[5], &Field[6], &Field[7], &Field[8], &Field[9], &Field[10], &Used) != 11 ||
      Used != 36) {
    return FALSE;
  }
  for (size_t Index : {8u, 13u, 18u, 23u}) {
    if (Text[Index] != '-') {
      return FALSE;
    }
  }
  for (char Character : Text) {
    if (Character != '-' && !isxdigit((unsigned char)Character)) {
      return FALSE;
    }
  }
  Guid->Data1 = Field[0];
  Guid->Data2 = (UINT16)Field[1];
  Guid->Data3 = (UINT16)Field[2];
  for (size_t Index = 0; Index < 8; Index++) {
    Guid->Data4[Index] = (UINT8)Field[3 + Index];
  }
  return TRUE;
}

std::string FvGuidText(const EFI_GUID &Guid) {
  char Text[40];
  snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1, Guid.Data2, Guid.Data3,
           Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6],
           Guid.Data4[7]);
  return Text;
}
