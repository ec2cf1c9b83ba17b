// vornfv: lists a firmware file's volumes, or adds SMM drivers to its DXE volume.
//   vornfv list FIRMWARE
//   vornfv add FIRMWARE OUTPUT [--keep-free OFFSET:SIZE]... DRIVER.efi:FILE-GUID:DEPEX-GUID[+DEPEX-GUID]...
// Offsets and sizes are hexadecimal. The output is written only when every driver fits.
// Exit status: 0 done, 1 refused or unreadable, 2 bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "FirmwareVolumeTool.h"

namespace {

#define MAX_FIRMWARE_FILE (64u * 1024 * 1024)

int Usage(void) {
  fprintf(stderr,
          "usage: vornfv list FIRMWARE\n"
          "       vornfv add FIRMWARE OUTPUT [--keep-free OFFSET:SIZE]... "
          "DRIVER.efi:FILE-GUID:DEPEX-GUID[+DEPEX-GUID]...\n");
  return 2;
}

BOOLEAN ReadWhole(const std::string &Path, FV_BYTES *Data) {
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    fprintf(stderr, "vornfv: cannot read %s\n", Path.c_str());
    return FALSE;
  }
  File.seekg(0, std::ios::end);
  std::streamoff Size = File.tellg();
  if (Size < 0 || (UINT64)Size > MAX_FIRMWARE_FILE) {
    fprintf(stderr, "vornfv: %s is larger than %u bytes\n", Path.c_str(), MAX_FIRMWARE_FILE);
    return FALSE;
  }
  File.seekg(0);
  Data->resize((size_t)Size);
  if (!File.read((char *)Data->data(), Size)) {
    fprintf(stderr, "vornfv: cannot read %s\n", Path.c_str());
    return FALSE;
  }
  return TRUE;
}

// Written beside the target and renamed over it, so that a failed write leaves no half file.
BOOLEAN WriteWhole(const std::string &Path, const FV_BYTES &Data) {
  const std::string Temporary = Path + ".part";
  {
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    if (!File || !File.write((const char *)Data.data(), (std::streamsize)Data.size()) || !File.flush()) {
      fprintf(stderr, "vornfv: cannot write %s\n", Temporary.c_str());
      remove(Temporary.c_str());
      return FALSE;
    }
  }
  if (rename(Temporary.c_str(), Path.c_str()) != 0) {
    fprintf(stderr, "vornfv: cannot write %s\n", Path.c_str());
    remove(Temporary.c_str());
    return FALSE;
  }
  return TRUE;
}

BOOLEAN ParseHex(const std::string &Text, size_t *Value) {
  if (Text.empty() || Text.size() > 16) {
    return FALSE;
  }
  char *End = nullptr;
  unsigned long long Parsed = strtoull(Text.c_str(), &End, 16);
  if (*End != '\0' || Text[0] == '-' || Text[0] == '+') {
    return FALSE;
  }
  *Value = (size_t)Parsed;
  return TRUE;
}

// DRIVER.efi:FILE-GUID:DEPEX-GUID[+DEPEX-GUID]...; the UI name is the file name without ".efi".
BOOLEAN ParseDriver(const std::string &Word, FV_DRIVER *Driver) {
  size_t Second = Word.rfind(':');
  size_t First = Second == std::string::npos || Second == 0 ? std::string::npos : Word.rfind(':', Second - 1);
  if (First == std::string::npos) {
    fprintf(stderr, "vornfv: '%s' is not DRIVER.efi:FILE-GUID:DEPEX-GUID\n", Word.c_str());
    return FALSE;
  }
  const std::string Path = Word.substr(0, First);
  if (!FvParseGuid(Word.substr(First + 1, Second - First - 1), &Driver->FileName)) {
    fprintf(stderr, "vornfv: '%s' names no file GUID\n", Word.c_str());
    return FALSE;
  }
  std::string Depex = Word.substr(Second + 1);
  Driver->Depex.clear();
  for (size_t Start = 0; Start <= Depex.size();) {
    size_t Plus = Depex.find('+', Start);
    if (Plus == std::string::npos) {
      Plus = Depex.size();
    }
    EFI_GUID Guid;
    if (!FvParseGuid(Depex.substr(Start, Plus - Start), &Guid)) {
      fprintf(stderr, "vornfv: '%s' names no dependency GUID\n", Word.c_str());
      return FALSE;
    }
    Driver->Depex.push_back(Guid);
    Start = Plus + 1;
  }
  size_t Slash = Path.rfind('/');
  Driver->Name = Path.substr(Slash == std::string::npos ? 0 : Slash + 1);
  if (Driver->Name.size() > 4 && Driver->Name.compare(Driver->Name.size() - 4, 4, ".efi") == 0) {
    Driver->Name.resize(Driver->Name.size() - 4);
  }
  return ReadWhole(Path, &Driver->Image);
}

}  // namespace

int main(int Argc, char **Argv) {
  if (Argc == 3 && strcmp(Argv[1], "list") == 0) {
    FV_BYTES Image;
    if (!ReadWhole(Argv[2], &Image)) {
      return 1;
    }
    std::string Text, Error;
    if (EFI_ERROR(FvDescribe(Image, &Text, &Error))) {
      fputs(Text.c_str(), stdout);
      fprintf(stderr, "vornfv: %s: %s\n", Argv[2], Error.c_str());
      return 1;
    }
    fputs(Text.c_str(), stdout);
    return 0;
  }
  if (Argc < 5 || strcmp(Argv[1], "add") != 0) {
    return Usage();
  }
  std::vector<FV_RANGE> KeepFree;
  std::vector<FV_DRIVER> Drivers;
  for (int Index = 4; Index < Argc; Index++) {
    if (strcmp(Argv[Index], "--keep-free") == 0) {
      FV_RANGE Range;
      std::string Text = Index + 1 < Argc ? Argv[++Index] : "";
      size_t Colon = Text.find(':');
      if (Colon == std::string::npos || !ParseHex(Text.substr(0, Colon), &Range.Offset) ||
          !ParseHex(Text.substr(Colon + 1), &Range.Size) || Range.Size == 0) {
        fprintf(stderr, "vornfv: --keep-free takes OFFSET:SIZE in hexadecimal, not '%s'\n", Text.c_str());
        return 2;
      }
      KeepFree.push_back(Range);
      continue;
    }
    FV_DRIVER Driver;
    if (!ParseDriver(Argv[Index], &Driver)) {
      return 1;
    }
    Drivers.push_back(Driver);
  }
  if (Drivers.empty()) {
    return Usage();
  }
  FV_BYTES Image, Output;
  if (!ReadWhole(Argv[2], &Image)) {
    return 1;
  }
  std::string Error;
  if (EFI_ERROR(FvAddDrivers(Image, Drivers, KeepFree, &Output, &Error))) {
    fprintf(stderr, "vornfv: %s: %s\n", Argv[2], Error.c_str());
    return 1;
  }
  return WriteWhole(Argv[3], Output) ? 0 : 1;
}
