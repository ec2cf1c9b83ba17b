// vornsim show: what the machine holds now.
#include <cstdio>
#include <cstring>

#include "FirmwareFlash.h"
#include "FirmwareImage.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "Machine.h"
#include "MachineConfig.h"
#include "PasswordStore.h"
#include "SmbiosProducer.h"
#include "SmiFlashInfo.h"
#include "SmmEnvironment.h"
#include "VariableStore.h"
#include "VornSim.h"

namespace {

// Prints a snapshot of the machine: configuration, flash, passwords, mailbox, SMBIOS table and
// variables. VornSimShow must start the machine first, since the Show helpers read the running
// state through global accessors and not from arguments. Those helpers print what they find and
// return nothing, so a missing table or flash part does not fail the command. The machine is saved
// at the end, and once it has started that save alone decides the exit code.
VOID ShowConfig(VOID) {
  std::string Text = MachineConfigFormat(MachineConfig());
  size_t Start = 0;
  while (Start < Text.size()) {
    // Lines are cut at the newline, which must end the last line too for Start to move past it.
    size_t End = Text.find('\n', Start);
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line[0] != '#') {
      printf("  %s\n", Line.c_str());
    }
    Start = End + 1;
  }
}

VOID ShowTable(VOID) {
  SMBIOS_PUBLICATION Publication;
  SmbiosProducerPublication(&Publication);
  if (Publication.EntryPoint3 == NULL) {
    printf("SMBIOS: not published\n");
    return;
  }
  const SMBIOS_TABLE_3_0_ENTRY_POINT *Entry3 = Publication.EntryPoint3;
  const SMBIOS_TABLE_ENTRY_POINT *Entry2 = Publication.EntryPoint2;
  const UINT8 *Table = (const UINT8 *)(UINTN)Entry3->TableAddress;
  UINTN Length = Entry3->TableMaximumSize;
  // Gathered while walking and printed later, because the summary line above them needs Count.
  std::string Lines;
  UINTN Count = 0;
  SMBIOS_WALK Walk;
  SmbiosWalkStart(&Walk, Table, Length);
  while (SmbiosWalkNext(&Walk)) {
    const UINT8 *Structure = Walk.Structure;
    char Line[100];
    // The handle is little-endian at bytes 2 and 3: 34 12 gives 0x1234.
    snprintf(Line, sizeof(Line), "  type %3u  handle 0x%04X  length 0x%02X  size %llu\n", Structure[0],
             (unsigned)(Structure[2] | (Structure[3] << 8)), Structure[1], (unsigned long long)Walk.Size);
    Lines += Line;
    Count++;
  }
  char Entry2Text[40];
  if (Entry2 != NULL) {
    snprintf(Entry2Text, sizeof(Entry2Text), "at 0x%llX", (unsigned long long)(UINTN)Entry2);
  } else {
    snprintf(Entry2Text, sizeof(Entry2Text), "none (over %u bytes)", SMBIOS_TABLE2_MAX);
  }
  printf("SMBIOS %u.%u: 3.0 entry point at 0x%llX, 2.x entry point %s, %llu structures, %llu bytes,"
         " legacy copies %s\n",
         Entry3->MajorVersion, Entry3->MinorVersion, (unsigned long long)(UINTN)Entry3, Entry2Text,
         (unsigned long long)Count, (unsigned long long)Length,
         Publication.LegacyCopies ? "published" : "not published");
  printf("structures (running table):\n%s", Lines.c_str());
  // The walk stopped short of Length without meeting the end of the table, so Offset marks where
  // it could not go on.
  if (!Walk.EndOfTable && Walk.Offset < Length) {
    printf("  (malformed structure at offset 0x%llX)\n", (unsigned long long)Walk.Offset);
  }
}

