// Adds SMM driver files to the DXE volume inside the compressed volume image of a firmware file, and
// lists what a firmware file holds.
#include <cstring>

#include "FirmwareVolumeTool.h"

namespace {

// The section definition of LZMA-compressed data.
constexpr EFI_GUID mLzmaSectionGuid = {0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF}};
// How deep volumes, compressed sections and volume images may nest.
#define FV_MAX_DEPTH 6

size_t AlignUp(size_t Value, size_t Alignment) { return (Value + Alignment - 1) & ~(Alignment - 1); }

std::string Hex(size_t Value) {
  char Text[24];
  snprintf(Text, sizeof(Text), "%zXh", Value);
  return Text;
}

BOOLEAN SameGuid(const EFI_GUID &A, const EFI_GUID &B) { return memcmp(&A, &B, sizeof(EFI_GUID)) == 0; }

// File types whose data is a section stream.
BOOLEAN FileHasSections(UINT8 Type) { return Type >= 0x02 && Type <= 0x0F; }

void PutSize24(UINT8 *Size, size_t Value) {
  Size[0] = (UINT8)Value;
  Size[1] = (UINT8)(Value >> 8);
  Size[2] = (UINT8)(Value >> 16);
}

// Appends a section of Type holding Data, its head 4-byte aligned in the stream.
EFI_STATUS AppendSection(FV_BYTES *Stream, UINT8 Type, const UINT8 *Data, size_t Size) {
  if (Size + FV_SECTION_HEAD_SIZE >= EFI_SECTION_EXTENDED_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }
  Stream->resize(AlignUp(Stream->size(), 4), 0);
  UINT8 Head[4];
  PutSize24(Head, Size + sizeof(Head));
  Head[3] = Type;
  Stream->insert(Stream->end(), Head, Head + sizeof(Head));
  Stream->insert(Stream->end(), Data, Data + Size);
  return EFI_SUCCESS;
}

// A whole file: header (checksums and State for the volume's erase polarity) and Data.
EFI_STATUS BuildFile(const EFI_GUID &Name, UINT8 Type, UINT8 Attributes, const FV_BYTES &Data, UINT8 ErasedByte,
                     FV_BYTES *File) {
  const size_t Size = sizeof(EFI_FFS_FILE_HEADER) + Data.size();
  if (Size > 0xFFFFFF) {
    return EFI_BAD_BUFFER_SIZE;
  }
  EFI_FFS_FILE_HEADER Header;
  memset(&Header, 0, sizeof(Header));
  Header.Name = Name;
  Header.Type = Type;
  Header.Attributes = (UINT8)(Attributes & ~FFS_ATTRIB_LARGE_FILE);
  PutSize24(Header.Size, Size);
  UINT8 Sum = 0;
  for (size_t Index = 0; Index < sizeof(Header); Index++) {
    Sum = (UINT8)(Sum + ((const UINT8 *)&Header)[Index]);
  }
  Header.HeaderChecksum = (UINT8)(0x100 - Sum);
  if (Header.Attributes & FFS_ATTRIB_CHECKSUM) {
    UINT8 DataSum = 0;
    for (UINT8 Byte : Data) {
      DataSum = (UINT8)(DataSum + Byte);
    }
    Header.FileChecksum = (UINT8)(0x100 - DataSum);
  } else {
    Header.FileChecksum = FFS_FIXED_CHECKSUM;
  }
  const UINT8 State = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;
  Header.State = ErasedByte ? (UINT8)~State : State;
  File->assign((const UINT8 *)&Header, (const UINT8 *)&Header + sizeof(Header));
  File->insert(File->end(), Data.begin(), Data.end());
  return EFI_SUCCESS;
}

