// gSmst and the SMRAM map, and which buffers count as outside SMRAM.
#include <gtest/gtest.h>

#include <vector>

#include "FakeBootServices.h"
#include "Guids.h"
#include "SmmServicesLib.h"

namespace {

// Initialises the SMM services library from two fake protocols, one handing out the system table
// and one the SMRAM map, then asks SmmIsBufferOutsideSmram about address ranges. Both fakes read
// file-level state, so changing mMap before SmmServicesLibInit runs shapes what the library sees.
// One test walks the edges of a good map; the other spoils one input after a good init and expects
// the answer to fall back to "not outside".
EFI_SMM_SYSTEM_TABLE2 mSmst{};
std::vector<EFI_SMRAM_DESCRIPTOR> mMap;

EFI_STATUS EFIAPI FakeGetSmst(const EFI_SMM_BASE2_PROTOCOL *, EFI_SMM_SYSTEM_TABLE2 **Smst) {
  *Smst = &mSmst;
  return EFI_SUCCESS;
}

// Size goes in as the room in bytes and comes back as the bytes needed or used; when the room is
// too small, Map is not touched. An empty mMap needs 0 bytes, so even a call with Size 0 succeeds,
// with no descriptors.
EFI_STATUS EFIAPI FakeGetCapabilities(const EFI_SMM_ACCESS2_PROTOCOL *, UINTN *Size, EFI_SMRAM_DESCRIPTOR *Map) {
  UINTN Needed = mMap.size() * sizeof(EFI_SMRAM_DESCRIPTOR);
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  for (UINTN Index = 0; Index < mMap.size(); Index++) {
    Map[Index] = mMap[Index];
  }
  *Size = Needed;
  return EFI_SUCCESS;
}

class SmmServices : public testing::Test {
 protected:
  // Also called by hand for each row of UnknownSmramIsNeverOutside, so it must restore whatever a
  // row can spoil: both protocol entries and the map.
  void SetUp() override {
    Base.GetSmstLocation = FakeGetSmst;
    Access.GetCapabilities = FakeGetCapabilities;
    Firmware.Protocols[GuidKey(&gEfiSmmBase2ProtocolGuid)] = &Base;
    Firmware.Protocols[GuidKey(&gEfiSmmAccess2ProtocolGuid)] = &Access;
    // TSEG and a second range that runs to the very top of the address space.
    mMap = {{0x7F000000ULL, 0x7F000000ULL, 0x800000ULL, EFI_SMRAM_CLOSED},
            {0xFFFFFFFFFFFF0000ULL, 0, 0x10000ULL, EFI_SMRAM_CLOSED}};
  }
  FakeFirmware Firmware;
  EFI_SMM_BASE2_PROTOCOL Base{};
  EFI_SMM_ACCESS2_PROTOCOL Access{};
};

// The first range is 0x7F000000 to 0x7F7FFFFF: 0x10 bytes from 0x7EFFFFF0 stop just short of it,
// 0x11 bytes take in its first byte. The second range starts at 0xFFFFFFFFFFFF0000 and its end,
// start plus 0x10000, is 2^64, which is 0 in a UINT64; a plain comparison with that end would miss
// it. A zero length is judged by its address alone.
TEST_F(SmmServices, BufferOutsideSmramEdges) {
  ASSERT_EQ(SmmServicesLibInit(Firmware.ImageHandle, &Firmware.SystemTable), EFI_SUCCESS);
  EXPECT_EQ(gSmst, &mSmst);
  struct {
    const char *Name;
    UINT64 Address;
    UINT64 Length;
    BOOLEAN Outside;
  } const Cases[] = {
      {"mailbox below 4 GiB", 0x10000000ULL, 0x2000, TRUE},
      {"inside", 0x7F001000ULL, 0x100, FALSE},
      {"ends on the last byte before SMRAM", 0x7EFFFFF0ULL, 0x10, TRUE},
      {"overlaps the start", 0x7EFFFFF0ULL, 0x11, FALSE},
      {"overlaps the end", 0x7F7FFFFFULL, 0x2, FALSE},
      {"starts right after", 0x7F800000ULL, 0x1000, TRUE},
      {"covers all of it", 0x70000000ULL, 0x10000000ULL, FALSE},
      {"everything from 0", 0, ~0ULL, FALSE},
      {"wraps around 2^64", 0xFFFFFFFFFFF00000ULL, 0x200000ULL, FALSE},
      {"length 0 outside", 0x10000000ULL, 0, TRUE},
      {"length 0 inside", 0x7F000000ULL, 0, FALSE},
      {"length 0 on the first byte after", 0x7F800000ULL, 0, TRUE},
      {"touches the top range", 0xFFFFFFFFFFFEFFFFULL, 2, FALSE},
  };
  for (const auto &Case : Cases) {
    EXPECT_EQ(SmmIsBufferOutsideSmram(Case.Address, Case.Length), Case.Outside) << Case.Name;
  }
}

TEST_F(SmmServices, UnknownSmramIsNeverOutside) {
  struct {
    const char *Name;
    // A plain function pointer, so the lambdas cannot capture; they reach the firmware through the
    // argument and mMap as a file-level variable.
    void (*Break)(FakeFirmware &);
  } const Cases[] = {
      {"no SMM access protocol",
       [](FakeFirmware &F) { F.Protocols.erase(GuidKey(&gEfiSmmAccess2ProtocolGuid)); }},
      // A map longer than we keep must not leave the rest of SMRAM unchecked.
      {"more than 16 ranges",
       [](FakeFirmware &) { mMap.assign(17, {0x7F000000ULL, 0, 0x1000ULL, EFI_SMRAM_CLOSED}); }},
      {"empty map", [](FakeFirmware &) { mMap.clear(); }},
      {"no SMM base protocol",
       [](FakeFirmware &F) { F.Protocols.erase(GuidKey(&gEfiSmmBase2ProtocolGuid)); }},
  };
  for (const auto &Case : Cases) {
    SetUp();
    ASSERT_EQ(SmmServicesLibInit(Firmware.ImageHandle, &Firmware.SystemTable), EFI_SUCCESS);
    Case.Break(Firmware);
    EXPECT_TRUE(EFI_ERROR(SmmServicesLibInit(Firmware.ImageHandle, &Firmware.SystemTable))) << Case.Name;
    // This buffer is outside both ranges of the map from the good init, so a library that kept
    // that map after the failed init would answer TRUE.
    EXPECT_FALSE(SmmIsBufferOutsideSmram(0x10000000ULL, 0x10)) << Case.Name;
  }
}

}  // namespace
