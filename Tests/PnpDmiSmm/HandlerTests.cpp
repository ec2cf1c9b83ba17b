// The SMI 47h handler driven through the software-SMI dispatcher with a mailbox: the functions,
// the presence check, the caller search, and every pointer the mailbox hands in.
#include <cstring>

#include "Guids.h"
#include "HostPlatform.h"
#include "PnpFixture.h"

namespace {

// Sends requests to the SMI handler the way a caller does: a test writes a function code and
// 32-bit pointers into the mailbox, raises the SMI, and checks the status Raise returns along with
// the bytes the handler wrote or left alone. Boot must come first, because it sets up the mailbox,
// and Sign follows it for requests that need the signature. Options, left-out services and preset
// mailboxes must be arranged before Boot. Marker bytes and stale status values make a missing or
// an unwanted write visible. The second fixture calls the service protocol directly, without
// raising an SMI.
class HandlerTest : public PnpSmmTest {
 protected:
  void BootSmall(const BOOT_OPTIONS &Options = BOOT_OPTIONS()) { Boot(SmallTable(), Options); }
  // Sets the function word only; the signature, the pointers and the old status stay as the test
  // left them.
  UINT64 Function(UINT16 Code) {
    WriteUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION, Code);
    return Raise();
  }
  // The cast to 32 bits loses nothing as long as the mailbox lies below 4 GiB, which a test
  // further down checks for a freshly allocated one.
  UINT32 At(UINTN Offset) const { return (UINT32)(UINTN)MailboxBytes() + (UINT32)Offset; }
  // Freed SMRAM pool is poisoned under the address sanitizer: the snapshot reads around it.
  __attribute__((no_sanitize("address"))) static std::vector<UINT8> Smram() {
    // The volatile reads keep the compiler from turning the loop into a memcpy call, which the
    // address sanitizer would intercept and check against the poisoned pool.
    const volatile UINT8 *Start = (const volatile UINT8 *)(UINTN)HOST_SMRAM_BASE;
    std::vector<UINT8> Bytes(HOST_SMRAM_SIZE);
    for (UINTN Index = 0; Index < HOST_SMRAM_SIZE; Index++) {
      Bytes[Index] = Start[Index];
    }
    return Bytes;
  }
  // 50h with its five targets at mailbox 100h, 110h, ... filled with CCh first.
  UINT64 Information() {
    UINT8 *Bytes = MailboxBytes();
    // The 50h bytes cover five slots of 10h each. A CCh left behind a value shows how many bytes
    // the handler wrote.
    memset(Bytes + 0x100, 0xCC, 0x50);
    WriteUnaligned<UINT16>(Bytes + PNP_MAILBOX_FUNCTION, PNP_GET_SMBIOS_INFORMATION);
    for (UINTN Index = 0; Index < 5; Index++) {
      // The five pointers are consecutive 32-bit words: index 3, for example, goes to
      // PNP_MAILBOX_POINTER1 + 12 and points at mailbox 130h.
      WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER1 + 4 * Index, At(0x100 + 0x10 * Index));
    }
    return Raise();
  }
};

TEST_F(HandlerTest, PresenceAnswersOnlyWithTheSignature) {
  BootSmall();
  EXPECT_EQ(Function(PNP_SMBIOS_PRESENCE), (UINT64)DMI_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION), PNP_SMBIOS_PRESENCE);
  Sign();
  // A stale status makes sure that the 0 below was written by the handler.
  Mailbox()->Status = 0x77;
  EXPECT_EQ(Function(PNP_SMBIOS_PRESENCE), 0u);
  EXPECT_EQ(ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION), PNP_SMBIOS_PRESENCE_ANSWER);
}

TEST_F(HandlerTest, OtherFunctionsAndUnsignedRequestsAreNotSupported) {
  BootSmall();
  // These codes are refused here only for want of the signature, which the test has not written
  // yet.
  for (UINT16 Code : {0x50, 0x51, 0x52}) {
    EXPECT_EQ(Function(Code), (UINT64)DMI_FUNCTION_NOT_SUPPORTED) << Code;
  }
  Sign();
  for (UINT16 Code : {0x00, 0x4F, 0x53, 0x54, 0x55, 0x56, 0x57, 0x59, 0x5A5A}) {
    EXPECT_EQ(Function(Code), (UINT64)DMI_FUNCTION_NOT_SUPPORTED) << Code;
  }
}