// An SMM file: the dependency expression (every protocol pushed, ANDed), the image, its name.
EFI_STATUS BuildDriverFile(const FV_DRIVER &Driver, UINT8 ErasedByte, FV_BYTES *File, std::string *Error) {
  if (Driver.Depex.empty() || Driver.Name.empty() || Driver.Image.empty()) {
    *Error = "driver '" + Driver.Name + "' needs a name, an image and a dependency expression";
    return EFI_INVALID_PARAMETER;
  }
  FV_BYTES Depex;
  for (size_t Index = 0; Index < Driver.Depex.size(); Index++) {
    Depex.push_back(EFI_DEP_PUSH);
    const UINT8 *Guid = (const UINT8 *)&Driver.Depex[Index];
    Depex.insert(Depex.end(), Guid, Guid + sizeof(EFI_GUID));
    if (Index > 0) {
      Depex.push_back(EFI_DEP_AND);
    }
  }
  Depex.push_back(EFI_DEP_END);
  FV_BYTES Name;
  for (char Character : Driver.Name) {
    Name.push_back((UINT8)Character);
    Name.push_back(0);
  }
  Name.push_back(0);
  Name.push_back(0);
  FV_BYTES Stream;
  if (EFI_ERROR(AppendSection(&Stream, EFI_SECTION_SMM_DEPEX, Depex.data(), Depex.size())) ||
      EFI_ERROR(AppendSection(&Stream, EFI_SECTION_PE32_IMAGE, Driver.Image.data(), Driver.Image.size())) ||
      EFI_ERROR(AppendSection(&Stream, EFI_SECTION_UI, Name.data(), Name.size())) ||
      EFI_ERROR(BuildFile(Driver.FileName, EFI_FV_FILETYPE_SMM, 0, Stream, ErasedByte, File))) {
    *Error = "driver '" + Driver.Name + "' is too large for a firmware file";
    return EFI_BAD_BUFFER_SIZE;
  }
  return EFI_SUCCESS;
}

BOOLEAN RangesMeet(size_t Start, size_t End, const FV_RANGE &Range) {
  return Start < Range.Offset + Range.Size && Range.Offset < End;
}

BOOLEAN Erased(const FV_BYTES &Data, size_t Start, size_t End, UINT8 ErasedByte) {
  for (size_t At = Start; At < End; At++) {
    if (Data[At] != ErasedByte) {
      return FALSE;
    }
  }
  return TRUE;
}

// Where the compressed volume image lies: its file in the outer volume and the LZMA section in it.
typedef struct {
  FV_VOLUME Volume;
  FV_FILE_REF File;
  FV_SECTION_REF Section;
  size_t DataOffset;  // of the LZMA data, in the image
} COMPRESSED_IMAGE;

EFI_STATUS FindCompressedImage(const FV_BYTES &Image, COMPRESSED_IMAGE *Found, std::string *Error) {
  std::vector<FV_VOLUME> Volumes;
  EFI_STATUS Status = FvParseImage(Image, &Volumes, Error);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (const FV_VOLUME &Volume : Volumes) {
    for (size_t Index = 0; Index < Volume.Files.size(); Index++) {
      const FV_FILE_REF &File = Volume.Files[Index];
      if (File.Type != EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE) {
        continue;
      }
      std::vector<FV_SECTION_REF> Sections;
      Status = FvParseSections(Image, File.Offset + File.HeaderSize, File.Offset + File.Size, &Sections, Error);
      if (EFI_ERROR(Status)) {
        return Status;
      }
      for (size_t Number = 0; Number < Sections.size(); Number++) {
        const FV_SECTION_REF &Section = Sections[Number];
        if (Section.Type != EFI_SECTION_GUID_DEFINED || Section.HeaderSize != 4 ||
            Section.Size < sizeof(EFI_GUID_DEFINED_SECTION_HEADER)) {
          continue;
        }
        EFI_GUID_DEFINED_SECTION_HEADER Head;
        memcpy(&Head, &Image[Section.Offset], sizeof(Head));
        if (!SameGuid(Head.SectionDefinitionGuid, mLzmaSectionGuid)) {
          continue;
        }
        if (Head.DataOffset < sizeof(Head) || Head.DataOffset > Section.Size) {
          *Error = "at " + Hex(Section.Offset) + ": compressed section data offset does not hold";
          return EFI_VOLUME_CORRUPTED;
        }
        // Only the end of the volume can grow: the file must be its last, the section its file's last.
        if (Index + 1 != Volume.Files.size() || Number + 1 != Sections.size()) {
          *Error = "the compressed volume image is not the last file of its volume with its section last";
          return EFI_UNSUPPORTED;
        }
        Found->Volume = Volume;
        Found->File = File;
        Found->Section = Section;
        Found->DataOffset = Section.Offset + Head.DataOffset;
        return EFI_SUCCESS;
      }
    }
  }
  *Error = "no LZMA-compressed volume image in the firmware";
  return EFI_NOT_FOUND;
}

