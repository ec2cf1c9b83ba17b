#include "CfgFixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "Guids.h"

#include "ServiceSmi.h"
#include "SetupItemsService.h"

// Items start at offset 4 of Setup because the checksum takes bytes 0 to 3. Three fills bytes 10
// to 12 and After follows at 13, so a four-byte write of Three would spoil After. Mode lists the
// value 1 twice, with different texts.
const char kTestDatabase[] = R"json({
  "variables": [
    {"name": "Setup", "guid": "11111111-2222-3333-4444-555555555555", "size": 32, "crc32": true},
    {"name": "Other", "guid": "66666666-7777-8888-9999-AAAAAAAAAAAA", "size": 24},
    {"name": "Locked", "guid": "66666666-7777-8888-9999-AAAAAAAAAAAA", "attributes": 3, "size": 8}
  ],
  "items": [
    {"name": "Delay", "variable": "Setup", "offset": 4, "kind": "numeric", "default": 5, "min": 0, "max": 10,
     "comment": "Seconds"},
    {"name": "Mode", "variable": "Setup", "offset": 5, "kind": "oneof", "default": 1, "values": [0, 1, 1, 2],
     "texts": ["Zero", "One", "OneAgain", "Two"], "comment": "Mode"},
    {"name": "Flag", "variable": "Setup", "offset": 6, "kind": "checkbox", "default": 0, "values": [0, 1]},
    {"name": "Word", "variable": "Setup", "offset": 8, "length": 2, "kind": "numeric", "default": "0x102",
     "min": 0, "max": "0xFFFF"},
    {"name": "Three", "variable": "Setup", "offset": 10, "length": 3, "kind": "numeric", "default": "0x30201",
     "min": 0, "max": "0xFFFFFF"},
    {"name": "After", "variable": "Setup", "offset": 13, "kind": "checkbox", "default": 1, "values": [0, 1]},
    {"name": "Order", "variable": "Setup", "offset": 16, "kind": "orderedlist", "values": [1, 2, 3],
     "texts": ["A", "B", "C"]},
    {"name": "Order4", "variable": "Setup", "offset": 20, "kind": "orderedlist", "values": [1, 2, 3, 4]},
    {"name": "Big", "variable": "Other", "offset": 0, "length": 8, "kind": "numeric", "default": 0, "min": 0,
     "max": "0xFFFFFFFFFFFFFFFF"},
    {"name": "Wide", "variable": "Other", "offset": 8, "width": 8, "kind": "orderedlist",
     "values": ["0x100000002", 3]},
    {"name": "Hidden", "variable": "Locked", "offset": 0, "kind": "checkbox", "default": 0, "values": [0, 1]}
  ]
})json";

// Observe is installed as a plain function without an object, so what it uses is static. It
// outlives a single test, which is why SetUp clears it.
std::set<std::pair<UINT32, UINT32>> CfgFixture::mFail;
std::map<UINT32, UINT32> CfgFixture::mSizes;
std::vector<ECH_REQUEST> CfgFixture::mRequests;

VOID CfgFixture::Observe(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx) {
  SMI_FLASH_INFO *Box = (SMI_FLASH_INFO *)(UINTN)Rbx;
  if (Value != SW_SMI_SERVICE || Box == nullptr) {
    ServiceSmiIoWrite(Port, Value, Rax, Rbx);
    return;
  }
  UINT32 Selector = ReadUnaligned<UINT32>(Box->Data);
  ECH_REQUEST Request = {Box->SubFunction, Box->Offset, Box->Size, Selector};
  // Recorded before the failure check, so a request made to fail is listed too.
  mRequests.push_back(Request);
  // Only a size query is told apart by its selector. For any other SubFunction the first data
  // bytes mean something else, so its mFail entry is written with 0, as in {SubFunction, 0}.
  UINT32 Key = Request.SubFunction == SUBFN_QUERY_VALUE ? Selector : 0;
  if (mFail.count({Request.SubFunction, Key}) != 0) {
    Box->Status = EFI_DEVICE_ERROR;
    return;
  }
  ServiceSmiIoWrite(Port, Value, Rax, Rbx);
  // The replacement comes after the real handler, which would otherwise overwrite it. Clearing
  // Status makes the query succeed even for a selector the firmware refused.
  if (Request.SubFunction == SUBFN_QUERY_VALUE && mSizes.count(Selector) != 0) {
    WriteUnaligned<UINT32>(Box->Data + SMI_FLASH_INFO_QUERY_RESULT_OFFSET, mSizes[Selector]);
    Box->Status = 0;
  }
}

