// UEFI variable rules of the machine's store, and what a reboot and a resume keep.
#include <cstring>

#include "EmulationTestSupport.h"
#include "MachineFixture.h"

namespace {

// Checks the machine's variable store through the runtime services: reading, writing, deleting,
// appending and listing, and what Resume and Reboot leave in place. Set and Get below wrap the
// service calls with one vendor GUID, which also tells the tests' variables from those the machine
// brings along. The last test works without the fixture on the store's encoder and decoder, and
// clears the shared store itself before each step that depends on it being empty.
EFI_GUID mVendor = {0x6B7A1D2E, 0x1C3F, 0x4A5B, {0x9C, 0x8D, 0x7E, 0x6F, 0x50, 0x41, 0x32, 0x23}};
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;

class VariableStoreTest : public MachineFixture {
 protected:
  EFI_RUNTIME_SERVICES *Rt() { return HostSystemTable()->RuntimeServices; }
  // Empty Data becomes size 0 with a null pointer, which in a plain write asks for the variable to
  // be deleted.
  EFI_STATUS Set(const char16_t *Name, UINT32 Attributes, std::vector<UINT8> Data) {
    return Rt()->SetVariable((CHAR16 *)Name, &mVendor, Attributes, Data.size(), Data.empty() ? nullptr : Data.data());
  }
  // The data of a variable, or the status when it cannot be read.
  EFI_STATUS Get(const char16_t *Name, std::vector<UINT8> *Data, UINT32 *Attributes = nullptr) {
    // Size 0 makes an existing variable answer EFI_BUFFER_TOO_SMALL and report its size; the
    // second call then reads it. Any other status goes straight back and leaves Data as it was.
    UINTN Size = 0;
    EFI_STATUS Status = Rt()->GetVariable((CHAR16 *)Name, &mVendor, Attributes, &Size, nullptr);
    if (Status != EFI_BUFFER_TOO_SMALL) {
      return Status;
    }
    Data->assign(Size, 0);
    return Rt()->GetVariable((CHAR16 *)Name, &mVendor, Attributes, &Size, Data->data());
  }
};

TEST_F(VariableStoreTest, GetProbesTheSizeThenReads) {
  ASSERT_EQ(Set(u"Probe", kNvBsRt, {1, 2, 3, 4, 5}), EFI_SUCCESS);
  UINTN Size = 2;
  UINT8 Small[2] = {0xEE, 0xEE};
  UINT32 Attributes = 0;
  EXPECT_EQ(Rt()->GetVariable((CHAR16 *)u"Probe", &mVendor, &Attributes, &Size, Small), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 5u);
  // A buffer that is too small gets the needed size reported but no partial data.
  EXPECT_EQ(Small[0], 0xEE);
  std::vector<UINT8> Data;
  EXPECT_EQ(Get(u"Probe", &Data, &Attributes), EFI_SUCCESS);
  EXPECT_EQ(Data, (std::vector<UINT8>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Attributes, kNvBsRt);
  EXPECT_EQ(Get(u"Missing", &Data), EFI_NOT_FOUND);
  EXPECT_EQ(Rt()->GetVariable((CHAR16 *)u"Probe", &mVendor, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(VariableStoreTest, SetRefusesBadAttributesAndDeletes) {
  struct {
    const char *Name;
    UINT32 Attributes;
    EFI_STATUS Expected;
  } Cases[] = {
      {"runtime without boot services", EFI_VARIABLE_RUNTIME_ACCESS, EFI_INVALID_PARAMETER},
      {"non-volatile without boot services", EFI_VARIABLE_NON_VOLATILE, EFI_INVALID_PARAMETER},
      {"unknown attribute bit", kBs | 0x100, EFI_INVALID_PARAMETER},
      {"hardware error record, volatile", kBs | EFI_VARIABLE_HARDWARE_ERROR_RECORD, EFI_INVALID_PARAMETER},
      {"authenticated write", kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, EFI_UNSUPPORTED},
      {"boot services only", kBs, EFI_SUCCESS},
  };
  for (auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The rows share one name. The refused ones come before the row that succeeds, so each meets a
    // store without "Attr", and the last leaves {7} behind for the checks below.
    EXPECT_EQ(Set(u"Attr", Case.Attributes, {7}), Case.Expected);
  }
  // Changing the attributes of an existing variable is refused; the old one stays.
  EXPECT_EQ(Set(u"Attr", kNvBsRt, {8}), EFI_INVALID_PARAMETER);
  std::vector<UINT8> Data;
  EXPECT_EQ(Get(u"Attr", &Data), EFI_SUCCESS);
  EXPECT_EQ(Data, (std::vector<UINT8>{7}));

  EXPECT_EQ(Set(u"Attr", kBs, {}), EFI_SUCCESS);
  EXPECT_EQ(Get(u"Attr", &Data), EFI_NOT_FOUND);
  // Once deleted, the name is free to come back with other attributes, which the existing variable
  // had refused.
  ASSERT_EQ(Set(u"Attr", kNvBsRt, {9}), EFI_SUCCESS);
  // Attributes of 0 delete as well, even though data is passed along.
  EXPECT_EQ(Set(u"Attr", 0, {9}), EFI_SUCCESS);
  EXPECT_EQ(Get(u"Attr", &Data), EFI_NOT_FOUND);
  EXPECT_EQ(Set(u"Attr", 0, {}), EFI_NOT_FOUND);
  // A size of 4 without a buffer is an error, not a deletion.
  EXPECT_EQ(Rt()->SetVariable((CHAR16 *)u"Attr", &mVendor, kBs, 4, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"", kBs, {1}), EFI_INVALID_PARAMETER);
}

TEST_F(VariableStoreTest, AppendWriteExtendsTheData) {
  ASSERT_EQ(Set(u"Log", kNvBsRt, {1, 2}), EFI_SUCCESS);
  // The append bit is added to the attributes the variable already has.
  ASSERT_EQ(Set(u"Log", kNvBsRt | EFI_VARIABLE_APPEND_WRITE, {3}), EFI_SUCCESS);
  std::vector<UINT8> Data;
  ASSERT_EQ(Get(u"Log", &Data), EFI_SUCCESS);
  EXPECT_EQ(Data, (std::vector<UINT8>{1, 2, 3}));
}

TEST_F(VariableStoreTest, GetNextVariableNameWalksEveryVariable) {
  ASSERT_EQ(Set(u"First", kNvBsRt, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"SecondLonger", kBs, {2}), EFI_SUCCESS);
  std::vector<std::u16string> Names;
  // An empty name starts the walk; after that each call takes the previous name and GUID as its
  // place.
  CHAR16 Name[64] = {0};
  EFI_GUID Guid = {};
  for (;;) {
    // Set again in each round because the call overwrites it with the length of the name it
    // returned.
    UINTN Size = sizeof(Name);
    EFI_STATUS Status = Rt()->GetNextVariableName(&Size, Name, &Guid);
    if (Status == EFI_NOT_FOUND) {
      break;
    }
    ASSERT_EQ(Status, EFI_SUCCESS);
    // The sample machine's own variables come first.
    if (memcmp(&Guid, &mVendor, sizeof(Guid)) == 0) {
      Names.push_back(Name);
    }
  }
  EXPECT_EQ(Names, (std::vector<std::u16string>{u"First", u"SecondLonger"}));

  CHAR16 Buffer[7];  // room for "First" and its NUL, not for "SecondLonger"
  memcpy(Buffer, u"First", sizeof(u"First"));
  Guid = mVendor;
  UINTN Size = sizeof(Buffer);
  EXPECT_EQ(Rt()->GetNextVariableName(&Size, Buffer, &Guid), EFI_BUFFER_TOO_SMALL);
  // The needed size is in bytes and counts the NUL: 13 characters, 26 bytes, against the 14 that
  // Buffer has.
  EXPECT_EQ(Size, sizeof(u"SecondLonger"));
  Size = sizeof(Name);
  // A name that is not in the store can't serve as a place in the walk.
  memcpy(Name, u"Unknown", sizeof(u"Unknown"));
  EXPECT_EQ(Rt()->GetNextVariableName(&Size, Name, &Guid), EFI_INVALID_PARAMETER);
}

TEST_F(VariableStoreTest, VolatileVariablesLastUntilTheReboot) {
  ASSERT_EQ(Set(u"Kept", kNvBsRt, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Gone", kBs | EFI_VARIABLE_RUNTIME_ACCESS, {2}), EFI_SUCCESS);
  std::vector<UINT8> Data;
  Resume();
  EXPECT_EQ(Get(u"Kept", &Data), EFI_SUCCESS);
  EXPECT_EQ(Get(u"Gone", &Data), EFI_SUCCESS);
  Reboot();
  EXPECT_EQ(Get(u"Kept", &Data), EFI_SUCCESS);
  EXPECT_EQ(Data, (std::vector<UINT8>{1}));
  EXPECT_EQ(Get(u"Gone", &Data), EFI_NOT_FOUND);
  // The second resume follows a reboot, so the variable has by now been loaded from what the
  // machine saved, and must survive that way too.
  Resume();
  EXPECT_EQ(Get(u"Kept", &Data), EFI_SUCCESS);
}

TEST(VariableStoreFileTest, DamagedFilesAreRefusedWhole) {
  VariableStoreClear();
  HOST_RUNTIME_BACKEND Backend;
  VariableStoreBackend(&Backend);
  ASSERT_EQ(Backend.SetVariable((CHAR16 *)u"A", &mVendor, kNvBsRt, 1, (VOID *)"x"), EFI_SUCCESS);
  ASSERT_EQ(Backend.SetVariable((CHAR16 *)u"V", &mVendor, kBs, 1, (VOID *)"y"), EFI_SUCCESS);
  // Both variables are in the store, yet decoding gives back just "A": with TRUE the volatile "V"
  // is left out.
  std::vector<UINT8> File = VariableStoreEncode(TRUE);
  std::string Error;
  VariableStoreClear();
  ASSERT_TRUE(VariableStoreDecode(File, &Error)) << Error;
  ASSERT_EQ(VariableStoreEntries().size(), 1u);
  EXPECT_EQ(VariableStoreEntries()[0].Name, u"A");

  for (UINTN Cut : {(UINTN)0, (UINTN)8, File.size() - 1}) {
    std::vector<UINT8> Short(File.begin(), File.begin() + (std::ptrdiff_t)Cut);
    // Cleared before each attempt, so an empty store afterwards means that nothing of the damaged
    // file was taken in.
    VariableStoreClear();
    EXPECT_FALSE(VariableStoreDecode(Short, &Error));
    EXPECT_TRUE(VariableStoreEntries().empty());
  }
  std::vector<UINT8> Flipped = File;
  // One flipped bit with the length unchanged; the message checked below shows that the checksum
  // caught it.
  Flipped[20] ^= 1;
  EXPECT_FALSE(VariableStoreDecode(Flipped, &Error));
  EXPECT_EQ(Error, "checksum mismatch");
}

}  // namespace