// Even a signed request gets 82h until the ready-to-lock event has passed.
TEST_F(HandlerTest, BeforeReadyToLockNoTableIsKnown) {
  BOOT_OPTIONS Options;
  Options.ReadyToLock = FALSE;
  BootSmall(Options);
  Sign();
  EXPECT_EQ(Function(PNP_SMBIOS_PRESENCE), (UINT64)DMI_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(GetStructure(0), (UINT64)DMI_FUNCTION_NOT_SUPPORTED);
}

TEST_F(HandlerTest, GetStructureWalksTheTableFromHandleZeroToFFFF) {
  BootSmall();
  Sign();
  // The 3.0 table is the reference because requests are answered from it when both tables exist.
  std::vector<UINT8> Table = Table3();
  ASSERT_EQ(GetStructure(0), 0u);
  // The handle word is both input and output: the handler replaces the requested handle with that
  // of the next structure.
  EXPECT_EQ(ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_HANDLE), 1);
  long Second = StructureOffset(Table, 1);
  EXPECT_EQ(memcmp(MailboxBytes() + PNP_MAILBOX_STRUCTURE, Table.data(), (UINTN)Second), 0);

  std::vector<UINT8> Walked;
  UINT16 Handle = 0;
  // The bound of 20 ends the loop even if the handler never answers FFFFh; the check after the
  // loop then fails.
  for (int Count = 0; Count < 20 && Handle != 0xFFFF; Count++) {
    ASSERT_EQ(GetStructure(Handle), 0u);
    UINT16 Next = ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_HANDLE);
    long Offset = StructureOffset(Table, Handle == 0 ? 0 : Handle);
    // The reply carries no length, so the structure's size, strings included, is the distance to
    // the next structure, or to the table's end for the last one.
    long End = Next == 0xFFFF ? (long)Table.size() : StructureOffset(Table, Next);
    Walked.insert(Walked.end(), MailboxBytes() + PNP_MAILBOX_STRUCTURE,
                  MailboxBytes() + PNP_MAILBOX_STRUCTURE + (End - Offset));
    Handle = Next;
  }
  EXPECT_EQ(Handle, 0xFFFF);
  EXPECT_EQ(Walked, Table);

  // The last structure answers FFFFh; an unknown handle answers 83h and keeps the handle word.
  ASSERT_EQ(GetStructure(0xFEFF), 0u);
  EXPECT_EQ(ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_HANDLE), 0xFFFF);
  EXPECT_EQ(GetStructure(0x1234), (UINT64)DMI_INVALID_HANDLE);
  EXPECT_EQ(ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_HANDLE), 0x1234);
}

TEST_F(HandlerTest, InformationOfThe30Table) {
  BootSmall();
  Sign();
  ASSERT_EQ(Information(), 0u);
  UINT8 *Bytes = MailboxBytes();
  EXPECT_EQ(ReadUnaligned<UINT16>(Bytes + 0x100), 0x0303);
  // The second and third targets receive nothing for a 3.0 table; the 2.x test below finds the
  // structure count and the largest structure size there.
  EXPECT_EQ(ReadUnaligned<UINT16>(Bytes + 0x110), 0xCCCC);
  EXPECT_EQ(ReadUnaligned<UINT16>(Bytes + 0x120), 0xCCCC);
  EXPECT_EQ(ReadUnaligned<UINT64>(Bytes + 0x130), Entry3()->TableAddress);
  EXPECT_EQ(ReadUnaligned<UINT32>(Bytes + 0x140), Entry3()->TableMaximumSize);
  // The size is a 32-bit value at 140h to 143h, so 144h must still hold the marker.
  EXPECT_EQ(Bytes[0x144], 0xCC);
}

