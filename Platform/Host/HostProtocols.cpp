// The handle and protocol database and the configuration table.
#include <algorithm>
#include <set>
#include <vector>

#include "HostInternal.h"
#include "ServicesLib.h"

namespace {

constexpr UINT64 HOST_HANDLE_SIGNATURE = SIGNATURE_64('h', 'o', 's', 't', 'h', 'n', 'd', 'l');

// One entry per distinct agent, controller and attribute set; HostOpenProtocol counts repeated
// opens in OpenCount. HostCloseProtocol drops the entry whole, whatever the count.
struct OPEN_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};

// Pointers to these entries reach into the Protocols vector of a handle, so they can go stale as
// soon as a protocol is added to or removed from that handle.
struct PROTOCOL_ENTRY {
  EFI_GUID Guid;
  VOID *Interface;
  UINT64 Sequence;  // install order: LocateProtocol finds the first one installed
  std::vector<OPEN_ENTRY> Opens;
};

// A handle in mHandles has at least one protocol between calls: it is created together with its
// first one and deleted by FreeHandleIfEmpty with its last. HandlesWith relies on this.
struct HOST_HANDLE {
  UINT64 Signature;
  std::vector<PROTOCOL_ENTRY> Protocols;
};

std::set<HOST_HANDLE *> mHandles;
// Handles still installed at exit go with the database, so that a leak check reports only real leaks.
struct HANDLE_RELEASE {
  // This object is declared after mHandles, so it is destroyed first and the set is still alive
  // when the reset walks it.
  ~HANDLE_RELEASE() { HostProtocolsReset(); }
} mReleaseAtExit;
UINT64 mNextSequence = 0;
std::vector<EFI_CONFIGURATION_TABLE> mConfigurationTable;

HOST_HANDLE *HandleFrom(EFI_HANDLE Handle) {
  HOST_HANDLE *Host = (HOST_HANDLE *)Handle;
  // Membership in the set is tested before the signature is read, so a stale or made-up handle
  // value is not dereferenced.
  if (Host == nullptr || mHandles.count(Host) == 0 || Host->Signature != HOST_HANDLE_SIGNATURE) {
    return nullptr;
  }
  return Host;
}

PROTOCOL_ENTRY *FindEntry(HOST_HANDLE *Handle, const EFI_GUID *Guid) {
  for (PROTOCOL_ENTRY &Entry : Handle->Protocols) {
    if (CompareGuid(&Entry.Guid, Guid)) {
      return &Entry;
    }
  }
  return nullptr;
}

VOID FreeHandleIfEmpty(HOST_HANDLE *Handle) {
  if (Handle->Protocols.empty()) {
    mHandles.erase(Handle);
    Handle->Signature = 0;
    delete Handle;
  }
}

