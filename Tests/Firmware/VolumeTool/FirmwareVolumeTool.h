// vornfv: reads a firmware file's volumes, files and sections (outside input: every length is checked
// against what holds it) and adds SMM driver files to the volume that holds the DXE core inside an
// LZMA-compressed volume image, writing a firmware file of the same size.
#pragma once

#include <string>
#include <vector>

#include "Pi/PiFirmwareFile.h"

typedef std::vector<UINT8> FV_BYTES;

typedef struct {
  size_t Offset;      // of the section's head, in the bytes it was read from
  size_t HeaderSize;  // 4, or 8 for an extended size
  size_t Size;        // head included
  UINT8 Type;
} FV_SECTION_REF;

typedef struct {
  size_t Offset;  // of the file's header, in the image
  size_t HeaderSize;
  size_t Size;  // header included
  EFI_GUID Name;
  UINT8 Type;
  UINT8 Attributes;
} FV_FILE_REF;

typedef struct {
  size_t Offset;  // of the volume header, in the image
  size_t Length;
  size_t FilesStart;  // where the first file may start
  size_t FreeStart;   // where the first erased file header starts (Offset + Length when none)
  UINT8 ErasedByte;   // FFh or 00h
  std::vector<FV_FILE_REF> Files;
} FV_VOLUME;

typedef struct {
  std::string Name;         // the UI section's text
  EFI_GUID FileName;        // the firmware file's name
  std::vector<EFI_GUID> Depex;  // the SMM dependency expression: every protocol, ANDed
  FV_BYTES Image;           // the PE32 image
} FV_DRIVER;

typedef struct {
  size_t Offset;
  size_t Size;
} FV_RANGE;

// A section head without the extended size.
#define FV_SECTION_HEAD_SIZE 4

// The largest data a compressed section may unpack to.
#define FV_MAX_DECODED_SIZE (64u * 1024 * 1024)

// The volume whose header is at Offset and which ends within Limit. EFI_VOLUME_CORRUPTED with a reason
// in Error for a header, file or length that does not hold.
EFI_STATUS FvParseVolume(const FV_BYTES &Image, size_t Offset, size_t Limit, FV_VOLUME *Volume, std::string *Error);
// The sections between Start and End of Data (4-byte aligned heads); EFI_VOLUME_CORRUPTED as above.
EFI_STATUS FvParseSections(const FV_BYTES &Data, size_t Start, size_t End, std::vector<FV_SECTION_REF> *Sections,
                           std::string *Error);
// The volumes of a firmware file, one after the other from offset 0 (a volume starts at a 4 KiB
// boundary; the space between volumes is skipped).
EFI_STATUS FvParseImage(const FV_BYTES &Image, std::vector<FV_VOLUME> *Volumes, std::string *Error);

// LZMA data of a compressed section (13-byte head: properties, dictionary size, 64-bit decoded size),
// at most Limit bytes decoded. EFI_VOLUME_CORRUPTED for data that does not decode to its stated size.
EFI_STATUS FvLzmaDecode(const UINT8 *Data, size_t Size, size_t Limit, FV_BYTES *Decoded, std::string *Error);
// Data compressed with the properties and dictionary size of the 5 bytes Properties, stated size
// and no end marker, as the firmware's decoder expects.
EFI_STATUS FvLzmaEncode(const FV_BYTES &Data, const UINT8 *Properties, FV_BYTES *Encoded, std::string *Error);

// A text listing of every volume, file and section, into compressed sections and volume images.
EFI_STATUS FvDescribe(const FV_BYTES &Image, std::string *Text, std::string *Error);

// Firmware with the drivers added as SMM files to the DXE volume; same size as Image, every byte
// outside the rewritten file of the compressed volume image unchanged. Refused (Error says why):
// a malformed image (EFI_VOLUME_CORRUPTED), no such volume (EFI_NOT_FOUND), a driver name already there
// (EFI_ALREADY_STARTED), a file that does not fit or would reach into KeepFree (EFI_VOLUME_FULL).
EFI_STATUS FvAddDrivers(const FV_BYTES &Image, const std::vector<FV_DRIVER> &Drivers,
                        const std::vector<FV_RANGE> &KeepFree, FV_BYTES *Output, std::string *Error);

// The GUID in its registry form; FALSE for text that is not one.
BOOLEAN FvParseGuid(const std::string &Text, EFI_GUID *Guid);
std::string FvGuidText(const EFI_GUID &Guid);
