// The console commands -r (read items) and -w (write items), and the strict value words of -w.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"

namespace {

constexpr const CHAR16 *PROCESS_FAILED = u"Vorncfg process failed\n";
constexpr const CHAR16 *BAD_VALUE = u"Input variable should be Decimal or Hex start with 0x\n";

// What the items of one command did: the run failure mark and the status of the last failure.
struct RUN_OUTCOME {
  BOOLEAN Failed;
  EFI_STATUS LastFailure;
};

VOID NoteFailure(RUN_OUTCOME *Outcome, EFI_STATUS Status) {
  Outcome->Failed = TRUE;
  Outcome->LastFailure = Status;
}

// A run in which an item failed never ends in success.
EFI_STATUS Finish(const RUN_OUTCOME *Outcome, EFI_STATUS Status) {
  if (Outcome->Failed) {
    Print(PROCESS_FAILED);
  }
  return EFI_ERROR(Outcome->LastFailure) ? Outcome->LastFailure : Status;
}

const CHAR16 *FindColon(const CHAR16 *Word) {
  for (; *Word != 0; Word++) {
    if (*Word == u':') {
      return Word;
    }
  }
  return nullptr;
}

BOOLEAN IsBlank(CHAR16 Character) { return Character == u' ' || Character == u'\t'; }

// Decimal, or hexadecimal after "0x" (lower-case x only); leading blanks and tabs skipped, nothing may
// follow the digits, no overflow; the empty text is 0.
BOOLEAN ParseWriteValue(const CHAR16 *Text, UINT64 *Value) {
  while (IsBlank(*Text)) {
    Text++;
  }
  if (*Text == 0) {
    *Value = 0;
    return TRUE;
  }
  if (Text[0] == u'0' && Text[1] == u'x') {
    // The strict conversion would take a second prefix of its own; here it is just a bad digit.
    if (Text[2] == u'0' && (Text[3] == u'x' || Text[3] == u'X')) {
      return FALSE;
    }
    return StrHexToUint64Strict(Text + 2, Value) == EFI_SUCCESS;
  }
  return StrDecimalToUint64Strict(Text, Value) == EFI_SUCCESS;
}

// The words of a list group: the first word's value, then every following word without a colon.
UINTN GroupEnd(UINTN WordCount, CHAR16 **Words, UINTN First) {
  UINTN End = First + 1;
  while (End < WordCount && FindColon(Words[End]) == nullptr) {
    End++;
  }
  return End;
}

// One word of the list form: name:value followed by values. Returns the word after the group.
UINTN WriteList(UINTN WordCount, CHAR16 **Words, UINTN First, RUN_OUTCOME *Outcome, EFI_STATUS *Status) {
  const CHAR16 *Colon = FindColon(Words[First]);
  UINTN End = GroupEnd(WordCount, Words, First);
  UINT64 *Values = (UINT64 *)AllocateZeroPool((End - First) * sizeof(UINT64));
  if (Values == nullptr) {
    NoteFailure(Outcome, EFI_OUT_OF_RESOURCES);
    return End;
  }
  UINTN Count = 0;
  BOOLEAN BadValue = FALSE;
  if (!ParseWriteValue(Colon + 1, &Values[0])) {
    Print(BAD_VALUE);
    BadValue = TRUE;
  }
  Count = 1;
  // A bad later value ends the gathering before it: the words from it on are read as words of their own.
  UINTN Next = First + 1;
  for (; Next < End; Next++) {
    if (!ParseWriteValue(Words[Next], &Values[Count])) {
      Print(BAD_VALUE);
      BadValue = TRUE;
      break;
    }
    Count++;
  }
  VARIABLE_PARAM Param;
  if (BadValue) {
    // A list with a value that does not parse is not written at all.
    NoteFailure(Outcome, EFI_INVALID_PARAMETER);
  } else if (NameFromWord(Words[First], (UINTN)(Colon - Words[First]), &Param)) {
    Param.ModifyValue = Values[0];
    UINT32 Item;
    *Status = SetItemValue(&Param, Values, Count, TRUE, &Item);
    if (EFI_ERROR(*Status)) {
      NoteFailure(Outcome, *Status);
    } else {
      Print(u"Set %a =", Param.NameString);
      for (UINTN Index = 0; Index < Count; Index++) {
        Print(u" 0x%llx", Values[Index]);
      }
      Print(u"\n");
    }
  } else {
    NoteFailure(Outcome, EFI_INVALID_PARAMETER);
  }
  FreePool(Values);
  return Next;
}

VOID WriteSingle(const CHAR16 *Word, RUN_OUTCOME *Outcome, EFI_STATUS *Status) {
  const CHAR16 *Colon = FindColon(Word);
  VARIABLE_PARAM Param;
  UINT64 Value;
  if (!ParseWriteValue(Colon + 1, &Value)) {
    Print(BAD_VALUE);
    NoteFailure(Outcome, EFI_INVALID_PARAMETER);
    return;
  }
  if (!NameFromWord(Word, (UINTN)(Colon - Word), &Param)) {
    NoteFailure(Outcome, EFI_INVALID_PARAMETER);
    return;
  }
  Param.ModifyValue = Value;
  UINT32 Item;
  *Status = SetItemValue(&Param, &Value, 1, TRUE, &Item);
  if (EFI_ERROR(*Status)) {
    NoteFailure(Outcome, *Status);
    return;
  }
  Print(u"Set %a:0x%lx;", Param.NameString, Value);
  PrintItemChoices(Item);
}

// The five names handled without the database, by their readers; FALSE for any other word.
BOOLEAN ReadSpecialName(const CHAR16 *Word, ITEM_TEXT *Text, EFI_STATUS *Status) {
  CHAR8 *Value = nullptr;
  const CHAR16 *FailedLine;
  if (StrCmp(Word, u"BootOrder") == 0) {
    *Status = ReadBootOrder(Text, TRUE);
    FailedLine = u"ReadBootOrder fail\n";
  } else if (StrCmp(Word, u"UefiBootGroupOrder") == 0) {
    *Status = ReadUefiBootGroupOrder(Text, TRUE);
    FailedLine = u"ReadUefiBootGroupOrder fail\n";
  } else if (StrCmp(Word, u"LegacyBootGroupOrder") == 0) {
    *Status = ReadLegacyBootGroupOrder(Text, TRUE);
    FailedLine = u"ReadLegacyBootGroupOrder fail\n";
  } else if (StrCmp(Word, u"PlatformLang") == 0) {
    *Status = ReadPlatformLang(&Value, TRUE);
    FailedLine = u"ReadPlatformLang fail\n";
  } else if (StrCmp(Word, u"PlatformLangCodes") == 0) {
    *Status = ReadPlatformLangSupport(&Value, TRUE);
    FailedLine = u"ReadPlatformLangSupport fail\n";
  } else {
    return FALSE;
  }
  if (Value != nullptr) {
    FreePool(Value);
  }
  if (EFI_ERROR(*Status)) {
    Print(FailedLine);
  }
  return TRUE;
}

typedef EFI_STATUS (*GROUP_WRITER)(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show);

EFI_STATUS WriteBootOrderShown(UINTN Count, const CHAR16 *const *Values, BOOLEAN Show) {
  // What is typed is the whole order.
  return WriteBootOrder(Count, Values, Show, FALSE);
}

struct SPECIAL_WRITE {
  const CHAR16 *Prefix;  // compared over its own length
  GROUP_WRITER Writer;
};

constexpr SPECIAL_WRITE mSpecialWrites[] = {
    {u"BootOrder", WriteBootOrderShown},
    {u"UefiBootGroupOrder", WriteUefiGroupOrder},
    {u"LegacyBootGroupOrder", WriteLegacyGroupOrder},
};

// A word that begins with a boot or group order name takes the words after it up to the next word with
// a ':'. Returns the word after the group; *Handled FALSE for any other word.
UINTN WriteSpecialGroup(UINTN WordCount, CHAR16 **Words, UINTN First, BOOLEAN *Handled, EFI_STATUS *Status) {
  *Handled = FALSE;
  const CHAR16 *Word = Words[First];
  for (const SPECIAL_WRITE &Special : mSpecialWrites) {
    if (StrnCmp(Word, Special.Prefix, StrLen(Special.Prefix)) != 0) {
      continue;
    }
    *Handled = TRUE;
    UINTN End = GroupEnd(WordCount, Words, First);
    PoolPtr<const CHAR16 *> Values((const CHAR16 **)AllocateZeroPool((End - First) * sizeof(CHAR16 *)));
    if (!Values) {
      *Status = EFI_OUT_OF_RESOURCES;
      return End;
    }
    Values[0] = FindColon(Word) + 1;
    for (UINTN Index = First + 1; Index < End; Index++) {
      Values[Index - First] = Words[Index];
    }
    *Status = Special.Writer(End - First, Values.Get(), TRUE);
    return End;
  }
  if (StrnCmp(Word, u"PlatformLang", 12) == 0) {
    *Handled = TRUE;
    *Status = SetPlatformLang(FindColon(Word) + 1, TRUE);
  }
  return First + 1;
}

}  // namespace

