// VornFlash on a fresh sample machine: its database, its AArch64 flash, image files in the machine
// directory, and the texts every run prints.
#pragma once

#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "FlashUpdate.h"
#include "MachineFixture.h"
#include "SetupItemsBuilder.h"

class FlashFixture : public MachineFixture {
 protected:
  void SetUp() override;

  // One run of the tool: Words after the program name "VornFlash.efi".
  TOOL_RESULT Flash(std::vector<std::string> Words, std::u16string Keys = u"");
  // A reboot with another tool mode.
  void SetToolMode(UINT8 Mode);
  // The machine's database from a description (variables at their defaults); the image, for a test to spoil.
  SETUP_DB_IMAGE UseDatabase(const std::string &Json);
  void UseImage(const SETUP_DB_IMAGE &Image);
  // Bytes of a variable of the store (the first of that name), changed in place.
  void SetVariableBytes(const char16_t *Name, UINTN Offset, const std::vector<UINT8> &Bytes);
  // The policy items of the sample database ("Setup" offsets 7 and 8).
  void SetPolicy(UINT8 NeedPassword, UINT8 PreventRollBack);
  // The lock variable: its bytes and attributes, FALSE when there is none.
  BOOLEAN LockVariable(std::vector<UINT8> *Bytes, UINT32 *Attributes = nullptr);
  // Any variable put into the store as the firmware would (no SetVariable rules); NULL data removes it.
  void PutVariable(const char16_t *Name, const EFI_GUID &Guid, UINT32 Attributes, const std::vector<UINT8> *Data);
  // An image file in the machine directory; its path.
  std::string WriteImage(const char *Name, const std::vector<UINT8> &Image);
  std::vector<UINT8> SampleImage(const char *Version = "0100");
  const std::vector<UINT8> &FlashBytes();

  std::string ImagePath;  // the sample image as a file
};

// The texts of the tool.
extern const std::string kBanner;
extern const std::string kWarning;
extern const std::string kFailed;  // "VornFlash.efi failed\n"
// The help of a tool mode for the program name "VornFlash.efi".
std::string HelpText(UINT8 Mode);
// What -bu prints for a flash of FlashSize bytes that is copied whole.
std::string BackupOutput(UINT32 FlashSize = FIRMWARE_IMAGE_DEFAULT_SIZE);
// The masked echo of a line of Count characters typed one by one.
std::string Stars(UINTN Count);
