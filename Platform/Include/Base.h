// Base types, status codes, GUIDs and little helpers shared by every build.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

// Gives every build the same fixed-width types, EFI status codes, GUID and time layouts, and page
// and signature arithmetic. Static asserts pin the sizes and offsets that binary interfaces rely
// on, so a target that lays them out differently fails to compile. The templates at the end move
// values to and from addresses of any alignment.
typedef uint8_t UINT8;
typedef int8_t INT8;
typedef uint16_t UINT16;
typedef int16_t INT16;
typedef uint32_t UINT32;
typedef int32_t INT32;
typedef uint64_t UINT64;
typedef int64_t INT64;
typedef uintptr_t UINTN;
typedef intptr_t INTN;
// A plain byte, not bool: a value such as 2 is kept as it is, counts as true in a condition, yet
// differs from TRUE in a comparison.
typedef unsigned char BOOLEAN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;

static_assert(sizeof(UINTN) == 8, "64-bit targets only");
static_assert(sizeof(CHAR16) == 2, "CHAR16 is UTF-16");

#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)

#if defined(__x86_64__)
// UEFI on x86-64 uses the Microsoft calling convention. Functions stored in EFI tables and the
// pointer types that call them must both carry this, or arguments arrive in the wrong registers.
#define EFIAPI __attribute__((ms_abi))
#else
#define EFIAPI
#endif

#define IN
#define OUT
#define OPTIONAL
#define CONST const

#define PACKED __attribute__((packed))

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;
typedef UINT64 EFI_LBA;

#define MAX_BIT (1ULL << 63)
#define ENCODE_ERROR(Code) ((EFI_STATUS)(MAX_BIT | (Code)))
#define ENCODE_WARNING(Code) ((EFI_STATUS)(Code))
// The cast makes bit 63 the sign. EFI_UNSUPPORTED is 0x8000000000000003 and so negative, while
// success and the warnings are not errors.
#define EFI_ERROR(Status) (((INTN)(EFI_STATUS)(Status)) < 0)

#define EFI_SUCCESS 0ULL
#define EFI_LOAD_ERROR ENCODE_ERROR(1)
#define EFI_INVALID_PARAMETER ENCODE_ERROR(2)
#define EFI_UNSUPPORTED ENCODE_ERROR(3)
#define EFI_BAD_BUFFER_SIZE ENCODE_ERROR(4)
#define EFI_BUFFER_TOO_SMALL ENCODE_ERROR(5)
#define EFI_NOT_READY ENCODE_ERROR(6)
#define EFI_DEVICE_ERROR ENCODE_ERROR(7)
#define EFI_WRITE_PROTECTED ENCODE_ERROR(8)
#define EFI_OUT_OF_RESOURCES ENCODE_ERROR(9)
#define EFI_VOLUME_CORRUPTED ENCODE_ERROR(10)
#define EFI_VOLUME_FULL ENCODE_ERROR(11)
#define EFI_NO_MEDIA ENCODE_ERROR(12)
#define EFI_MEDIA_CHANGED ENCODE_ERROR(13)
#define EFI_NOT_FOUND ENCODE_ERROR(14)
#define EFI_ACCESS_DENIED ENCODE_ERROR(15)
#define EFI_NO_RESPONSE ENCODE_ERROR(16)
#define EFI_NO_MAPPING ENCODE_ERROR(17)
#define EFI_TIMEOUT ENCODE_ERROR(18)
#define EFI_NOT_STARTED ENCODE_ERROR(19)
#define EFI_ALREADY_STARTED ENCODE_ERROR(20)
#define EFI_ABORTED ENCODE_ERROR(21)
#define EFI_ICMP_ERROR ENCODE_ERROR(22)
#define EFI_TFTP_ERROR ENCODE_ERROR(23)
#define EFI_PROTOCOL_ERROR ENCODE_ERROR(24)
#define EFI_INCOMPATIBLE_VERSION ENCODE_ERROR(25)
#define EFI_SECURITY_VIOLATION ENCODE_ERROR(26)
#define EFI_CRC_ERROR ENCODE_ERROR(27)
#define EFI_END_OF_MEDIA ENCODE_ERROR(28)
// The numbering jumps from 28 to 31. These values are fixed by the UEFI specification and must not
// be closed up.
#define EFI_END_OF_FILE ENCODE_ERROR(31)
#define EFI_INVALID_LANGUAGE ENCODE_ERROR(32)
#define EFI_COMPROMISED_DATA ENCODE_ERROR(33)
#define EFI_IP_ADDRESS_CONFLICT ENCODE_ERROR(34)
#define EFI_HTTP_ERROR ENCODE_ERROR(35)