BOOLEAN NameFromWord(const CHAR16 *Word, UINTN Length, VARIABLE_PARAM *Param) {
  ZeroMem(Param, sizeof(*Param));
  BOOLEAN Ascii = Length <= SETUP_ITEM_NAME_MAX_LENGTH;
  for (UINTN Index = 0; Ascii && Index < Length; Index++) {
    Ascii = Word[Index] != 0 && Word[Index] <= 0x7F;
    Param->NameString[Index] = (CHAR8)Word[Index];
  }
  if (!Ascii) {
    // No item has such a name: names are 1 to 63 ASCII characters.
    Print(u"%.*s not exist\n", (UINT32)Length, Word);
    ZeroMem(Param, sizeof(*Param));
    return FALSE;
  }
  return TRUE;
}

EFI_STATUS ReadItemsCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status) {
  Print(u"Start Get value\n");
  if (WordCount == 0) {
    Print(PROCESS_FAILED);
    return EFI_INVALID_PARAMETER;
  }
  if (mShellInitFailed) {
    Print(u"ShellInit failed\n");
  }
  RUN_OUTCOME Outcome = {FALSE, EFI_SUCCESS};
  ITEM_TEXT Text = {};
  for (UINTN Index = 0; Index < WordCount; Index++) {
    EFI_STATUS Special;
    if (ReadSpecialName(Words[Index], &Text, &Special)) {
      Status = Special;
      if (EFI_ERROR(Special)) {
        NoteFailure(&Outcome, Special);
      }
      continue;
    }
    if (mShellInitFailed) {
      // Without a database its items are passed over without a word; the run still reports the failure.
      Outcome.LastFailure = mStartupStatus;
      continue;
    }
    VARIABLE_PARAM Param;
    if (!NameFromWord(Words[Index], StrLen(Words[Index]), &Param)) {
      Status = EFI_INVALID_PARAMETER;
      NoteFailure(&Outcome, Status);
      continue;
    }
    UINT32 Item;
    BOOLEAN OrderedList;
    Status = GetItemText(&Param, &Item, &Text, &OrderedList);
    if (EFI_ERROR(Status)) {
      NoteFailure(&Outcome, Status);
      continue;
    }
    Print(u"%s", Text.Text);
    PrintItemChoices(Item);
  }
  ItemTextFree(&Text);
  return Finish(&Outcome, Status);
}

