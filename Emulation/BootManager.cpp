// The boot options of the sample machine's devices and the boot manager's other variables.
#include "BootManager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Guids.h"
#include "VariableStore.h"

// Fills the variable store with a boot configuration at a boot. BootManagerStart puts the language
// list each time it runs, but adds the boot options, group orders and language only where they are
// missing, so existing choices stay. The sample options pass through small byte builders: Node
// frames one device path node, Join chains nodes and ends the path, and LoadOption packs the
// result as the data of one Boot#### variable.
const char gBootManagerLanguageCodes[] = "en-US;fr-FR;de-DE;ja-JP;zh-CN";

namespace {

constexpr UINT32 kNonVolatile = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

typedef std::vector<UINT8> BYTES;

// Low byte first, as UEFI data is laid out: 0x1234 becomes 34 12. PutU32 relies on this and sends
// its low half first.
VOID PutU16(BYTES &Out, UINT16 Value) {
  Out.push_back((UINT8)Value);
  Out.push_back((UINT8)(Value >> 8));
}

VOID PutU32(BYTES &Out, UINT32 Value) {
  PutU16(Out, (UINT16)Value);
  PutU16(Out, (UINT16)(Value >> 16));
}

// One device path node: type, subtype, length, then its data.
BYTES Node(UINT8 Type, UINT8 SubType, const BYTES &Data) {
  BYTES Out = {Type, SubType};
  // The length counts the four header bytes too: the 8 data bytes of the ACPI node in PciPath give
  // 12.
  PutU16(Out, (UINT16)(4 + Data.size()));
  Out.insert(Out.end(), Data.begin(), Data.end());
  return Out;
}

// PciRoot(0x0)/Pci(Device,Function): where every device of the machine sits.
BYTES PciPath(UINT8 Device, UINT8 Function) {
  BYTES Acpi;
  PutU32(Acpi, 0x0A0341D0);  // EISA PNP0A03
  PutU32(Acpi, 0);
  BYTES Path = Node(0x02, 0x01, Acpi);
  // A PCI node holds the function before the device, the reverse of how the pair is usually
  // written.
  BYTES Pci = Node(0x01, 0x01, {Function, Device});
  Path.insert(Path.end(), Pci.begin(), Pci.end());
  return Path;
}

BYTES FilePathNode(const std::u16string &Path) {
  BYTES Data;
  for (char16_t Char : Path) {
    PutU16(Data, Char);
  }
  // The terminating NUL belongs to the node's data, so Node counts it in the length.
  PutU16(Data, 0);
  return Node(0x04, 0x04, Data);
}

BYTES Join(std::initializer_list<BYTES> Parts) {
  BYTES Out;
  for (const BYTES &Part : Parts) {
    Out.insert(Out.end(), Part.begin(), Part.end());
  }
  // The end node (type 7Fh, subtype FFh, length 4) tells a reader where the path stops. Parts must
  // not bring their own, or the path would end early.
  BYTES End = {0x7F, 0xFF, 0x04, 0x00};
  Out.insert(Out.end(), End.begin(), End.end());
  return Out;
}

struct SAMPLE_OPTION {
  UINT16 Number;
  UINT32 Attributes;
  std::u16string Description;
  BYTES FilePath;
};

// The order of this list becomes BootOrder: 1, 2, 3, 0, 4. Moving an entry changes the boot
// sequence even though its number stays.
std::vector<SAMPLE_OPTION> SampleOptions(VOID) {
  BYTES Nvme(12, 0);
  Nvme[0] = 1;  // namespace 1
  // 32 bytes of address field, of which a MAC address fills the first 6, then one byte for the
  // interface type.
  BYTES Mac(33, 0);
  const UINT8 Address[] = {0x02, 0x56, 0x4F, 0x52, 0x4E, 0x01};
  memcpy(Mac.data(), Address, sizeof(Address));
  Mac[32] = 0x01;  // Ethernet
  BYTES Ipv4(23, 0);
  BYTES ShellVolume(16, 0x5A);
  BYTES ShellFile(16, 0xA5);
  return {
      {0x0001, LOAD_OPTION_ACTIVE, u"UEFI OS (NVMe SSD)",
       Join({PciPath(0x1D, 0), Node(0x03, 0x17, Nvme), FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI")})},
      {0x0002, LOAD_OPTION_ACTIVE, u"UEFI: USB Flash Drive", Join({PciPath(0x14, 0), Node(0x03, 0x05, {3, 0})})},
      {0x0003, LOAD_OPTION_ACTIVE, u"UEFI: SATA DVD Drive",
       Join({PciPath(0x17, 0), Node(0x03, 0x12, {1, 0, 0xFF, 0xFF, 0, 0})})},
      // The built-in shell: started by hand, never shown in a boot menu.
      {0x0000, LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN | LOAD_OPTION_CATEGORY_APP, u"UEFI Shell",
       Join({Node(0x04, 0x07, ShellVolume), Node(0x04, 0x06, ShellFile)})},
      // Network boot, switched off.
      {0x0004, 0, u"UEFI PXE IPv4: Onboard Ethernet",
       Join({PciPath(0x1F, 6), Node(0x03, 0x0B, Mac), Node(0x03, 0x0C, Ipv4)})},
  };
}

BYTES LoadOption(const SAMPLE_OPTION &Option) {
  BYTES Out;
  PutU32(Out, Option.Attributes);
  // The path length stands before the description, so a reader can tell where the path ends and
  // optional data would begin. It includes the end node that Join added.
  PutU16(Out, (UINT16)Option.FilePath.size());
  for (char16_t Char : Option.Description) {
    PutU16(Out, Char);
  }
  PutU16(Out, 0);
  Out.insert(Out.end(), Option.FilePath.begin(), Option.FilePath.end());
  return Out;
}

// Both name and GUID must match. The data is not looked at, so a variable with empty data counts
// as present.
BOOLEAN Exists(const char16_t *Name, const EFI_GUID &Guid) {
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    if (Entry.Name == Name && memcmp(&Entry.Guid, &Guid, sizeof(Guid)) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

VOID PutIfMissing(const char16_t *Name, const EFI_GUID &Guid, const BYTES &Data) {
  if (!Exists(Name, Guid)) {
    VariableStorePut({Name, Guid, kNonVolatile, Data});
  }
}

}  // namespace

VOID BootManagerStart(VOID) {
  // sizeof takes in the string's closing NUL, so the stored list ends with one.
  BYTES Codes(gBootManagerLanguageCodes, gBootManagerLanguageCodes + sizeof(gBootManagerLanguageCodes));
  VariableStorePut({u"PlatformLangCodes", gEfiGlobalVariableGuid, kVolatile, Codes});
  // BootOrder alone decides: while it exists, a missing Boot#### is not restored; once it is gone,
  // all the sample options are put again.
  if (!Exists(u"BootOrder", gEfiGlobalVariableGuid)) {
    BYTES Order;
    for (const SAMPLE_OPTION &Option : SampleOptions()) {
      char Name[16];
      // Four uppercase hex digits, as UEFI names its boot options: 0x001F would give Boot001F.
      snprintf(Name, sizeof(Name), "Boot%04X", Option.Number);
      VariableStorePut({std::u16string(Name, Name + strlen(Name)), gEfiGlobalVariableGuid, kNonVolatile,
                        LoadOption(Option)});
      PutU16(Order, Option.Number);
    }
    VariableStorePut({u"BootOrder", gEfiGlobalVariableGuid, kNonVolatile, Order});
  }
  PutIfMissing(u"UefiBootGroupOrder", gPlatformVariableGuid, {0x00, 0x02, 0x01, 0x03, 0x04, 0x05});
  PutIfMissing(u"LegacyBootGroupOrder", gPlatformVariableGuid, {0x80, 0x82, 0x81, 0x83, 0x84, 0x85});
  // The first language offered, as a firmware chooses when none was chosen.
  BYTES First(gBootManagerLanguageCodes, strchr(gBootManagerLanguageCodes, ';'));
  // The copy stops before the first semicolon and so has no NUL of its own: en-US becomes six
  // bytes with this one. The list must keep at least one semicolon, because strchr finds the end
  // of the range by it.
  First.push_back(0);
  PutIfMissing(u"PlatformLang", gEfiGlobalVariableGuid, First);
}
