// The PI SMM pieces a software-SMI driver needs: SMM system table, SW dispatch 2,
// SMM CPU save state, SMM access (SMRAM map), SMM base 2 and the ready-to-lock notification.
#pragma once

#include "../Uefi.h"

#define SMM_SMST_SIGNATURE SIGNATURE_32('S', 'M', 'S', 'T')

// What a root SMI handler returns for an SMI that was not its own.
#define EFI_INTERRUPT_PENDING ENCODE_ERROR(0)

struct EFI_SMM_SYSTEM_TABLE2;

// ---- SMM CPU I/O 2 ----
typedef enum {
  // The values are powers of two: one element takes 1 << Width bytes, so SMM_IO_UINT32 (2) means 4
  // bytes.
  SMM_IO_UINT8 = 0,
  SMM_IO_UINT16 = 1,
  SMM_IO_UINT32 = 2,
  SMM_IO_UINT64 = 3
} EFI_SMM_IO_WIDTH;

struct EFI_SMM_CPU_IO2_PROTOCOL;
// Count is in elements of Width, not bytes: SMM_IO_UINT32 with Count 3 moves 12 bytes, and Buffer
// must hold them all.
typedef EFI_STATUS(EFIAPI *EFI_SMM_CPU_IO2)(const EFI_SMM_CPU_IO2_PROTOCOL *This, EFI_SMM_IO_WIDTH Width,
                                           UINT64 Address, UINTN Count, VOID *Buffer);
typedef struct {
  EFI_SMM_CPU_IO2 Read;
  EFI_SMM_CPU_IO2 Write;
} EFI_SMM_IO_ACCESS2;

// The system table embeds this structure by value, so This for a call through the table is the
// address of its SmmIo member.
struct EFI_SMM_CPU_IO2_PROTOCOL {
  EFI_SMM_IO_ACCESS2 Mem;
  EFI_SMM_IO_ACCESS2 Io;
};

// ---- SMM system table ----
typedef EFI_STATUS(EFIAPI *EFI_SMM_INSTALL_CONFIGURATION_TABLE2)(const EFI_SMM_SYSTEM_TABLE2 *SystemTable,
                                                                const EFI_GUID *Guid, VOID *Table,
                                                                UINTN TableSize);
typedef EFI_STATUS(EFIAPI *EFI_SMM_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
typedef EFI_STATUS(EFIAPI *EFI_SMM_FREE_POOL)(VOID *Buffer);
// Memory is read as well as written: it carries the upper limit for AllocateMaxAddress or the
// exact address for AllocateAddress, and returns the start of the range. Pages are 4 KiB.
typedef EFI_STATUS(EFIAPI *EFI_SMM_ALLOCATE_PAGES)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                                  UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory);
typedef EFI_STATUS(EFIAPI *EFI_SMM_FREE_PAGES)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
typedef VOID(EFIAPI *EFI_AP_PROCEDURE)(VOID *ProcedureArgument);
typedef EFI_STATUS(EFIAPI *EFI_SMM_STARTUP_THIS_AP)(EFI_AP_PROCEDURE Procedure, UINTN CpuNumber,
                                                   VOID *ProcArguments);
// Called in SMM when the watched protocol is installed. Interface and Handle identify that
// installation, so the callback needs no lookup of its own.
typedef EFI_STATUS(EFIAPI *EFI_SMM_NOTIFY_FN)(const EFI_GUID *Protocol, VOID *Interface, EFI_HANDLE Handle);
typedef EFI_STATUS(EFIAPI *EFI_SMM_REGISTER_PROTOCOL_NOTIFY)(const EFI_GUID *Protocol,
                                                            EFI_SMM_NOTIFY_FN Function, VOID **Registration);
typedef EFI_STATUS(EFIAPI *EFI_SMM_INTERFACE_MANAGE)(const EFI_GUID *HandlerType, const VOID *Context,
                                                    VOID *CommBuffer, UINTN *CommBufferSize);
// Receives the context and communication buffer of the SMI being handled. For a software SMI,
// CommBuffer points to an EFI_SMM_SW_CONTEXT.
typedef EFI_STATUS(EFIAPI *EFI_SMM_HANDLER_ENTRY_POINT2)(EFI_HANDLE DispatchHandle, const VOID *Context,
                                                        VOID *CommBuffer, UINTN *CommBufferSize);
typedef EFI_STATUS(EFIAPI *EFI_SMM_INTERRUPT_REGISTER)(EFI_SMM_HANDLER_ENTRY_POINT2 Handler,
                                                      const EFI_GUID *HandlerType, EFI_HANDLE *DispatchHandle);
typedef EFI_STATUS(EFIAPI *EFI_SMM_INTERRUPT_UNREGISTER)(EFI_HANDLE DispatchHandle);

