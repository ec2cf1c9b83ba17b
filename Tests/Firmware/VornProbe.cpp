// VornProbe.efi: a shell application that shows the platform layer working on real firmware.
// Each line it prints has a fixed key so that the QEMU run can check it. "VornProbe.efi -dump FILE"
// only writes the published SMBIOS table to FILE, "-dump3 FILE" the 3.0 one (ProbeSmbiosDump.cpp).
#include "CpuRandomSources.h"
#include "Guids.h"
#include "IndustryStandard/Smbios.h"
#include "MemoryLib.h"
#include "PrintLib.h"
#include "ProbeInternal.h"
#include "RandomLib.h"
#include "SectionLib.h"
#include "Protocol/Smbios.h"
#include "ServicesLib.h"
#include "ShellLib.h"
#include "StringLib.h"

namespace {

// Firmware tables are finite; a broken GetNext must not keep the probe running.
constexpr UINTN kMaxStructures = 4096;

constexpr CHAR8 kProbeFileText[] = "VornProbe file: 0123456789 ABCDEF\r\n";
constexpr CHAR16 kProbeFileName[] = u"VornProbe.txt";

VOID PrintArguments(EFI_HANDLE ImageHandle) {
  UINTN Argc = 0;
  CHAR16 **Argv = nullptr;
  const EFI_STATUS Status = ShellGetArguments(ImageHandle, &Argc, &Argv);
  if (EFI_ERROR(Status)) {
    Print(u"Args=%r\n", Status);
    return;
  }
  Print(u"Argc=%d\n", static_cast<UINT32>(Argc));
  for (UINTN Index = 0; Index < Argc; Index++) {
    Print(u"Arg[%d]=<%s>\n", static_cast<UINT32>(Index), Argv[Index]);
  }
}

VOID PrintSmbiosStructures() {
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, &Interface);
  if (EFI_ERROR(Status)) {
    Print(u"Smbios=%r\n", Status);
    return;
  }
  EFI_SMBIOS_PROTOCOL *Smbios = static_cast<EFI_SMBIOS_PROTOCOL *>(Interface);
  Print(u"Smbios Protocol=%d.%d\n", Smbios->MajorVersion, Smbios->MinorVersion);
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  UINTN Count = 0;
  while (Count < kMaxStructures) {
    EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
    Status = Smbios->GetNext(Smbios, &Handle, nullptr, &Record, nullptr);
    if (EFI_ERROR(Status) || Record == nullptr) {
      break;
    }
    Print(u"Smbios Type=%d Handle=0x%04x Length=%d\n", Record->Type, Record->Handle, Record->Length);
    Count++;
  }
  Print(u"Smbios Structures=%d\n", static_cast<UINT32>(Count));
}

VOID PrintEntryPoints() {
  VOID *Table = nullptr;
  if (!EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbiosTableGuid, &Table))) {
    const SMBIOS_TABLE_ENTRY_POINT *Entry = static_cast<const SMBIOS_TABLE_ENTRY_POINT *>(Table);
    if (CompareMem(Entry->AnchorString, "_SM_", 4) == 0) {
      Print(u"Entry 2.x=%d.%d\n", Entry->MajorVersion, Entry->MinorVersion);
    } else {
      Print(u"Entry 2.x=bad anchor\n");
    }
  } else {
    Print(u"Entry 2.x=absent\n");
  }
  if (!EFI_ERROR(EfiGetSystemConfigurationTable(&gEfiSmbios3TableGuid, &Table))) {
    const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry = static_cast<const SMBIOS_TABLE_3_0_ENTRY_POINT *>(Table);
    if (CompareMem(Entry->AnchorString, "_SM3_", 5) == 0) {
      Print(u"Entry 3.0=%d.%d.%d\n", Entry->MajorVersion, Entry->MinorVersion, Entry->DocRev);
    } else {
      Print(u"Entry 3.0=bad anchor\n");
    }
  } else {
    Print(u"Entry 3.0=absent\n");
  }
}

VOID PrintConventions() {
  Print(u"Conv d=%d u=%u x=%x X=%X w=%08x lx=%lx\n", -42, 42U, 0xbeefU, 0xcafeU, 0x1234U,
        0x123456789abcdef0ULL);
  Print(u"Conv r=%r r=%r\n", EFI_SUCCESS, EFI_NOT_FOUND);
  Print(u"Conv g=%g\n", &gEfiSmbiosTableGuid);
  Print(u"Conv a=%a s=%s c=%c pct=%%\n", "narrow", u"wide", u'Z');
}