std::string GuidText(const EFI_GUID &Guid) {
  // The text is 32 digits and 4 dashes, so 36 characters and the closing zero fit.
  char Buffer[40];
  snprintf(Buffer, sizeof(Buffer), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1, Guid.Data2,
           Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3], Guid.Data4[4], Guid.Data4[5],
           Guid.Data4[6], Guid.Data4[7]);
  return Buffer;
}

// The AArch64 flash: its size, the BIOS id of the firmware in it, and the lock variable.
VOID ShowFirmwareFlash(VOID) {
  NOR_FLASH *Flash = FirmwareFlashPart();
  if (Flash == NULL) {
    return;
  }
  FIRMWARE_IMAGE_TABLE Table;
  std::string Error;
  std::u16string Id;
  UINT64 Key;
  // The order counts: FirmwareImageBiosId takes the Table that the first call fills, and Id is
  // used only when both succeed.
  BOOLEAN HasId = FirmwareImageReadTable(Flash->Bytes.data(), Flash->Bytes.size(), Flash->Bytes.size(), &Table, &Error) &&
                  FirmwareImageBiosId(Flash->Bytes.data(), Flash->Bytes.size(), &Table, &Id, &Key);
  printf("AArch64 flash: %zu bytes, BIOS id %s\n", Flash->Bytes.size(), HasId ? HostUtf16ToUtf8(Id).c_str() : "none");
  // Stays when no variable matches, so an absent lock is told apart from one that is present but
  // zero.
  const char *Lock = "no lock variable (unlocked)";
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    if (Entry.Name == FLASH_LOCK_VARIABLE_NAME && memcmp(&Entry.Guid, &gFlashLockVariableGuid, sizeof(EFI_GUID)) == 0) {
      BOOLEAN Locked = FALSE;
      for (UINT8 Byte : Entry.Data) {
        // A nonzero byte anywhere locks: 00 01 is locked, 00 00 or no data is unlocked.
        Locked = Locked || Byte != 0;
      }
      Lock = Locked ? "locked" : "unlocked";
    }
  }
  printf("AArch64 flash lock: %s\n", Lock);
}

}  // namespace

int VornSimShow(const VORNSIM_COMMAND *Command, const std::vector<std::string> &Args) {
  (VOID)Command;
  (VOID)Args;
  if (!VornSimStart()) {
    return 1;
  }
  printf("machine %s\n", MachineDirectory().c_str());
  printf("configuration:\n");
  ShowConfig();
  // This lock comes from the configuration; the one ShowFirmwareFlash prints comes from a
  // variable, and the two can differ.
  printf("flash: %s\n", MachineConfig()->FlashLocked ? "locked" : "unlocked");
  ShowFirmwareFlash();
  printf("admin password: %s\n", PasswordIsSet(PASSWORD_KIND_ADMIN) ? "set" : "not set");
  printf("power-on password: %s\n", PasswordIsSet(PASSWORD_KIND_POWERON) ? "set" : "not set");
  UINT32 Mailbox = SmmEnvironmentMailbox();
  if (Mailbox != 0) {
    // The 32-bit mailbox value is used directly as a host address, so the block must start below 4
    // GiB.
    const SMI_FLASH_INFO *Info = (const SMI_FLASH_INFO *)(UINTN)Mailbox;
    printf("mailbox: 0x%08X, signature %s\n", Mailbox,
           Info->Signature == SMI_FLASH_INFO_SIGNATURE ? "\"$BSB\"" : "not set");
  } else {
    printf("mailbox: none\n");
  }
  ShowTable();
  const std::vector<VARIABLE_ENTRY> &Variables = VariableStoreEntries();
  printf("variables:%s\n", Variables.empty() ? " none" : "");
  for (const VARIABLE_ENTRY &Entry : Variables) {
    printf("  %s  {%s}  attributes 0x%X  %llu bytes\n", HostUtf16ToUtf8(Entry.Name).c_str(),
           GuidText(Entry.Guid).c_str(), Entry.Attributes, (unsigned long long)Entry.Data.size());
  }
  return EFI_ERROR(MachineSave()) ? 1 : 0;
}