// The SMM counterpart of the boot services. The protocol members reuse the boot service function
// types but work on the separate SMM handle database, so a protocol installed in one is not found
// through the other.
struct EFI_SMM_SYSTEM_TABLE2 {
  EFI_TABLE_HEADER Hdr;
  CHAR16 *SmmFirmwareVendor;
  UINT32 SmmFirmwareRevision;
  EFI_SMM_INSTALL_CONFIGURATION_TABLE2 SmmInstallConfigurationTable;
  EFI_SMM_CPU_IO2_PROTOCOL SmmIo;
  EFI_SMM_ALLOCATE_POOL SmmAllocatePool;
  EFI_SMM_FREE_POOL SmmFreePool;
  EFI_SMM_ALLOCATE_PAGES SmmAllocatePages;
  EFI_SMM_FREE_PAGES SmmFreePages;
  EFI_SMM_STARTUP_THIS_AP SmmStartupThisAp;
  // Index of the CPU running the current SMI code, below NumberOfCpus. It can differ from the CPU
  // that triggered a software SMI, which SwSmiCpuIndex reports.
  UINTN CurrentlyExecutingCpu;
  UINTN NumberOfCpus;
  // This array and CpuSaveState both run parallel to the CPU index and have NumberOfCpus entries:
  // one the size, the other the address of that CPU's save state.
  UINTN *CpuSaveStateSize;
  VOID **CpuSaveState;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE *SmmConfigurationTable;
  EFI_INSTALL_PROTOCOL_INTERFACE SmmInstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE SmmUninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL SmmHandleProtocol;
  EFI_SMM_REGISTER_PROTOCOL_NOTIFY SmmRegisterProtocolNotify;
  EFI_LOCATE_HANDLE SmmLocateHandle;
  EFI_LOCATE_PROTOCOL SmmLocateProtocol;
  EFI_SMM_INTERFACE_MANAGE SmiManage;
  EFI_SMM_INTERRUPT_REGISTER SmiHandlerRegister;
  EFI_SMM_INTERRUPT_UNREGISTER SmiHandlerUnRegister;
};
// 24 header bytes, an 8-byte pointer, a 4-byte revision with 4 bytes of padding and one function
// pointer come to 48.
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmIo) == 48, "SMST layout");
// Proves that SmmIo takes four pointers in place, 48 + 32 = 80; a pointer to the protocol would
// move every later slot.
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmAllocatePool) == 80, "SMST layout");
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, NumberOfCpus) == 128, "SMST layout");
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmLocateProtocol) == 208, "SMST layout");
static_assert(sizeof(EFI_SMM_SYSTEM_TABLE2) == 240, "SMST layout");

// ---- SMM base 2: how a driver finds the SMST ----
struct EFI_SMM_BASE2_PROTOCOL;
// A driver image can be entered both outside and inside SMM; InSmram tells the running copy which
// case it is in.
typedef EFI_STATUS(EFIAPI *EFI_SMM_INSIDE_OUT2)(const EFI_SMM_BASE2_PROTOCOL *This, BOOLEAN *InSmram);
typedef EFI_STATUS(EFIAPI *EFI_SMM_GET_SMST_LOCATION2)(const EFI_SMM_BASE2_PROTOCOL *This,
                                                      EFI_SMM_SYSTEM_TABLE2 **Smst);
struct EFI_SMM_BASE2_PROTOCOL {
  EFI_SMM_INSIDE_OUT2 InSmm;
  EFI_SMM_GET_SMST_LOCATION2 GetSmstLocation;
};

// ---- Software SMI dispatch 2 ----
typedef struct {
  // Input and output: the value all ones asks the dispatcher to choose a free number and write it
  // back here. A chosen number may not exceed MaximumSwiValue.
  UINTN SwSmiInputValue;
} EFI_SMM_SW_REGISTER_CONTEXT;

typedef struct {
  // The CPU whose port write raised the SMI. Use it as CpuIndex for ReadSaveState to get that
  // CPU's registers.
  UINTN SwSmiCpuIndex;
  UINT8 CommandPort;
  UINT8 DataPort;
} EFI_SMM_SW_CONTEXT;

struct EFI_SMM_SW_DISPATCH2_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_SMM_SW_REGISTER2)(const EFI_SMM_SW_DISPATCH2_PROTOCOL *This,
                                                EFI_SMM_HANDLER_ENTRY_POINT2 DispatchFunction,
                                                EFI_SMM_SW_REGISTER_CONTEXT *RegisterContext,
                                                EFI_HANDLE *DispatchHandle);
typedef EFI_STATUS(EFIAPI *EFI_SMM_SW_UNREGISTER2)(const EFI_SMM_SW_DISPATCH2_PROTOCOL *This,
                                                  EFI_HANDLE DispatchHandle);
// Keep the handle that Register returns, since UnRegister identifies the handler by it alone.
struct EFI_SMM_SW_DISPATCH2_PROTOCOL {
  EFI_SMM_SW_REGISTER2 Register;
  EFI_SMM_SW_UNREGISTER2 UnRegister;
  UINTN MaximumSwiValue;
};