// Warnings reuse the small numbers of the errors and differ only in bit 63: this one is 1,
// EFI_LOAD_ERROR is 0x8000000000000001.
#define EFI_WARN_UNKNOWN_GLYPH ENCODE_WARNING(1)
#define EFI_WARN_DELETE_FAILURE ENCODE_WARNING(2)
#define EFI_WARN_WRITE_FAILURE ENCODE_WARNING(3)
#define EFI_WARN_BUFFER_TOO_SMALL ENCODE_WARNING(4)
#define EFI_WARN_STALE_DATA ENCODE_WARNING(5)
#define EFI_WARN_FILE_SYSTEM ENCODE_WARNING(6)
#define EFI_WARN_RESET_REQUIRED ENCODE_WARNING(7)

typedef struct {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
} EFI_GUID;
static_assert(sizeof(EFI_GUID) == 16, "EFI_GUID layout");

typedef struct {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
} EFI_TIME;
static_assert(sizeof(EFI_TIME) == 16, "EFI_TIME layout");
// Lies outside the valid offsets of -1440 to 1440 minutes, so it cannot be mistaken for a real
// time zone.
#define EFI_UNSPECIFIED_TIMEZONE 0x07FF
static_assert(offsetof(EFI_TIME, Nanosecond) == 8, "EFI_TIME layout");
static_assert(offsetof(EFI_TIME, TimeZone) == 12, "EFI_TIME layout");

// Needs a true array; a pointer, including an array parameter, compiles but gives a wrong count.
#define ARRAY_SIZE(Array) (sizeof(Array) / sizeof((Array)[0]))
// The first character goes into the lowest byte, so a little-endian dump shows the letters in
// order: 'A', 'B' gives 0x4241.
#define SIGNATURE_16(A, B) ((UINT16)((A) | ((B) << 8)))
#define SIGNATURE_32(A, B, C, D) ((UINT32)(SIGNATURE_16(A, B) | ((UINT32)SIGNATURE_16(C, D) << 16)))
#define SIGNATURE_64(A, B, C, D, E, F, G, H) \
  ((UINT64)SIGNATURE_32(A, B, C, D) | ((UINT64)SIGNATURE_32(E, F, G, H) << 32))

#define EFI_PAGE_SIZE 0x1000
// Rounds up: 0 gives 0, 1 and 0x1000 give 1, 0x1001 gives 2. Size must leave room for adding 0xFFF
// without wrapping.
#define EFI_SIZE_TO_PAGES(Size) (((Size) + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE)
#define EFI_PAGES_TO_SIZE(Pages) ((Pages) * EFI_PAGE_SIZE)

// Unaligned little-endian field access: every SMBIOS and mailbox field is read this way.
template <typename T>
static inline T ReadUnaligned(const VOID *Address) {
  // Copying bytes avoids the misaligned access and aliasing trouble of a pointer cast. T must be
  // trivially copyable, with sizeof(T) bytes readable at Address.
  T Value;
  __builtin_memcpy(&Value, Address, sizeof(T));
  return Value;
}

// T is deduced from Value, so a bare literal 1 stores four bytes. Cast the value or name T to
// match the field's width.
template <typename T>
static inline VOID WriteUnaligned(VOID *Address, T Value) {
  __builtin_memcpy(Address, &Value, sizeof(T));
}
