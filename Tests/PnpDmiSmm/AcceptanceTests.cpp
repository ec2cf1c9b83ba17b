// The acceptance rules of a change, row by row, with the refused neighbours of each row.
#include "PnpFixture.h"

namespace {

// Boots the driver fixture with a small SMBIOS table, hands hand-built changes straight to
// PnpValidateChange and compares the DMI status it returns. A table row holds the parts of a
// change that vary, and many accepted rows have refused neighbours that differ in offset, command
// or length, so a rule that grows too wide fails a row. Further tests cover the type 150 fields
// that take a range of commands, a type 11 change with no structure to apply to, and the log a
// validation leaves.
typedef struct {
  UINT8 Type;
  UINT8 FieldOffset;
  UINT8 Command;
  UINT16 DataLength;
  UINT16 Expected;
} ACCEPT_CASE;

constexpr UINT16 kOk = DMI_SUCCESS;
constexpr UINT16 kBad = DMI_BAD_PARAMETER;

// For string fields, Command 5 is accepted with up to 65 data bytes: the type 1 rows at offset
// 0x05 pass with 65 and fail with 66. Offset 0x08 of type 1 with Command 6 wants exactly 16, so 15
// and 17 are both refused.
constexpr ACCEPT_CASE kCases[] = {
    // Type 0.
    {0, 0x04, 5, 6, kOk}, {0, 0x05, 5, 6, kOk}, {0, 0x08, 5, 6, kOk}, {0, 0x0A, 2, 0, kOk},
    {0, 0x12, 0, 0, kOk}, {0, 0x13, 0, 0, kOk}, {0, 0x14, 0, 0, kOk}, {0, 0x15, 0, 0, kOk},
    {0, 0x06, 5, 6, kBad}, {0, 0x09, 5, 6, kBad}, {0, 0x04, 6, 6, kBad}, {0, 0x0A, 1, 0, kBad},
    {0, 0x0A, 0, 0, kBad}, {0, 0x11, 0, 0, kBad}, {0, 0x16, 0, 0, kBad}, {0, 0x12, 1, 0, kBad},
    // Type 1.
    {1, 0x04, 5, 6, kOk}, {1, 0x05, 5, 6, kOk}, {1, 0x06, 5, 6, kOk}, {1, 0x07, 5, 6, kOk},
    {1, 0x19, 5, 6, kOk}, {1, 0x1A, 5, 6, kOk}, {1, 0x08, 6, 16, kOk}, {1, 0x08, 2, 0, kOk},
    {1, 0x0C, 2, 0, kOk}, {1, 0x10, 2, 0, kOk}, {1, 0x14, 2, 0, kOk},
    {1, 0x05, 5, 65, kOk}, {1, 0x05, 5, 66, kBad}, {1, 0x08, 6, 15, kBad}, {1, 0x08, 6, 17, kBad},
    {1, 0x08, 0, 0, kBad}, {1, 0x08, 5, 6, kBad}, {1, 0x09, 2, 0, kBad}, {1, 0x0C, 6, 4, kBad},
    {1, 0x18, 5, 6, kBad}, {1, 0x1B, 5, 6, kBad}, {1, 0x03, 5, 6, kBad},
    // Type 2.
    {2, 0x04, 5, 6, kOk}, {2, 0x05, 5, 6, kOk}, {2, 0x06, 5, 6, kOk}, {2, 0x07, 5, 6, kOk},
    {2, 0x08, 5, 6, kOk}, {2, 0x0A, 5, 6, kOk}, {2, 0x09, 5, 6, kBad}, {2, 0x0B, 5, 6, kBad},
    {2, 0x04, 0, 0, kBad},
    // Type 3.
    {3, 0x04, 5, 6, kOk}, {3, 0x06, 5, 6, kOk}, {3, 0x07, 5, 6, kOk}, {3, 0x08, 5, 6, kOk},
    {3, 0x05, 0, 0, kOk}, {3, 0x05, 5, 6, kBad}, {3, 0x05, 1, 0, kBad}, {3, 0x09, 5, 6, kBad},
    {3, 0x04, 0, 0, kBad},
    // Type 4.
    {4, 0x04, 5, 6, kOk}, {4, 0x07, 5, 6, kOk}, {4, 0x05, 5, 6, kBad}, {4, 0x06, 5, 6, kBad},
    {4, 0x08, 5, 6, kBad},
    // Type 11: string numbers 1 to the count of the first type-11 structure (3 here).
    {11, 1, 5, 6, kOk}, {11, 3, 5, 6, kOk}, {11, 0, 5, 6, kBad}, {11, 4, 5, 6, kBad},
    {11, 1, 6, 6, kBad}, {11, 1, 0, 0, kBad},
    // Type 150.
    {150, 0x04, 5, 6, kOk}, {150, 0x04, 0, 0, kBad}, {150, 0x06, 0, 0, kBad}, {150, 0x24, 2, 0, kBad},
    {150, 0x28, 6, 1, kBad},
    // Types not in the table, and Commands above 6.
    {5, 0x04, 5, 6, kBad}, {127, 0x04, 5, 6, kBad}, {1, 0x05, 7, 6, kBad}, {150, 0x05, 7, 0, kBad},
    {150, 0x05, 0xFF, 0, kBad},
};

class AcceptanceTest : public PnpSmmTest {};

TEST_F(AcceptanceTest, EveryRowAndItsNeighbours) {
  Boot(SmallTable());
  for (const ACCEPT_CASE &Case : kCases) {
    // The 0x10 and 0 after the type are the same for every row, so a verdict can depend only on
    // type, offset, command and data length. The data is a run of 'a' with no closing NUL, and the
    // accepted string rows pass without one.
    std::vector<UINT8> Change =
        MakeChange(Case.Command, Case.FieldOffset, Case.Type, 0x10, 0, std::vector<UINT8>(Case.DataLength, 'a'));
    EXPECT_EQ(PnpValidateChange((const DMI_CHANGE_HEADER *)Change.data()), Case.Expected)
        << "type " << (int)Case.Type << " offset 0x" << std::hex << (int)Case.FieldOffset << " command "
        << (int)Case.Command << " length " << std::dec << Case.DataLength;
  }
}

// Offset 0x05 and offsets 0x25 to 0x27 must accept Commands 0 to 6 with the same two data bytes;
// kCases holds the other side, where Command 7 at offset 0x05 is refused.
TEST_F(AcceptanceTest, Type150FieldsTakeEveryCommand) {
  Boot(SmallTable());
  for (UINT8 FieldOffset : {0x05, 0x25, 0x26, 0x27}) {
    for (UINT8 Command = 0; Command <= 6; Command++) {
      std::vector<UINT8> Change = MakeChange(Command, FieldOffset, 150, 0x28, 150, {1, 2});
      EXPECT_EQ(PnpValidateChange((const DMI_CHANGE_HEADER *)Change.data()), DMI_SUCCESS)
          << "offset " << (int)FieldOffset << " command " << (int)Command;
    }
  }
}

// For type 11 the field offset carries the string number, 1 here. With only a type 1 structure and
// the end marker there is no string count to hold it against, and the status must differ from the
// DMI_BAD_PARAMETER that a number past the count gets.
TEST_F(AcceptanceTest, Type11WithoutAnyType11StructureIsAnInvalidHandle) {
  std::vector<UINT8> Table = SmbiosStructure(1, 0x1B, 1, {1, 2, 3, 4}, {"a", "b", "c", "d"});
  std::vector<UINT8> End = SmbiosStructure(127, 4, 0xFEFF, {}, {});
  Table.insert(Table.end(), End.begin(), End.end());
  Boot(Table);
  std::vector<UINT8> Change = MakeChange(5, 1, 11, 5, 11, StringData("x"));
  EXPECT_EQ(PnpValidateChange((const DMI_CHANGE_HEADER *)Change.data()), DMI_INVALID_HANDLE);
}

TEST_F(AcceptanceTest, ValidationLogsTheDecisionAndTheData) {
  Boot(SmallTable());
  // Seventeen letters and the NUL make 18 bytes, which the log shows in hex as D:12. The dump
  // breaks its line after 16 bytes, so 'Q' (51h) and the NUL land on a second one.
  std::vector<UINT8> Change = MakeChange(5, 5, 1, 0x1B, 1, StringData("ABCDEFGHIJKLMNOPQ"));
  ASSERT_EQ(PnpValidateChange((const DMI_CHANGE_HEADER *)Change.data()), DMI_SUCCESS);
  std::string Log = HostDebugLogTake();
  EXPECT_NE(Log.find(" L:0 O:5 C:5 D:12\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("DumpMem8("), std::string::npos) << Log;
  EXPECT_NE(Log.find("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \n51 00 \n"), std::string::npos) << Log;
}

}  // namespace
