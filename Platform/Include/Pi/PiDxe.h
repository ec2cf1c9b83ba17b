// The PI DXE services a driver needs to reach a device the firmware left out of its memory map: the
// DXE services table (from the system configuration table) with the global coherency domain (GCD)
// memory services, in the slot order of the PI specification.
#pragma once

#include "../Uefi.h"

#define DXE_SERVICES_TABLE_GUID \
  {0x05AD34BA, 0x6F02, 0x4214, {0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9}}

#define EFI_MEMORY_UC 0x0000000000000001ULL
#define EFI_MEMORY_RUNTIME 0x8000000000000000ULL

typedef enum {
  EfiGcdMemoryTypeNonExistent,
  EfiGcdMemoryTypeReserved,
  EfiGcdMemoryTypeSystemMemory,
  EfiGcdMemoryTypeMemoryMappedIo,
  EfiGcdMemoryTypePersistent,
  EfiGcdMemoryTypeMoreReliable,
  EfiGcdMemoryTypeMaximum
} EFI_GCD_MEMORY_TYPE;

typedef struct {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  UINT64 Capabilities;
  UINT64 Attributes;
  EFI_GCD_MEMORY_TYPE GcdMemoryType;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
} EFI_GCD_MEMORY_SPACE_DESCRIPTOR;
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, GcdMemoryType) == 32, "GCD descriptor layout");
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, ImageHandle) == 40, "GCD descriptor layout");

typedef EFI_STATUS(EFIAPI *EFI_ADD_MEMORY_SPACE)(EFI_GCD_MEMORY_TYPE GcdMemoryType, EFI_PHYSICAL_ADDRESS BaseAddress,
                                                UINT64 Length, UINT64 Capabilities);
typedef EFI_STATUS(EFIAPI *EFI_GET_MEMORY_SPACE_DESCRIPTOR)(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                           EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor);
typedef EFI_STATUS(EFIAPI *EFI_SET_MEMORY_SPACE_ATTRIBUTES)(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                                           UINT64 Attributes);
// Slots this code never calls keep their place.
typedef EFI_STATUS(EFIAPI *EFI_DXE_SERVICE_UNUSED)(VOID);

typedef struct {
  EFI_TABLE_HEADER Hdr;
  EFI_ADD_MEMORY_SPACE AddMemorySpace;
  EFI_DXE_SERVICE_UNUSED AllocateMemorySpace;
  EFI_DXE_SERVICE_UNUSED FreeMemorySpace;
  EFI_DXE_SERVICE_UNUSED RemoveMemorySpace;
  EFI_GET_MEMORY_SPACE_DESCRIPTOR GetMemorySpaceDescriptor;
  EFI_SET_MEMORY_SPACE_ATTRIBUTES SetMemorySpaceAttributes;
  EFI_DXE_SERVICE_UNUSED GetMemorySpaceMap;
  EFI_DXE_SERVICE_UNUSED AddIoSpace;
  EFI_DXE_SERVICE_UNUSED AllocateIoSpace;
  EFI_DXE_SERVICE_UNUSED FreeIoSpace;
  EFI_DXE_SERVICE_UNUSED RemoveIoSpace;
  EFI_DXE_SERVICE_UNUSED GetIoSpaceDescriptor;
  EFI_DXE_SERVICE_UNUSED GetIoSpaceMap;
  EFI_DXE_SERVICE_UNUSED Dispatch;
  EFI_DXE_SERVICE_UNUSED Schedule;
  EFI_DXE_SERVICE_UNUSED Trust;
  EFI_DXE_SERVICE_UNUSED ProcessFirmwareVolume;
  EFI_DXE_SERVICE_UNUSED SetMemorySpaceCapabilities;
} EFI_DXE_SERVICES;
static_assert(offsetof(EFI_DXE_SERVICES, AddMemorySpace) == 24, "DXE services slots");
static_assert(offsetof(EFI_DXE_SERVICES, SetMemorySpaceAttributes) == 24 + 5 * sizeof(VOID *), "DXE services slots");
static_assert(sizeof(EFI_DXE_SERVICES) == 24 + 18 * sizeof(VOID *), "DXE services slots");