// ---- SMM CPU save state ----
typedef enum {
  // The numbers are fixed by the PI specification and have gaps: 40 lies between RBX and RDX and
  // has no name here. Give each new entry its explicit value.
  EFI_SMM_SAVE_STATE_REGISTER_RAX = 38,
  EFI_SMM_SAVE_STATE_REGISTER_RBX = 39,
  EFI_SMM_SAVE_STATE_REGISTER_RDX = 41,
  // From 512 up these are not plain registers. IO yields a whole EFI_SMM_SAVE_STATE_IO_INFO, so
  // Width must be its size, 24 bytes.
  EFI_SMM_SAVE_STATE_REGISTER_IO = 512,
  EFI_SMM_SAVE_STATE_REGISTER_LMA = 513,
  EFI_SMM_SAVE_STATE_REGISTER_PROCESSOR_ID = 514
} EFI_SMM_SAVE_STATE_REGISTER;

typedef enum {
  EFI_SMM_SAVE_STATE_IO_WIDTH_UINT8 = 0,
  EFI_SMM_SAVE_STATE_IO_WIDTH_UINT16 = 1,
  EFI_SMM_SAVE_STATE_IO_WIDTH_UINT32 = 2,
  EFI_SMM_SAVE_STATE_IO_WIDTH_UINT64 = 3
} EFI_SMM_SAVE_STATE_IO_WIDTH;

typedef enum {
  // Separate bits, so a description can combine them: a repeated string output would be 2 + 4 + 8
  // = 14.
  EFI_SMM_SAVE_STATE_IO_TYPE_INPUT = 1,
  EFI_SMM_SAVE_STATE_IO_TYPE_OUTPUT = 2,
  EFI_SMM_SAVE_STATE_IO_TYPE_STRING = 4,
  EFI_SMM_SAVE_STATE_IO_TYPE_REP_PREFIX = 8
} EFI_SMM_SAVE_STATE_IO_TYPE;

typedef struct {
  UINT64 IoData;
  UINTN IoPort;
  EFI_SMM_SAVE_STATE_IO_WIDTH IoWidth;
  EFI_SMM_SAVE_STATE_IO_TYPE IoType;
} EFI_SMM_SAVE_STATE_IO_INFO;
// Two 8-byte fields and two 4-byte enums give 24, with no padding.
static_assert(sizeof(EFI_SMM_SAVE_STATE_IO_INFO) == 24, "I/O save state record");

struct EFI_SMM_CPU_PROTOCOL;
// Width is the byte count to copy into Buffer, not an EFI_SMM_IO_WIDTH code.
typedef EFI_STATUS(EFIAPI *EFI_SMM_READ_SAVE_STATE)(const EFI_SMM_CPU_PROTOCOL *This, UINTN Width,
                                                   EFI_SMM_SAVE_STATE_REGISTER Register, UINTN CpuIndex,
                                                   VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_SMM_WRITE_SAVE_STATE)(const EFI_SMM_CPU_PROTOCOL *This, UINTN Width,
                                                    EFI_SMM_SAVE_STATE_REGISTER Register, UINTN CpuIndex,
                                                    const VOID *Buffer);
struct EFI_SMM_CPU_PROTOCOL {
  EFI_SMM_READ_SAVE_STATE ReadSaveState;
  EFI_SMM_WRITE_SAVE_STATE WriteSaveState;
};

// ---- SMM access 2: the SMRAM map ----
#define EFI_SMRAM_OPEN 0x00000001ULL
// The state values are bits of RegionState and can be set together, for example closed and
// allocated as 0x12. Test single bits instead of comparing the whole field.
#define EFI_SMRAM_CLOSED 0x00000002ULL
#define EFI_SMRAM_LOCKED 0x00000004ULL
#define EFI_ALLOCATED 0x00000010ULL

// PhysicalStart is the address on the bus and CpuStart the one the processor uses to reach the
// region.
typedef struct {
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_PHYSICAL_ADDRESS CpuStart;
  UINT64 PhysicalSize;
  UINT64 RegionState;
} EFI_SMRAM_DESCRIPTOR;

struct EFI_SMM_ACCESS2_PROTOCOL;
typedef EFI_STATUS(EFIAPI *EFI_SMM_OPEN2)(EFI_SMM_ACCESS2_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *EFI_SMM_CLOSE2)(EFI_SMM_ACCESS2_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *EFI_SMM_LOCK2)(EFI_SMM_ACCESS2_PROTOCOL *This);
// SmramMapSize is in bytes, in and out. With too small a buffer the call fails and returns the
// size needed; three regions of 32 bytes need 96.
typedef EFI_STATUS(EFIAPI *EFI_SMM_CAPABILITIES2)(const EFI_SMM_ACCESS2_PROTOCOL *This, UINTN *SmramMapSize,
                                                 EFI_SMRAM_DESCRIPTOR *SmramMap);
struct EFI_SMM_ACCESS2_PROTOCOL {
  EFI_SMM_OPEN2 Open;
  EFI_SMM_CLOSE2 Close;
  EFI_SMM_LOCK2 Lock;
  EFI_SMM_CAPABILITIES2 GetCapabilities;
  BOOLEAN LockState;
  BOOLEAN OpenState;
};