// The volume image section in Decoded whose volume holds the DXE core.
EFI_STATUS FindDxeVolume(const FV_BYTES &Decoded, FV_VOLUME *Volume, std::string *Error) {
  std::vector<FV_SECTION_REF> Sections;
  EFI_STATUS Status = FvParseSections(Decoded, 0, Decoded.size(), &Sections, Error);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (const FV_SECTION_REF &Section : Sections) {
    if (Section.Type != EFI_SECTION_FIRMWARE_VOLUME_IMAGE) {
      continue;
    }
    FV_VOLUME Inner;
    Status = FvParseVolume(Decoded, Section.Offset + Section.HeaderSize, Section.Offset + Section.Size, &Inner, Error);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    for (const FV_FILE_REF &File : Inner.Files) {
      if (File.Type == EFI_FV_FILETYPE_DXE_CORE) {
        *Volume = Inner;
        return EFI_SUCCESS;
      }
    }
  }
  *Error = "no volume with the DXE core in the compressed volume image";
  return EFI_NOT_FOUND;
}

EFI_STATUS DescribeVolume(const FV_BYTES &Data, const FV_VOLUME &Volume, int Depth, std::string *Text,
                          std::string *Error);

EFI_STATUS DescribeSections(const FV_BYTES &Data, size_t Start, size_t End, int Depth, std::string *Text,
                            std::string *Error) {
  std::vector<FV_SECTION_REF> Sections;
  EFI_STATUS Status = FvParseSections(Data, Start, End, &Sections, Error);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const std::string Indent(2 * Depth, ' ');
  for (const FV_SECTION_REF &Section : Sections) {
    char Line[64];
    snprintf(Line, sizeof(Line), "section %02X size %zX", Section.Type, Section.Size);
    *Text += Indent + Line;
    const size_t Body = Section.Offset + Section.HeaderSize;
    const size_t SectionEnd = Section.Offset + Section.Size;
    if (Section.Type == EFI_SECTION_UI) {
      std::string Name;
      for (size_t At = Body; At + 1 < SectionEnd && (Data[At] != 0 || Data[At + 1] != 0); At += 2) {
        Name += (Data[At + 1] == 0 && Data[At] >= 0x20 && Data[At] < 0x7F) ? (char)Data[At] : '?';
      }
      *Text += " \"" + Name + "\"\n";
    } else if (Section.Type == EFI_SECTION_FIRMWARE_VOLUME_IMAGE && Depth < FV_MAX_DEPTH) {
      *Text += "\n";
      FV_VOLUME Inner;
      Status = FvParseVolume(Data, Body, SectionEnd, &Inner, Error);
      if (EFI_ERROR(Status) || EFI_ERROR(Status = DescribeVolume(Data, Inner, Depth + 1, Text, Error))) {
        return Status;
      }
    } else if (Section.Type == EFI_SECTION_GUID_DEFINED && Section.HeaderSize == 4 &&
               Section.Size >= sizeof(EFI_GUID_DEFINED_SECTION_HEADER)) {
      EFI_GUID_DEFINED_SECTION_HEADER Head;
      memcpy(&Head, &Data[Section.Offset], sizeof(Head));
      *Text += ' ';
      *Text += FvGuidText(Head.SectionDefinitionGuid);
      if (Head.DataOffset < sizeof(Head) || Head.DataOffset > Section.Size) {
        *Error = "at " + Hex(Section.Offset) + ": guided section data offset does not hold";
        return EFI_VOLUME_CORRUPTED;
      }
      if (SameGuid(Head.SectionDefinitionGuid, mLzmaSectionGuid) && Depth < FV_MAX_DEPTH) {
        FV_BYTES Decoded;
        Status = FvLzmaDecode(&Data[Section.Offset + Head.DataOffset], Section.Size - Head.DataOffset,
                              FV_MAX_DECODED_SIZE, &Decoded, Error);
        if (EFI_ERROR(Status)) {
          return Status;
        }
        *Text += " LZMA, " + Hex(Decoded.size()) + " decoded\n";
        Status = DescribeSections(Decoded, 0, Decoded.size(), Depth + 1, Text, Error);
        if (EFI_ERROR(Status)) {
          return Status;
        }
      } else {
        *Text += "\n";
      }
    } else {
      *Text += "\n";
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS DescribeVolume(const FV_BYTES &Data, const FV_VOLUME &Volume, int Depth, std::string *Text,
                          std::string *Error) {
  const std::string Indent(2 * Depth, ' ');
  *Text += Indent + "volume at " + Hex(Volume.Offset) + ", " + Hex(Volume.Length) + " bytes, free from " +
           Hex(Volume.FreeStart - Volume.Offset) + "\n";
  for (const FV_FILE_REF &File : Volume.Files) {
    char Line[96];
    snprintf(Line, sizeof(Line), "file %s type %02X size %zX\n", FvGuidText(File.Name).c_str(), File.Type, File.Size);
    *Text += Indent + "  " + Line;
    if (FileHasSections(File.Type)) {
      EFI_STATUS Status =
          DescribeSections(Data, File.Offset + File.HeaderSize, File.Offset + File.Size, Depth + 2, Text, Error);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FvDescribe(const FV_BYTES &Image, std::string *Text, std::string *Error) {
  std::vector<FV_VOLUME> Volumes;
  EFI_STATUS Status = FvParseImage(Image, &Volumes, Error);
  Text->clear();
  for (size_t Index = 0; !EFI_ERROR(Status) && Index < Volumes.size(); Index++) {
    Status = DescribeVolume(Image, Volumes[Index], 0, Text, Error);
  }
  return Status;
}

EFI_STATUS FvAddDrivers(const FV_BYTES &Image, const std::vector<FV_DRIVER> &Drivers,
                        const std::vector<FV_RANGE> &KeepFree, FV_BYTES *Output, std::string *Error) {
  COMPRESSED_IMAGE Compressed;
  EFI_STATUS Status = FindCompressedImage(Image, &Compressed, Error);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const FV_VOLUME &Outer = Compressed.Volume;
  // What must stay free is free now, and inside the file.
  for (const FV_RANGE &Range : KeepFree) {
    if (Range.Offset > Image.size() || Range.Size > Image.size() - Range.Offset ||
        !Erased(Image, Range.Offset, Range.Offset + Range.Size, Outer.ErasedByte)) {
      *Error = "the range at " + Hex(Range.Offset) + " (" + Hex(Range.Size) + " bytes) to keep free is not erased";
      return EFI_VOLUME_FULL;
    }
  }

  FV_BYTES Decoded;
  const size_t SectionEnd = Compressed.Section.Offset + Compressed.Section.Size;
  Status = FvLzmaDecode(&Image[Compressed.DataOffset], SectionEnd - Compressed.DataOffset, FV_MAX_DECODED_SIZE,
                        &Decoded, Error);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  FV_VOLUME Dxe = {};
  Status = FindDxeVolume(Decoded, &Dxe, Error);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  size_t Free = Dxe.FreeStart;
  const size_t DxeEnd = Dxe.Offset + Dxe.Length;
  for (const FV_DRIVER &Driver : Drivers) {
    for (const FV_FILE_REF &File : Dxe.Files) {
      if (SameGuid(File.Name, Driver.FileName)) {
        *Error = "the DXE volume has a file " + FvGuidText(Driver.FileName) + " already";
        return EFI_ALREADY_STARTED;
      }
    }
    FV_BYTES File;
    Status = BuildDriverFile(Driver, Dxe.ErasedByte, &File, Error);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    const size_t At = Dxe.Offset + AlignUp(Free - Dxe.Offset, 8);
    if (At > DxeEnd || File.size() > DxeEnd - At || !Erased(Decoded, Free, At + File.size(), Dxe.ErasedByte)) {
      *Error = "driver '" + Driver.Name + "' (" + Hex(File.size()) + " bytes) does not fit in the DXE volume's free " +
               Hex(DxeEnd > Free ? DxeEnd - Free : 0) + " bytes";
      return EFI_VOLUME_FULL;
    }
    memcpy(&Decoded[At], File.data(), File.size());
    FV_FILE_REF Ref = {At, sizeof(EFI_FFS_FILE_HEADER), File.size(), Driver.FileName, EFI_FV_FILETYPE_SMM, 0};
    Dxe.Files.push_back(Ref);
    Free = At + File.size();
  }

  FV_BYTES Encoded;
  const size_t LzmaHeadSize = 13;
  if (SectionEnd - Compressed.DataOffset < LzmaHeadSize) {
    *Error = "compressed section shorter than its head";
    return EFI_VOLUME_CORRUPTED;
  }
  Status = FvLzmaEncode(Decoded, &Image[Compressed.DataOffset], &Encoded, Error);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The section keeps its head up to its data; the file keeps its name, type and attributes.
  FV_BYTES Section(Image.begin() + Compressed.Section.Offset, Image.begin() + Compressed.DataOffset);
  Section.insert(Section.end(), Encoded.begin(), Encoded.end());
  if (Section.size() >= EFI_SECTION_EXTENDED_SIZE) {
    *Error = "the recompressed section is too large for its head";
    return EFI_VOLUME_FULL;
  }
  PutSize24(Section.data(), Section.size());
  const FV_FILE_REF &OldFile = Compressed.File;
  FV_BYTES FileData(Image.begin() + OldFile.Offset + OldFile.HeaderSize, Image.begin() + Compressed.Section.Offset);
  FileData.insert(FileData.end(), Section.begin(), Section.end());
  FV_BYTES NewFile;
  if (OldFile.HeaderSize != sizeof(EFI_FFS_FILE_HEADER) ||
      EFI_ERROR(BuildFile(OldFile.Name, OldFile.Type, OldFile.Attributes, FileData, Outer.ErasedByte, &NewFile))) {
    *Error = "the recompressed volume image is too large for a firmware file";
    return EFI_VOLUME_FULL;
  }
  // Keep the file's own State byte: only sizes and checksums change.
  NewFile[offsetof(EFI_FFS_FILE_HEADER, State)] = Image[OldFile.Offset + offsetof(EFI_FFS_FILE_HEADER, State)];

  const size_t OuterEnd = Outer.Offset + Outer.Length;
  const size_t OldEnd = OldFile.Offset + OldFile.Size;
  const size_t NewEnd = OldFile.Offset + NewFile.size();
  if (NewFile.size() > OuterEnd - OldFile.Offset || (NewEnd > OldEnd && !Erased(Image, OldEnd, NewEnd, Outer.ErasedByte))) {
    *Error = "the recompressed volume image (" + Hex(NewFile.size()) + " bytes) does not fit in its volume";
    return EFI_VOLUME_FULL;
  }
  for (const FV_RANGE &Range : KeepFree) {
    if (RangesMeet(OldFile.Offset, NewEnd, Range)) {
      *Error = "the recompressed volume image (" + Hex(NewFile.size()) + " bytes from " + Hex(OldFile.Offset) +
               ") reaches into the range at " + Hex(Range.Offset) + " to keep free";
      return EFI_VOLUME_FULL;
    }
  }

  *Output = Image;
  memcpy(&(*Output)[OldFile.Offset], NewFile.data(), NewFile.size());
  if (NewEnd < OldEnd) {
    memset(&(*Output)[NewEnd], Outer.ErasedByte, OldEnd - NewEnd);
  }
  // What the firmware will read: the output parses, and its section decodes to what was built.
  FV_BYTES Again;
  COMPRESSED_IMAGE Check;
  if (EFI_ERROR(FindCompressedImage(*Output, &Check, Error)) ||
      EFI_ERROR(FvLzmaDecode(&(*Output)[Check.DataOffset], Check.Section.Offset + Check.Section.Size - Check.DataOffset,
                             FV_MAX_DECODED_SIZE, &Again, Error)) ||
      Again != Decoded) {
    *Error = "the written firmware does not read back: " + *Error;
    Output->clear();
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}