// These opens block uninstalling and reinstalling the interface. Opens with other attributes do
// not, and their records vanish with the entry when it is uninstalled.
BOOLEAN OpenedByDriver(const PROTOCOL_ENTRY *Entry) {
  for (const OPEN_ENTRY &Open : Entry->Opens) {
    if ((Open.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
      return TRUE;
    }
  }
  return FALSE;
}

struct FOUND {
  HOST_HANDLE *Handle;
  PROTOCOL_ENTRY *Entry;
};

// Every handle with Protocol (or every handle, for NULL), in the order the protocol was installed.
std::vector<FOUND> HandlesWith(const EFI_GUID *Protocol) {
  std::vector<FOUND> Found;
  for (HOST_HANDLE *Handle : mHandles) {
    if (Protocol == nullptr) {
      // Without a protocol filter a handle is ranked by its oldest remaining protocol. With
      // sequences 0 and 5 on one handle and 3 on another, the first handle leads; once protocol 0
      // is uninstalled, the other does.
      Found.push_back({Handle, &Handle->Protocols.front()});
      continue;
    }
    PROTOCOL_ENTRY *Entry = FindEntry(Handle, Protocol);
    if (Entry != nullptr) {
      Found.push_back({Handle, Entry});
    }
  }
  // The set iterates in order of pointer values, which may differ from run to run, so sorting is
  // what makes the results repeatable. Sequence numbers are unique, so there are no ties.
  std::sort(Found.begin(), Found.end(),
            [](const FOUND &Left, const FOUND &Right) { return Left.Entry->Sequence < Right.Entry->Sequence; });
  return Found;
}

EFI_STATUS CollectHandles(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, std::vector<FOUND> *Found) {
  switch (RawEnumValue(SearchType)) {
    case AllHandles:
      *Found = HandlesWith(nullptr);
      break;
    case ByProtocol:
      if (Protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      *Found = HandlesWith(Protocol);
      break;
    case ByRegisterNotify:
      // No protocol notifications are registered here, so no search key can be valid.
      return EFI_INVALID_PARAMETER;
    default:
      return EFI_INVALID_PARAMETER;
  }
  return Found->empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

}  // namespace

BOOLEAN HostIsHandle(EFI_HANDLE Handle) { return HandleFrom(Handle) != nullptr; }

// Deletes handles regardless of opens by drivers and leaves the interfaces themselves alone.
// Handle values kept from before must not be used again, since a new handle may get the same
// address.
VOID HostProtocolsReset(VOID) {
  for (HOST_HANDLE *Handle : mHandles) {
    Handle->Signature = 0;
    delete Handle;
  }
  mHandles.clear();
}

EFI_STATUS EFIAPI HostInstallProtocolInterface(EFI_HANDLE *Handle, EFI_GUID *Protocol,
                                               EFI_INTERFACE_TYPE InterfaceType, VOID *Interface) {
  if (Handle == nullptr || Protocol == nullptr || RawEnumValue(InterfaceType) != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  HOST_HANDLE *Host = nullptr;
  if (*Handle != nullptr) {
    Host = HandleFrom(*Handle);
    if (Host == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    if (FindEntry(Host, Protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    Host = new HOST_HANDLE{};
    Host->Signature = HOST_HANDLE_SIGNATURE;
    mHandles.insert(Host);
    *Handle = (EFI_HANDLE)Host;
  }
  Host->Protocols.push_back({*Protocol, Interface, mNextSequence++, {}});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostUninstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface) {
  HOST_HANDLE *Host = HandleFrom(Handle);
  if (Host == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PROTOCOL_ENTRY *Entry = FindEntry(Host, Protocol);
  if (Entry == nullptr || Entry->Interface != Interface) {
    return EFI_NOT_FOUND;
  }
  if (OpenedByDriver(Entry)) {
    return EFI_ACCESS_DENIED;
  }
  // The distance from the start of the vector turns the entry pointer back into an index. Entry is
  // invalid after the erase.
  Host->Protocols.erase(Host->Protocols.begin() + (Entry - Host->Protocols.data()));
  // Removing the last protocol deletes the handle, so Handle itself may be invalid when this
  // returns success.
  FreeHandleIfEmpty(Host);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostReinstallProtocolInterface(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *OldInterface,
                                                 VOID *NewInterface) {
  HOST_HANDLE *Host = HandleFrom(Handle);
  if (Host == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PROTOCOL_ENTRY *Entry = FindEntry(Host, Protocol);
  if (Entry == nullptr || Entry->Interface != OldInterface) {
    return EFI_NOT_FOUND;
  }
  if (OpenedByDriver(Entry)) {
    return EFI_ACCESS_DENIED;
  }
  // Swapped in place: the entry keeps its Sequence and its open records, so locate order does not
  // change as it would after an uninstall and a new install.
  Entry->Interface = NewInterface;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostOpenProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE AgentHandle,
                                   EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A mere test for the protocol may pass a null Interface and does not write to it. For other
  // attributes the output is cleared first, so the error returns below leave null, except
  // EFI_ALREADY_STARTED, which delivers the interface.
  if (Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    if (Interface == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    *Interface = nullptr;
  }
  HOST_HANDLE *Host = HandleFrom(Handle);
  if (Host == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  switch (Attributes) {
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      break;
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      if (!HostIsHandle(AgentHandle) || !HostIsHandle(ControllerHandle) || Handle == ControllerHandle) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!HostIsHandle(AgentHandle) || !HostIsHandle(ControllerHandle)) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!HostIsHandle(AgentHandle)) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  PROTOCOL_ENTRY *Entry = FindEntry(Host, Protocol);
  if (Entry == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // At most one driver or exclusive open exists per entry. An agent that repeats its BY_DRIVER
  // open gets EFI_ALREADY_STARTED with the interface; the same agent asking for EXCLUSIVE instead,
  // or another agent, gets EFI_ACCESS_DENIED. ControllerHandle plays no part in the comparison.
  if ((Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
    for (const OPEN_ENTRY &Open : Entry->Opens) {
      if ((Open.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0) {
        if (Open.AgentHandle == AgentHandle && Open.Attributes == Attributes) {
          *Interface = Entry->Interface;
          return EFI_ALREADY_STARTED;
        }
        return EFI_ACCESS_DENIED;
      }
    }
  }
  if (Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    *Interface = Entry->Interface;
  }
  // Opens by HandleProtocol or as a test leave no record, so they do not block an uninstall and
  // need no close.
  if (Attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL && Attributes != EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL) {
    for (OPEN_ENTRY &Open : Entry->Opens) {
      if (Open.AgentHandle == AgentHandle && Open.ControllerHandle == ControllerHandle &&
          Open.Attributes == Attributes) {
        Open.OpenCount++;
        return EFI_SUCCESS;
      }
    }
    Entry->Opens.push_back({AgentHandle, ControllerHandle, Attributes, 1});
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostHandleProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface) {
  return HostOpenProtocol(Handle, Protocol, Interface, gImageHandle, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS EFIAPI HostCloseProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, EFI_HANDLE AgentHandle,
                                    EFI_HANDLE ControllerHandle) {
  HOST_HANDLE *Host = HandleFrom(Handle);
  // The agent must still be an installed handle, so opens have to be closed before the agent loses
  // its last protocol.
  if (Host == nullptr || Protocol == nullptr || !HostIsHandle(AgentHandle) ||
      (ControllerHandle != nullptr && !HostIsHandle(ControllerHandle))) {
    return EFI_INVALID_PARAMETER;
  }
  PROTOCOL_ENTRY *Entry = FindEntry(Host, Protocol);
  if (Entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  BOOLEAN Closed = FALSE;
  // Attributes are not compared, so one call removes the agent's opens for this controller of
  // whatever kind. Walking backwards keeps an erase from shifting entries not yet visited.
  for (size_t Index = Entry->Opens.size(); Index-- > 0;) {
    const OPEN_ENTRY &Open = Entry->Opens[Index];
    if (Open.AgentHandle == AgentHandle && Open.ControllerHandle == ControllerHandle) {
      Entry->Opens.erase(Entry->Opens.begin() + (std::ptrdiff_t)Index);
      Closed = TRUE;
    }
  }
  return Closed ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI HostLocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey,
                                   UINTN *BufferSize, EFI_HANDLE *Buffer) {
  (VOID)SearchKey;
  if (BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<FOUND> Found;
  EFI_STATUS Status = CollectHandles(SearchType, Protocol, &Found);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  // With 3 handles of 8 bytes and a size of 16, the caller gets 24 back and can retry. The array
  // is written only once it fits whole.
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  *BufferSize = Needed;
  for (size_t Index = 0; Index < Found.size(); Index++) {
    Buffer[Index] = (EFI_HANDLE)Found[Index].Handle;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol, VOID *SearchKey,
                                         UINTN *NoHandles, EFI_HANDLE **Buffer) {
  (VOID)SearchKey;
  if (NoHandles == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *NoHandles = 0;
  *Buffer = nullptr;
  std::vector<FOUND> Found;
  EFI_STATUS Status = CollectHandles(SearchType, Protocol, &Found);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Array;
  // The array comes from the simulated pool and belongs to the caller, who frees it with FreePool;
  // until then it counts in HostPoolBuffersInUse.
  if (EFI_ERROR(HostAllocatePool(EfiBootServicesData, Found.size() * sizeof(EFI_HANDLE), &Array))) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_HANDLE *Handles = (EFI_HANDLE *)Array;
  for (size_t Index = 0; Index < Found.size(); Index++) {
    Handles[Index] = (EFI_HANDLE)Found[Index].Handle;
  }
  *NoHandles = Found.size();
  *Buffer = Handles;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostLocateProtocol(EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  if (Protocol == nullptr || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = nullptr;
  // No notification is ever registered, so a registration key finds nothing new.
  if (Registration != nullptr) {
    return EFI_NOT_FOUND;
  }
  std::vector<FOUND> Found = HandlesWith(Protocol);
  if (Found.empty()) {
    return EFI_NOT_FOUND;
  }
  *Interface = Found.front().Entry->Interface;
  return EFI_SUCCESS;
}

// The (GUID, interface) pairs of a multiple-interface call, up to the NULL GUID that ends them.
static std::vector<std::pair<EFI_GUID *, VOID *>> ProtocolPairs(HOST_VA_LIST &Marker) {
  std::vector<std::pair<EFI_GUID *, VOID *>> Pairs;
  for (;;) {
    EFI_GUID *Guid = __builtin_va_arg(Marker, EFI_GUID *);
    // The list ends with a lone null GUID, so it must be tested before an interface is read;
    // without that terminator the loop would run past the arguments.
    if (Guid == nullptr) {
      return Pairs;
    }
    VOID *Interface = __builtin_va_arg(Marker, VOID *);
    Pairs.push_back({Guid, Interface});
  }
}

EFI_STATUS EFIAPI HostInstallMultipleProtocolInterfaces(EFI_HANDLE *Handle, ...) {
  if (Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  HOST_VA_LIST Marker;
  HOST_VA_START(Marker, Handle);
  std::vector<std::pair<EFI_GUID *, VOID *>> Pairs = ProtocolPairs(Marker);
  HOST_VA_END(Marker);

  EFI_HANDLE Original = *Handle;
  // Starts as the caller's handle. When that is null, the first install creates one and stores it
  // in Target, and the later pairs land on the same handle.
  EFI_HANDLE Target = Original;
  EFI_STATUS Status = EFI_SUCCESS;
  size_t Installed = 0;
  // Stops with Installed at the index of the failed pair. If the third of four fails, Installed is
  // 2 and the rollback removes pairs 1 and 0, in that order. A handle made by this call disappears
  // with pair 0, and the caller gets its null back.
  for (; Installed < Pairs.size(); Installed++) {
    Status = HostInstallProtocolInterface(&Target, Pairs[Installed].first, EFI_NATIVE_INTERFACE,
                                          Pairs[Installed].second);
    if (EFI_ERROR(Status)) {
      break;
    }
  }
  if (EFI_ERROR(Status)) {
    // All or nothing: take back what this call installed.
    while (Installed-- > 0) {
      HostUninstallProtocolInterface(Target, Pairs[Installed].first, Pairs[Installed].second);
    }
    *Handle = Original;
    return Status;
  }
  *Handle = Target;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostUninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...) {
  HOST_VA_LIST Marker;
  HOST_VA_START(Marker, Handle);
  std::vector<std::pair<EFI_GUID *, VOID *>> Pairs = ProtocolPairs(Marker);
  HOST_VA_END(Marker);

  HOST_HANDLE *Host = HandleFrom(Handle);
  if (Host == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Check every pair first so that a failure leaves the handle as it was.
  for (const auto &Pair : Pairs) {
    PROTOCOL_ENTRY *Entry = FindEntry(Host, Pair.first);
    if (Entry == nullptr || Entry->Interface != Pair.second || OpenedByDriver(Entry)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  for (const auto &Pair : Pairs) {
    // The last removal can delete the handle, so Host must not be used from here on; each call
    // looks Handle up again.
    HostUninstallProtocolInterface(Handle, Pair.first, Pair.second);
  }
  return EFI_SUCCESS;
}

// ---- Configuration table ----

VOID HostConfigurationTableReset(VOID) {
  mConfigurationTable.clear();
  HostSetConfigurationTable(nullptr, 0);
}

EFI_STATUS EFIAPI HostBsInstallConfigurationTable(EFI_GUID *Guid, VOID *Table) {
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto Existing = std::find_if(mConfigurationTable.begin(), mConfigurationTable.end(),
                               [Guid](const EFI_CONFIGURATION_TABLE &Entry) {
                                 return CompareGuid(&Entry.VendorGuid, Guid);
                               });
  // A GUID occurs once in the table: a known one gets its pointer replaced, or is removed when
  // Table is null, and an unknown one is appended.
  if (Existing != mConfigurationTable.end()) {
    if (Table != nullptr) {
      Existing->VendorTable = Table;
    } else {
      mConfigurationTable.erase(Existing);
    }
  } else {
    // Nothing to remove, so the call ends before the republishing and the signal.
    if (Table == nullptr) {
      return EFI_NOT_FOUND;
    }
    mConfigurationTable.push_back({*Guid, Table});
  }
  // Passed on after each change because growing the vector can move its storage, which would leave
  // the earlier pointer dangling. It precedes the signal so that notified code finds the new
  // table.
  HostSetConfigurationTable(mConfigurationTable.empty() ? nullptr : mConfigurationTable.data(),
                            mConfigurationTable.size());
  // Consumers waiting for this table learn of the change through the event group of its GUID.
  EFI_GUID Group = *Guid;
  HostSignalEventGroup(&Group);
  return EFI_SUCCESS;
}

EFI_STATUS HostInstallProtocol(EFI_HANDLE *Handle, const EFI_GUID *Guid, VOID *Interface) {
  // Takes the new handle when the caller passes no place for it; the handle can then be reached
  // through the locate functions only.
  EFI_HANDLE Local = nullptr;
  return HostInstallProtocolInterface(Handle != nullptr ? Handle : &Local, (EFI_GUID *)Guid, EFI_NATIVE_INTERFACE,
                                      Interface);
}

EFI_STATUS HostUninstallProtocol(EFI_HANDLE Handle, const EFI_GUID *Guid) {
  HOST_HANDLE *Host = HandleFrom(Handle);
  if (Host == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PROTOCOL_ENTRY *Entry = FindEntry(Host, Guid);
  if (Entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Passing the interface just looked up satisfies the match check, so what can still refuse is a
  // driver or exclusive open.
  return HostUninstallProtocolInterface(Handle, (EFI_GUID *)Guid, Entry->Interface);
}

EFI_STATUS HostInstallConfigurationTable(const EFI_GUID *Guid, VOID *Table) {
  return HostBsInstallConfigurationTable((EFI_GUID *)Guid, Table);
}
