// BootOrder and Boot#### variables of any shape, read as -r, -dump and -rf read them, and the order the text
// shows written back as -wf writes it. Nothing may be read outside a variable, the text holds one line per
// listed option and per missing one and no other line end, only options that are active and not hidden are
// listed, a BootOrder of odd size makes the head a comment, and writing the shown order back leaves
// BootOrder as it was (the options it does not show keep their places).
//
// Input: a flags byte (bit 0: print while reading), an option count (at most 16), then per option a u16
// number, a u16 length and that many bytes; the rest is BootOrder (empty: there is none).
#include <cstring>

#include "FuzzSupport.h"
#include "Guids.h"
#include "HostPlatform.h"
#include "MemoryLib.h"
#include "StringLib.h"
#include "VariableStore.h"
#include "VornCfg.h"

namespace {

constexpr UINT32 kNonVolatile = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

std::u16string OptionName(UINT16 Number) {
  char Name[16];
  snprintf(Name, sizeof(Name), "Boot%04X", Number);
  return std::u16string(Name, Name + strlen(Name));
}

BOOLEAN Exists(UINT16 Number) {
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    if (Entry.Name == OptionName(Number)) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN Shown(UINT16 Number) {
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    if (Entry.Name == OptionName(Number) && Entry.Data.size() >= 4) {
      UINT32 Attributes = ReadUnaligned<UINT32>(Entry.Data.data());
      return (Attributes & LOAD_OPTION_ACTIVE) != 0 && (Attributes & LOAD_OPTION_HIDDEN) == 0;
    }
  }
  return FALSE;
}

std::vector<UINT8> StoredOrder(VOID) {
  for (const VARIABLE_ENTRY &Entry : VariableStoreEntries()) {
    if (Entry.Name == u"BootOrder") {
      return Entry.Data;
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static BOOLEAN Started = FALSE;
  if (!Started) {
    FuzzHostStart();
    HOST_RUNTIME_BACKEND Backend;
    VariableStoreBackend(&Backend);
    Backend.OnReset = nullptr;
    HostSetRuntimeBackend(&Backend);
    Started = TRUE;
  }
  FUZZ_INPUT Input = {Data, Size};
  UINT8 Flags = FuzzTakeU8(&Input);
  UINT8 Options = FuzzTakeU8(&Input) % 17;
  VariableStoreClear();
  for (UINT8 Index = 0; Index < Options; Index++) {
    UINT16 Number = FuzzTakeU16(&Input);
    std::vector<UINT8> Bytes = FuzzTakeBytes(&Input, FuzzTakeU16(&Input) % 0x1000);
    if (!Bytes.empty()) {
      VariableStorePut({OptionName(Number), gEfiGlobalVariableGuid, kNonVolatile, Bytes});
    }
  }
  std::vector<UINT8> Order = FuzzTakeRest(&Input);
  if (!Order.empty()) {
    VariableStorePut({u"BootOrder", gEfiGlobalVariableGuid, kNonVolatile, Order});
  }
  UINTN PoolBefore = HostPoolBuffersInUse();

  std::string Output;
  HostConsoleCapture(&Output);
  ITEM_TEXT Text = {};
  EFI_STATUS Status = ReadBootOrder(&Text, (Flags & 1) != 0);
  std::vector<const CHAR16 *> Listed;
  std::vector<CHAR16> Numbers;
  if (Text.Text != nullptr && !Order.empty()) {
    BOOLEAN Whole = Order.size() % 2 == 0;
    const CHAR16 *Head = Whole ? u"BootOrder =" : u";BootOrder =";
    FUZZ_CHECK(StrnCmp(Text.Text, Head, StrLen(Head)) == 0);
    // The head: " XXXX" per listed option, then one ";BootXXXX = ...\n" or ";BootXXXX missing\n" line each,
    // and nothing else.
    const CHAR16 *Cursor = Text.Text + StrLen(Head);
    UINTN Count = 0;
    while (Cursor[0] == u' ' && Cursor[1] != u'(') {
      UINT64 Number = StrHexToUint64(Cursor + 1);
      FUZZ_CHECK(Number <= 0xFFFF && Shown((UINT16)Number));
      Count++;
      Cursor += 5;
    }
    if (!Whole) {
      const CHAR16 *Note = u" (cannot be written back: an odd last byte 0x";
      FUZZ_CHECK(StrnCmp(Cursor, Note, StrLen(Note)) == 0);
      Cursor += StrLen(Note) + 3;
    }
    FUZZ_CHECK(*Cursor == u'\n');
    UINTN Missing = 0;
    for (UINTN Index = 0; Index + 1 < Order.size(); Index += 2) {
      Missing += Exists((UINT16)(Order[Index] | (Order[Index + 1] << 8))) ? 0 : 1;
    }
    UINTN Lines = 0;
    for (const CHAR16 *Char = Cursor + 1; *Char != 0; Char++) {
      FUZZ_CHECK(*Char != u'\r');
      Lines += *Char == u'\n' ? 1 : 0;
      if (Char[-1] == u'\n') {
        FUZZ_CHECK(StrnCmp(Char, u";Boot", 5) == 0);
      }
    }
    FUZZ_CHECK(Lines == Count + Missing);
    for (UINTN Index = 0; Index < Count; Index++) {
      Listed.push_back(Text.Text + StrLen(Head) + Index * 5 + 1);
    }
    // Each number as a word of its own, as the file writer gets them.
    for (const CHAR16 *Word : Listed) {
      Numbers.insert(Numbers.end(), Word, Word + 4);
      Numbers.push_back(0);
    }
    std::vector<const CHAR16 *> Words;
    for (UINTN Index = 0; Index < Listed.size(); Index++) {
      Words.push_back(Numbers.data() + Index * 5);
    }
    if (!Words.empty()) {
      FUZZ_CHECK(WriteBootOrder(Words.size(), Words.data(), FALSE, TRUE) == EFI_SUCCESS);
      std::vector<UINT8> Even(Order.begin(), Order.begin() + (std::ptrdiff_t)(Order.size() & ~(size_t)1));
      FUZZ_CHECK(StoredOrder() == Even);
    }
  }
  (VOID)Status;
  ItemTextFree(&Text);
  HostConsoleCapture(nullptr);
  FUZZ_CHECK(HostPoolBuffersInUse() == PoolBefore);
  return 0;
}
