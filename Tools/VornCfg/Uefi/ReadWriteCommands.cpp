// The console commands -r (read items) and -w (write items), and the strict value words of -w.
#include "VornCfg.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "StringLib.h"

namespace {

constexpr const CHAR16 *PROCESS_FAILED = u"Vorncfg process failed\n";
constexpr const CHAR16 *BAD_VALUE = u"Input variable should be Decimal or Hex start with 0x\n";

// What the items of one command did: the run failure mark and the status of the first failure.
struct RUN_OUTCOME {
  BOOLEAN Failed;
  EFI_STATUS FirstFailure;
};

// The first failure is the run's status, whatever fails after it.
VOID NoteStatus(RUN_OUTCOME *Outcome, EFI_STATUS Status) {
  if (!EFI_ERROR(Outcome->FirstFailure)) {
    Outcome->FirstFailure = Status;
  }
}

VOID NoteFailure(RUN_OUTCOME *Outcome, EFI_STATUS Status) {
  Outcome->Failed = TRUE;
  NoteStatus(Outcome, Status);
}

// A run in which an item failed never ends in success.
EFI_STATUS Finish(const RUN_OUTCOME *Outcome, EFI_STATUS Status) {
  if (Outcome->Failed) {
    Print(PROCESS_FAILED);
  }
  return EFI_ERROR(Outcome->FirstFailure) ? Outcome->FirstFailure : Status;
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

BOOLEAN IsHexDigit(CHAR16 Character) {
  return (Character >= u'0' && Character <= u'9') || (Character >= u'a' && Character <= u'f') ||
         (Character >= u'A' && Character <= u'F');
}

// Hexadecimal when the text begins with "0x" (lower-case x only), its digits right after it; decimal
// otherwise, leading blanks and tabs skipped. Nothing may follow the digits, no overflow; a text that is
// empty or only blanks is 0.
BOOLEAN ParseWriteValue(const CHAR16 *Text, UINT64 *Value) {
  if (Text[0] == u'0' && Text[1] == u'x') {
    // The strict conversion would skip blanks or take a second prefix of its own; here they are bad digits.
    if (!IsHexDigit(Text[2]) || (Text[2] == u'0' && (Text[3] == u'x' || Text[3] == u'X'))) {
      return FALSE;
    }
    return StrHexToUint64Strict(Text + 2, Value) == EFI_SUCCESS;
  }
  const CHAR16 *Digits = Text;
  while (IsBlank(*Digits)) {
    Digits++;
  }
  if (*Digits == 0) {
    *Value = 0;
    return TRUE;
  }
  return StrDecimalToUint64Strict(Digits, Value) == EFI_SUCCESS;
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
    *Status = CheckValueCount(&Param, Count);
    if (!EFI_ERROR(*Status)) {
      *Status = SetItemValue(&Param, Values, Count, TRUE, &Item);
    }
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

// A word of a special name (and, for a list, the words after it up to the next word with a ':') to its
// writer, which prints its result. Returns the word after those taken.
UINTN WriteSpecialWord(UINTN WordCount, CHAR16 **Words, UINTN First, const SPECIAL_NAME *Special, EFI_STATUS *Status) {
  UINTN End = Special->TakesList ? GroupEnd(WordCount, Words, First) : First + 1;
  PoolPtr<const CHAR16 *> Values((const CHAR16 **)AllocateZeroPool((End - First) * sizeof(CHAR16 *)));
  if (!Values) {
    *Status = EFI_OUT_OF_RESOURCES;
    return End;
  }
  Values[0] = FindColon(Words[First]) + 1;
  for (UINTN Index = First + 1; Index < End; Index++) {
    Values[Index - First] = Words[Index];
  }
  // What is typed is the whole order.
  *Status = Special->Writer(End - First, Values.Get(), TRUE, FALSE);
  return End;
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
    const SPECIAL_NAME *Special = FindSpecialName(Words[Index], StrLen(Words[Index]));
    if (Special != nullptr) {
      Status = Special->Reader(&Text, TRUE);
      if (EFI_ERROR(Status)) {
        Print(Special->ReadFailedLine);
        NoteFailure(&Outcome, Status);
      }
      continue;
    }
    if (mShellInitFailed) {
      // Without a database its items are passed over without a word; the run still reports the failure.
      NoteStatus(&Outcome, mStartupStatus);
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
    const SPECIAL_NAME *Special = FindSpecialName(Word, (UINTN)(FindColon(Word) - Word));
    if (Special != nullptr) {
      EFI_STATUS Written = EFI_SUCCESS;
      Index = WriteSpecialWord(WordCount, Words, Index, Special, &Written);
      if (EFI_ERROR(Written)) {
        NoteFailure(&Outcome, Written);
      }
      continue;
    }
    if (mShellInitFailed) {
      // Passed over without a word, with the values that belong to it.
      NoteStatus(&Outcome, mStartupStatus);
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
