// The SMM side of the simulated machine: the SMRAM map, the SMM system table with its own protocol
// database, the software-SMI dispatcher with the CPU save state of the port write, the PCD service
// holding the mailbox token, and the start of PnpDmiSmm as the firmware would run it.
#include "SmmEnvironment.h"

#include <cstring>

#include "Guids.h"
#include "HostPlatform.h"
#include "Pi/PiSmm.h"
#include "PnpDmiSmm.h"
#include "Protocol/Pcd.h"
#include "Protocol/VornFirmware.h"
#include "ServicesLib.h"
#include "SmiFlashInfo.h"
#include "SmmServicesLib.h"

// Runs an SMM driver in an ordinary process by giving it firmware tables whose functions work on a
// few file-level vectors and variables. SmmEnvironmentStart comes first: it resets that state,
// publishes the protocols and calls the driver's entry, which can then register notifications and
// software-SMI handlers. SmmEnvironmentReadyToLock fires the matching notifications and locks
// SMRAM, and SmmDispatchSwSmi plays one port write by recording its registers and calling the
// handler for that value. The handler reads the registers back through the CPU save state. The
// caller processor and the left-out protocol are settings that a start does not reset.
SMM_FLASH_ACCESS_PROTOCOL *SmmFlashAccessInstance(VOID);

