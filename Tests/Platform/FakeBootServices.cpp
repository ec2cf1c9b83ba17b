/*
 * Lets library code run against made-up boot services. Constructing a FakeFirmware fills its
 * services table with the functions below, makes it the active fake and hands its tables to
 * ServicesLibInit. The firmware signatures have no room for a context, so the functions reach the
 * fake's maps, counters and pool through mActive. One fake can be active at a time, and the
 * services may be called only while it lives.
 */
#include "FakeBootServices.h"

#include <cstdlib>

#include "ServicesLib.h"

namespace {

FakeFirmware *mActive = nullptr;

EFI_STATUS EFIAPI FakeOpenProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE Agent,
                                   EFI_HANDLE Controller, UINT32 Attributes) {
  // Counted before the checks, so refused calls are included.
  mActive->OpenCalls++;
  if (Handle != mActive->ImageHandle || Agent != mActive->ImageHandle || Controller != nullptr ||
      Attributes != EFI_OPEN_PROTOCOL_GET_PROTOCOL || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Found = mActive->HandleProtocols.find(GuidKey(Protocol));
  if (Found == mActive->HandleProtocols.end()) {
    // OpenFailure is consulted only for a protocol that is not on the handle; without an entry
    // there the answer is EFI_UNSUPPORTED.
    auto Failure = mActive->OpenFailure.find(GuidKey(Protocol));
    return Failure == mActive->OpenFailure.end() ? EFI_UNSUPPORTED : Failure->second;
  }
  *Interface = Found->second;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeLocateProtocol(EFI_GUID *Protocol, VOID *, VOID **Interface) {
  mActive->LocateCalls++;
  auto Found = mActive->Protocols.find(GuidKey(Protocol));
  if (Found == mActive->Protocols.end()) {
    return EFI_NOT_FOUND;
  }
  *Interface = Found->second;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeCheckEvent(EFI_EVENT Event) {
  auto Found = mActive->EventStatus.find(Event);
  return Found == mActive->EventStatus.end() ? EFI_INVALID_PARAMETER : Found->second;
}

EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  if (mActive->PoolFails || Type != EfiBootServicesData) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Garbage-filled, as real pool is, so that missing zeroing shows.
  UINT8 *Memory = static_cast<UINT8 *>(std::malloc(Size == 0 ? 1 : Size));
  for (UINTN Index = 0; Index < Size; Index++) {
    Memory[Index] = 0xA5;
  }
  // LivePool holds every block not yet freed, which lets tests check for leaks.
  mActive->LivePool.insert(Memory);
  *Buffer = Memory;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePool(VOID *Buffer) {
  // An unknown or already freed pointer is not in the set, so it is reported and never reaches
  // free.
  if (mActive->LivePool.erase(Buffer) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  std::free(Buffer);
  return EFI_SUCCESS;
}

}  // namespace

// The length is given explicitly because a GUID may contain zero bytes, which would otherwise end
// the string early.
std::string GuidKey(const EFI_GUID *Guid) { return std::string(reinterpret_cast<const char *>(Guid), sizeof(*Guid)); }

FakeFirmware::FakeFirmware() {
  BootServices.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  BootServices.OpenProtocol = FakeOpenProtocol;
  BootServices.LocateProtocol = FakeLocateProtocol;
  BootServices.CheckEvent = FakeCheckEvent;
  BootServices.AllocatePool = FakeAllocatePool;
  BootServices.FreePool = FakeFreePool;
  SystemTable.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  SystemTable.BootServices = &BootServices;
  // Set before ServicesLibInit, so that the services already work if they are called from there.
  mActive = this;
  ServicesLibInit(ImageHandle, &SystemTable);
}

FakeFirmware::~FakeFirmware() {
  for (VOID *Buffer : LivePool) {
    std::free(Buffer);
  }
  ServicesLibInit(nullptr, nullptr);
  mActive = nullptr;
}