// Two draws through EFI_RNG_PROTOCOL: the bytes must arrive and must not repeat.
VOID PrintRandom() {
  UINT8 First[16] = {};
  UINT8 Second[100] = {};
  const BOOLEAN Seeded = RandomSeed(nullptr, 0);
  const BOOLEAN Drawn = RandomBytes(First, sizeof(First)) && RandomBytes(Second, sizeof(Second));
  UINTN NonZero = 0;
  for (UINTN Index = 0; Index < sizeof(Second); Index++) {
    NonZero += (Second[Index] != 0) ? 1 : 0;
  }
  Print(u"Random seed=%d bytes=%d differ=%d nonzero=%d\n", Seeded, Drawn,
        CompareMem(First, Second, sizeof(First)) != 0 ? 1 : 0, NonZero > 0 ? 1 : 0);
}

// The processor sources behind RandomBytes when a firmware has no generator: the counter must run,
// and RDRAND, where offered, must give a value within a few tries.
VOID PrintCpuSources() {
  const UINT64 First = CpuCounterRead();
  UINT64 Later = First;
  for (UINTN Read = 0; Read < 1000000 && Later == First; Read++) {
    Later = CpuCounterRead();
  }
  BOOLEAN Drawn = FALSE;
  if (CpuRandomOffered()) {
    UINT64 Word = 0;
    for (UINTN Try = 0; Try < 100 && !Drawn; Try++) {
      Drawn = CpuRandomDraw(&Word);
    }
  }
  Print(u"Cpu counter runs=%d random=%a\n", Later != First ? 1 : 0,
        !CpuRandomOffered() ? "absent" : (Drawn ? "ok" : "stuck"));
}

// The section lookup over the firmware's own volumes: a driver file's PE32 section (every driver file has
// one, and it starts with "MZ"), and the setup items database, which this firmware does not carry.
VOID PrintFirmwareVolumes() {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, nullptr, &Count, &Handles))) {
    Count = 0;
  }
  EFI_STATUS SectionStatus = EFI_NOT_FOUND;
  BOOLEAN Mz = FALSE;
  for (UINTN Index = 0; Index < Count && SectionStatus == EFI_NOT_FOUND; Index++) {
    EFI_FIRMWARE_VOLUME2_PROTOCOL *Fv;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&Fv))) {
      continue;
    }
    VOID *Key = AllocateZeroPool(Fv->KeySize);
    EFI_FV_FILETYPE Type = EFI_FV_FILETYPE_DRIVER;
    EFI_GUID Name;
    EFI_FV_FILE_ATTRIBUTES Attributes;
    UINTN Size;
    if (Key != nullptr && Fv->GetNextFile(Fv, Key, &Type, &Name, &Attributes, &Size) == EFI_SUCCESS) {
      VOID *Section;
      UINTN SectionSize;
      SectionStatus = GetSectionFromAnyFv(&Name, EFI_SECTION_PE32, 0, &Section, &SectionSize);
      if (!EFI_ERROR(SectionStatus)) {
        Mz = SectionSize >= 2 && ((const UINT8 *)Section)[0] == 'M' && ((const UINT8 *)Section)[1] == 'Z';
        FreePool(Section);
      }
    }
    if (Key != nullptr) {
      FreePool(Key);
    }
  }
  if (Handles != nullptr) {
    FreePool(Handles);
  }
  Print(u"Fv volumes=%d pe32=%r mz=%d\n", (UINT32)Count, SectionStatus, (UINT32)Mz);
  VOID *Database;
  UINTN DatabaseSize;
  EFI_STATUS Status = GetSectionFromAnyFv(&gVornSetupItemsDBGuid, EFI_SECTION_RAW, 0, &Database, &DatabaseSize);
  if (!EFI_ERROR(Status)) {
    FreePool(Database);
  }
  Print(u"Fv database=%r\n", Status);
}

}  // namespace

EFI_STATUS EFIAPI VornProbeMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)SystemTable;
  UINTN Argc = 0;
  CHAR16 **Argv = nullptr;
  if (!EFI_ERROR(ShellGetArguments(ImageHandle, &Argc, &Argv)) && Argc == 3 &&
      (StrCmp(Argv[1], u"-dump") == 0 || StrCmp(Argv[1], u"-dump3") == 0)) {
    return ProbeDumpSmbios(Argv[2], StrCmp(Argv[1], u"-dump3") == 0);
  }
  Print(u"VornProbe start\n");
  PrintArguments(ImageHandle);
  PrintSmbiosStructures();
  PrintEntryPoints();
  PrintConventions();
  PrintRandom();
  PrintCpuSources();
  PrintFirmwareVolumes();
  const EFI_STATUS Status = ShellWriteWholeFile(kProbeFileName, kProbeFileText, sizeof(kProbeFileText) - 1);
  Print(u"File=%r\n", Status);
  Print(u"VornProbe done\n");
  return Status;
}
