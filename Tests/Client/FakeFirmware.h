// A small scripted firmware for the client tests: a ToolInfoRecord and a few structures behind
// EFI_SMBIOS_PROTOCOL, a mailbox, and SMI ECh / 47h answers chosen by each test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "FakeSmbios.h"
#include "HostPlatform.h"
#include "ServiceClient.h"
#include "ToolRunner.h"
#include "VornDmi.h"

struct SMI_RECORD {
  UINT16 Port;
  UINT8 Command;
  UINT32 SubFunction;
  UINT32 Offset;
  UINT32 Size;
  std::vector<UINT8> Data;  // the mailbox from Data on, as the tool left it
  UINT64 Status;            // Status as the tool left it: its preset for no answer
};

class FakeFirmware : public ::testing::Test {
 protected:
  VOID SetUp() override;
  VOID TearDown() override;

  // Adds a structure (formatted area, then strings) after the others.
  VOID AddStructure(std::vector<UINT8> Formatted, std::vector<std::string> Strings);
  // Rebuilds the ToolInfoRecord with the current settings.
  VOID SetToolInfo(UINT8 ToolMode, UINT8 DmiVersion, UINT32 Port);
  VOID RemoveToolInfo();
  SMI_FLASH_INFO *Mailbox() const { return mMailbox; }
  std::vector<SMI_RECORD> ServiceRequests(UINT32 SubFunction) const;

  // Firmware behaviour.
  std::string mAdminPassword;             // empty: none set
  BOOLEAN mLocked = FALSE;
  UINT64 mLockStatus = 0;                 // Status of 12h
  UINT64 mLockCommandStatus = 0;          // Status of 82h/83h
  std::set<UINT32> mIgnored;              // SubFunctions left unanswered
  BOOLEAN mNoHandler = FALSE;             // no SMI is answered (a firmware without these handlers)
  std::vector<UINT8> mBlock;              // data of block reads
  std::map<UINT32, UINT32> mQueryValues;  // answers of query 02h by index
  UINT32 mFailChunkOffset = 0xFFFFFFFF;   // a block read at this offset fails
  UINT64 mSetStatus = 0;                  // Status of 52h
  std::vector<SMI_RECORD> mRequests;

  // Runs VornDmi with Words after the program name, Keys typed at the console.
  EFI_STATUS Run(std::vector<std::string> Words, std::u16string Keys = u"");
  std::string mOutput;

  // The structures behind EFI_SMBIOS_PROTOCOL, each in its own buffer; UpdateString calls noted.
  FakeSmbios mSmbios;
  EFI_HANDLE mSmbiosHandle = nullptr;
  EFI_HANDLE mPasswordHandle = nullptr;
  SMI_FLASH_INFO *mMailbox = nullptr;
  UINT8 mFwToolMode = 0;
  UINT8 mFwDmiVersion = 1;
  UINT32 mFwPort = 0xB2;

  static FakeFirmware *mCurrent;
  static VOID IoWrite(UINT16 Port, UINT8 Value, UINT64 Rax, UINT64 Rbx);
  VOID HandleService(SMI_FLASH_INFO *Box);
  VOID HandlePnp(SMI_FLASH_INFO *Box);
};
