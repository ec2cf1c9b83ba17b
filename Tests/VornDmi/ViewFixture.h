// Fixture of the view and access tests: a fake SMBIOS table, the console captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSmbios.h"
#include "HostPlatform.h"
#include "SmbiosView.h"
#include "VornDmi.h"

// The fake as the view code finds it: VornDmi's protocol pointer on it, no version code kept.
class ViewSmbios : public FakeSmbios {
 public:
  VOID Boot() {
    FakeSmbios::Boot();
    mSmbiosProtocol = &mProtocol;
    mSmbiosVersionCode = 0;
  }
};

// The three lines every view starts with.
inline std::string ViewHeader(UINT8 Type, UINT8 Number) {
  return "                          Type" + std::to_string(Type) +
         " message\n-------------------------------------------------------------------------\nNumber: " +
         std::to_string(Number) + "\n";
}

class ViewTest : public ::testing::Test {
 protected:
  VOID SetUp() override { mSmbios.Boot(); }
  VOID TearDown() override {
    HostConsoleCapture(nullptr);
    mSmbiosProtocol = nullptr;
    mSmbiosVersionCode = 0;
  }

  template <typename BODY>
  std::string Capture(BODY Body) {
    std::string Output;
    HostConsoleCapture(&Output);
    Body();
    HostConsoleCapture(nullptr);
    return Output;
  }
  // One structure alone in a table of Major.Minor, then its full or field view.
  std::string FullOf(const std::vector<UINT8> &Bytes, UINT8 Major, UINT8 Minor) {
    mSmbios.Publish({Bytes}, Major, Minor);
    return Capture([&] { ShowStructure(Bytes[0], 0, mSmbios.Record(0)); });
  }
  std::string FieldOf(const std::vector<UINT8> &Bytes, UINT8 Major, UINT8 Minor, UINT8 Offset) {
    mSmbios.Publish({Bytes}, Major, Minor);
    return Capture([&] { ShowStructureField(Bytes[0], 0, mSmbios.Record(0), Offset); });
  }

  // A field of Formatted set to Value at a version code, and what the field view prints at Key after
  // the header.
  struct FIELD_VALUE_CASE {
    UINT8 Code;
    UINT8 Offset;
    UINT8 Width;
    UINT64 Value;
    UINT8 Key;
    std::string Shown;
  };
  VOID ExpectFieldValues(const std::vector<UINT8> &Formatted, const std::vector<std::string> &Strings,
                         const std::vector<FIELD_VALUE_CASE> &Cases) {
    for (const FIELD_VALUE_CASE &Case : Cases) {
      mSmbios.Boot();
      std::vector<UINT8> Changed = Formatted;
      for (UINTN Index = 0; Index < Case.Width; Index++) {
        Changed[Case.Offset + Index] = (UINT8)(Case.Value >> (8 * Index));
      }
      EXPECT_EQ(FieldOf(SmbiosStructure(Changed, Strings), (UINT8)(Case.Code / 10), (UINT8)(Case.Code % 10), Case.Key),
                ViewHeader(Formatted[0], 0) + Case.Shown)
          << "version " << (int)Case.Code << " field " << std::hex << (int)Case.Offset << " = " << Case.Value
          << " key " << std::dec << (int)Case.Key;
    }
  }

  ViewSmbios mSmbios;
};

// Writes Value little-endian at Offset.
inline VOID PutField(std::vector<UINT8> &Bytes, UINTN Offset, UINTN Width, UINT64 Value) {
  for (UINTN Index = 0; Index < Width; Index++) {
    Bytes[Offset + Index] = (UINT8)(Value >> (8 * Index));
  }
}

// Formatted area of a 3.0-length processor structure (type 4) with every field set.
inline std::vector<UINT8> ProcessorFormatted() {
  std::vector<UINT8> Bytes(0x30, 0);
  Bytes[0] = 4;
  Bytes[1] = 0x30;
  PutField(Bytes, 0x04, 1, 1);
  PutField(Bytes, 0x05, 1, 0x03);
  PutField(Bytes, 0x06, 1, 0xFE);
  PutField(Bytes, 0x07, 1, 2);
  PutField(Bytes, 0x08, 4, 0x000306A9);
  PutField(Bytes, 0x0C, 4, 0xBFEBFBFF);
  PutField(Bytes, 0x10, 1, 3);
  PutField(Bytes, 0x11, 1, 0x8C);
  PutField(Bytes, 0x12, 2, 100);
  PutField(Bytes, 0x14, 2, 3800);
  PutField(Bytes, 0x16, 2, 3400);
  PutField(Bytes, 0x18, 1, 0x41);
  PutField(Bytes, 0x19, 1, 0x15);
  PutField(Bytes, 0x1A, 2, 0x0010);
  PutField(Bytes, 0x1C, 2, 0x0011);
  PutField(Bytes, 0x1E, 2, 0x0012);
  PutField(Bytes, 0x20, 1, 4);
  PutField(Bytes, 0x21, 1, 5);
  PutField(Bytes, 0x22, 1, 6);
  PutField(Bytes, 0x23, 1, 0x04);
  PutField(Bytes, 0x24, 1, 0x04);
  PutField(Bytes, 0x25, 1, 0x18);
  PutField(Bytes, 0x26, 2, 0x00FC);
  PutField(Bytes, 0x28, 2, 0x0118);
  PutField(Bytes, 0x2A, 2, 0x0104);
  PutField(Bytes, 0x2C, 2, 0x0100);
  PutField(Bytes, 0x2E, 2, 0x0208);
  return Bytes;
}

inline const std::vector<std::string> kProcessorStrings = {"CPU0", "Vornix", "Vornix Core 9", "SN-0001", "AT-0001",
                                                           "PN-0001"};

inline std::vector<UINT8> Processor() { return SmbiosStructure(ProcessorFormatted(), kProcessorStrings); }

inline const char *const kOffsetMessage = "The offset not exist or not support.Maybe you can try near offset\n";