TEST_F(HandlerTest, InformationOfThe2xTableAlone) {
  BOOT_OPTIONS Options;
  Options.Table30 = FALSE;
  BootSmall(Options);
  Sign();
  ASSERT_EQ(Information(), 0u);
  UINT8 *Bytes = MailboxBytes();
  EXPECT_EQ(ReadUnaligned<UINT16>(Bytes + 0x100), 0x0303);
  EXPECT_EQ(ReadUnaligned<UINT16>(Bytes + 0x110), Entry2()->NumberOfSmbiosStructures);
  EXPECT_EQ(ReadUnaligned<UINT16>(Bytes + 0x120), Entry2()->MaxStructureSize);
  EXPECT_EQ(ReadUnaligned<UINT32>(Bytes + 0x130), Entry2()->TableAddress);
  // With the 2.x table the address is only four bytes wide and the length only two, so the markers
  // at 134h and 142h survive. A caller with buffers of the 2.x size would otherwise be overrun.
  EXPECT_EQ(Bytes[0x134], 0xCC);
  EXPECT_EQ(ReadUnaligned<UINT16>(Bytes + 0x140), Entry2()->TableLength);
  EXPECT_EQ(Bytes[0x142], 0xCC);
  // 51h answers from the 2.x table then.
  ASSERT_EQ(GetStructure(0), 0u);
  EXPECT_EQ(memcmp(MailboxBytes() + PNP_MAILBOX_STRUCTURE, Table2().data(), 4), 0);
}

TEST_F(HandlerTest, PointersIntoSmramOrPastFourGiBAreRefusedAndNothingIsWritten) {
  BootSmall();
  Sign();
  const UINT32 InSmram = (UINT32)HOST_SMRAM_BASE + 0x100;
  // The buffer starts two bytes below SMRAM, so a check of the start address alone would accept
  // it; the whole range of the structure has to be tested.
  const UINT32 Straddling = (UINT32)HOST_SMRAM_BASE - 2;
  // The request is for handle 1, whose formatted part alone is 1Bh bytes. From FFFFFFF0h it would
  // end at 10000000Bh, which wraps to a low address in 32-bit arithmetic.
  struct {
    const char *Why;
    UINT32 HandlePointer;
    UINT32 BufferPointer;
  } Cases[] = {
      {"structure buffer in SMRAM", At(PNP_MAILBOX_HANDLE), InSmram},
      {"structure buffer running into SMRAM", At(PNP_MAILBOX_HANDLE), Straddling},
      {"structure buffer wrapping past 4 GiB", At(PNP_MAILBOX_HANDLE), 0xFFFFFFF0U},
      {"handle in SMRAM", InSmram, At(PNP_MAILBOX_STRUCTURE)},
      {"null structure buffer", At(PNP_MAILBOX_HANDLE), 0},
  };
  // Taken after Boot and Sign, so that the comparison at the end covers the refused requests
  // alone.
  std::vector<UINT8> SmramBefore = Smram();
  for (const auto &Case : Cases) {
    UINT8 *Bytes = MailboxBytes();
    memset(Bytes + PNP_MAILBOX_STRUCTURE, 0xEE, 0x40);
    WriteUnaligned<UINT16>(Bytes + PNP_MAILBOX_FUNCTION, PNP_GET_SMBIOS_STRUCTURE);
    WriteUnaligned<UINT16>(Bytes + PNP_MAILBOX_HANDLE, 1);
    WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER1, Case.HandlePointer);
    WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER2, Case.BufferPointer);
    EXPECT_EQ(Raise(), (UINT64)DMI_BAD_PARAMETER) << Case.Why;
    // A refused request must not advance the handle either, so the handler may write the next
    // handle only after the buffer has passed its check.
    EXPECT_EQ(ReadUnaligned<UINT16>(Bytes + PNP_MAILBOX_HANDLE), 1) << Case.Why;
    EXPECT_EQ(Bytes[PNP_MAILBOX_STRUCTURE], 0xEE) << Case.Why;
  }
  // 50h with one of its targets in SMRAM writes none of them.
  UINT8 *Bytes = MailboxBytes();
  memset(Bytes + 0x100, 0xCC, 0x10);
  WriteUnaligned<UINT16>(Bytes + PNP_MAILBOX_FUNCTION, PNP_GET_SMBIOS_INFORMATION);
  WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER1, At(0x100));
  WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER4, At(0x108));
  // The bad pointer is the last of the five, so the untouched first and fourth targets show that
  // the pointers are checked before anything is written.
  WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER5, InSmram);
  EXPECT_EQ(Raise(), (UINT64)DMI_BAD_PARAMETER);
  EXPECT_EQ(Bytes[0x100], 0xCC);
  EXPECT_EQ(Bytes[0x108], 0xCC);
  // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of both snapshots, as
  // EXPECT_EQ would.
  EXPECT_TRUE(Smram() == SmramBefore);
}

