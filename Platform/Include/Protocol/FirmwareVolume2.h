// EFI_FIRMWARE_VOLUME2_PROTOCOL: file and section access to one firmware volume, in the slot order of
// the PI specification (volume 3).
#pragma once

#include "../Uefi.h"

typedef UINT64 EFI_FV_ATTRIBUTES;
typedef UINT32 EFI_FV_FILE_ATTRIBUTES;
typedef UINT32 EFI_FV_WRITE_POLICY;
typedef UINT8 EFI_FV_FILETYPE;
typedef UINT8 EFI_SECTION_TYPE;

#define EFI_FV_FILETYPE_ALL 0x00
#define EFI_FV_FILETYPE_RAW 0x01
#define EFI_FV_FILETYPE_FREEFORM 0x02
#define EFI_FV_FILETYPE_DRIVER 0x07
#define EFI_FV_FILETYPE_APPLICATION 0x09

#define EFI_SECTION_PE32 0x10
#define EFI_SECTION_USER_INTERFACE 0x15
#define EFI_SECTION_RAW 0x19

// The common head of a section in a file's section stream; Size counts the head (24 bits).
typedef struct PACKED {
  UINT8 Size[3];
  EFI_SECTION_TYPE Type;
} EFI_COMMON_SECTION_HEADER;
static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4, "section head");

typedef struct {
  EFI_GUID *NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID *Buffer;
  UINT32 BufferSize;
} EFI_FV_WRITE_FILE_DATA;

struct EFI_FIRMWARE_VOLUME2_PROTOCOL;
typedef EFI_FIRMWARE_VOLUME2_PROTOCOL FV2;

typedef EFI_STATUS(EFIAPI *EFI_FV_GET_ATTRIBUTES)(const FV2 *This, EFI_FV_ATTRIBUTES *FvAttributes);
typedef EFI_STATUS(EFIAPI *EFI_FV_SET_ATTRIBUTES)(const FV2 *This, EFI_FV_ATTRIBUTES *FvAttributes);
typedef EFI_STATUS(EFIAPI *EFI_FV_READ_FILE)(const FV2 *This, const EFI_GUID *NameGuid, VOID **Buffer,
                                            UINTN *BufferSize, EFI_FV_FILETYPE *FoundType,
                                            EFI_FV_FILE_ATTRIBUTES *FileAttributes, UINT32 *AuthenticationStatus);
// *Buffer NULL: the volume allocates a pool buffer that the caller frees. A buffer of the caller's that is
// too small gets what fits and EFI_WARN_BUFFER_TOO_SMALL. SectionInstance counts from 0.
typedef EFI_STATUS(EFIAPI *EFI_FV_READ_SECTION)(const FV2 *This, const EFI_GUID *NameGuid,
                                               EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer,
                                               UINTN *BufferSize, UINT32 *AuthenticationStatus);
typedef EFI_STATUS(EFIAPI *EFI_FV_WRITE_FILE)(const FV2 *This, UINT32 NumberOfFiles, EFI_FV_WRITE_POLICY WritePolicy,
                                             EFI_FV_WRITE_FILE_DATA *FileData);
// Key: KeySize bytes, zero for the first file.
typedef EFI_STATUS(EFIAPI *EFI_FV_GET_NEXT_FILE)(const FV2 *This, VOID *Key, EFI_FV_FILETYPE *FileType,
                                                EFI_GUID *NameGuid, EFI_FV_FILE_ATTRIBUTES *Attributes,
                                                UINTN *Size);
typedef EFI_STATUS(EFIAPI *EFI_FV_GET_INFO)(const FV2 *This, const EFI_GUID *InformationType, UINTN *BufferSize,
                                           VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FV_SET_INFO)(const FV2 *This, const EFI_GUID *InformationType, UINTN BufferSize,
                                           const VOID *Buffer);

struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
  EFI_FV_GET_ATTRIBUTES GetVolumeAttributes;
  EFI_FV_SET_ATTRIBUTES SetVolumeAttributes;
  EFI_FV_READ_FILE ReadFile;
  EFI_FV_READ_SECTION ReadSection;
  EFI_FV_WRITE_FILE WriteFile;
  EFI_FV_GET_NEXT_FILE GetNextFile;
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  EFI_FV_GET_INFO GetInfo;
  EFI_FV_SET_INFO SetInfo;
};
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadSection) == 3 * 8, "firmware volume slot order");
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, KeySize) == 6 * 8, "firmware volume slot order");
static_assert(offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ParentHandle) == 7 * 8, "firmware volume slot order");
static_assert(sizeof(EFI_FIRMWARE_VOLUME2_PROTOCOL) == 10 * 8, "firmware volume slot count");
