// The -type option: change a string or the UUID of a structure at once (EFI_SMBIOS_PROTOCOL) and for
// every later boot (PnP Set SMBIOS Structure through the SMM service).
#include "VornDmi.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "RandomLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"
#include "StringLib.h"

namespace {

constexpr UINTN TEXT_VALUE_SIZE = 1024;  // 1023 characters and a NUL
constexpr UINTN UUID_VALUE_SIZE = 17;    // 16 bytes and a NUL
constexpr UINTN UUID_LENGTH = 16;
constexpr UINTN HEX_FORM_WORDS = 19;     // Type, Number, Offset and 16 bytes
constexpr UINT8 UUID_OFFSET = 0x08;
constexpr UINT8 OEM_STRINGS_TYPE = 11;

constexpr const CHAR16 *BAD_NUMBER_WORD = u"Input type number offset should be dec and uuid should be hex\n";

// (Type, Offset) -> string number of the field; 0 marks the UUID.
struct EDIT_FIELD {
  UINT8 Type;
  UINT8 Offset;
  UINT8 StringNumber;
};

constexpr EDIT_FIELD mEditFields[] = {
    {0, 4, 1},  {0, 5, 2},  {0, 8, 3},                                                        // BIOS
    {1, 4, 1},  {1, 5, 2},  {1, 6, 3},  {1, 7, 4},  {1, 8, 0},  {1, 25, 5}, {1, 26, 6},        // system
    {2, 4, 1},  {2, 5, 2},  {2, 6, 3},  {2, 7, 4},  {2, 8, 5},  {2, 10, 6},                    // board
    {3, 4, 1},  {3, 6, 2},  {3, 7, 3},  {3, 8, 4},                                            // chassis
    {4, 4, 1},  {4, 7, 2},                                                                    // processor
};

// The string number of the field, 0 for the UUID; FALSE when the field cannot be edited.
BOOLEAN LookUpField(UINT8 Type, UINT8 Offset, UINT8 *StringNumber) {
  if (Type == OEM_STRINGS_TYPE) {
    // OEM strings are named by their number; there is no string 0.
    *StringNumber = Offset;
    return Offset != 0;
  }
  for (const EDIT_FIELD &Field : mEditFields) {
    if (Field.Type == Type && Field.Offset == Offset) {
      *StringNumber = Field.StringNumber;
      return TRUE;
    }
  }
  return FALSE;
}

// Every character a hexadecimal digit; the empty word passes and reads as 0.
BOOLEAN IsHexWord(const CHAR16 *Word) {
  for (; *Word != 0; Word++) {
    CHAR16 Char = *Word;
    if (!((Char >= u'0' && Char <= u'9') || (Char >= u'A' && Char <= u'F') || (Char >= u'a' && Char <= u'f'))) {
      return FALSE;
    }
  }
  return TRUE;
}

// Days before each month, January first.
constexpr UINT32 mLeapYearDays[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr UINT32 mCommonYearDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

// Bytes 0-7 from the date and time (in 100-ns-like units since 1584), bytes 8-15 random.
EFI_STATUS BuildAutomaticUuid(const EFI_TIME *Time, UINT8 *Uuid) {
  UINT32 Years = (UINT32)Time->Year - 1584;
  UINT32 Quads = Years / 4;
  UINT32 Rest = Years % 4;
  UINT32 MonthIndex = (Time->Month >= 1 && Time->Month <= 12) ? Time->Month - 1U : 0U;
  UINT64 Days = 1461ULL * Quads + 365ULL * Rest;
  if (Rest == 0) {
    Days += mLeapYearDays[MonthIndex];
  } else {
    Days += mCommonYearDays[MonthIndex] + 1;
  }
  Days += Time->Day + 470ULL;
  UINT64 Seconds = (UINT64)(UINT32)(Days * 86400ULL) +
                   ((UINT64)Time->Hour * 60 + Time->Minute) * 60 + Time->Second;
  UINT64 Stamp = Seconds * 1000000ULL;
  for (UINTN Index = 0; Index < 8; Index++) {
    Uuid[Index] = (UINT8)(Stamp >> (8 * Index));
  }
  // The results are not looked at: a firmware image always has a source (RandomLib.h).
  RandomSeed(nullptr, 0);
  RandomBytes(Uuid + 8, 8);
  return EFI_SUCCESS;
}

namespace {

// The local update: UpdateString for a string field; for the UUID the bytes are written in place and
// the structure's first string is set again so that the protocol publishes the structure anew.
EFI_STATUS UpdateLocal(SMBIOS_STRUCTURE *Record, UINT16 Handle, UINT8 StringNumber, const UINT8 *Value) {
  EFI_SMBIOS_HANDLE SmbiosHandle = Handle;
  if (StringNumber != 0) {
    UINTN Number = StringNumber;
    return mSmbiosProtocol->UpdateString(mSmbiosProtocol, &SmbiosHandle, &Number, (CHAR8 *)Value);
  }
  // A structure too short to hold a UUID would have its strings overwritten.
  if (Record->Length < UUID_OFFSET + UUID_LENGTH) {
    Print(u"The structure has no UUID field\n");
    return EFI_UNSUPPORTED;
  }
  CopyMem((UINT8 *)Record + UUID_OFFSET, Value, UUID_LENGTH);
  // String 1 starts right after the formatted area, whatever length this version of the structure has.
  const CHAR8 *FirstString = (const CHAR8 *)Record + Record->Length;
  PoolPtr<CHAR8> Copy((CHAR8 *)AllocateCopyPool(AsciiStrSize(FirstString), FirstString));
  if (!Copy) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Number = 1;
  return mSmbiosProtocol->UpdateString(mSmbiosProtocol, &SmbiosHandle, &Number, Copy.Get());
}

// Whether no other structure shares Handle, with the message when one does. The protocol and the SMM
// driver find a structure by its handle, so with a repeated handle (real tables have them) an edit would
// land on the first structure that has it, not on the one the user chose. A firmware's GetNext may go
// round in circles on repeated handles: a walk longer than there are handles is one.
BOOLEAN HandleIsUnique(UINT16 Handle) {
  EFI_SMBIOS_HANDLE Walk = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Header;
  UINTN Count = 0;
  for (UINTN Steps = 0; Steps <= 0xFFFF; Steps++) {
    if (mSmbiosProtocol->GetNext(mSmbiosProtocol, &Walk, nullptr, &Header, nullptr) != EFI_SUCCESS) {
      return TRUE;
    }
    Count += Header->Handle == Handle ? 1 : 0;
    if (Count > 1) {
      Print(u"Handle %04X belongs to more than one structure: not changed\n", (UINT32)Handle);
      return FALSE;
    }
  }
  Print(u"The SMBIOS structures repeat a handle and cannot be walked to their end: not changed\n");
  return FALSE;
}

EFI_STATUS UpdateSmbios(UINT8 Type, UINT8 Number, UINT8 Offset, const UINT8 *Value) {
  SMBIOS_STRUCTURE *Record;
  UINT16 Handle;
  EFI_STATUS Status = FindStructure(Type, Number, &Record, &Handle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 StringNumber;
  if (!LookUpField(Type, Offset, &StringNumber)) {
    Print(u"Smbios only allow change string and uuid,and only support type 0,1,2,3,4,11\n");
    return EFI_INVALID_PARAMETER;
  }
  if (!HandleIsUnique(Handle)) {
    return EFI_UNSUPPORTED;
  }
  BOOLEAN IsUuid = StringNumber == 0;

  // The local result is what the run reports; the persistent request goes on regardless. A change made
  // here that the firmware could not record is a warning: the table shows it until the next boot only.
  EFI_STATUS LocalStatus = UpdateLocal(Record, Handle, StringNumber, Value);
  EFI_STATUS NotRecorded = EFI_ERROR(LocalStatus) ? LocalStatus : EFI_WARN_WRITE_FAILURE;

  UINT16 DataLength = IsUuid ? (UINT16)UUID_LENGTH : (UINT16)(AsciiStrLen((const CHAR8 *)Value) + 1);
  PoolPtr<UINT8> Buffer((UINT8 *)AllocateZeroPool(DMI_CHANGE_BUFFER_SIZE(DataLength)));
  if (!Buffer) {
    Print(u"Set DMI info failed\n");
    return NotRecorded;
  }
  DMI_CHANGE_HEADER *Change = (DMI_CHANGE_HEADER *)Buffer.Get();
  PnpGetStructureHeader(Handle, Change);
  Change->Command = IsUuid ? DMI_BLOCK_CHANGE : DMI_STRING_CHANGE;
  Change->FieldOffset = IsUuid ? UUID_OFFSET : Offset;
  Change->ChangeMask = 0;
  Change->ChangeValue = 0;
  Change->DataLength = DataLength;
  CopyMem(Buffer.Get() + sizeof(DMI_CHANGE_HEADER), Value, DataLength);

  UINT64 PnpStatus;
  if (PnpSetStructure(Change, &PnpStatus) != EFI_SUCCESS) {
    Print(u"Set DMI buffer is too large\n");
    Print(u"Set DMI info failed\n");
    return NotRecorded;
  }
  Print(PnpStatus == 0 ? u"UpdateSmbios Success!\n" : u"UpdateSmbios failed!\n");
  return PnpStatus == 0 ? LocalStatus : NotRecorded;
}

// Joins the words with single blanks into Value as 8-bit text; FALSE when it does not fit.
BOOLEAN JoinWords(UINTN WordCount, CHAR16 **Words, UINT8 *Value) {
  UINTN Length = 0;
  for (UINTN Index = 0; Index < WordCount; Index++) {
    if (Length > 0) {
      if (Length + 1 >= TEXT_VALUE_SIZE) {
        return FALSE;
      }
      Value[Length++] = ' ';
    }
    for (const CHAR16 *Char = Words[Index]; *Char != 0; Char++) {
      if (Length + 1 >= TEXT_VALUE_SIZE) {
        return FALSE;
      }
      Value[Length++] = (UINT8)*Char;
    }
  }
  return TRUE;
}

}  // namespace

EFI_STATUS EditStructure(UINTN WordCount, CHAR16 **Words) {
  UINT32 Locked = 0;
  EFI_STATUS LockStatus = GetFlashLockStatus(&Locked);
  if (EFI_ERROR(LockStatus)) {
    Print(u"Get lock status failed\n");
  } else if (Locked != 0) {
    Print(u"Flash is locked, please unlock first\n");
    // Nothing was changed: a script must not take the refusal for a done edit.
    return EFI_WRITE_PROTECTED;
  }

  if (WordCount < 4 || WordCount > HEX_FORM_WORDS) {
    Print(u"Not support parameter!\n");
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Numbers[3];
  if (!ReadDecimalWords(Words, 3, Numbers)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Type = Numbers[0];
  UINT8 Number = Numbers[1];
  UINT8 Offset = Numbers[2];

  BOOLEAN HexForm = WordCount == HEX_FORM_WORDS;
  BOOLEAN AutoForm = !HexForm && Type == 1 && Number == 0 && Offset == UUID_OFFSET;
  PoolPtr<UINT8> Value((UINT8 *)AllocateZeroPool(HexForm || AutoForm ? UUID_VALUE_SIZE : TEXT_VALUE_SIZE));
  if (!Value) {
    return LockStatus;
  }

  if (HexForm) {
    for (UINTN Index = 0; Index < UUID_LENGTH; Index++) {
      if (!IsHexWord(Words[3 + Index])) {
        Print(BAD_NUMBER_WORD);
        return EFI_INVALID_PARAMETER;
      }
      Value[Index] = (UINT8)StrHexToUintn(Words[3 + Index]);
    }
  } else if (AutoForm) {
    if (StrCmp(Words[3], u"auto") != 0) {
      Print(u"Input uuid length should be 16\n");
      return EFI_INVALID_PARAMETER;
    }
    EFI_TIME Time = {};
    EFI_STATUS Status = gRT->GetTime(&Time, nullptr);
    if (EFI_ERROR(Status)) {
      Print(u"Get current time failed\n");
      return Status;
    }
    BuildAutomaticUuid(&Time, Value.Get());
  } else if (!JoinWords(WordCount - 3, Words + 3, Value.Get())) {
    Print(u"New value is too long, at most %d characters\n", (INT32)(TEXT_VALUE_SIZE - 1));
    return EFI_INVALID_PARAMETER;
  }

  return UpdateSmbios(Type, Number, Offset, Value.Get());
}