TEST_F(HandlerTest, AChangeBufferInSmramIsNeverRead) {
  BootSmall();
  Sign();
  // A plausible change sitting in SMRAM: the handler must not take it.
  std::vector<UINT8> Change = MakeChange(5, 0x05, 1, 0x1B, 1, StringData("FromSmram"));
  UINT8 *Secret = nullptr;
  ASSERT_EQ(HostSmramAllocatePool(Change.size(), (VOID **)&Secret), EFI_SUCCESS);
  memcpy(Secret, Change.data(), Change.size());
  std::vector<UINT8> Before = Table2();
  UINT8 *Bytes = MailboxBytes();
  WriteUnaligned<UINT16>(Bytes + PNP_MAILBOX_FUNCTION, PNP_SET_SMBIOS_STRUCTURE);
  WriteUnaligned<UINT32>(Bytes + PNP_MAILBOX_POINTER1, (UINT32)(UINTN)Secret);
  Bytes[PNP_MAILBOX_CONTROL] = 1;
  EXPECT_EQ(Raise(), (UINT64)DMI_BAD_PARAMETER);
  EXPECT_EQ(Table2(), Before);
}

TEST_F(HandlerTest, AMailboxInSmramIsNeverAnswered) {
  EFI_PHYSICAL_ADDRESS InSmram = 0;
  // The pages are allocated before Boot because their address is handed to it as the preset
  // mailbox.
  ASSERT_EQ(HostSmramAllocatePages(AllocateAnyPages, EFI_SIZE_TO_PAGES(SMI_FLASH_INFO_SIZE), &InSmram), EFI_SUCCESS);
  BOOT_OPTIONS Options;
  Options.PresetMailbox = (UINT32)InSmram;
  BootSmall(Options);
  Mailbox()->Signature = SMI_FLASH_INFO_SIGNATURE;
  WriteUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION, PNP_SMBIOS_PRESENCE);
  Mailbox()->Status = 0x99;
  // The snapshot follows the test's own writes and includes the mailbox itself, so an answer in
  // the status or the function word would show as a difference.
  std::vector<UINT8> Before = Smram();
  Raise();
  EXPECT_TRUE(Smram() == Before);
}

TEST_F(HandlerTest, APresetMailboxIsTakenOverWithoutClearing) {
  EFI_PHYSICAL_ADDRESS Page = 0xFFFFFFFFULL;
  ASSERT_EQ(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 2, &Page), EFI_SUCCESS);
  memset((VOID *)(UINTN)Page, 0x3C, 0x2000);
  BOOT_OPTIONS Options;
  Options.PresetMailbox = (UINT32)Page;
  BootSmall(Options);
  EXPECT_EQ(SmmEnvironmentMailbox(), (UINT32)Page);
  EXPECT_EQ(MailboxBytes()[0x1FFF], 0x3C);
  EXPECT_NE(mBootLog.find("smbios gSmiFlashInfo:"), std::string::npos);
  VOID *Table = nullptr;
  ASSERT_EQ(EfiGetSystemConfigurationTable(&gVornSmiFlashInfoTableGuid, &Table), EFI_SUCCESS);
  EXPECT_EQ(Table, (VOID *)(UINTN)Page);
}

TEST_F(HandlerTest, AFreshMailboxIsTwoZeroedPagesBelowFourGiB) {
  BootSmall();
  UINT32 Address = SmmEnvironmentMailbox();
  ASSERT_NE(Address, 0u);
  EXPECT_EQ(Address % EFI_PAGE_SIZE, 0u);
  EXPECT_EQ(std::vector<UINT8>(MailboxBytes(), MailboxBytes() + 0x2000), std::vector<UINT8>(0x2000, 0));
  EXPECT_NE(mBootLog.find("PnpDmiSmm.ReadyToLock\n"), std::string::npos);
  EXPECT_NE(mBootLog.find("mSmbios30EfiEntry:"), std::string::npos);
  EXPECT_NE(mBootLog.find("mSmbiosEfiEntry:"), std::string::npos);
}

