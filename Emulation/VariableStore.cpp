// UEFI variables of the simulated machine, kept in insertion order.
#include "VariableStore.h"

#include <cstring>

#include "Crc32Lib.h"

namespace {

// Holds UEFI variables in one vector and serves them through four runtime-service functions that
// VariableStoreBackend plugs into a backend. Name and GUID together identify a variable, and each
// lookup is a linear search by FindVariable. The position in the vector is also the enumeration
// order, so replacing happens in place and new variables go to the end. Encode writes the
// non-volatile or the volatile half to a byte image, and Decode merges such an image back into the
// vector after checking it whole.
std::vector<VARIABLE_ENTRY> mVariables;

constexpr UINT32 kStoreSignature = 0x564E5256;  // "VRNV"
constexpr UINT32 kStoreVersion = 1;
// Attribute bits a caller may pass. SetVariable refuses others, and Decode uses the same mask
// without the append bit, which is not stored.
constexpr UINT32 kKnownAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                    EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                                    EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                                    EFI_VARIABLE_APPEND_WRITE;

BOOLEAN SameGuid(const EFI_GUID &Left, const EFI_GUID &Right) { return memcmp(&Left, &Right, sizeof(EFI_GUID)) == 0; }

// Bounded name: the characters before the NUL, or FALSE when none is found within MaxChars.
BOOLEAN ReadName(const CHAR16 *Name, UINTN MaxChars, std::u16string *Out) {
  for (UINTN Index = 0; Index < MaxChars; Index++) {
    if (Name[Index] == 0) {
      Out->assign(Name, Index);
      return TRUE;
    }
  }
  return FALSE;
}

// Returns mVariables.size() when nothing matches, so callers must compare against the size before
// indexing.
UINTN FindVariable(const std::u16string &Name, const EFI_GUID &Guid) {
  for (UINTN Index = 0; Index < mVariables.size(); Index++) {
    if (mVariables[Index].Name == Name && SameGuid(mVariables[Index].Guid, Guid)) {
      return Index;
    }
  }
  return mVariables.size();
}

// Size charged against both limits: the name with its NUL, plus the data. A 4-character name with
// 10 data bytes counts (4 + 1) * 2 + 10 = 20.
UINTN VariableSize(const VARIABLE_ENTRY &Entry) { return (Entry.Name.size() + 1) * sizeof(CHAR16) + Entry.Data.size(); }

// Summed afresh on each call, so there is no running total to keep in step with the code that
// changes mVariables.
UINTN NonVolatileUse(VOID) {
  UINTN Total = 0;
  for (const VARIABLE_ENTRY &Entry : mVariables) {
    if ((Entry.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) {
      Total += VariableSize(Entry);
    }
  }
  return Total;
}

EFI_STATUS EFIAPI StoreGetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 *Attributes, UINTN *DataSize,
                                   VOID *Data) {
  if (VariableName == NULL || VendorGuid == NULL || DataSize == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string Name;
  // The search for the NUL stops after 10000h / 2 = 8000h characters, the most a stored name could
  // occupy.
  if (!ReadName(VariableName, VARIABLE_MAX_SIZE / sizeof(CHAR16), &Name) || Name.empty()) {
    return EFI_NOT_FOUND;
  }
  UINTN Index = FindVariable(Name, *VendorGuid);
  if (Index == mVariables.size()) {
    return EFI_NOT_FOUND;
  }
  const VARIABLE_ENTRY &Entry = mVariables[Index];
  // Tested before Data is checked, so a caller can pass a zero size and a NULL buffer to learn the
  // size and attributes first.
  if (*DataSize < Entry.Data.size()) {
    *DataSize = Entry.Data.size();
    if (Attributes != NULL) {
      *Attributes = Entry.Attributes;
    }
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == NULL && !Entry.Data.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  // With empty data the caller's buffer may be NULL, so no copy is made.
  if (!Entry.Data.empty()) {
    memcpy(Data, Entry.Data.data(), Entry.Data.size());
  }
  *DataSize = Entry.Data.size();
  if (Attributes != NULL) {
    *Attributes = Entry.Attributes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StoreGetNextVariableName(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid) {
  if (VariableNameSize == NULL || VariableName == NULL || VendorGuid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string Name;
  // The caller's buffer size bounds the scan; a size of 0 or 1 holds no character and is refused.
  if (!ReadName(VariableName, *VariableNameSize / sizeof(CHAR16), &Name)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Next = 0;
  // An empty name starts the walk at the first variable. Otherwise the name and GUID must still
  // exist: if that variable was deleted between calls, the walk cannot continue and fails.
  if (!Name.empty()) {
    UINTN Index = FindVariable(Name, *VendorGuid);
    if (Index == mVariables.size()) {
      return EFI_INVALID_PARAMETER;
    }
    Next = Index + 1;
  }
  if (Next >= mVariables.size()) {
    return EFI_NOT_FOUND;
  }
  const VARIABLE_ENTRY &Entry = mVariables[Next];
  UINTN Needed = (Entry.Name.size() + 1) * sizeof(CHAR16);
  // Only the size is changed here, so the caller still holds the previous name and GUID and can
  // repeat the call with a larger buffer.
  if (*VariableNameSize < Needed) {
    *VariableNameSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(VariableName, Entry.Name.c_str(), Needed);
  *VendorGuid = Entry.Guid;
  *VariableNameSize = Needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StoreSetVariable(CHAR16 *VariableName, EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize,
                                   VOID *Data) {
  if (VariableName == NULL || VendorGuid == NULL || (DataSize != 0 && Data == NULL)) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string Name;
  if (!ReadName(VariableName, VARIABLE_MAX_SIZE / sizeof(CHAR16), &Name) || Name.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & ~kKnownAttributes) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // Authenticated variables need signed payloads this store does not verify.
  if ((Attributes & (EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                     EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS)) != 0) {
    return EFI_UNSUPPORTED;
  }
  BOOLEAN Append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // Append describes this one write, not the variable, so it is removed before attributes are
  // compared or stored.
  UINT32 Stored = Attributes & ~EFI_VARIABLE_APPEND_WRITE;
  // Zero attributes request a deletion and skip these rules. Otherwise boot-service access is
  // required, and a hardware error record must also be non-volatile and runtime accessible.
  if (Stored != 0) {
    if ((Stored & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
      return EFI_INVALID_PARAMETER;
    }
    if ((Stored & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0 &&
        (Stored & (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS)) !=
            (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  UINTN Index = FindVariable(Name, *VendorGuid);
  BOOLEAN Exists = Index < mVariables.size();

  // Deletes on zero attributes, or on empty data without append. In the second case the attributes
  // must match those of the stored variable.
  if (Stored == 0 || (DataSize == 0 && !Append)) {
    if (!Exists) {
      return EFI_NOT_FOUND;
    }
    if (Stored != 0 && Stored != mVariables[Index].Attributes) {
      return EFI_INVALID_PARAMETER;
    }
    mVariables.erase(mVariables.begin() + (std::ptrdiff_t)Index);
    return EFI_SUCCESS;
  }
  // A write cannot change the attributes of an existing variable; it has to be deleted first.
  if (Exists && mVariables[Index].Attributes != Stored) {
    return EFI_INVALID_PARAMETER;
  }
  // Appending nothing succeeds and does not create a variable that was absent.
  if (Append && DataSize == 0) {
    return EFI_SUCCESS;
  }

  // The new value is built aside, so a write refused by the limits below leaves the stored
  // variable as it was.
  VARIABLE_ENTRY Entry;
  Entry.Name = Name;
  Entry.Guid = *VendorGuid;
  Entry.Attributes = Stored;
  if (Exists && Append) {
    Entry.Data = mVariables[Index].Data;
  }
  Entry.Data.insert(Entry.Data.end(), (const UINT8 *)Data, (const UINT8 *)Data + DataSize);
  // Checked after appending, so old and new data count together. With a 4-character name, 65536 -
  // 10 = 65526 data bytes fit.
  if (VariableSize(Entry) > VARIABLE_MAX_SIZE) {
    return EFI_OUT_OF_RESOURCES;
  }
  if ((Stored & EFI_VARIABLE_NON_VOLATILE) != 0) {
    // The old copy is about to be replaced, so its size is taken off first: with 1000 bytes in
    // use, replacing 100 by 150 gives 900 + 150 = 1050. The attributes were found equal above, so
    // the old copy is part of the sum and the subtraction cannot wrap.
    UINTN Use = NonVolatileUse() - (Exists ? VariableSize(mVariables[Index]) : 0);
    if (Use + VariableSize(Entry) > VARIABLE_STORE_SIZE) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (Exists) {
    mVariables[Index] = Entry;
  } else {
    mVariables.push_back(Entry);
  }
  return EFI_SUCCESS;
}

// Volatile variables have no common limit in SetVariable, so for them the whole store size is
// reported as remaining.
EFI_STATUS EFIAPI StoreQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumVariableStorageSize,
                                         UINT64 *RemainingVariableStorageSize, UINT64 *MaximumVariableSize) {
  if (MaximumVariableStorageSize == NULL || RemainingVariableStorageSize == NULL || MaximumVariableSize == NULL ||
      (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  *MaximumVariableStorageSize = VARIABLE_STORE_SIZE;
  *MaximumVariableSize = VARIABLE_MAX_SIZE;
  if ((Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) {
    *RemainingVariableStorageSize = VARIABLE_STORE_SIZE - NonVolatileUse();
  } else {
    *RemainingVariableStorageSize = VARIABLE_STORE_SIZE;
  }
  return EFI_SUCCESS;
}

// Low byte first whatever the host's byte order; GetU32 reads it back the same way.
VOID PutU32(std::vector<UINT8> &Out, UINT32 Value) {
  for (UINTN Shift = 0; Shift < 32; Shift += 8) {
    Out.push_back((UINT8)(Value >> Shift));
  }
}

UINT32 GetU32(const UINT8 *Data) {
  return (UINT32)Data[0] | ((UINT32)Data[1] << 8) | ((UINT32)Data[2] << 16) | ((UINT32)Data[3] << 24);
}

}  // namespace

VOID VariableStoreClear(VOID) { mVariables.clear(); }

VOID VariableStorePut(const VARIABLE_ENTRY &Entry) {
  UINTN Index = FindVariable(Entry.Name, Entry.Guid);
  if (Index < mVariables.size()) {
    mVariables[Index] = Entry;
  } else {
    mVariables.push_back(Entry);
  }
}

VOID VariableStoreBackend(HOST_RUNTIME_BACKEND *Backend) {
  Backend->GetVariable = StoreGetVariable;
  Backend->GetNextVariableName = StoreGetNextVariableName;
  Backend->SetVariable = StoreSetVariable;
  Backend->QueryVariableInfo = StoreQueryVariableInfo;
}

const std::vector<VARIABLE_ENTRY> &VariableStoreEntries(VOID) { return mVariables; }

VOID VariableStoreDropVolatile(VOID) {
  std::vector<VARIABLE_ENTRY> Kept;
  for (const VARIABLE_ENTRY &Entry : mVariables) {
    if ((Entry.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) {
      Kept.push_back(Entry);
    }
  }
  mVariables = Kept;
}

// Layout: "VRNV", version, count, then per variable GUID, attributes, name bytes (with NUL),
// data bytes, name, data; a CRC-32 of everything before it closes the file.
std::vector<UINT8> VariableStoreEncode(BOOLEAN NonVolatile) {
  std::vector<UINT8> Out;
  UINT32 Count = 0;
  // The count precedes the records, so a first pass takes it. Its filter must stay the exact
  // opposite of the skip test in the second loop, or Decode will reject the file.
  for (const VARIABLE_ENTRY &Entry : mVariables) {
    if (((Entry.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) == (NonVolatile != FALSE)) {
      Count++;
    }
  }
  PutU32(Out, kStoreSignature);
  PutU32(Out, kStoreVersion);
  PutU32(Out, Count);
  for (const VARIABLE_ENTRY &Entry : mVariables) {
    if (((Entry.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) != (NonVolatile != FALSE)) {
      continue;
    }
    const UINT8 *Guid = (const UINT8 *)&Entry.Guid;
    Out.insert(Out.end(), Guid, Guid + sizeof(EFI_GUID));
    PutU32(Out, Entry.Attributes);
    UINT32 NameBytes = (UINT32)((Entry.Name.size() + 1) * sizeof(CHAR16));
    PutU32(Out, NameBytes);
    PutU32(Out, (UINT32)Entry.Data.size());
    for (CHAR16 Char : Entry.Name) {
      Out.push_back((UINT8)Char);
      Out.push_back((UINT8)(Char >> 8));
    }
    Out.push_back(0);
    Out.push_back(0);
    Out.insert(Out.end(), Entry.Data.begin(), Entry.Data.end());
  }
  // The CRC is computed before PutU32 appends it, so it covers the header and records but not
  // itself.
  PutU32(Out, CalculateCrc32(Out.data(), Out.size()));
  return Out;
}

BOOLEAN VariableStoreDecode(const std::vector<UINT8> &File, std::string *Error) {
  // The smallest file is an empty store: 12 header bytes and a 4-byte CRC.
  if (File.size() < 16) {
    *Error = "too short for a variable store";
    return FALSE;
  }
  const UINT8 *Bytes = File.data();
  UINTN Size = File.size() - 4;
  if (GetU32(Bytes) != kStoreSignature) {
    *Error = "not a variable store (bad signature)";
    return FALSE;
  }
  if (GetU32(Bytes + 4) != kStoreVersion) {
    *Error = "unknown variable store version";
    return FALSE;
  }
  if (CalculateCrc32(Bytes, Size) != GetU32(Bytes + Size)) {
    *Error = "checksum mismatch";
    return FALSE;
  }
  UINT32 Count = GetU32(Bytes + 8);
  UINTN Offset = 12;
  // Records are collected here and reach mVariables only once the whole file has passed.
  std::vector<VARIABLE_ENTRY> Read;
  for (UINT32 Number = 0; Number < Count; Number++) {
    // Offset never exceeds Size, so the subtraction cannot wrap. The fixed part of a record is 16
    // + 12 = 28 bytes.
    if (Size - Offset < sizeof(EFI_GUID) + 12) {
      *Error = "variable record cut short";
      return FALSE;
    }
    VARIABLE_ENTRY Entry;
    memcpy(&Entry.Guid, Bytes + Offset, sizeof(EFI_GUID));
    Offset += sizeof(EFI_GUID);
    Entry.Attributes = GetU32(Bytes + Offset);
    UINT32 NameBytes = GetU32(Bytes + Offset + 4);
    UINT32 DataBytes = GetU32(Bytes + Offset + 8);
    Offset += 12;
    // Four bytes is the shortest name, one character and its NUL. The sum is made in UINTN and
    // compared with what is left, so the reads below stay inside the records.
    if (NameBytes < 4 || NameBytes % 2 != 0 || NameBytes > VARIABLE_MAX_SIZE || DataBytes > VARIABLE_MAX_SIZE ||
        (UINTN)NameBytes + DataBytes > Size - Offset) {
      *Error = "variable record has a bad size";
      return FALSE;
    }
    // Stops before the terminator: NameBytes 10 reads offsets 0, 2, 4 and 6, giving 4 characters.
    for (UINTN Index = 0; Index + 2 < NameBytes; Index += 2) {
      CHAR16 Char = (CHAR16)(Bytes[Offset + Index] | (Bytes[Offset + Index + 1] << 8));
      if (Char == 0) {
        *Error = "variable name has a NUL inside";
        return FALSE;
      }
      Entry.Name.push_back(Char);
    }
    if (Bytes[Offset + NameBytes - 2] != 0 || Bytes[Offset + NameBytes - 1] != 0) {
      *Error = "variable name is not terminated";
      return FALSE;
    }
    Offset += NameBytes;
    Entry.Data.assign(Bytes + Offset, Bytes + Offset + DataBytes);
    Offset += DataBytes;
    if ((Entry.Attributes & ~(kKnownAttributes & ~EFI_VARIABLE_APPEND_WRITE)) != 0 ||
        (Entry.Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
      *Error = "variable record has bad attributes";
      return FALSE;
    }
    Read.push_back(Entry);
  }
  if (Offset != Size) {
    *Error = "bytes after the last variable";
    return FALSE;
  }
  // Merges without clearing, so the two halves can be loaded one after the other. If a name and
  // GUID occur twice, the later record wins.
  for (VARIABLE_ENTRY &Entry : Read) {
    UINTN Index = FindVariable(Entry.Name, Entry.Guid);
    if (Index < mVariables.size()) {
      mVariables[Index] = Entry;
    } else {
      mVariables.push_back(Entry);
    }
  }
  return TRUE;
}
