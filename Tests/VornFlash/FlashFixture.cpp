/*
 * Runs the tool on a simulated machine and prepares what the tests change on it: tool mode, setup
 * database, variables and image files. Changes to variables go straight into the store, except
 * removal, which uses SetVariable. The text helpers rebuild the output the tool should print, and
 * the tests compare it exactly, so a changed space or line end here changes what they demand.
 * SetUp has to run first, because it brings up the machine and writes the sample image that most
 * update runs name.
 */
#include "FlashFixture.h"

#include <cstring>
#include <fstream>

#include "FirmwareFlash.h"
#include "Guids.h"
#include "SetupItemsService.h"

const std::string kBanner =
    "**************************************************************\n"
    "*                   Halvane Flash Update                     *\n"
    "*   Copyright (c) 2026 the Vorn firmware tools developers.   *\n"
    "*                    All rights reserved.                    *\n"
    "**************************************************************\n\n";
const std::string kWarning =
    "Warning: System is updating flash.\n"
    "         Please don't shutdown system during updating!\n\n";
const std::string kFailed = "VornFlash.efi failed\n";

// Mode 3 has a short help of its own. The others share one frame: mode 2 leaves out the preserving
// updates and the password reset, mode 1 adds the two volume commands, and any other mode gets the
// full list without them.
std::string HelpText(UINT8 Mode) {
  std::string Text = kBanner + "Usage: \n";
  if (Mode == 3) {
    return Text +
           " VornFlash.efi -bfu bios.bin -all     Update full BIOS area\n"
           " VornFlash.efi -bfu bios.bin          Update flash region that defined in BIOS info\n";
  }
  // In this line and the ones below, the descriptions start at column 38, counted from 0; a new
  // command has to be padded to the same column.
  const std::string Bfu = "  -bfu  Imagefile                     Update flash region that defined in BIOS info\n";
  const std::string Bu = "  -bu   Imagefile                     Backup BIOS image to ImageFile\n";
  const std::string Both = "  -bfu  Image.bin -bu Backup.bin      Backup BIOS image to Backup.bin and update with Image.bin\n";
  const std::string Logo = "  -logo logo.jpg                      Only update Logo block\n";
  const std::string Lock =
      "  -lock                               Lock all flash region\n"
      "  -unlock                             Unlock all flash region\n"
      "  -locksts                            Query flash lock status\n";
  const std::string Reserve =
      "  -resvnvm  Imagefile                 Update BIOS image and reserve Setup variable\n"
      "  -resvsmbios  Imagefile              Update BIOS image and reserve smbios region\n";
  const std::string ResetPassword = "  -rstpwd                             Reset password to no password\n";
  const std::string VersionHelp =
      "  -v                                  Print version information\n"
      "  -h                                  Print help information\n";
  const std::string Volumes =
      "  -fvsec                              Update fvsec space.\n"
      "  -fvmain                             Update fvmain and fvmain backup space.\n";
  Text += " VornFlash.efi  Command Imagefile [Options]\nCommand:\n";
  // The place of the logo line differs too: right after the combined backup example in mode 2, at
  // the very end otherwise.
  if (Mode == 2) {
    Text += Bfu + Bu + Both + Logo + Lock + VersionHelp;
  } else {
    Text += Bfu + Bu + Both + Reserve + Lock + ResetPassword + VersionHelp + (Mode == 1 ? Volumes : "") + Logo;
  }
  return Text +
         "Options:\n"
         "         [-all]                       -all for Update all flash region in bios.fd,Only in -bfu\n"
         "         [-reboot]                    OS will reboot if update success.Only support when update bios\n"
         "         [-no-id-check]               Skip check input bios file bios id.Only support when update bios\n"
         "Example:\n\rVornFlash.efi -bfu Image.bin\n"
         "Means update it with file Image.bin\n";
}

// Rebuilds the progress output of a backup, one text per 0x1000 bytes and a closing 100%.
std::string BackupOutput(UINT32 FlashSize) {
  std::string Text;
  char Line[64];
  UINT32 Pieces = FlashSize / 0x1000;
  for (UINT32 Offset = 0; Offset < FlashSize; Offset += 0x1000) {
    // The percentage is the piece's index times 100 over the number of pieces, rounded down. For
    // 0x10000 bytes there are 16 pieces: offset 0x3000 gives 3 * 100 / 16 = 18, and the last piece
    // gives 93, so 100% comes only from the closing line. A size below 0x1000 has 0 pieces, and
    // the test for it avoids a division by zero.
    snprintf(Line, sizeof(Line), "\rBackup BIOS ........   (%3u%%)", Pieces == 0 ? 0 : Offset / 0x1000 * 100 / Pieces);
    Text += Line;
  }
  return Text + "\rBackup BIOS ........   (100%)\nBackup success\n";
}

