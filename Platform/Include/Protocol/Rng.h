// EFI_RNG_PROTOCOL: the firmware's random number source.
#pragma once

#include "../Uefi.h"

// Offers random bytes by algorithm GUID: GetInfo lists the supported GUIDs, its size being in
// bytes, and GetRNG fills RNGValue, with a null algorithm selecting the firmware's default.
typedef EFI_GUID EFI_RNG_ALGORITHM;
struct EFI_RNG_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_RNG_GET_INFO)(EFI_RNG_PROTOCOL *This, UINTN *RNGAlgorithmListSize,
                                            EFI_RNG_ALGORITHM *RNGAlgorithmList);
typedef EFI_STATUS(EFIAPI *EFI_RNG_GET_RNG)(EFI_RNG_PROTOCOL *This, EFI_RNG_ALGORITHM *RNGAlgorithm,
                                           UINTN RNGValueLength, UINT8 *RNGValue);
struct EFI_RNG_PROTOCOL {
  EFI_RNG_GET_INFO GetInfo;
  EFI_RNG_GET_RNG GetRNG;
};
