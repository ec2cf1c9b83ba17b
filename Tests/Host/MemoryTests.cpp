// Simulated memory: where pages and pool come from, and what a bad request gets.
#include "HostFixture.h"

namespace {

using MemoryTest = HostTest;

TEST_F(MemoryTest, PagesHonourTheAllocationType) {
  EFI_PHYSICAL_ADDRESS Address = HOST_RAM_BASE + 0x10000;
  ASSERT_EQ(Bs()->AllocatePages(AllocateAddress, EfiBootServicesData, 2, &Address), EFI_SUCCESS);
  EXPECT_EQ(Address, HOST_RAM_BASE + 0x10000);
  // The same pages again, or pages overlapping them, are taken.
  EFI_PHYSICAL_ADDRESS Overlap = HOST_RAM_BASE + 0x11000;
  // The first block covers offsets 0x10000 to 0x11FFF, two pages of 0x1000 bytes, so offset
  // 0x11000 is its second page.
  EXPECT_EQ(Bs()->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &Overlap), EFI_NOT_FOUND);

  // The limit is inclusive and names the last byte a block may use, hence the -1. Three pages can
  // start no higher than offset 0x1D000; on success the variable holds the start that was chosen.
  EFI_PHYSICAL_ADDRESS Limit = HOST_RAM_BASE + 0x20000 - 1;
  ASSERT_EQ(Bs()->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 3, &Limit), EFI_SUCCESS);
  EXPECT_LE(Limit + 3 * EFI_PAGE_SIZE - 1, HOST_RAM_BASE + 0x20000 - 1);
  EXPECT_GE(Limit, HOST_RAM_BASE);
  // Two ranges are apart when one ends at or before the start of the other, so either order in
  // memory passes.
  EXPECT_TRUE(Limit + 3 * EFI_PAGE_SIZE <= Address || Limit >= Address + 2 * EFI_PAGE_SIZE);

  EFI_PHYSICAL_ADDRESS Any;
  ASSERT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiRuntimeServicesData, 1, &Any), EFI_SUCCESS);
  EXPECT_EQ(Any % EFI_PAGE_SIZE, 0u);
  EXPECT_LT(Any + EFI_PAGE_SIZE, 1ULL << 32);
  *(volatile UINT8 *)(UINTN)Any = 0x5A;  // mapped and writable

  EXPECT_EQ(Bs()->FreePages(Address, 2), EFI_SUCCESS);
  // The range is aligned but no longer allocated, which gives EFI_NOT_FOUND; an unaligned address
  // gets EFI_INVALID_PARAMETER instead, as the next test shows.
  EXPECT_EQ(Bs()->FreePages(Address, 2), EFI_NOT_FOUND);
  EXPECT_EQ(Bs()->FreePages(Limit, 3), EFI_SUCCESS);
  EXPECT_EQ(Bs()->FreePages(Any, 1), EFI_SUCCESS);
  EXPECT_EQ(HostRamPagesInUse(), 0u);
}

TEST_F(MemoryTest, BadPageRequestsAreRefused) {
  EFI_PHYSICAL_ADDRESS Address = HOST_RAM_BASE + 0x800;  // not page aligned
  EXPECT_EQ(Bs()->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &Address), EFI_NOT_FOUND);
  Address = HOST_RAM_BASE + HOST_RAM_SIZE - EFI_PAGE_SIZE;  // runs past the end of RAM
  EXPECT_EQ(Bs()->AllocatePages(AllocateAddress, EfiBootServicesData, 2, &Address), EFI_NOT_FOUND);
  Address = 0x1000;  // below RAM
  EXPECT_EQ(Bs()->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &Address), EFI_NOT_FOUND);
  EXPECT_EQ(Bs()->AllocatePages(MaxAllocateType, EfiBootServicesData, 1, &Address), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiMaxMemoryType, 1, &Address), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiBootServicesData, HOST_RAM_SIZE / EFI_PAGE_SIZE + 1, &Address),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Bs()->FreePages(HOST_RAM_BASE + 1, 1), EFI_INVALID_PARAMETER);
}

