// The handle and protocol database and the configuration table.
#include "Crc32Lib.h"
#include "HostFixture.h"

namespace {

// The three GUIDs differ only in their last byte (8, 9 and 10), so a lookup that compared just the
// leading fields would take one for another.
EFI_GUID mGuidA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
EFI_GUID mGuidB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
EFI_GUID mGuidC = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 10}};
// Only the addresses of these serve, as distinct interface pointers to compare; nothing reads or
// writes the values.
int mInterface1, mInterface2, mInterface3;

using ProtocolTest = HostTest;

// Walks one small database through its life: A on First, A and B on Second, then lookups, removal
// of First and a changed interface on Second. Each step depends on the state left by the one
// before, so the order matters.
TEST_F(ProtocolTest, InstallFindOpenAndUninstall) {
  // A null handle asks the first install to create one. Second is null only for its first install;
  // the next call passes the handle just created and adds B to it.
  EFI_HANDLE First = nullptr, Second = nullptr;
  ASSERT_EQ(Bs()->InstallProtocolInterface(&First, &mGuidA, EFI_NATIVE_INTERFACE, &mInterface1), EFI_SUCCESS);
  ASSERT_NE(First, nullptr);
  ASSERT_EQ(Bs()->InstallProtocolInterface(&Second, &mGuidA, EFI_NATIVE_INTERFACE, &mInterface2), EFI_SUCCESS);
  ASSERT_EQ(Bs()->InstallProtocolInterface(&Second, &mGuidB, EFI_NATIVE_INTERFACE, &mInterface3), EFI_SUCCESS);
  // The same protocol twice on one handle is refused.
  EXPECT_EQ(Bs()->InstallProtocolInterface(&Second, &mGuidB, EFI_NATIVE_INTERFACE, &mInterface1),
            EFI_INVALID_PARAMETER);

  VOID *Found = nullptr;
  EXPECT_EQ(Bs()->LocateProtocol(&mGuidA, nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &mInterface1);  // the first one installed
  // Found still holds &mInterface1 from the lookup above, so the null check that follows proves
  // that a failed lookup clears the output.
  EXPECT_EQ(Bs()->LocateProtocol(&mGuidC, nullptr, &Found), EFI_NOT_FOUND);
  EXPECT_EQ(Found, nullptr);

  EXPECT_EQ(Bs()->HandleProtocol(Second, &mGuidB, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &mInterface3);
  EXPECT_EQ(Bs()->OpenProtocol(Second, &mGuidA, &Found, Second, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_SUCCESS);
  EXPECT_EQ(Found, &mInterface2);
  // First carries only A. The handle is valid, so the answer is EFI_UNSUPPORTED and not
  // EFI_INVALID_PARAMETER, and Found is cleared again.
  EXPECT_EQ(Bs()->OpenProtocol(First, &mGuidB, &Found, First, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_UNSUPPORTED);
  EXPECT_EQ(Found, nullptr);
  // A test open asks only whether the protocol is there, so a null interface pointer is accepted
  // for this attribute.
  EXPECT_EQ(Bs()->OpenProtocol(First, &mGuidA, nullptr, First, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL),
            EFI_SUCCESS);
  // 0x40 is none of the defined open attributes, and it is refused although the handle and
  // protocol would match.
  EXPECT_EQ(Bs()->OpenProtocol(First, &mGuidA, &Found, First, nullptr, 0x40), EFI_INVALID_PARAMETER);
  // Closing undoes the open of A on Second made above, matched by the same agent and null
  // controller. The second close finds no open left and says so.
  EXPECT_EQ(Bs()->CloseProtocol(Second, &mGuidA, Second, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Bs()->CloseProtocol(Second, &mGuidA, Second, nullptr), EFI_NOT_FOUND);

  // Uninstall needs the interface that is there; the last protocol takes the handle with it.
  EXPECT_EQ(Bs()->UninstallProtocolInterface(First, &mGuidA, &mInterface2), EFI_NOT_FOUND);
  EXPECT_EQ(Bs()->UninstallProtocolInterface(First, &mGuidA, &mInterface1), EFI_SUCCESS);
  // First lost its only protocol, so the handle itself is gone: the same query that gives
  // EFI_UNSUPPORTED on a live handle now gives EFI_INVALID_PARAMETER.
  EXPECT_EQ(Bs()->HandleProtocol(First, &mGuidA, &Found), EFI_INVALID_PARAMETER);
  // With First gone, the search by protocol moves on to the next holder of A, which is Second with
  // mInterface2.
  EXPECT_EQ(Bs()->LocateProtocol(&mGuidA, nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &mInterface2);

  // Reinstalling must name the interface now in place. mInterface1 was never on Second, so the
  // call fails and leaves mInterface2 there for the next call to replace.
  EXPECT_EQ(Bs()->ReinstallProtocolInterface(Second, &mGuidA, &mInterface1, &mInterface3), EFI_NOT_FOUND);
  EXPECT_EQ(Bs()->ReinstallProtocolInterface(Second, &mGuidA, &mInterface2, &mInterface3), EFI_SUCCESS);
  EXPECT_EQ(Bs()->HandleProtocol(Second, &mGuidA, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &mInterface3);
}

// Covers both ways to list handles: LocateHandle, where the caller supplies the buffer and learns
// its size from a first failing call, and LocateHandleBuffer, which allocates it.
TEST_F(ProtocolTest, LocateHandleReportsTheSizeItNeeds) {
  EFI_HANDLE First = nullptr, Second = nullptr;
  ASSERT_EQ(HostInstallProtocol(&First, &mGuidA, &mInterface1), EFI_SUCCESS);
  ASSERT_EQ(HostInstallProtocol(&Second, &mGuidA, &mInterface2), EFI_SUCCESS);

  UINTN Size = 0;
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, &mGuidA, nullptr, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  // Size is in bytes and not in handles: two matches with 8-byte handles give 16.
  EXPECT_EQ(Size, 2 * sizeof(EFI_HANDLE));
  EFI_HANDLE Handles[2];
  // Size still holds the value reported by the failed call, which is exactly enough for this one.
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, &mGuidA, nullptr, &Size, Handles), EFI_SUCCESS);
  // Handles come back in the order in which they were created.
  EXPECT_EQ(Handles[0], First);
  EXPECT_EQ(Handles[1], Second);
  // Size is both input and output, so it is set to the real capacity again before the next calls.
  Size = sizeof(Handles);
  // No match is an error of its own, not a success with a size of 0. A search by protocol without
  // a GUID is refused as a bad parameter.
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, &mGuidC, nullptr, &Size, Handles), EFI_NOT_FOUND);
  EXPECT_EQ(Bs()->LocateHandle(ByProtocol, nullptr, nullptr, &Size, Handles), EFI_INVALID_PARAMETER);

  // Count is in handles here, unlike the byte size above. The buffer belongs to the caller, who
  // gives it back with FreePool.
  UINTN Count = 0;
  EFI_HANDLE *Buffer = nullptr;
  ASSERT_EQ(Bs()->LocateHandleBuffer(ByProtocol, &mGuidA, nullptr, &Count, &Buffer), EFI_SUCCESS);
  ASSERT_EQ(Count, 2u);
  EXPECT_EQ(Buffer[1], Second);
  EXPECT_EQ(Bs()->FreePool(Buffer), EFI_SUCCESS);
  EXPECT_EQ(Bs()->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Buffer), EFI_SUCCESS);
  EXPECT_GE(Count, 4u);  // the console and the shell handles as well
  EXPECT_EQ(Bs()->FreePool(Buffer), EFI_SUCCESS);
}

// The multiple calls take GUID and interface pairs and must undo their own earlier pairs when a
// later one fails.
TEST_F(ProtocolTest, InstallMultipleIsAllOrNothing) {
  EFI_HANDLE Handle = nullptr;
  // The argument list has no count; the null after the last pair ends it and must not be left out.
  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&Handle, &mGuidA, &mInterface1, &mGuidB, &mInterface2, nullptr),
            EFI_SUCCESS);
  VOID *Found;
  EXPECT_EQ(Bs()->HandleProtocol(Handle, &mGuidB, &Found), EFI_SUCCESS);
  // C would be new but B is already there: nothing of this call stays.
  EXPECT_EQ(Bs()->InstallMultipleProtocolInterfaces(&Handle, &mGuidC, &mInterface3, &mGuidB, &mInterface3, nullptr),
            EFI_INVALID_PARAMETER);
  // EFI_UNSUPPORTED shows that the handle is still alive and that C was taken off again after B
  // was refused.
  EXPECT_EQ(Bs()->HandleProtocol(Handle, &mGuidC, &Found), EFI_UNSUPPORTED);
  // A's interface is right but B's is mInterface2, not mInterface3. The call fails as a whole, so
  // A must still be found afterwards.
  EXPECT_EQ(Bs()->UninstallMultipleProtocolInterfaces(Handle, &mGuidA, &mInterface1, &mGuidB, &mInterface3, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->HandleProtocol(Handle, &mGuidA, &Found), EFI_SUCCESS);
  EXPECT_EQ(Bs()->UninstallMultipleProtocolInterfaces(Handle, &mGuidA, &mInterface1, &mGuidB, &mInterface2, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Bs()->LocateProtocol(&mGuidA, nullptr, &Found), EFI_NOT_FOUND);
}

// Recomputes a table header's checksum. The CRC covers the header's own CRC32 field, counted as
// zero, so that field is cleared for the calculation and then put back; the table is unchanged on
// return.
BOOLEAN HeaderValid(EFI_TABLE_HEADER *Header, UINT64 Signature) {
  UINT32 Stored = Header->CRC32;
  Header->CRC32 = 0;
  UINT32 Computed = CalculateCrc32(Header, Header->HeaderSize);
  Header->CRC32 = Stored;
  return Header->Signature == Signature && Stored == Computed;
}

// Each change to the configuration table alters fields of the system table that its CRC covers, so
// the header is checked again after adding and after removing entries.
TEST_F(ProtocolTest, ConfigurationTableAddReplaceRemove) {
  int Table1, Table2;
  EXPECT_TRUE(HeaderValid(&mSt->Hdr, EFI_SYSTEM_TABLE_SIGNATURE));
  EXPECT_TRUE(HeaderValid(&mSt->BootServices->Hdr, EFI_BOOT_SERVICES_SIGNATURE));
  EXPECT_TRUE(HeaderValid(&mSt->RuntimeServices->Hdr, EFI_RUNTIME_SERVICES_SIGNATURE));
  EXPECT_EQ(mSt->NumberOfTableEntries, 0u);

  ASSERT_EQ(Bs()->InstallConfigurationTable(&mGuidA, &Table1), EFI_SUCCESS);
  ASSERT_EQ(Bs()->InstallConfigurationTable(&mGuidB, &Table2), EFI_SUCCESS);
  // A second install under the same GUID replaces the pointer in place: three calls leave two
  // entries, and A now leads to Table2.
  ASSERT_EQ(Bs()->InstallConfigurationTable(&mGuidA, &Table2), EFI_SUCCESS);
  ASSERT_EQ(mSt->NumberOfTableEntries, 2u);
  VOID *Found;
  EXPECT_EQ(EfiGetSystemConfigurationTable(&mGuidA, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &Table2);
  EXPECT_TRUE(HeaderValid(&mSt->Hdr, EFI_SYSTEM_TABLE_SIGNATURE));

  // A null table pointer means removal. Once the entry is gone, the same call has nothing to
  // remove and reports EFI_NOT_FOUND.
  EXPECT_EQ(Bs()->InstallConfigurationTable(&mGuidA, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Bs()->InstallConfigurationTable(&mGuidA, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Bs()->InstallConfigurationTable(nullptr, &Table1), EFI_INVALID_PARAMETER);
  ASSERT_EQ(mSt->NumberOfTableEntries, 1u);
  // The remaining entries close up, so B now sits at index 0.
  EXPECT_TRUE(CompareGuid(&mSt->ConfigurationTable[0].VendorGuid, &mGuidB));
  EXPECT_EQ(EfiGetSystemConfigurationTable(&mGuidA, &Found), EFI_NOT_FOUND);
  EXPECT_TRUE(HeaderValid(&mSt->Hdr, EFI_SYSTEM_TABLE_SIGNATURE));
}

TEST_F(ProtocolTest, RebuildingTheTableDropsEverything) {
  EFI_HANDLE Handle = nullptr;
  int Table;
  ASSERT_EQ(HostInstallProtocol(&Handle, &mGuidA, &mInterface1), EFI_SUCCESS);
  ASSERT_EQ(HostInstallConfigurationTable(&mGuidA, &Table), EFI_SUCCESS);
  // mSt takes the returned pointer so that the checks below read the rebuilt table.
  mSt = HostSystemTableInit();
  VOID *Found;
  EXPECT_EQ(Bs()->LocateProtocol(&mGuidA, nullptr, &Found), EFI_NOT_FOUND);
  EXPECT_EQ(mSt->NumberOfTableEntries, 0u);
  // The rebuild is not empty: it installs the host's own shell protocol again, so tools still find
  // it.
  EXPECT_EQ(Bs()->LocateProtocol(&gEfiShellProtocolGuid, nullptr, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, HostShell());
}

TEST_F(ProtocolTest, ServicesTheMachineDoesNotOfferSayUnsupported) {
  UINTN Size = 0;
  EXPECT_EQ(Bs()->GetMemoryMap(&Size, nullptr, nullptr, nullptr, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(Bs()->ExitBootServices(nullptr, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(Bs()->LoadImage(FALSE, nullptr, nullptr, nullptr, 0, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(mSt->RuntimeServices->SetTime(nullptr), EFI_UNSUPPORTED);
  // The watchdog call succeeds, unlike the services above, so a tool that sets the timer to 0 can
  // carry on.
  EXPECT_EQ(Bs()->SetWatchdogTimer(0, 0, 0, nullptr), EFI_SUCCESS);
  UINT64 Count1, Count2;
  EXPECT_EQ(Bs()->GetNextMonotonicCount(&Count1), EFI_SUCCESS);
  EXPECT_EQ(Bs()->GetNextMonotonicCount(&Count2), EFI_SUCCESS);
  EXPECT_GT(Count2, Count1);
  UINT32 Crc = 0;
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits. The cast is needed
  // because the service takes a non-const pointer.
  EXPECT_EQ(Bs()->CalculateCrc32((VOID *)"123456789", 9, &Crc), EFI_SUCCESS);
  EXPECT_EQ(Crc, 0xCBF43926u);
  // The service refuses a length of 0 before it looks at the data.
  EXPECT_EQ(Bs()->CalculateCrc32((VOID *)"1", 0, &Crc), EFI_INVALID_PARAMETER);
  char Overlap[] = "abcdef";
  // Source and destination overlap by three bytes. Copying upwards byte by byte would smear the
  // first letter into "aaaaaf"; the correct result keeps "abcd" whole from index 1.
  Bs()->CopyMem(Overlap + 1, Overlap, 4);
  EXPECT_STREQ(Overlap, "aabcdf");
}

}  // namespace