TEST_F(HandlerTest, NoProcessorShowingTheWriteGetsNoAnswer) {
  BootSmall();
  Sign();
  // Processor numbers start at 0, so this index is one past the last and the caller search finds
  // no match.
  SmmEnvironmentSetCallerCpu(SMM_ENVIRONMENT_CPUS);
  WriteUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION, PNP_SMBIOS_PRESENCE);
  Mailbox()->Status = 0x1234;
  // Empties the log, so that the check below sees only what the SMI adds.
  HostDebugLogTake();
  EXPECT_EQ(Raise(), 0x1234u);
  EXPECT_EQ(ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION), PNP_SMBIOS_PRESENCE);
  EXPECT_EQ(HostDebugLogTake(), "Index larger than CPU numbers\n");
  // The first processor can be the caller too.
  SmmEnvironmentSetCallerCpu(0);
  // The request is still in the mailbox, since the unanswered SMI changed nothing, and it can
  // simply be raised again.
  EXPECT_EQ(Raise(), 0u);
}

TEST_F(HandlerTest, MissingServicesAtEntryAreReportedAndRequestsGet82h) {
  SmmEnvironmentLeaveOut(&gEfiSmmCpuProtocolGuid);
  BootSmall();
  EXPECT_NE(mBootLog.find("\nASSERT_EFI_ERROR (Status = "), std::string::npos) << mBootLog;
  Sign();
  EXPECT_EQ(Function(PNP_SMBIOS_PRESENCE), (UINT64)DMI_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(GetStructure(0), (UINT64)DMI_FUNCTION_NOT_SUPPORTED);

}

TEST_F(HandlerTest, WithoutTheDispatcherARootHandlerAnswersTheAPMCommand) {
  SmmEnvironmentLeaveOut(&gEfiSmmSwDispatch2ProtocolGuid);
  BootSmall();
  EXPECT_EQ(mBootLog.find("ASSERT_EFI_ERROR"), std::string::npos) << mBootLog;
  EXPECT_NE(mBootLog.find("PnpDmiSmm: no software-SMI dispatcher, SMI 47 read from port B2\n"), std::string::npos);
  Sign();
  EXPECT_EQ(Function(PNP_SMBIOS_PRESENCE), 0u);
  EXPECT_EQ(ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION), PNP_SMBIOS_PRESENCE_ANSWER);
  EXPECT_EQ(GetStructure(0), 0u);
  // Another command in the port is not ours: the mailbox stays as the caller left it.
  WriteUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION, PNP_SMBIOS_PRESENCE);
  Mailbox()->Status = 0x55;
  SmmDispatchSwSmi(0xEC, 0, (UINTN)Mailbox(), 0xB2);
  EXPECT_EQ(ReadUnaligned<UINT64>(&Mailbox()->Status), 0x55u);
  EXPECT_EQ(ReadUnaligned<UINT16>(MailboxBytes() + PNP_MAILBOX_FUNCTION), PNP_SMBIOS_PRESENCE);
}

TEST_F(HandlerTest, WithoutAnIoSaveStateTheCommandPortTellsTheCaller) {
  SmmEnvironmentLeaveOut(&gEfiSmmSwDispatch2ProtocolGuid);
  SmmEnvironmentSetIoSaveState(FALSE);
  BootSmall();
  Sign();
  HostDebugLogTake();
  EXPECT_EQ(Function(PNP_SMBIOS_PRESENCE), 0u);
  EXPECT_EQ(HostDebugLogTake().find("Index larger than CPU numbers"), std::string::npos);
  // Through the dispatcher as well; a processor's record, where there is one, still decides.
  SetUp();
  SmmEnvironmentSetIoSaveState(FALSE);
  BootSmall();
  Sign();
  EXPECT_EQ(Function(PNP_SMBIOS_PRESENCE), 0u);
  SmmEnvironmentSetIoSaveState(TRUE);
  SmmEnvironmentSetCallerCpu(SMM_ENVIRONMENT_CPUS);
  Mailbox()->Status = 0x77;
  HostDebugLogTake();
  EXPECT_EQ(Raise(), 0x77u);
  EXPECT_EQ(HostDebugLogTake(), "Index larger than CPU numbers\n");
}