TEST_F(MemoryTest, PoolStaysBelow4GiBAndExhaustionIsReported) {
  std::vector<VOID *> Buffers;
  for (;;) {
    VOID *Buffer = nullptr;
    EFI_STATUS Status = Bs()->AllocatePool(EfiBootServicesData, 1024 * 1024, &Buffer);
    if (Status != EFI_SUCCESS) {
      EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
      break;
    }
    UINT64 Address = (UINT64)(UINTN)Buffer;
    EXPECT_GE(Address, HOST_RAM_BASE);
    EXPECT_LE(Address + 1024 * 1024, HOST_RAM_BASE + HOST_RAM_SIZE);
    Buffers.push_back(Buffer);
    // Ends the test if the pool keeps granting buffers beyond what RAM can hold; the loop
    // otherwise stops only at a refusal.
    ASSERT_LT(Buffers.size(), HOST_RAM_SIZE / (1024 * 1024));
  }
  EXPECT_GE(Buffers.size(), HOST_RAM_SIZE / (1024 * 1024) * 9 / 10);
  // Small requests fail too once the pages are gone, and come back once they are freed.
  VOID *Small = nullptr;
  std::vector<VOID *> Smalls;
  // Uses up the gaps too small for 1 MiB. These buffers stay allocated while the large ones are
  // freed, so the next large request has to be met from returned memory.
  while (Bs()->AllocatePool(EfiBootServicesData, 100, &Small) == EFI_SUCCESS) {
    Smalls.push_back(Small);
  }
  for (VOID *Buffer : Buffers) {
    EXPECT_EQ(Bs()->FreePool(Buffer), EFI_SUCCESS);
  }
  EXPECT_EQ(Bs()->AllocatePool(EfiBootServicesData, 1024 * 1024, &Small), EFI_SUCCESS);
  EXPECT_EQ(Bs()->FreePool(Small), EFI_SUCCESS);
  for (VOID *Buffer : Smalls) {
    EXPECT_EQ(Bs()->FreePool(Buffer), EFI_SUCCESS);
  }
  EXPECT_EQ(HostPoolBuffersInUse(), 0u);
  VOID *Huge;
  // This is the largest size there is: adding a header or rounding up to a page would wrap to a
  // small number, and the request must still be refused.
  EXPECT_EQ(Bs()->AllocatePool(EfiBootServicesData, ~(UINTN)0, &Huge), EFI_OUT_OF_RESOURCES);
}

TEST_F(MemoryTest, PoolBuffersAreDistinctAlignedAndReused) {
  std::vector<UINT8 *> Buffers;
  // The sizes step across 16 and across 4080, which is 16 bytes short of a page. Zero is a valid
  // request too and must yield a buffer.
  for (UINTN Size : {0u, 1u, 15u, 16u, 17u, 100u, 4079u, 4080u, 4081u, 10000u}) {
    VOID *Buffer;
    ASSERT_EQ(Bs()->AllocatePool(EfiLoaderData, Size, &Buffer), EFI_SUCCESS) << Size;
    EXPECT_EQ((UINTN)Buffer % 8, 0u);
    memset(Buffer, 0x11, Size);
    Buffers.push_back((UINT8 *)Buffer);
  }
  for (size_t Index = 0; Index + 1 < Buffers.size(); Index++) {
    EXPECT_NE(Buffers[Index], Buffers[Index + 1]);
  }
  for (UINT8 *Buffer : Buffers) {
    EXPECT_EQ(Bs()->FreePool(Buffer), EFI_SUCCESS);
  }
  VOID *Again;
  ASSERT_EQ(Bs()->AllocatePool(EfiLoaderData, 100, &Again), EFI_SUCCESS);
  // Index 5 is the 100-byte entry of the size list (0, 1, 15, 16, 17, 100), so a size inserted
  // before it shifts this index.
  EXPECT_EQ(Again, Buffers[5]);  // the freed block of its size comes back first
  EXPECT_EQ(Bs()->FreePool(Again), EFI_SUCCESS);
}

