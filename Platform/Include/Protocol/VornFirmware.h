// Firmware components outside the tools that the tools and the driver call:
// the password service, the flash protocol of the AArch64 firmware, the SMM flash access and the PnP
// SMBIOS service of the driver.
#pragma once

#include "../Uefi.h"

// SystemPasswordProtocol: functions without a protocol pointer. Slots 0, 1 and 5 are not called.
typedef EFI_STATUS(EFIAPI *SYSTEM_PASSWORD_RESERVED)(VOID);
typedef BOOLEAN(EFIAPI *SYSTEM_PASSWORD_IS_SET)(UINTN PasswordType);
typedef BOOLEAN(EFIAPI *SYSTEM_PASSWORD_VERIFY)(UINTN PasswordType, CHAR16 *Password, UINTN Reserved);
typedef EFI_STATUS(EFIAPI *SYSTEM_PASSWORD_CLEAR)(UINTN PasswordType);
typedef EFI_STATUS(EFIAPI *SYSTEM_PASSWORD_PREPARE)(UINTN Value);

#define SYSTEM_PASSWORD_ADMIN 0
#define SYSTEM_PASSWORD_POWERON 1

typedef struct {
  SYSTEM_PASSWORD_RESERVED Reserved0;
  SYSTEM_PASSWORD_RESERVED Reserved1;
  SYSTEM_PASSWORD_IS_SET IsPasswordSet;
  SYSTEM_PASSWORD_VERIFY VerifyPassword;
  SYSTEM_PASSWORD_CLEAR ClearPassword;
  SYSTEM_PASSWORD_RESERVED Reserved5;
  SYSTEM_PASSWORD_PREPARE Prepare;
} SYSTEM_PASSWORD_PROTOCOL;
static_assert(offsetof(SYSTEM_PASSWORD_PROTOCOL, Prepare) == 6 * 8, "password protocol slots");

// The AArch64 firmware's flash protocol (gVornSmiFlashProtocolGuid): every function takes the protocol
// first. Offsets are flash offsets (byte n of an image belongs at offset n); slots 0 to 4, 6 and 10 are
// not called.
struct VORN_SMI_FLASH_PROTOCOL;
typedef EFI_STATUS(EFIAPI *VORN_SMI_FLASH_UNUSED)(VORN_SMI_FLASH_PROTOCOL *This);
// Writes the regions the image's own BiosInfo table names, as BiosUpdateOptions says.
typedef EFI_STATUS(EFIAPI *VORN_SMI_FLASH_DEFAULT_UPDATE)(VORN_SMI_FLASH_PROTOCOL *This, VOID *Image, UINT64 ImageSize);
typedef EFI_STATUS(EFIAPI *VORN_SMI_FLASH_READ)(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, VOID *Buffer, UINT32 Size);
// Sets the range to FFh.
typedef EFI_STATUS(EFIAPI *VORN_SMI_FLASH_ERASE)(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, UINT32 Size);
// Programs bytes that are erased; sizes are multiples of 4.
typedef EFI_STATUS(EFIAPI *VORN_SMI_FLASH_WRITE)(VORN_SMI_FLASH_PROTOCOL *This, UINT32 Offset, VOID *Buffer, UINT32 Size);
// An error when the image must not be written to this machine (the BIOS id unless BiosUpdateOptions
// says skip); Reserved is 0.
typedef EFI_STATUS(EFIAPI *VORN_SMI_FLASH_BIOS_CHECK)(VORN_SMI_FLASH_PROTOCOL *This, VOID *Image, UINT64 ImageSize,
                                                     UINTN Reserved);