void CfgFixture::SetUp() {
  MachineFixture::SetUp();
  mFail.clear();
  mSizes.clear();
  mRequests.clear();
  UseDatabase(kTestDatabase);
  // Hooked last, so nothing done while setting up is recorded.
  HostSetIoWriteHandler(Observe);
}

void CfgFixture::TearDown() {
  HostSetIoWriteHandler(nullptr);
  MachineFixture::TearDown();
}

SETUP_DB_IMAGE CfgFixture::UseDatabase(const std::string &Json) { return InstallSetupDatabase(Json); }

void CfgFixture::UseImage(const SETUP_DB_IMAGE &Image) { SetupItemsFirmwareUse(&Image); }

void CfgFixture::RebootKeepingView() {
  Reboot();
  HostSetIoWriteHandler(Observe);
}

void CfgFixture::SetToolMode(UINT8 Mode) {
  MachineConfig()->ToolMode = Mode;
  RebootKeepingView();
}

TOOL_RESULT CfgFixture::Cfg(std::vector<std::string> Words, std::u16string Keys) {
  Words.insert(Words.begin(), "VornCfg.efi");
  // Requests then shows the latest run only. mFail and mSizes are kept and apply to later runs of
  // the same test.
  mRequests.clear();
  return RunTool(VornCfgMain, Words, Keys);
}

std::vector<UINT8> CfgFixture::VariableData(const char16_t *Name) {
  for (const VARIABLE_ENTRY &Entry : Variables()) {
    // The test database's variables, not the sample machine's of the same name.
    if (Entry.Name == Name && (Entry.Guid.Data1 == 0x11111111 || Entry.Guid.Data1 == 0x66666666)) {
      return Entry.Data;
    }
  }
  return {};
}

std::vector<ECH_REQUEST> CfgFixture::Requests(UINT32 SubFunction) const {
  std::vector<ECH_REQUEST> Found;
  for (const ECH_REQUEST &Request : mRequests) {
    if (Request.SubFunction == SubFunction) {
      Found.push_back(Request);
    }
  }
  return Found;
}

// Item counts from 1. Records lie back to back, each with three leading bytes and then as many
// values as its second byte says; two one-byte values make a record of 5 bytes. The walk trusts
// the counts in the image, so take offsets before spoiling an earlier record.
UINTN OptionRecordOffset(const SETUP_DB_IMAGE &Image, UINTN Item) {
  UINTN Offset = 0;
  for (UINTN Index = 1; Index < Item; Index++) {
    Offset += 3 + Image.Options[Offset + 1] * SetupItemWidth(Image.Options[Offset + 2]);
  }
  return Offset;
}

STORED_VARIABLE StoredVariable(const char16_t *Name, const EFI_GUID &Guid) {
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    if (Entry.Name == Name && memcmp(&Entry.Guid, &Guid, sizeof(Guid)) == 0) {
      return {true, Entry.Attributes, Entry.Data};
    }
  }
  return {false, 0, {}};
}

void PutVariable(const char16_t *Name, const EFI_GUID &Guid, std::vector<UINT8> Data, UINT32 Attributes) {
  if (Attributes == 0) {
    std::u16string Text = Name;
    if (StoredVariable(Name, Guid).Exists) {
      UINT32 Old = StoredVariable(Name, Guid).Attributes;
      EFI_GUID Copy = Guid;
      // Deleting with the attributes it has; the store refuses others.
      HostSystemTable()->RuntimeServices->SetVariable((CHAR16 *)Text.c_str(), &Copy, Old, 0, nullptr);
    }
    return;
  }
  VariableStorePut({Name, Guid, Attributes, Data});
}