// The whole mask is printed again after each key, followed by a space: Stars(3) is "* ** *** ",
// and Stars(0) is empty.
std::string Stars(UINTN Count) {
  std::string Echo;
  for (UINTN Length = 1; Length <= Count; Length++) {
    Echo += std::string(Length, '*') + " ";
  }
  return Echo;
}

void FlashFixture::SetUp() {
  // The base class goes first, since WriteImage needs the machine directory.
  MachineFixture::SetUp();
  ImagePath = WriteImage("image.bin", SampleImage());
}

TOOL_RESULT FlashFixture::Flash(std::vector<std::string> Words, std::u16string Keys) {
  // Words is taken by value, so the program name can be put in front without touching the caller's
  // list. The help and the failed line repeat this name.
  Words.insert(Words.begin(), "VornFlash.efi");
  return RunTool(VornFlashMain, Words, Keys);
}

void FlashFixture::SetToolMode(UINT8 Mode) {
  // Set before the reboot, so that the machine comes up in the new mode.
  MachineConfig()->ToolMode = Mode;
  Reboot();
}

SETUP_DB_IMAGE FlashFixture::UseDatabase(const std::string &Json) { return InstallSetupDatabase(Json); }

void FlashFixture::UseImage(const SETUP_DB_IMAGE &Image) { SetupItemsFirmwareUse(&Image); }

// Only the name is compared, so the GUID plays no part. A missing variable or a range beyond its
// data fails the test and leaves the store as it was; the variable never grows.
void FlashFixture::SetVariableBytes(const char16_t *Name, UINTN Offset, const std::vector<UINT8> &Bytes) {
  for (const VARIABLE_ENTRY &Entry : Variables()) {
    if (Entry.Name == Name) {
      // The entry is changed as a copy and put back whole. Returning right after that also avoids
      // walking on through a store that has just been modified.
      VARIABLE_ENTRY Changed = Entry;
      ASSERT_LE(Offset + Bytes.size(), Changed.Data.size());
      memcpy(Changed.Data.data() + Offset, Bytes.data(), Bytes.size());
      VariableStorePut(Changed);
      return;
    }
  }
  FAIL() << "no variable " << HostUtf16ToUtf8(Name);
}

void FlashFixture::SetPolicy(UINT8 NeedPassword, UINT8 PreventRollBack) {
  // Two neighbouring bytes in one write: offset 7 gets NeedPassword and offset 8 PreventRollBack.
  SetVariableBytes(u"Setup", 7, {NeedPassword, PreventRollBack});
}

// When there is no such variable, both outputs keep what they held, so callers must look at the
// result first. Attributes may be null, Bytes may not.
BOOLEAN FlashFixture::LockVariable(std::vector<UINT8> *Bytes, UINT32 *Attributes) {
  for (const VARIABLE_ENTRY &Entry : Variables()) {
    if (Entry.Name == FLASH_LOCK_VARIABLE_NAME && memcmp(&Entry.Guid, &gFlashLockVariableGuid, sizeof(EFI_GUID)) == 0) {
      *Bytes = Entry.Data;
      if (Attributes != nullptr) {
        *Attributes = Entry.Attributes;
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Removing a variable that is not there does nothing and is no failure.
void FlashFixture::PutVariable(const char16_t *Name, const EFI_GUID &Guid, UINT32 Attributes,
                               const std::vector<UINT8> *Data) {
  if (Data != nullptr) {
    VariableStorePut({Name, Guid, Attributes, *Data});
    return;
  }
  // Removal goes through the store's own rules: size 0 with the attributes it has.
  for (const VARIABLE_ENTRY &Entry : Variables()) {
    if (Entry.Name == Name && memcmp(&Entry.Guid, &Guid, sizeof(EFI_GUID)) == 0) {
      // SetVariable takes pointers to non-const name and GUID, hence the local copies.
      EFI_GUID Copy = Guid;
      std::u16string Text = Name;
      ASSERT_EQ(HostSystemTable()->RuntimeServices->SetVariable(Text.data(), &Copy, Entry.Attributes, 0, nullptr),
                EFI_SUCCESS);
      return;
    }
  }
}

std::string FlashFixture::WriteImage(const char *Name, const std::vector<UINT8> &Image) {
  std::string Path = Directory + "/" + Name;
  // Truncation replaces an earlier file of the same name, and an empty vector still leaves a file
  // of zero bytes, which the tests for empty images rely on.
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File.write((const char *)Image.data(), (std::streamsize)Image.size());
  EXPECT_TRUE(File.good());
  return Path;
}

std::vector<UINT8> FlashFixture::SampleImage(const char *Version) {
  FIRMWARE_IMAGE_OPTIONS Options;
  // The defaults fill all options first; setting the version before them would lose it.
  FirmwareImageDefaults(&Options);
  Options.Version = Version;
  return FirmwareImageBuild(&Options);
}

// A reference to the live flash contents: whoever wants to compare before and after a run has to
// copy them.
const std::vector<UINT8> &FlashFixture::FlashBytes() { return FirmwareFlashPart()->Bytes; }
