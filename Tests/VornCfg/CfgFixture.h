// VornCfg on a fresh sample machine with a small database of every kind of item, and a view of the ECh
// requests on the way to the firmware (each can be made to fail or to answer another size).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "MachineFixture.h"
#include "SetupItemsBuilder.h"
#include "VornCfg.h"

// Variables Setup (32 bytes, CRC-32), Other (16 bytes), Locked (attributes 3); items in this order:
// Delay, Mode, Flag, Word, Three, After, Order, Order4, Big, Wide, Hidden.
extern const char kTestDatabase[];

struct ECH_REQUEST {
  UINT32 SubFunction;
  UINT32 Offset;
  UINT32 Size;
  UINT32 Selector;  // the u32 at Data (the size query's selector)
};

class CfgFixture : public MachineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The machine's database from a description (variables at their defaults); the image, for a test to spoil.
  SETUP_DB_IMAGE UseDatabase(const std::string &Json);
  // Makes a (spoiled) image the running database, as it is.
  void UseImage(const SETUP_DB_IMAGE &Image);
  // A reboot with another tool mode (the database of the description stays).
  void SetToolMode(UINT8 Mode);

 public:
  void RebootKeepingView();
  std::vector<UINT8> VariableDataOf(const char16_t *Name) { return VariableData(Name); }

 protected:

  TOOL_RESULT Cfg(std::vector<std::string> Words, std::u16string Keys = u"");
  std::vector<UINT8> VariableData(const char16_t *Name);
  std::vector<ECH_REQUEST> Requests(UINT32 SubFunction) const;

  // Requests of these SubFunctions (with this selector for 02h) fail; size queries can answer other sizes.
  static std::set<std::pair<UINT32, UINT32>> mFail;
  static std::map<UINT32, UINT32> mSizes;
  static std::vector<ECH_REQUEST> mRequests;
  static VOID Observe(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx);
};

// UEFI variables by name and GUID, as the firmware holds them.
struct STORED_VARIABLE {
  bool Exists;
  UINT32 Attributes;
  std::vector<UINT8> Data;
};
STORED_VARIABLE StoredVariable(const char16_t *Name, const EFI_GUID &Guid);
// Puts a variable straight into the store (the firmware's doing); Attributes 0 deletes it.
void PutVariable(const char16_t *Name, const EFI_GUID &Guid, std::vector<UINT8> Data, UINT32 Attributes = 7);
// An EFI_LOAD_OPTION: attributes, a file path list of FilePathBytes (its length field says FilePathLength),
// the description with its NUL.
std::vector<UINT8> LoadOption(UINT32 Attributes, const std::u16string &Description, UINT16 FilePathLength = 4,
                              std::vector<UINT8> FilePathBytes = {0x7F, 0xFF, 0x04, 0x00});
// BootOrder and Boot#### as given (numbers, options), replacing the sample machine's.
void PutBootOrder(const std::vector<UINT16> &Order);
void PutBootOption(UINT16 Number, const std::vector<UINT8> &Option);
std::vector<UINT16> StoredBootOrder();
// A file of the test's own (in the machine's directory) and its contents.
std::string WriteTestFile(const std::string &Directory, const std::string &Name, const std::string &Bytes);
std::string ReadTestFile(const std::string &Path);

// The bytes of an item's option record in a built image (for spoiling it).
UINTN OptionRecordOffset(const SETUP_DB_IMAGE &Image, UINTN Item);
// Spoils a built image as only a firmware's own database can be: item Item (from 1) gets another name
// (list and hash), or another length.
void RenameItem(SETUP_DB_IMAGE *Image, UINTN Item, const std::string &Name);
void SetItemLength(SETUP_DB_IMAGE *Image, UINTN Item, UINT16 Length);