// The length field is written as given, whatever the size of FilePathBytes, so a test can make the
// two disagree. With the defaults, "Disk" gives 4 + 2 + 10 + 4 = 20 bytes.
std::vector<UINT8> LoadOption(UINT32 Attributes, const std::u16string &Description, UINT16 FilePathLength,
                              std::vector<UINT8> FilePathBytes) {
  std::vector<UINT8> Option;
  for (UINTN Shift = 0; Shift < 32; Shift += 8) {
    Option.push_back((UINT8)(Attributes >> Shift));
  }
  Option.push_back((UINT8)FilePathLength);
  Option.push_back((UINT8)(FilePathLength >> 8));
  for (char16_t Char : Description) {
    Option.push_back((UINT8)Char);
    Option.push_back((UINT8)(Char >> 8));
  }
  Option.push_back(0);
  Option.push_back(0);
  Option.insert(Option.end(), FilePathBytes.begin(), FilePathBytes.end());
  return Option;
}

void PutBootOrder(const std::vector<UINT16> &Order) {
  std::vector<UINT8> Bytes;
  for (UINT16 Number : Order) {
    Bytes.push_back((UINT8)Number);
    Bytes.push_back((UINT8)(Number >> 8));
  }
  PutVariable(u"BootOrder", gEfiGlobalVariableGuid, Bytes);
}

void PutBootOption(UINT16 Number, const std::vector<UINT8> &Option) {
  char Name[16];
  // Four upper-case hexadecimal digits: option 10 is Boot000A.
  snprintf(Name, sizeof(Name), "Boot%04X", Number);
  std::u16string Wide(Name, Name + strlen(Name));
  PutVariable(Wide.c_str(), gEfiGlobalVariableGuid, Option);
}

std::vector<UINT16> StoredBootOrder() {
  std::vector<UINT8> Bytes = StoredVariable(u"BootOrder", gEfiGlobalVariableGuid).Data;
  std::vector<UINT16> Order;
  // A missing variable gives an empty order, and an odd last byte is dropped: three bytes yield
  // one number.
  for (UINTN Index = 0; Index + 1 < Bytes.size(); Index += 2) {
    Order.push_back((UINT16)(Bytes[Index] | (Bytes[Index + 1] << 8)));
  }
  return Order;
}

std::string WriteTestFile(const std::string &Directory, const std::string &Name, const std::string &Bytes) {
  std::string Path = Directory + "/" + Name;
  // Binary mode keeps line ends and NULs as given. The temporary stream closes at the end of the
  // statement, so the file is complete before its path is returned.
  std::ofstream(Path, std::ios::binary) << Bytes;
  return Path;
}

std::string ReadTestFile(const std::string &Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::stringstream Text;
  Text << Stream.rdbuf();
  return Text.str();
}

namespace {

UINTN ItemRecordOffset(const SETUP_DB_IMAGE &Image, UINTN Item) {
  UINT32 Variables = ReadUnaligned<UINT32>(Image.Tables.data());
  return sizeof(SETUP_ITEMS_DB_HEADER) + Variables * sizeof(SETUP_VARIABLE_RECORD) + Item * sizeof(SETUP_ITEM_RECORD);
}

}  // namespace

void RenameItem(SETUP_DB_IMAGE *Image, UINTN Item, const std::string &Name) {
  std::vector<std::string> Names;
  std::string Current;
  for (UINT8 Byte : Image->Names) {
    if (Byte == 0) {
      Names.push_back(Current);
      Current.clear();
    } else {
      Current += (char)Byte;
    }
  }
  Names[Item - 1] = Name;
  Image->Names.clear();
  for (const std::string &Each : Names) {
    Image->Names.insert(Image->Names.end(), Each.begin(), Each.end());
    Image->Names.push_back(0);
  }
  WriteUnaligned<UINT32>(Image->Tables.data() + ItemRecordOffset(*Image, Item) + offsetof(SETUP_ITEM_RECORD, ItemNameHash),
                         SetupItemNameHash(Name.c_str()));
}

void SetItemLength(SETUP_DB_IMAGE *Image, UINTN Item, UINT16 Length) {
  WriteUnaligned<UINT16>(Image->Tables.data() + ItemRecordOffset(*Image, Item) + offsetof(SETUP_ITEM_RECORD, ItemLength),
                         Length);
}
