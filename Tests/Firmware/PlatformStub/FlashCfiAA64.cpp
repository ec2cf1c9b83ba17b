// QEMU virt's flash bank 0 through CFI: two x16 parts side by side on a 32-bit bus, Intel command set.
// Every command goes to both parts at once (the code in each 16-bit lane) and every status holds both;
// the bank is read and written only in aligned 32-bit words, as uncached device memory must be.
#include "FlashPart.h"

#include "Pi/PiDxe.h"
#include "PrintLib.h"
#include "ServicesLib.h"

namespace {

// The window the virt machine gives bank 0; the part's own size comes from its query.
constexpr UINT64 kBankBase = 0;
constexpr UINT64 kBankWindow = 0x4000000;

constexpr UINT32 Command(UINT32 Code) { return Code | (Code << 16); }
constexpr UINT32 kReadArray = Command(0xFF);
constexpr UINT32 kClearStatus = Command(0x50);
constexpr UINT32 kBlockErase = Command(0x20);
constexpr UINT32 kConfirm = Command(0xD0);
constexpr UINT32 kBufferedProgram = Command(0xE8);
constexpr UINT32 kQuery = Command(0x98);
constexpr UINT32 kReady = Command(0x80);
// Block locked, VPP low, program error, erase error.
constexpr UINT32 kErrors = Command(0x3A);
constexpr UINT32 kLocked = Command(0x02);
constexpr UINTN kPollMicroseconds = 10;
constexpr UINTN kEraseTimeout = 5000000;
constexpr UINTN kProgramTimeout = 100000;

typedef struct {
  UINT64 WriteBuffer;  // bytes of one buffered program for the bank
} CFI_BANK;

CFI_BANK mBank;

// Device memory takes no compiler-made accesses: one aligned 32-bit load or store each.
UINT32 BankRead(UINT64 Offset) {
  UINT32 Value;
  const UINTN Address = (UINTN)(kBankBase + Offset);
  __asm__ volatile("ldr %w0, [%1]" : "=r"(Value) : "r"(Address) : "memory");
  return Value;
}

VOID BankWrite(UINT64 Offset, UINT32 Value) {
  const UINTN Address = (UINTN)(kBankBase + Offset);
  __asm__ volatile("str %w0, [%1]" : : "r"(Value), "r"(Address) : "memory");
}

// Polls the status until both parts are ready: EFI_TIMEOUT when they stay busy.
EFI_STATUS PollReady(UINT64 Offset, UINTN Timeout, UINT32 *Status) {
  for (UINTN Waited = 0;; Waited += kPollMicroseconds) {
    *Status = BankRead(Offset);
    if ((*Status & kReady) == kReady) {
      return EFI_SUCCESS;
    }
    if (Waited >= Timeout) {
      return EFI_TIMEOUT;
    }
    gBS->Stall(kPollMicroseconds);
  }
}

// The end of an erase or program: its outcome from the status, and the array readable again.
EFI_STATUS Finish(UINT64 Offset, UINTN Timeout) {
  UINT32 Status = 0;
  EFI_STATUS Result = PollReady(Offset, Timeout, &Status);
  if (!EFI_ERROR(Result) && (Status & kErrors) != 0) {
    BankWrite(Offset, kClearStatus);
    Result = (Status & kLocked) != 0 ? EFI_WRITE_PROTECTED : EFI_DEVICE_ERROR;
  }
  BankWrite(Offset, kReadArray);
  return Result;
}

EFI_STATUS CfiRead(STUB_FLASH_PART *Part, UINT64 Offset, VOID *Buffer, UINT64 Size) {
  (VOID)Part;
  UINT8 *Out = (UINT8 *)Buffer;
  UINT64 Position = Offset;
  const UINT64 End = Offset + Size;
  while (Position < End) {
    const UINT64 Word = Position & ~3ULL;
    const UINT32 Value = BankRead(Word);
    for (UINT64 Byte = Position - Word; Byte < sizeof(Value) && Position < End; Byte++, Position++) {
      *Out++ = (UINT8)(Value >> (8 * Byte));
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS CfiEraseSector(STUB_FLASH_PART *Part, UINT64 Sector) {
  (VOID)Part;
  BankWrite(Sector, kBlockErase);
  BankWrite(Sector, kConfirm);
  return Finish(Sector, kEraseTimeout);
}

// One buffered program: whole words inside one write-buffer window.
EFI_STATUS ProgramWindow(UINT64 Offset, const UINT8 *Data, UINT64 Size) {
  // The status after the command says when the write buffer is free.
  BankWrite(Offset, kBufferedProgram);
  UINT32 Status = 0;
  if (EFI_ERROR(PollReady(Offset, kProgramTimeout, &Status))) {
    BankWrite(Offset, kReadArray);
    return EFI_TIMEOUT;
  }
  // Each part counts its own 16-bit words, less one.
  const UINT32 Words = (UINT32)(Size / sizeof(UINT32));
  BankWrite(Offset, Command(Words - 1));
  for (UINT32 Index = 0; Index < Words; Index++) {
    const UINT8 *Bytes = Data + Index * sizeof(UINT32);
    BankWrite(Offset + Index * sizeof(UINT32),
              (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24));
  }
  BankWrite(Offset, kConfirm);
  return Finish(Offset, kProgramTimeout);
}

EFI_STATUS CfiProgram(STUB_FLASH_PART *Part, UINT64 Offset, const VOID *Data, UINT64 Size) {
  (VOID)Part;
  const UINT8 *Bytes = (const UINT8 *)Data;
  for (UINT64 Done = 0; Done < Size;) {
    const UINT64 Room = mBank.WriteBuffer - (Offset + Done) % mBank.WriteBuffer;
    const UINT64 Piece = Size - Done < Room ? Size - Done : Room;
    EFI_STATUS Status = ProgramWindow(Offset + Done, Bytes + Done, Piece);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Done += Piece;
  }
  return EFI_SUCCESS;
}

// AAVMF leaves the bank out of the memory map: without a mapping the first access faults.
EFI_STATUS MapBank(VOID) {
  EFI_GUID DxeServicesGuid = DXE_SERVICES_TABLE_GUID;
  EFI_DXE_SERVICES *Dxe = nullptr;
  EFI_STATUS Status = EfiGetSystemConfigurationTable(&DxeServicesGuid, (VOID **)&Dxe);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR Descriptor;
  Status = Dxe->GetMemorySpaceDescriptor(kBankBase, &Descriptor);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Descriptor.GcdMemoryType == EfiGcdMemoryTypeNonExistent) {
    Status = Dxe->AddMemorySpace(EfiGcdMemoryTypeMemoryMappedIo, kBankBase, kBankWindow, EFI_MEMORY_UC);
  } else if (Descriptor.GcdMemoryType != EfiGcdMemoryTypeMemoryMappedIo ||
             Descriptor.BaseAddress + Descriptor.Length < kBankBase + kBankWindow) {
    // Something else lives there: this is not the virt machine's bank.
    Status = EFI_ACCESS_DENIED;
  }
  if (!EFI_ERROR(Status)) {
    Status = Dxe->SetMemorySpaceAttributes(kBankBase, kBankWindow, EFI_MEMORY_UC);
  }
  return Status;
}

UINT32 QueryByte(UINT32 Index, BOOLEAN *Same) {
  const UINT32 Value = BankRead((UINT64)Index * sizeof(UINT32));
  // Both parts answer alike, each in the low byte of its lane.
  *Same = *Same && (Value & 0xFFFF) == (Value >> 16) && (Value & 0xFF00) == 0;
  return Value & 0xFF;
}

}  // namespace

EFI_STATUS StubCfiPartOpen(STUB_FLASH_PART *Part) {
  EFI_STATUS Status = MapBank();
  if (EFI_ERROR(Status)) {
    Print(u"VornPlatformStub: flash bank at %lx not mapped: %r\n", kBankBase, Status);
    return Status;
  }
  BankWrite(0x55 * sizeof(UINT32), kQuery);
  BOOLEAN Same = TRUE;
  const BOOLEAN Qry = QueryByte(0x10, &Same) == 'Q' && QueryByte(0x11, &Same) == 'R' && QueryByte(0x12, &Same) == 'Y';
  const UINT32 CommandSet = QueryByte(0x13, &Same) | (QueryByte(0x14, &Same) << 8);
  const UINT32 SizeShift = QueryByte(0x27, &Same);
  const UINT32 BufferShift = QueryByte(0x2A, &Same) | (QueryByte(0x2B, &Same) << 8);
  const UINT32 Regions = QueryByte(0x2C, &Same);
  const UINT32 Sectors = (QueryByte(0x2D, &Same) | (QueryByte(0x2E, &Same) << 8)) + 1;
  const UINT64 SectorSize = (UINT64)(QueryByte(0x2F, &Same) | (QueryByte(0x30, &Same) << 8)) * 256 * 2;
  BankWrite(0, kClearStatus);
  BankWrite(0, kReadArray);
  // Intel command set, one region of uniform sectors, sizes the layer and the window take.
  if (!Qry || !Same || CommandSet != 1 || Regions != 1 || SizeShift > 26 || BufferShift < 2 || BufferShift > 16 ||
      SectorSize < STUB_FLASH_BLOCK || SectorSize > STUB_FLASH_MAX_SECTOR || (SectorSize & (SectorSize - 1)) != 0 ||
      (UINT64)Sectors * SectorSize != 2ULL << SizeShift || (2ULL << SizeShift) > kBankWindow) {
    return EFI_NOT_FOUND;
  }
  mBank.WriteBuffer = 2ULL << BufferShift;
  Part->Size = 2ULL << SizeShift;
  Part->SectorSize = (UINT32)SectorSize;
  Part->Read = CfiRead;
  Part->EraseSector = CfiEraseSector;
  Part->Program = CfiProgram;
  Part->Context = &mBank;
  return EFI_SUCCESS;
}