struct VORN_SMI_FLASH_PROTOCOL {
  VORN_SMI_FLASH_UNUSED Unused0;
  VORN_SMI_FLASH_UNUSED Unused1;
  VORN_SMI_FLASH_UNUSED Unused2;
  VORN_SMI_FLASH_UNUSED Unused3;
  VORN_SMI_FLASH_UNUSED Unused4;
  VORN_SMI_FLASH_DEFAULT_UPDATE DefaultUpdate;
  VORN_SMI_FLASH_UNUSED Unused6;
  VORN_SMI_FLASH_READ FlashRead;
  VORN_SMI_FLASH_ERASE FlashErase;
  VORN_SMI_FLASH_WRITE FlashWrite;
  VORN_SMI_FLASH_UNUSED Unused10;
  VORN_SMI_FLASH_BIOS_CHECK BiosCheck;
};
static_assert(offsetof(VORN_SMI_FLASH_PROTOCOL, DefaultUpdate) == 5 * sizeof(VOID *), "flash protocol slots");
static_assert(offsetof(VORN_SMI_FLASH_PROTOCOL, FlashRead) == 7 * sizeof(VOID *), "flash protocol slots");
static_assert(offsetof(VORN_SMI_FLASH_PROTOCOL, FlashWrite) == 9 * sizeof(VOID *), "flash protocol slots");
static_assert(offsetof(VORN_SMI_FLASH_PROTOCOL, BiosCheck) == 11 * sizeof(VOID *), "flash protocol slots");

// SmmFlashAccessProtocol: two unused slots, then Read, Write and Erase (the third to fifth pointers).
struct SMM_FLASH_ACCESS_PROTOCOL;
typedef EFI_STATUS(EFIAPI *SMM_FLASH_UNUSED)(VOID);
typedef EFI_STATUS(EFIAPI *SMM_FLASH_READ)(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, VOID *Buffer,
                                          UINTN *Size, UINTN Flag);
typedef EFI_STATUS(EFIAPI *SMM_FLASH_WRITE)(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, VOID *Buffer,
                                           UINTN ByteCount, UINTN Flag);
typedef EFI_STATUS(EFIAPI *SMM_FLASH_ERASE)(SMM_FLASH_ACCESS_PROTOCOL *This, UINTN Address, UINTN ByteCount,
                                           UINTN Flag);
struct SMM_FLASH_ACCESS_PROTOCOL {
  SMM_FLASH_UNUSED Unused0;
  SMM_FLASH_UNUSED Unused1;
  SMM_FLASH_READ Read;
  SMM_FLASH_WRITE Write;
  SMM_FLASH_ERASE Erase;
};
static_assert(offsetof(SMM_FLASH_ACCESS_PROTOCOL, Read) == 2 * sizeof(VOID *), "SMM flash access slots");
static_assert(offsetof(SMM_FLASH_ACCESS_PROTOCOL, Write) == 3 * sizeof(VOID *), "SMM flash access slots");
static_assert(offsetof(SMM_FLASH_ACCESS_PROTOCOL, Erase) == 4 * sizeof(VOID *), "SMM flash access slots");
static_assert(sizeof(SMM_FLASH_ACCESS_PROTOCOL) == 5 * sizeof(VOID *), "SMM flash access slots");

// PnpSmbiosServiceProtocol, offered by PnpDmiSmm to other SMM code.
struct PNP_SMBIOS_SERVICE_PROTOCOL;
typedef EFI_STATUS(EFIAPI *PNP_SMBIOS_RESERVED)(PNP_SMBIOS_SERVICE_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *PNP_SMBIOS_GET_STRUCTURE)(PNP_SMBIOS_SERVICE_PROTOCOL *This, VOID *ParameterBlock);
typedef EFI_STATUS(EFIAPI *PNP_SMBIOS_SET_STRUCTURE)(PNP_SMBIOS_SERVICE_PROTOCOL *This, VOID *ChangeBuffer,
                                                    UINT8 Control);
typedef EFI_STATUS(EFIAPI *PNP_SMBIOS_GET_STRUCTURE_BY_TYPE)(PNP_SMBIOS_SERVICE_PROTOCOL *This,
                                                            VOID *ParameterBlock);
struct PNP_SMBIOS_SERVICE_PROTOCOL {
  PNP_SMBIOS_RESERVED Reserved;
  PNP_SMBIOS_GET_STRUCTURE GetStructure;
  PNP_SMBIOS_SET_STRUCTURE SetStructure;
  PNP_SMBIOS_GET_STRUCTURE_BY_TYPE GetStructureByType;
};
