#include "CfgFixture.h"

#include "ServiceSmi.h"
#include "SetupItemsService.h"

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
  mRequests.push_back(Request);
  UINT32 Key = Request.SubFunction == SUBFN_QUERY_VALUE ? Selector : 0;
  if (mFail.count({Request.SubFunction, Key}) != 0) {
    Box->Status = EFI_DEVICE_ERROR;
    return;
  }
  ServiceSmiIoWrite(Port, Value, Rax, Rbx);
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

UINTN OptionRecordOffset(const SETUP_DB_IMAGE &Image, UINTN Item) {
  UINTN Offset = 0;
  for (UINTN Index = 1; Index < Item; Index++) {
    Offset += 3 + Image.Options[Offset + 1] * SetupItemWidth(Image.Options[Offset + 2]);
  }
  return Offset;
}