TEST_F(HandlerTest, AMailboxThatIsNotWholePagesOutsideSmramIsRefused) {
  EFI_PHYSICAL_ADDRESS Page = 0xFFFFFFFFULL;
  ASSERT_EQ(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 3, &Page), EFI_SUCCESS);
  for (UINT32 Preset : {(UINT32)Page + 0x10, (UINT32)HOST_SMRAM_BASE, (UINT32)(HOST_SMRAM_BASE + HOST_SMRAM_SIZE - 0x1000)}) {
    SetUp();
    BOOT_OPTIONS Options;
    Options.PresetMailbox = Preset;
    BootSmall(Options);
    EXPECT_NE(mBootLog.find("refused: not whole pages of reserved memory outside SMRAM"), std::string::npos)
        << std::hex << Preset << mBootLog;
    EXPECT_EQ(mBootLog.find("smbios gSmiFlashInfo:"), std::string::npos);
    // Nothing is answered: no request reaches a mailbox the driver does not have.
    SmmDispatchSwSmi(SW_SMI_PNP_SMBIOS, 0, Preset, 0xB2);
  }
}

// A firmware memory map of one descriptor over the preset mailbox, of the type the test chooses.
EFI_MEMORY_TYPE mMapType;
EFI_PHYSICAL_ADDRESS mMapStart;
EFI_STATUS EFIAPI OneDescriptorMap(UINTN *Size, EFI_MEMORY_DESCRIPTOR *Map, UINTN *Key, UINTN *DescriptorSize,
                                   UINT32 *Version) {
  *DescriptorSize = sizeof(EFI_MEMORY_DESCRIPTOR) + 8;
  *Version = 1;
  *Key = 0;
  if (*Size < *DescriptorSize || Map == nullptr) {
    *Size = *DescriptorSize;
    return EFI_BUFFER_TOO_SMALL;
  }
  memset(Map, 0, *DescriptorSize);
  Map->Type = mMapType;
  Map->PhysicalStart = mMapStart;
  Map->NumberOfPages = 2;
  *Size = *DescriptorSize;
  return EFI_SUCCESS;
}

TEST_F(HandlerTest, APresetMailboxIsTakenOnlyFromReservedMemoryOfTheMemoryMap) {
  EFI_PHYSICAL_ADDRESS Page = 0xFFFFFFFFULL;
  ASSERT_EQ(HostAllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 2, &Page), EFI_SUCCESS);
  EFI_GET_MEMORY_MAP Host = gBS->GetMemoryMap;
  gBS->GetMemoryMap = OneDescriptorMap;
  mMapStart = Page;
  for (EFI_MEMORY_TYPE Type : {EfiReservedMemoryType, EfiBootServicesData, EfiConventionalMemory}) {
    SetUp();
    gBS->GetMemoryMap = OneDescriptorMap;
    mMapType = Type;
    BOOT_OPTIONS Options;
    Options.PresetMailbox = (UINT32)Page;
    BootSmall(Options);
    const BOOLEAN Taken = mBootLog.find("smbios gSmiFlashInfo:") != std::string::npos;
    EXPECT_EQ(Taken, Type == EfiReservedMemoryType) << Type << mBootLog;
  }
  // A map that covers only the first of the two pages refuses it too.
  SetUp();
  gBS->GetMemoryMap = OneDescriptorMap;
  mMapType = EfiReservedMemoryType;
  mMapStart = Page + EFI_PAGE_SIZE;
  BOOT_OPTIONS Options;
  Options.PresetMailbox = (UINT32)Page;
  BootSmall(Options);
  EXPECT_NE(mBootLog.find("refused"), std::string::npos) << mBootLog;
  gBS->GetMemoryMap = Host;
}

TEST_F(HandlerTest, ARebootStartsTheDriverAfresh) {
  BootSmall();
  Sign();
  ASSERT_EQ(SetStructure(MakeChange(5, 0x05, 1, 0x1B, 1, StringData("Before"))), 0u);
  // Clears the simulated memory but not the flash. The services must be set up again before the
  // next Boot.
  HostMemoryReset();
  ServicesLibInit(nullptr, HostSystemTableInit());
  Boot(HandleRunTable(3));
  Sign();
  ASSERT_EQ(GetStructure(0), 0u);
  // The first structure now has type C0h from the new base table, so no table of the earlier boot
  // is still in use.
  EXPECT_EQ(MailboxBytes()[PNP_MAILBOX_STRUCTURE], 0xC0);
  // The flash survived the reboot and the store reloads from it.
  ASSERT_EQ(SetStructure(MakeChange(3, 0, 0xC1, 4, 0, {0, 0})), 0u);
  // One record dates from before the reboot and one from after it; a store that started empty
  // would hold only the second.
  EXPECT_EQ(RegionRecords().size(), 2u);
}

