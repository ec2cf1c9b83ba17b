// Simulated physical memory: the legacy segment, RAM below 4 GiB and SMRAM mapped at their own
// addresses, a page allocator over RAM and SMRAM and a pool on top of each.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <vector>

#include "HostInternal.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_ASAN 1
#endif
#endif

#if defined(HOST_ASAN)
#include <sanitizer/asan_interface.h>
// Freed pool and pages are poisoned so that a use after free or a read past a pool buffer is caught.
#define HOST_POISON(Address, Size) ASAN_POISON_MEMORY_REGION((Address), (Size))
#define HOST_UNPOISON(Address, Size) ASAN_UNPOISON_MEMORY_REGION((Address), (Size))
#else
#define HOST_POISON(Address, Size) ((void)(Address), (void)(Size))
#define HOST_UNPOISON(Address, Size) ((void)(Address), (void)(Size))
#endif

#ifndef MAP_FIXED_NOREPLACE
// Older C library headers lack the flag, so its Linux value is given here. A kernel that does not
// know it takes the address as a hint, which MapRange detects by comparing the result.
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace {

// The two pool owners keep the ways of freeing apart: RegionFreePages demands an exact owner
// match, so a pool page cannot be returned as an ordinary page allocation, nor the reverse.
enum PAGE_OWNER : UINT8 { PageFree = 0, PageAllocated, PagePoolBlocks, PagePoolLarge };

constexpr UINT32 POOL_SIGNATURE_USED = SIGNATURE_32('p', 'h', 'd', '0');
constexpr UINT32 POOL_SIGNATURE_FREE = SIGNATURE_32('p', 'h', 'd', 'f');
constexpr UINT32 POOL_CLASS_LARGE = 0xFF;
// Block sizes 32, 64, ... 4096 bytes (header included); larger buffers get pages of their own.
constexpr UINTN POOL_CLASS_COUNT = 8;
constexpr UINTN POOL_MIN_BLOCK = 32;
// Fresh pool buffers are filled with this so that a read of memory never written shows.
constexpr UINT8 POOL_FILL = 0xAF;

// Sits directly before the buffer the caller gets. It stays readable under AddressSanitizer while
// a block is free, because the free list runs through it and RegionFreePool checks its signature.
struct POOL_HEADER {
  UINT32 Signature;
  UINT32 Class;
  UINT64 SizeOrNext;  // the caller's size while in use; the next free block while free
};
static_assert(sizeof(POOL_HEADER) == 16, "pool header keeps buffers 16-byte aligned");

// Bookkeeping of one range. PagesInUse matches the pages in Owner that are not PageFree, and each
// free list chains blocks of one size through SizeOrNext.
struct MEMORY_REGION {
  const char *Name;
  UINT64 Base;
  UINT64 Size;
  std::vector<UINT8> Owner;  // one PAGE_OWNER per page
  UINTN PagesInUse;
  UINTN BuffersInUse;
  POOL_HEADER *FreeList[POOL_CLASS_COUNT];
};

BOOLEAN mMapped = FALSE;
MEMORY_REGION mRam = {"RAM", HOST_RAM_BASE, HOST_RAM_SIZE, {}, 0, 0, {}};
MEMORY_REGION mSmram = {"SMRAM", HOST_SMRAM_BASE, HOST_SMRAM_SIZE, {}, 0, 0, {}};

UINTN PageCount(const MEMORY_REGION *Region) { return (UINTN)(Region->Size / EFI_PAGE_SIZE); }

VOID RegionForget(MEMORY_REGION *Region) {
  // Every start resets the memory: a region with no page in use has nothing to forget.
  if (Region->PagesInUse != 0 || Region->Owner.size() != PageCount(Region)) {
    Region->Owner.assign(PageCount(Region), PageFree);
  }
  Region->PagesInUse = 0;
  Region->BuffersInUse = 0;
  for (UINTN Index = 0; Index < POOL_CLASS_COUNT; Index++) {
    Region->FreeList[Index] = nullptr;
  }
}

VOID MapRange(const char *Name, UINT64 Base, UINT64 Size) {
  VOID *Wanted = (VOID *)(UINTN)Base;
  VOID *Got = mmap(Wanted, Size, PROT_READ | PROT_WRITE, MAP_FIXED_NOREPLACE | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // A refusal returns MAP_FAILED, which also differs from Wanted, so one comparison covers both
  // outcomes. Simulated physical addresses are used directly as pointers, so another address is no
  // fallback.
  if (Got != Wanted) {
    // An old kernel ignores the flag and maps elsewhere; that is as fatal as a refusal.
    if (Got != MAP_FAILED) {
      munmap(Got, Size);
    }
    fprintf(stderr,
            "vorn: cannot map the simulated %s at %#llx-%#llx (the address range is in use or not allowed)\n",
            Name, (unsigned long long)Base, (unsigned long long)(Base + Size - 1));
    exit(70);
  }
}

// Finds Pages free pages; Highest is the last page index the range may use.
BOOLEAN FindFreeRun(const MEMORY_REGION *Region, UINTN Pages, UINTN Highest, UINTN *First) {
  if (Pages == 0 || Pages > Highest + 1) {
    return FALSE;
  }
  // Top down, as firmware allocators do: low memory stays free for AllocateAddress users.
  UINTN Run = 0;
  // Run counts the free pages met in a row and falls to 0 at a used one. With Pages 2, Highest 9
  // and page 8 taken, it goes 1, 0, 1, 2 and the search ends with First 6.
  for (UINTN Index = Highest + 1; Index-- > 0;) {
    Run = Region->Owner[Index] == PageFree ? Run + 1 : 0;
    if (Run == Pages) {
      *First = Index;
      return TRUE;
    }
  }
  return FALSE;
}

// Does not look at the old owner, so callers must have checked that the whole run is free before
// taking it, or in use before releasing it; otherwise PagesInUse drifts.
VOID MarkPages(MEMORY_REGION *Region, UINTN First, UINTN Pages, PAGE_OWNER Owner) {
  for (UINTN Index = First; Index < First + Pages; Index++) {
    Region->Owner[Index] = Owner;
  }
  if (Owner == PageFree) {
    Region->PagesInUse -= Pages;
  } else {
    Region->PagesInUse += Pages;
  }
}

EFI_STATUS RegionAllocatePages(MEMORY_REGION *Region, EFI_ALLOCATE_TYPE Type, UINTN Pages, PAGE_OWNER Owner,
                               EFI_PHYSICAL_ADDRESS *Memory) {
  if (Memory == nullptr || RawEnumValue(Type) >= MaxAllocateType) {
    return EFI_INVALID_PARAMETER;
  }
  if (!mMapped) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Total = PageCount(Region);
  if (Pages == 0 || Pages > Total) {
    return Pages == 0 ? EFI_INVALID_PARAMETER : EFI_OUT_OF_RESOURCES;
  }
  UINTN First = 0;
  if (Type == AllocateAddress) {
    EFI_PHYSICAL_ADDRESS Address = *Memory;
    // Pages is at most Total here, so the subtraction from the region size cannot wrap. For 2
    // pages of the 4000000h-byte RAM the highest offset accepted is 3FFE000h, which ends the run
    // on the last byte.
    if ((Address & (EFI_PAGE_SIZE - 1)) != 0 || Address < Region->Base ||
        Address - Region->Base > Region->Size - EFI_PAGES_TO_SIZE((UINT64)Pages)) {
      return EFI_NOT_FOUND;
    }
    First = (UINTN)((Address - Region->Base) / EFI_PAGE_SIZE);
    for (UINTN Index = First; Index < First + Pages; Index++) {
      if (Region->Owner[Index] != PageFree) {
        return EFI_NOT_FOUND;
      }
    }
  } else {
    UINTN Highest = Total - 1;
    if (Type == AllocateMaxAddress) {
      EFI_PHYSICAL_ADDRESS Limit = *Memory;
      if (Limit < Region->Base + EFI_PAGE_SIZE - 1) {
        return EFI_NOT_FOUND;
      }
      // The limit is the last byte the allocation may touch. Base + 2FFFh gives 3 pages and
      // Highest 2, while Base + 2FFEh cuts the third page short and gives Highest 1.
      UINT64 LastPage = (Limit - Region->Base + 1) / EFI_PAGE_SIZE;  // pages wholly below the limit
      if (LastPage == 0) {
        return EFI_NOT_FOUND;
      }
      if (LastPage - 1 < Highest) {
        Highest = (UINTN)(LastPage - 1);
      }
    }
    if (!FindFreeRun(Region, Pages, Highest, &First)) {
      return Type == AllocateMaxAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
    }
  }
  MarkPages(Region, First, Pages, Owner);
  VOID *Start = (VOID *)(UINTN)(Region->Base + EFI_PAGES_TO_SIZE((UINT64)First));
  HOST_UNPOISON(Start, EFI_PAGES_TO_SIZE(Pages));
  *Memory = (EFI_PHYSICAL_ADDRESS)(UINTN)Start;
  return EFI_SUCCESS;
}

EFI_STATUS RegionFreePages(MEMORY_REGION *Region, EFI_PHYSICAL_ADDRESS Memory, UINTN Pages, PAGE_OWNER Owner) {
  if ((Memory & (EFI_PAGE_SIZE - 1)) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Pages == 0 || Memory < Region->Base || Pages > PageCount(Region) ||
      Memory - Region->Base > Region->Size - EFI_PAGES_TO_SIZE((UINT64)Pages)) {
    return EFI_NOT_FOUND;
  }
  UINTN First = (UINTN)((Memory - Region->Base) / EFI_PAGE_SIZE);
  // Each page is checked before the first is marked, so a mismatch changes nothing. Only owners
  // are compared: part of an allocation can be freed, or two adjacent ones in a single call.
  for (UINTN Index = First; Index < First + Pages; Index++) {
    if (Region->Owner[Index] != Owner) {
      return EFI_NOT_FOUND;
    }
  }
  MarkPages(Region, First, Pages, PageFree);
  HOST_POISON((VOID *)(UINTN)Memory, EFI_PAGES_TO_SIZE(Pages));
  return EFI_SUCCESS;
}

UINTN BlockSize(UINTN Class) { return POOL_MIN_BLOCK << Class; }

EFI_STATUS RegionAllocatePool(MEMORY_REGION *Region, UINTN Size, VOID **Buffer) {
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Bounding Size first keeps the header addition below from overflowing.
  if (Size > Region->Size) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Needed = Size + sizeof(POOL_HEADER);
  POOL_HEADER *Header = nullptr;
  UINTN Capacity = 0;
  if (Needed <= BlockSize(POOL_CLASS_COUNT - 1)) {
    // Picks the smallest class that holds buffer and header. A Size of 100 needs 116 bytes and
    // gets class 2, a 128-byte block with Capacity 112. The largest Size served this way is 4080.
    UINTN Class = 0;
    while (BlockSize(Class) < Needed) {
      Class++;
    }
    if (Region->FreeList[Class] == nullptr) {
      EFI_PHYSICAL_ADDRESS Page;
      EFI_STATUS Status = RegionAllocatePages(Region, AllocateAnyPages, 1, PagePoolBlocks, &Page);
      if (EFI_ERROR(Status)) {
        return EFI_OUT_OF_RESOURCES;
      }
      HOST_POISON((VOID *)(UINTN)Page, EFI_PAGE_SIZE);
      // Carves the page from its top down, so the lowest block ends up at the head of the list.
      // Class 2 yields 32 blocks. The page stays with its class until the region is reset, even
      // when its blocks are all free again.
      for (UINTN Offset = EFI_PAGE_SIZE; Offset >= BlockSize(Class); Offset -= BlockSize(Class)) {
        POOL_HEADER *Block = (POOL_HEADER *)(UINTN)(Page + Offset - BlockSize(Class));
        HOST_UNPOISON(Block, sizeof(POOL_HEADER));
        Block->Signature = POOL_SIGNATURE_FREE;
        Block->Class = (UINT32)Class;
        Block->SizeOrNext = (UINT64)(UINTN)Region->FreeList[Class];
        Region->FreeList[Class] = Block;
      }
    }
    Header = Region->FreeList[Class];
    Region->FreeList[Class] = (POOL_HEADER *)(UINTN)Header->SizeOrNext;
    Capacity = BlockSize(Class) - sizeof(POOL_HEADER);
  } else {
    UINTN Pages = EFI_SIZE_TO_PAGES(Needed);
    EFI_PHYSICAL_ADDRESS Address;
    if (EFI_ERROR(RegionAllocatePages(Region, AllocateAnyPages, Pages, PagePoolLarge, &Address))) {
      return EFI_OUT_OF_RESOURCES;
    }
    Header = (POOL_HEADER *)(UINTN)Address;
    Header->Class = POOL_CLASS_LARGE;
    Capacity = EFI_PAGES_TO_SIZE(Pages) - sizeof(POOL_HEADER);
  }
  Header->Signature = POOL_SIGNATURE_USED;
  Header->SizeOrNext = Size;
  UINT8 *Data = (UINT8 *)(Header + 1);
  HOST_UNPOISON(Data, Size);
  // Under AddressSanitizer this catches overruns into the slack of the block: with Size 100 in
  // Capacity 112, the last 12 bytes are poisoned. A Size of 0 still yields a distinct buffer with
  // no usable byte.
  HOST_POISON(Data + Size, Capacity - Size);
  memset(Data, POOL_FILL, Size);
  Region->BuffersInUse++;
  *Buffer = Data;
  return EFI_SUCCESS;
}

// Checks go from the outside in: range and alignment, then the page owner, and only then the
// header, so the header is read only in a page the pool owns. A refused pointer leaves the region
// unchanged.
EFI_STATUS RegionFreePool(MEMORY_REGION *Region, VOID *Buffer) {
  UINT64 Address = (UINT64)(UINTN)Buffer;
  if (Buffer == nullptr || Address < Region->Base + sizeof(POOL_HEADER) ||
      Address >= Region->Base + Region->Size || (Address & (sizeof(POOL_HEADER) - 1)) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  POOL_HEADER *Header = (POOL_HEADER *)Buffer - 1;
  UINT64 Offset = (UINT64)(UINTN)Header - Region->Base;
  UINTN Page = (UINTN)(Offset / EFI_PAGE_SIZE);
  UINT8 Owner = Region->Owner[Page];
  if (Owner == PagePoolLarge) {
    // The header of a large buffer starts its first page.
    if ((Offset & (EFI_PAGE_SIZE - 1)) != 0) {
      return EFI_INVALID_PARAMETER;
    }
  } else if (Owner != PagePoolBlocks) {
    return EFI_INVALID_PARAMETER;
  }
  // A second free of the same block is refused here while the block is still on the free list,
  // because the first one switched the signature.
  if (Header->Signature != POOL_SIGNATURE_USED) {
    return EFI_INVALID_PARAMETER;
  }
  if (Owner == PagePoolLarge) {
    if (Header->Class != POOL_CLASS_LARGE) {
      return EFI_INVALID_PARAMETER;
    }
    // Must round just as RegionAllocatePool did, so that the count covers the pages of the buffer
    // exactly.
    UINTN Pages = EFI_SIZE_TO_PAGES((UINTN)Header->SizeOrNext + sizeof(POOL_HEADER));
    // The header is written before the pages go back, since RegionFreePages poisons them, header
    // included.
    Header->Signature = POOL_SIGNATURE_FREE;
    Region->BuffersInUse--;
    return RegionFreePages(Region, (EFI_PHYSICAL_ADDRESS)(UINTN)Header, Pages, PagePoolLarge);
  }
  UINTN Class = Header->Class;
  // Blocks start at multiples of their size, so bytes inside a buffer that merely look like a
  // header fail unless they are aligned to the class they claim.
  if (Class >= POOL_CLASS_COUNT || (Offset % BlockSize(Class)) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  Header->Signature = POOL_SIGNATURE_FREE;
  Header->SizeOrNext = (UINT64)(UINTN)Region->FreeList[Class];
  Region->FreeList[Class] = Header;
  HOST_POISON(Header + 1, BlockSize(Class) - sizeof(POOL_HEADER));
  Region->BuffersInUse--;
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN HostMemoryReady(VOID) { return mMapped; }

VOID HostMemoryInit(VOID) {
  if (mMapped) {
    return;
  }
  MapRange("legacy segment", HOST_LEGACY_BASE, HOST_LEGACY_SIZE);
  MapRange("RAM", HOST_RAM_BASE, HOST_RAM_SIZE);
  MapRange("SMRAM", HOST_SMRAM_BASE, HOST_SMRAM_SIZE);
  mMapped = TRUE;
  RegionForget(&mRam);
  RegionForget(&mSmram);
}

static VOID ZeroRange(UINT64 Base, UINT64 Size) {
  if (madvise((VOID *)(UINTN)Base, Size, MADV_DONTNEED) != 0) {
    memset((VOID *)(UINTN)Base, 0, Size);
  }
}

VOID HostMemoryReset(VOID) {
  HostMemoryInit();
  // Comes before the zeroing because the memset fallback would otherwise write to poisoned bytes.
  // The legacy segment has no allocator and is never poisoned.
  HOST_UNPOISON((VOID *)(UINTN)HOST_RAM_BASE, HOST_RAM_SIZE);
  HOST_UNPOISON((VOID *)(UINTN)HOST_SMRAM_BASE, HOST_SMRAM_SIZE);
  // Dropping the pages of a private anonymous mapping reads back as zeros, without touching them all.
  ZeroRange(HOST_LEGACY_BASE, HOST_LEGACY_SIZE);
  ZeroRange(HOST_RAM_BASE, HOST_RAM_SIZE);
  ZeroRange(HOST_SMRAM_BASE, HOST_SMRAM_SIZE);
  RegionForget(&mRam);
  RegionForget(&mSmram);
}

BOOLEAN HostIsValidMemoryType(EFI_MEMORY_TYPE MemoryType) {
  UINT32 Type = RawEnumValue(MemoryType);
  // OEM (70000000h..7FFFFFFFh) and OS (80000000h..) types are allowed; persistent and unaccepted are not.
  if (Type >= 0x70000000U) {
    return TRUE;
  }
  return Type < EfiMaxMemoryType && Type != EfiConventionalMemory && Type != EfiPersistentMemory &&
         Type != EfiUnacceptedMemoryType;
}

EFI_STATUS HostAllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                             EFI_PHYSICAL_ADDRESS *Memory) {
  if (!HostIsValidMemoryType(MemoryType)) {
    return EFI_INVALID_PARAMETER;
  }
  // The memory type is only validated; the region does not record it.
  return RegionAllocatePages(&mRam, Type, Pages, PageAllocated, Memory);
}

EFI_STATUS HostFreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  return RegionFreePages(&mRam, Memory, Pages, PageAllocated);
}

EFI_STATUS HostAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  if (!HostIsValidMemoryType(PoolType)) {
    return EFI_INVALID_PARAMETER;
  }
  return RegionAllocatePool(&mRam, Size, Buffer);
}

EFI_STATUS HostFreePool(VOID *Buffer) { return RegionFreePool(&mRam, Buffer); }

// Includes pages carved into pool blocks, which stay counted after their buffers are freed. A leak
// check on pool use therefore needs HostPoolBuffersInUse.
UINTN HostRamPagesInUse(VOID) { return mRam.PagesInUse; }
UINTN HostPoolBuffersInUse(VOID) { return mRam.BuffersInUse; }

// SMRAM runs on the same code with its own books, so a buffer must go back to the region it came
// from; the range check refuses it elsewhere.
EFI_STATUS HostSmramAllocatePool(UINTN Size, VOID **Buffer) { return RegionAllocatePool(&mSmram, Size, Buffer); }
EFI_STATUS HostSmramFreePool(VOID *Buffer) { return RegionFreePool(&mSmram, Buffer); }

EFI_STATUS HostSmramAllocatePages(EFI_ALLOCATE_TYPE Type, UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory) {
  return RegionAllocatePages(&mSmram, Type, Pages, PageAllocated, Memory);
}

EFI_STATUS HostSmramFreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  return RegionFreePages(&mSmram, Memory, Pages, PageAllocated);
}
