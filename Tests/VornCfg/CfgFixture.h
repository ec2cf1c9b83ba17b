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

// The bytes of an item's option record in a built image (for spoiling it).
UINTN OptionRecordOffset(const SETUP_DB_IMAGE &Image, UINTN Item);