TEST_F(MemoryTest, FreePoolRefusesWhatItNeverGave) {
  VOID *Buffer;
  ASSERT_EQ(Bs()->AllocatePool(EfiBootServicesData, 64, &Buffer), EFI_SUCCESS);
  UINT8 Stack[32];
  EXPECT_EQ(Bs()->FreePool(Stack + 16), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->FreePool(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->FreePool(Buffer), EFI_SUCCESS);
  EXPECT_EQ(Bs()->FreePool(Buffer), EFI_INVALID_PARAMETER);  // a second free
  EFI_PHYSICAL_ADDRESS Page;
  ASSERT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &Page), EFI_SUCCESS);
  // This address is allocated memory, but it came from AllocatePages, so the pool must not accept
  // it.
  EXPECT_EQ(Bs()->FreePool((VOID *)(UINTN)(Page + 16)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->AllocatePool(EfiMaxMemoryType, 8, &Buffer), EFI_INVALID_PARAMETER);
}

TEST_F(MemoryTest, SmramHasItsOwnPoolAndPages) {
  VOID *Buffer;
  ASSERT_EQ(HostSmramAllocatePool(300, &Buffer), EFI_SUCCESS);
  UINT64 Address = (UINT64)(UINTN)Buffer;
  EXPECT_GE(Address, HOST_SMRAM_BASE);
  EXPECT_LT(Address, HOST_SMRAM_BASE + HOST_SMRAM_SIZE);
  // The refusal must leave the buffer as it was, because the matching SMRAM free below still has
  // to succeed.
  EXPECT_EQ(HostFreePool(Buffer), EFI_INVALID_PARAMETER);  // not boot-services pool
  EXPECT_EQ(HostSmramFreePool(Buffer), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS Page;
  ASSERT_EQ(HostSmramAllocatePages(AllocateAnyPages, 4, &Page), EFI_SUCCESS);
  EXPECT_GE(Page, HOST_SMRAM_BASE);
  EXPECT_EQ(HostSmramFreePages(Page, 4), EFI_SUCCESS);
  EXPECT_EQ(HostSmramAllocatePool(HOST_SMRAM_SIZE, &Buffer), EFI_OUT_OF_RESOURCES);
}

TEST_F(MemoryTest, ResetClearsMemoryAndForgetsAllocations) {
  *(volatile UINT8 *)(UINTN)(HOST_LEGACY_BASE + 0x10) = 0x5F;
  VOID *Buffer;
  ASSERT_EQ(Bs()->AllocatePool(EfiBootServicesData, 64, &Buffer), EFI_SUCCESS);
  HostMemoryReset();
  EXPECT_EQ(*(volatile UINT8 *)(UINTN)(HOST_LEGACY_BASE + 0x10), 0);
  EXPECT_EQ(HostPoolBuffersInUse(), 0u);
  EXPECT_EQ(HostRamPagesInUse(), 0u);
  // The pointer still holds its old address, but the reset dropped the record of it, so it counts
  // as never given.
  EXPECT_EQ(Bs()->FreePool(Buffer), EFI_INVALID_PARAMETER);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define HOST_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a compiler without __has_feature could not
// parse it in the same condition as defined().
#define HOST_TEST_ASAN 1
#endif
#endif

#if defined(HOST_TEST_ASAN)
namespace {

// Under the sanitizer the pool is as strict as the host heap: a read past a buffer or after its
// free is reported, so the tools' own bounds are checked by every sanitizer run.
TEST_F(MemoryTest, SanitizerSeesPastTheEndAndAfterFree) {
  VOID *Buffer;
  ASSERT_EQ(Bs()->AllocatePool(EfiBootServicesData, 10, &Buffer), EFI_SUCCESS);
  volatile UINT8 *Bytes = (volatile UINT8 *)Buffer;
  // The read runs in a child process, so the sanitizer ends the child while the buffer stays live
  // here for the free below. Index 10 is the first byte past the ten requested, and volatile keeps
  // the unused read from being dropped.
  EXPECT_DEATH((void)Bytes[10], "AddressSanitizer");
  ASSERT_EQ(Bs()->FreePool(Buffer), EFI_SUCCESS);
  EXPECT_DEATH((void)Bytes[0], "AddressSanitizer");
}

}  // namespace
#endif