EFI_STATUS WriteItemsCommand(UINTN WordCount, CHAR16 **Words, EFI_STATUS Status) {
  if (WordCount == 0) {
    Print(PROCESS_FAILED);
    return EFI_INVALID_PARAMETER;
  }
  RUN_OUTCOME Outcome = {FALSE, EFI_SUCCESS};
  UINTN Index = 0;
  while (Index < WordCount) {
    const CHAR16 *Word = Words[Index];
    if (FindColon(Word) == nullptr) {
      EFI_STATUS Password = EFI_INVALID_PARAMETER;
      if (StrCmp(Word, u"admin_password") == 0) {
        Password = SetPassword(NEW_PASSWORD_ADMIN);
      } else if (StrCmp(Word, u"poweron_password") == 0) {
        Password = SetPassword(NEW_PASSWORD_POWERON);
      } else {
        Print(u"%s format error\n", Word);
      }
      // A password that was not set fails the run as an item that was not written does.
      if (EFI_ERROR(Password)) {
        NoteFailure(&Outcome, Password);
      }
      Index++;
      continue;
    }
    BOOLEAN Handled;
    EFI_STATUS Special = EFI_SUCCESS;
    UINTN Next = WriteSpecialGroup(WordCount, Words, Index, &Handled, &Special);
    if (Handled) {
      if (EFI_ERROR(Special)) {
        NoteFailure(&Outcome, Special);
      }
      Index = Next;
      continue;
    }
    if (mShellInitFailed) {
      // Passed over without a word, with the values that belong to it.
      Outcome.LastFailure = mStartupStatus;
      Index = GroupEnd(WordCount, Words, Index);
      continue;
    }
    if (Index + 1 < WordCount && FindColon(Words[Index + 1]) == nullptr) {
      Index = WriteList(WordCount, Words, Index, &Outcome, &Status);
    } else {
      WriteSingle(Word, &Outcome, &Status);
      Index++;
    }
  }
  return Finish(&Outcome, Status);
}
