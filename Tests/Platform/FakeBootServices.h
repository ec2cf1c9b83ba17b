// A boot services table with just what the library calls: protocols on the image handle,
// located protocols, CheckEvent and a pool that can be made to fail.
#pragma once

#include <map>
#include <set>
#include <string>

#include "Uefi.h"

struct FakeFirmware {
  EFI_SYSTEM_TABLE SystemTable{};
  EFI_BOOT_SERVICES BootServices{};
  EFI_HANDLE ImageHandle = reinterpret_cast<EFI_HANDLE>(0x1000);

  // Protocols OpenProtocol finds on ImageHandle, and the status it gives for a missing one.
  std::map<std::string, VOID *> HandleProtocols;
  std::map<std::string, EFI_STATUS> OpenFailure;
  // Protocols LocateProtocol finds.
  std::map<std::string, VOID *> Protocols;
  std::map<EFI_EVENT, EFI_STATUS> EventStatus;
  BOOLEAN PoolFails = FALSE;
  std::set<VOID *> LivePool;
  UINTN OpenCalls = 0;
  UINTN LocateCalls = 0;

  // Becomes the active fake and runs ServicesLibInit on its system table.
  FakeFirmware();
  ~FakeFirmware();
  FakeFirmware(const FakeFirmware &) = delete;
  FakeFirmware &operator=(const FakeFirmware &) = delete;
};

std::string GuidKey(const EFI_GUID *Guid);