namespace {

// One GUID and interface on one handle. A handle with several protocols has several entries, and
// lookups by GUID alone return the earliest installed.
typedef struct {
  EFI_HANDLE Handle;
  EFI_GUID Guid;
  VOID *Interface;
} SMM_PROTOCOL_ENTRY;

// The token is the registration value handed to the caller, kept as a number and cast back to a
// pointer when a registration is removed.
typedef struct {
  EFI_GUID Guid;
  EFI_SMM_NOTIFY_FN Function;
  UINTN Token;
} SMM_NOTIFY_ENTRY;

// SwRegister keeps the input values unique, so a value selects at most one entry.
typedef struct {
  UINTN SwSmiInputValue;
  EFI_SMM_HANDLER_ENTRY_POINT2 Function;
  UINTN Token;
} SW_HANDLER_ENTRY;

// Handles and registrations are addresses inside this array: unique, never dereferenced.
constexpr UINTN kTokenCount = 256;
UINT8 mTokens[kTokenCount];
// Counts up without wrapping; the modulo is applied on use. The token at count 256 is therefore
// the same address as the one at count 0.
UINTN mNextToken;

std::vector<SMM_PROTOCOL_ENTRY> mProtocols;
std::vector<SMM_NOTIFY_ENTRY> mNotifies;
std::vector<SW_HANDLER_ENTRY> mSwHandlers;
// Root handlers: called for every SMI, as a firmware without a software-SMI dispatcher does.
std::vector<EFI_SMM_HANDLER_ENTRY_POINT2> mRootHandlers;
BOOLEAN mIoSaveState = TRUE;
EFI_SMM_SYSTEM_TABLE2 mSmst;
// TRUE only while driver code runs as SMM code: during its entry, the ready-to-lock notifications
// and a software SMI. BaseInSmm reports it to the driver.
BOOLEAN mInSmm;
// Backs the mailbox token for both PCD installations, so a value set through one database is seen
// through the other.
UINT32 mPcdMailbox;
// The processor that appears to have made the port write. The default is not 0, so a driver that
// looks only at processor 0 finds the wrong I/O record.
UINTN mCallerCpu = 1;
// The caller's pointer is kept, not a copy, so the GUID must stay alive for as long as protocols
// are installed. NULL leaves nothing out.
const EFI_GUID *mLeftOut;
// Only its address matters: it serves as the driver's image handle.
UINT8 mDriverImage;

// The last port write as SmmDispatchSwSmi received it; ReadSaveState presents it as the registers
// of the caller processor.
typedef struct {
  UINT8 Value;
  UINT16 Port;
  UINT64 Rax;
  UINT64 Rbx;
} SW_SMI_STATE;
SW_SMI_STATE mSwSmi;

VOID *NewToken(VOID) {
  // Past the end the tokens are reused; the model never holds that many registrations.
  return &mTokens[mNextToken++ % kTokenCount];
}

BOOLEAN LeftOut(const EFI_GUID *Guid) { return mLeftOut != NULL && CompareGuid(mLeftOut, Guid); }

// ---- SMM protocol database ----
EFI_STATUS EFIAPI SmmInstallProtocolInterface(EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE Type,
                                              VOID *Interface) {
  if (Handle == NULL || Protocol == NULL || Type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  // A NULL handle asks for a new one, which the caller gets back through the same pointer; a
  // handle passed in gets a further protocol.
  if (*Handle == NULL) {
    *Handle = NewToken();
  }
  // A handle carries a GUID at most once. The same GUID on another handle is accepted.
  for (const SMM_PROTOCOL_ENTRY &Entry : mProtocols) {
    if (Entry.Handle == *Handle && CompareGuid(&Entry.Guid, Protocol)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // The entry is stored before the notifications run, so that a notified function can already
  // locate the protocol.
  mProtocols.push_back({*Handle, *Protocol, Interface});
  // Copy first: a notification may register further ones.
  std::vector<SMM_NOTIFY_ENTRY> Notifies = mNotifies;
  for (const SMM_NOTIFY_ENTRY &Notify : Notifies) {
    if (CompareGuid(&Notify.Guid, Protocol)) {
      Notify.Function(Protocol, Interface, *Handle);
    }
  }
  return EFI_SUCCESS;
}

// Handle, GUID and interface must all match. Removing a protocol runs no notification.
EFI_STATUS EFIAPI SmmUninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface) {
  for (auto Entry = mProtocols.begin(); Entry != mProtocols.end(); ++Entry) {
    if (Entry->Handle == Handle && Protocol != NULL && CompareGuid(&Entry->Guid, Protocol) &&
        Entry->Interface == Interface) {
      mProtocols.erase(Entry);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI SmmHandleProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface) {
  if (Protocol == NULL || Interface == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = NULL;
  // This lookup needs the exact handle and answers EFI_UNSUPPORTED when the handle lacks the
  // protocol, while SmmLocateProtocol takes any handle and answers EFI_NOT_FOUND.
  for (const SMM_PROTOCOL_ENTRY &Entry : mProtocols) {
    if (Entry.Handle == Handle && CompareGuid(&Entry.Guid, Protocol)) {
      *Interface = Entry.Interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

// Registers for later installations only: a protocol that is already present does not trigger the
// function, so a caller must also look for it with a locate call.
EFI_STATUS EFIAPI SmmRegisterProtocolNotify(const EFI_GUID *Protocol, EFI_SMM_NOTIFY_FN Function,
                                            VOID **Registration) {
  if (Protocol == NULL || Registration == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // A NULL function turns the call into a removal, and *Registration is then an input holding the
  // token of an earlier registration.
  if (Function == NULL) {
    for (auto Entry = mNotifies.begin(); Entry != mNotifies.end(); ++Entry) {
      if ((VOID *)Entry->Token == *Registration) {
        mNotifies.erase(Entry);
        return EFI_SUCCESS;
      }
    }
    return EFI_NOT_FOUND;
  }
  VOID *Token = NewToken();
  mNotifies.push_back({*Protocol, Function, (UINTN)Token});
  *Registration = Token;
  return EFI_SUCCESS;
}

// Lists the handles that carry a protocol in order of installation; only the search by protocol is
// modelled.
EFI_STATUS EFIAPI SmmLocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey,
                                  UINTN *BufferSize, EFI_HANDLE *Buffer) {
  (VOID)SearchKey;
  if (SearchType != ByProtocol || Protocol == NULL || BufferSize == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> Found;
  for (const SMM_PROTOCOL_ENTRY &Entry : mProtocols) {
    if (CompareGuid(&Entry.Guid, Protocol)) {
      Found.push_back(Entry.Handle);
    }
  }
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  // Sizes are in bytes. With two handles of 8 bytes each, a caller offering 8 bytes gets
  // EFI_BUFFER_TOO_SMALL and 16 in *BufferSize, and can repeat the call with a buffer of that
  // size.
  if (*BufferSize < Needed || Buffer == NULL) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(Buffer, Found.data(), Needed);
  *BufferSize = Needed;
  return EFI_SUCCESS;
}

// Returns the first entry with the GUID. A protocol installed with a NULL interface, as
// ready-to-lock is, yields EFI_SUCCESS and a NULL pointer, so callers must test the status and not
// the pointer.
EFI_STATUS EFIAPI SmmLocateProtocol(EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  (VOID)Registration;
  if (Protocol == NULL || Interface == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = NULL;
  for (const SMM_PROTOCOL_ENTRY &Entry : mProtocols) {
    if (CompareGuid(&Entry.Guid, Protocol)) {
      *Interface = Entry.Interface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// ---- The rest of the SMST ----
EFI_STATUS EFIAPI SmmAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  (VOID)PoolType;
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // The pool type is ignored: all SMM pool comes from the host's SMRAM allocator, and SmmFreePool
  // gives it back to the same one.
  return HostSmramAllocatePool(Size, Buffer);
}

EFI_STATUS EFIAPI SmmFreePool(VOID *Buffer) { return HostSmramFreePool(Buffer); }

// Page allocation is not modelled; a driver has to manage with pool memory here.
EFI_STATUS EFIAPI SmmAllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                   EFI_PHYSICAL_ADDRESS *Memory) {
  (VOID)Type;
  (VOID)MemoryType;
  (VOID)Pages;
  (VOID)Memory;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SmmFreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  (VOID)Memory;
  (VOID)Pages;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SmmStartupThisAp(EFI_AP_PROCEDURE Procedure, UINTN CpuNumber, VOID *Arguments) {
  (VOID)Procedure;
  (VOID)CpuNumber;
  (VOID)Arguments;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SmmInstallConfigurationTable(const EFI_SMM_SYSTEM_TABLE2 *SystemTable, const EFI_GUID *Guid,
                                               VOID *Table, UINTN TableSize) {
  (VOID)SystemTable;
  (VOID)Guid;
  (VOID)Table;
  (VOID)TableSize;
  return EFI_UNSUPPORTED;
}

// Fills all four I/O slots of the system table, so a driver calling one gets an error status and
// not a jump through a NULL pointer.
EFI_STATUS EFIAPI SmmCpuIoUnsupported(const EFI_SMM_CPU_IO2_PROTOCOL *This, EFI_SMM_IO_WIDTH Width, UINT64 Address,
                                      UINTN Count, VOID *Buffer) {
  (VOID)This;
  (VOID)Width;
  (VOID)Address;
  (VOID)Count;
  (VOID)Buffer;
  return EFI_UNSUPPORTED;
}

// The APM command port holds the last software SMI's value; the other ports read nothing here.
EFI_STATUS EFIAPI SmmCpuIoRead(const EFI_SMM_CPU_IO2_PROTOCOL *This, EFI_SMM_IO_WIDTH Width, UINT64 Address,
                               UINTN Count, VOID *Buffer) {
  (VOID)This;
  if (Width != SMM_IO_UINT8 || Address != 0xB2 || Count != 1 || Buffer == NULL) {
    return EFI_UNSUPPORTED;
  }
  *(UINT8 *)Buffer = mSwSmi.Value;
  return EFI_SUCCESS;
}

// Handlers registered by GUID or as root handlers do not exist in this model; SMIs reach the
// driver only through SmmDispatchSwSmi.
EFI_STATUS EFIAPI SmiManage(const EFI_GUID *HandlerType, const VOID *Context, VOID *CommBuffer,
                            UINTN *CommBufferSize) {
  (VOID)HandlerType;
  (VOID)Context;
  (VOID)CommBuffer;
  (VOID)CommBufferSize;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI SmiHandlerRegister(EFI_SMM_HANDLER_ENTRY_POINT2 Handler, const EFI_GUID *HandlerType,
                                     EFI_HANDLE *DispatchHandle) {
  if (Handler == NULL || DispatchHandle == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (HandlerType != NULL) {
    return EFI_UNSUPPORTED;
  }
  mRootHandlers.push_back(Handler);
  *DispatchHandle = (EFI_HANDLE)NewToken();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SmiHandlerUnRegister(EFI_HANDLE DispatchHandle) {
  (VOID)DispatchHandle;
  return EFI_NOT_FOUND;
}

VOID BuildSmst(VOID) {
  memset(&mSmst, 0, sizeof(mSmst));
  mSmst.Hdr.Signature = SMM_SMST_SIGNATURE;
  mSmst.Hdr.Revision = (1U << 16) | 70U;
  mSmst.Hdr.HeaderSize = sizeof(mSmst);
  mSmst.SmmInstallConfigurationTable = SmmInstallConfigurationTable;
  mSmst.SmmIo.Mem.Read = SmmCpuIoUnsupported;
  mSmst.SmmIo.Mem.Write = SmmCpuIoUnsupported;
  mSmst.SmmIo.Io.Read = SmmCpuIoRead;
  mSmst.SmmIo.Io.Write = SmmCpuIoUnsupported;
  mSmst.SmmAllocatePool = SmmAllocatePool;
  mSmst.SmmFreePool = SmmFreePool;
  mSmst.SmmAllocatePages = SmmAllocatePages;
  mSmst.SmmFreePages = SmmFreePages;
  mSmst.SmmStartupThisAp = SmmStartupThisAp;
  mSmst.NumberOfCpus = SMM_ENVIRONMENT_CPUS;
  mSmst.SmmInstallProtocolInterface = SmmInstallProtocolInterface;
  mSmst.SmmUninstallProtocolInterface = SmmUninstallProtocolInterface;
  mSmst.SmmHandleProtocol = SmmHandleProtocol;
  mSmst.SmmRegisterProtocolNotify = SmmRegisterProtocolNotify;
  mSmst.SmmLocateHandle = SmmLocateHandle;
  mSmst.SmmLocateProtocol = SmmLocateProtocol;
  mSmst.SmiManage = SmiManage;
  mSmst.SmiHandlerRegister = SmiHandlerRegister;
  mSmst.SmiHandlerUnRegister = SmiHandlerUnRegister;
}

// ---- Software SMI dispatch 2 ----
EFI_STATUS EFIAPI SwRegister(const EFI_SMM_SW_DISPATCH2_PROTOCOL *This, EFI_SMM_HANDLER_ENTRY_POINT2 Function,
                             EFI_SMM_SW_REGISTER_CONTEXT *Context, EFI_HANDLE *DispatchHandle) {
  // The input value must fit the one byte written to the port; mSwDispatch sets the limit to FFh.
  // The NULL test of This has to come first because the limit is read through it.
  if (This == NULL || Function == NULL || Context == NULL || DispatchHandle == NULL ||
      Context->SwSmiInputValue > This->MaximumSwiValue) {
    return EFI_INVALID_PARAMETER;
  }
  // A value already taken is refused, not shared or replaced. It becomes free again after
  // SwUnRegister.
  for (const SW_HANDLER_ENTRY &Entry : mSwHandlers) {
    if (Entry.SwSmiInputValue == Context->SwSmiInputValue) {
      return EFI_INVALID_PARAMETER;
    }
  }
  VOID *Token = NewToken();
  mSwHandlers.push_back({Context->SwSmiInputValue, Function, (UINTN)Token});
  *DispatchHandle = Token;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SwUnRegister(const EFI_SMM_SW_DISPATCH2_PROTOCOL *This, EFI_HANDLE DispatchHandle) {
  (VOID)This;
  // The token SwRegister returned identifies the entry; an unknown or already removed one gives
  // EFI_INVALID_PARAMETER.
  for (auto Entry = mSwHandlers.begin(); Entry != mSwHandlers.end(); ++Entry) {
    if ((VOID *)Entry->Token == DispatchHandle) {
      mSwHandlers.erase(Entry);
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

EFI_SMM_SW_DISPATCH2_PROTOCOL mSwDispatch = {SwRegister, SwUnRegister, 0xFF};

// ---- SMM CPU save state ----
// The caller shows its port write; processor 0, when it is not the caller, shows an unrelated
// earlier input; any other processor has no I/O record.
EFI_STATUS EFIAPI ReadSaveState(const EFI_SMM_CPU_PROTOCOL *This, UINTN Width, EFI_SMM_SAVE_STATE_REGISTER Register,
                                UINTN CpuIndex, VOID *Buffer) {
  (VOID)This;
  if (Buffer == NULL || CpuIndex >= SMM_ENVIRONMENT_CPUS) {
    return EFI_INVALID_PARAMETER;
  }
  BOOLEAN Caller = CpuIndex == mCallerCpu;
  if (Register == EFI_SMM_SAVE_STATE_REGISTER_IO) {
    if (!mIoSaveState) {
      return EFI_NOT_FOUND;
    }
    if (Width != sizeof(EFI_SMM_SAVE_STATE_IO_INFO)) {
      return EFI_INVALID_PARAMETER;
    }
    EFI_SMM_SAVE_STATE_IO_INFO Info;
    memset(&Info, 0, sizeof(Info));
    if (Caller) {
      Info.IoData = mSwSmi.Value;
      Info.IoPort = mSwSmi.Port;
      Info.IoWidth = EFI_SMM_SAVE_STATE_IO_WIDTH_UINT8;
      Info.IoType = EFI_SMM_SAVE_STATE_IO_TYPE_OUTPUT;
    } else if (CpuIndex == 0) {
      Info.IoData = 0x20;
      Info.IoPort = 0x61;
      Info.IoWidth = EFI_SMM_SAVE_STATE_IO_WIDTH_UINT8;
      Info.IoType = EFI_SMM_SAVE_STATE_IO_TYPE_INPUT;
    } else {
      return EFI_NOT_FOUND;
    }
    memcpy(Buffer, &Info, sizeof(Info));
    return EFI_SUCCESS;
  }
  UINT64 Value;
  switch (Register) {
    case EFI_SMM_SAVE_STATE_REGISTER_RAX:
      Value = Caller ? mSwSmi.Rax : 0;
      break;
    case EFI_SMM_SAVE_STATE_REGISTER_RBX:
      Value = Caller ? mSwSmi.Rbx : 0;
      break;
    case EFI_SMM_SAVE_STATE_REGISTER_RDX:
      Value = Caller ? mSwSmi.Port : 0;
      break;
    default:
      return EFI_UNSUPPORTED;
  }
  if (Width == 0 || Width > sizeof(Value)) {
    return EFI_INVALID_PARAMETER;
  }
  memcpy(Buffer, &Value, Width);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WriteSaveState(const EFI_SMM_CPU_PROTOCOL *This, UINTN Width, EFI_SMM_SAVE_STATE_REGISTER Register,
                                 UINTN CpuIndex, const VOID *Buffer) {
  (VOID)This;
  (VOID)Width;
  (VOID)Register;
  (VOID)CpuIndex;
  (VOID)Buffer;
  return EFI_UNSUPPORTED;
}

EFI_SMM_CPU_PROTOCOL mSmmCpu = {ReadSaveState, WriteSaveState};

// ---- Boot-services side: SMRAM map and SMM base 2 ----
EFI_SMRAM_DESCRIPTOR mSmramMap[1];

EFI_STATUS EFIAPI AccessOpen(EFI_SMM_ACCESS2_PROTOCOL *This) {
  // Once AccessLock has run, SMRAM cannot be opened again until the next SmmEnvironmentStart
  // clears the lock.
  if (This->LockState) {
    return EFI_ACCESS_DENIED;
  }
  This->OpenState = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AccessClose(EFI_SMM_ACCESS2_PROTOCOL *This) {
  This->OpenState = FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AccessLock(EFI_SMM_ACCESS2_PROTOCOL *This) {
  This->LockState = TRUE;
  // The lock shows in two places, the protocol's flag and the region state of the map, and both
  // must change together.
  mSmramMap[0].RegionState |= EFI_SMRAM_LOCKED;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AccessGetCapabilities(const EFI_SMM_ACCESS2_PROTOCOL *This, UINTN *SmramMapSize,
                                        EFI_SMRAM_DESCRIPTOR *SmramMap) {
  (VOID)This;
  if (SmramMapSize == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Callers usually ask with size 0 first to learn the size, then again with a buffer. The map has
  // one descriptor, so the size never changes.
  if (*SmramMapSize < sizeof(mSmramMap) || SmramMap == NULL) {
    *SmramMapSize = sizeof(mSmramMap);
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(SmramMap, mSmramMap, sizeof(mSmramMap));
  *SmramMapSize = sizeof(mSmramMap);
  return EFI_SUCCESS;
}

EFI_SMM_ACCESS2_PROTOCOL mSmmAccess = {AccessOpen, AccessClose, AccessLock, AccessGetCapabilities, FALSE, FALSE};

EFI_STATUS EFIAPI BaseInSmm(const EFI_SMM_BASE2_PROTOCOL *This, BOOLEAN *InSmram) {
  (VOID)This;
  if (InSmram == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *InSmram = mInSmm;
  return EFI_SUCCESS;
}

// Hands out the table whether or not the processor is in SMM; the driver's library needs this
// address to reach every other SMM service.
EFI_STATUS EFIAPI BaseGetSmstLocation(const EFI_SMM_BASE2_PROTOCOL *This, EFI_SMM_SYSTEM_TABLE2 **Smst) {
  if (This == NULL || Smst == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Smst = &mSmst;
  return EFI_SUCCESS;
}

EFI_SMM_BASE2_PROTOCOL mSmmBase = {BaseInSmm, BaseGetSmstLocation};

// ---- PCD service: token 247 is the mailbox ----
VOID EFIAPI ModelPcdSetSku(UINTN SkuId) { (VOID)SkuId; }
// The narrow getters cut the mailbox down to its low bits: a mailbox of 12345678h reads as 78h
// here and as 5678h through the 16-bit getter. Other tokens read as 0.
UINT8 EFIAPI ModelPcdGet8(UINTN Token) { return (UINT8)(Token == PCD_SMI_FLASH_INFO_TOKEN ? mPcdMailbox : 0); }
UINT16 EFIAPI ModelPcdGet16(UINTN Token) { return (UINT16)(Token == PCD_SMI_FLASH_INFO_TOKEN ? mPcdMailbox : 0); }
UINT32 EFIAPI ModelPcdGet32(UINTN Token) { return Token == PCD_SMI_FLASH_INFO_TOKEN ? mPcdMailbox : 0; }
UINT64 EFIAPI ModelPcdGet64(UINTN Token) { return Token == PCD_SMI_FLASH_INFO_TOKEN ? mPcdMailbox : 0; }
VOID *EFIAPI ModelPcdGetPtr(UINTN Token) {
  (VOID)Token;
  return NULL;
}
BOOLEAN EFIAPI ModelPcdGetBool(UINTN Token) { return Token == PCD_SMI_FLASH_INFO_TOKEN && mPcdMailbox != 0; }
// The mailbox has the size of a UINT32, which is also the only width that can be set.
UINTN EFIAPI ModelPcdGetSize(UINTN Token) { return Token == PCD_SMI_FLASH_INFO_TOKEN ? sizeof(UINT32) : 0; }
// Tokens qualified by a GUID are not modelled; the getters of this kind answer zero, NULL or FALSE
// without looking at their arguments.
UINT8 EFIAPI ModelPcdGet8Ex(const EFI_GUID *Guid, UINTN Token) {
  (VOID)Guid;
  (VOID)Token;
  return 0;
}
UINT16 EFIAPI ModelPcdGet16Ex(const EFI_GUID *Guid, UINTN Token) {
  (VOID)Guid;
  (VOID)Token;
  return 0;
}
UINT32 EFIAPI ModelPcdGet32Ex(const EFI_GUID *Guid, UINTN Token) {
  (VOID)Guid;
  (VOID)Token;
  return 0;
}
UINT64 EFIAPI ModelPcdGet64Ex(const EFI_GUID *Guid, UINTN Token) {
  (VOID)Guid;
  (VOID)Token;
  return 0;
}
VOID *EFIAPI ModelPcdGetPtrEx(const EFI_GUID *Guid, UINTN Token) {
  (VOID)Guid;
  (VOID)Token;
  return NULL;
}
BOOLEAN EFIAPI ModelPcdGetBoolEx(const EFI_GUID *Guid, UINTN Token) {
  (VOID)Guid;
  (VOID)Token;
  return FALSE;
}
UINTN EFIAPI ModelPcdGetSizeEx(const EFI_GUID *Guid, UINTN Token) {
  (VOID)Guid;
  (VOID)Token;
  return 0;
}
// Refuses even the mailbox token, because the mailbox can be written only through ModelPcdSet32.
EFI_STATUS EFIAPI ModelPcdSet8(UINTN Token, UINT8 Value) {
  (VOID)Token;
  (VOID)Value;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI ModelPcdSet16(UINTN Token, UINT16 Value) {
  (VOID)Token;
  (VOID)Value;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI ModelPcdSet32(UINTN Token, UINT32 Value) {
  if (Token != PCD_SMI_FLASH_INFO_TOKEN) {
    return EFI_NOT_FOUND;
  }
  // A driver's new mailbox value lands here, and SmmEnvironmentMailbox lets the caller of the
  // model read it afterwards.
  mPcdMailbox = Value;
  return EFI_SUCCESS;
}

// The walk of the local tokens: 247 is the only one.
EFI_STATUS EFIAPI ModelPcdGetNextToken(const EFI_GUID *Guid, UINTN *Token) {
  if (Token == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (Guid == NULL && *Token == 0) {
    *Token = PCD_SMI_FLASH_INFO_TOKEN;
    return EFI_SUCCESS;
  }
  *Token = 0;
  return EFI_NOT_FOUND;
}

PCD_PROTOCOL mPcd = {ModelPcdSetSku,  ModelPcdGet8,    ModelPcdGet16,    ModelPcdGet32,     ModelPcdGet64,    ModelPcdGetPtr,
                     ModelPcdGetBool, ModelPcdGetSize, ModelPcdGet8Ex,   ModelPcdGet16Ex,   ModelPcdGet32Ex,  ModelPcdGet64Ex,
                     ModelPcdGetPtrEx, ModelPcdGetBoolEx, ModelPcdGetSizeEx, ModelPcdSet8,  ModelPcdSet16,    ModelPcdSet32,
                     {},              ModelPcdGetNextToken, NULL};

EFI_STATUS InstallBootProtocol(const EFI_GUID *Guid, VOID *Interface) {
  // A left-out protocol counts as installed, so the start goes on and the driver itself meets the
  // missing protocol.
  if (LeftOut(Guid)) {
    return EFI_SUCCESS;
  }
  EFI_HANDLE Handle = NULL;
  return HostInstallProtocol(&Handle, Guid, Interface);
}

EFI_STATUS InstallSmmProtocol(EFI_GUID *Guid, VOID *Interface) {
  if (LeftOut(Guid)) {
    return EFI_SUCCESS;
  }
  // A NULL handle gives each protocol a handle of its own, so installing the same GUID again adds
  // an entry and is not refused as a duplicate.
  EFI_HANDLE Handle = NULL;
  return SmmInstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface);
}

}  // namespace

EFI_STATUS SmmEnvironmentStart(UINT32 Mailbox) {
  mProtocols.clear();
  mNotifies.clear();
  mSwHandlers.clear();
  mRootHandlers.clear();
  mNextToken = 0;
  mInSmm = FALSE;
  mPcdMailbox = Mailbox;
  BuildSmst();
  mSmramMap[0].PhysicalStart = HOST_SMRAM_BASE;
  mSmramMap[0].CpuStart = HOST_SMRAM_BASE;
  mSmramMap[0].PhysicalSize = HOST_SMRAM_SIZE;
  mSmramMap[0].RegionState = EFI_SMRAM_CLOSED | EFI_ALLOCATED;
  mSmmAccess.LockState = FALSE;
  mSmmAccess.OpenState = FALSE;

  EFI_STATUS Status = InstallBootProtocol(&gEfiSmmAccess2ProtocolGuid, &mSmmAccess);
  if (!EFI_ERROR(Status)) {
    Status = InstallBootProtocol(&gEfiSmmBase2ProtocolGuid, &mSmmBase);
  }
  if (!EFI_ERROR(Status)) {
    Status = InstallBootProtocol(&gPcdProtocolGuid, &mPcd);
  }
  if (!EFI_ERROR(Status)) {
    Status = InstallSmmProtocol(&gEfiSmmCpuProtocolGuid, &mSmmCpu);
  }
  if (!EFI_ERROR(Status)) {
    Status = InstallSmmProtocol(&gEfiSmmSwDispatch2ProtocolGuid, &mSwDispatch);
  }
  if (!EFI_ERROR(Status)) {
    Status = InstallSmmProtocol(&gPcdProtocolGuid, &mPcd);
  }
  if (!EFI_ERROR(Status) && SmmEnvironmentFlash() != NULL) {
    Status = InstallSmmProtocol(&gSmmFlashAccessProtocolGuid, SmmFlashAccessInstance());
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }

  // What the SMM-driver entry glue does on a real machine, then the driver's own entry.
  EFI_SYSTEM_TABLE *SystemTable = HostSystemTable();
  EFI_HANDLE ImageHandle = &mDriverImage;
  ServicesLibInit(ImageHandle, SystemTable);
  mInSmm = TRUE;
  SmmServicesLibInit(ImageHandle, SystemTable);
  Status = PnpDmiSmmEntry(ImageHandle, SystemTable);
  mInSmm = FALSE;
  return Status;
}

VOID SmmEnvironmentReadyToLock(VOID) {
  mInSmm = TRUE;
  // The notifications run inside this call, before the lock, so the driver still finds SMRAM
  // unlocked. If this protocol is left out, none runs but the lock below still takes place.
  InstallSmmProtocol(&gEfiSmmReadyToLockProtocolGuid, NULL);
  mInSmm = FALSE;
  mSmmAccess.Lock(&mSmmAccess);
}

UINT32 SmmEnvironmentMailbox(VOID) { return mPcdMailbox; }

VOID SmmDispatchSwSmi(UINT8 Value, UINT64 Rax, UINT64 Rbx, UINT16 Port) {
  mSwSmi.Value = Value;
  mSwSmi.Port = Port;
  mSwSmi.Rax = Rax;
  mSwSmi.Rbx = Rbx;
  // Copy first: a handler may register or unregister.
  std::vector<SW_HANDLER_ENTRY> Handlers = mSwHandlers;
  mInSmm = TRUE;
  mSmst.CurrentlyExecutingCpu = mCallerCpu < SMM_ENVIRONMENT_CPUS ? mCallerCpu : 0;
  for (const SW_HANDLER_ENTRY &Entry : Handlers) {
    if (Entry.SwSmiInputValue != Value) {
      continue;
    }
    EFI_SMM_SW_REGISTER_CONTEXT Register = {Entry.SwSmiInputValue};
    EFI_SMM_SW_CONTEXT Context = {mSmst.CurrentlyExecutingCpu, Value, 0};
    UINTN Size = sizeof(Context);
    Entry.Function((EFI_HANDLE)Entry.Token, &Register, &Context, &Size);
  }
  std::vector<EFI_SMM_HANDLER_ENTRY_POINT2> Roots = mRootHandlers;
  for (EFI_SMM_HANDLER_ENTRY_POINT2 Root : Roots) {
    Root(NULL, NULL, NULL, NULL);
  }
  mInSmm = FALSE;
}

// Takes effect at the next save-state read or SMI and is not range-checked, so a machine whose
// save states lack the port write can be set up too.
VOID SmmEnvironmentSetCallerCpu(UINTN CpuIndex) { mCallerCpu = CpuIndex; }

// Must be called before SmmEnvironmentStart to keep a protocol from the driver; protocols already
// installed stay. Only one GUID is held, so a second call replaces the first.
VOID SmmEnvironmentLeaveOut(const EFI_GUID *Protocol) { mLeftOut = Protocol; }

VOID SmmEnvironmentSetIoSaveState(BOOLEAN Available) { mIoSaveState = Available; }