// Looks up the protocol through the SMM system table, as other SMM code would, and calls it
// without a mailbox request.
class ServiceProtocolTest : public PnpSmmTest {
 protected:
  PNP_SMBIOS_SERVICE_PROTOCOL *Service() {
    VOID *Interface = NULL;
    // This cannot be an ASSERT, which needs a function returning void; on failure the pointer
    // stays NULL and the caller has to check it.
    EXPECT_EQ(SmmLocateService(&Interface), EFI_SUCCESS);
    return (PNP_SMBIOS_SERVICE_PROTOCOL *)Interface;
  }
  static EFI_STATUS SmmLocateService(VOID **Interface) {
    return gSmst->SmmLocateProtocol(&gPnpSmbiosServiceProtocolGuid, NULL, Interface);
  }
};

TEST_F(ServiceProtocolTest, OperationsForOtherSmmCode) {
  BOOT_OPTIONS Options;
  Options.ReadyToLock = FALSE;
  Boot(SmallTable(), Options);
  PNP_SMBIOS_SERVICE_PROTOCOL *Protocol = Service();
  ASSERT_NE(Protocol, nullptr);
  EXPECT_EQ(Protocol->Reserved(Protocol), EFI_UNSUPPORTED);
  std::vector<UINT8> Change = MakeChange(5, 0x05, 1, 0, 0, StringData("ByType"));
  // The protocol can already be located before ready-to-lock, but it has no table to change yet.
  EXPECT_EQ(Protocol->SetStructure(Protocol, Change.data(), 1), EFI_NOT_READY);
  SmmEnvironmentReadyToLock();

  // Selection by type: handle 0 picks the first type-1 structure and fills in its header.
  ASSERT_EQ(Protocol->SetStructure(Protocol, Change.data(), 1), EFI_SUCCESS);
  // The change was built with length 0 and handle 0. The call writes the values of the structure
  // it found, 1Bh and 1, back into the caller's buffer.
  EXPECT_EQ(ReadUnaligned<UINT16>(&Change[0x0E]), 1);
  EXPECT_EQ(Change[0x0D], 0x1B);
  EXPECT_EQ(StructureString(Table2(), 1, 2), "ByType");
  EXPECT_EQ(StructureString(Table3(), 1, 2), "ByType");

  // Parameter blocks without "$BSB" in the mailbox carry segment:offset pointers.
  UINT8 *Low = (UINT8 *)(UINTN)0xF8000;
  Low[0] = 3;
  UINT8 Block[10] = {};
  // The segment is the high word and the linear address is segment * 16 + offset: F800:0000 gives
  // F8000h, where Low points, and F800:0010 gives F8010h, which is Low + 10h.
  WriteUnaligned<UINT32>(Block + 2, 0xF8000000U);
  WriteUnaligned<UINT32>(Block + 6, 0xF8000010U);
  ASSERT_EQ(Protocol->GetStructureByType(Protocol, Block), EFI_SUCCESS);
  EXPECT_EQ(Low[0x10], 3);
  EXPECT_EQ(ReadUnaligned<UINT16>(Low + 0x12), 3);
  // No structure has type 99h, and the protocol reports that as an EFI status, not as a DMI code.
  Low[0] = 0x99;
  EXPECT_EQ(Protocol->GetStructureByType(Protocol, Block), EFI_INVALID_PARAMETER);

  // The same block now serves a lookup by handle: the first pointer leads to a 16-bit handle,
  // which the call replaces with the next one, here 150 after 11.
  WriteUnaligned<UINT16>(Low, 11);
  ASSERT_EQ(Protocol->GetStructure(Protocol, Block), EFI_SUCCESS);
  EXPECT_EQ(Low[0x10], 11);
  EXPECT_EQ(ReadUnaligned<UINT16>(Low), 150);
  WriteUnaligned<UINT16>(Low, 0x4444);
  EXPECT_EQ(Protocol->GetStructure(Protocol, Block), EFI_INVALID_PARAMETER);
}

}  // namespace
