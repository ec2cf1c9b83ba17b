// Loading the setup items database for a run, and the other start-up steps before the first command word.
#include "VornCfg.h"

#include "Guids.h"
#include "PrintLib.h"
#include "ServiceClient.h"
#include "ServicesLib.h"
#include "ShellLib.h"
#include "StringLib.h"

namespace {

// A command that names at most this many words reads the lists item by item; more, and the whole lists
// and the hash index cost less than walking the lists again for each name.
constexpr UINTN kFewWords = 8;

// Command words other than -r and -w: theirs is the whole database.
constexpr const CHAR16 *mWholeDatabaseWords[] = {u"-h", u"-v", u"-dump", u"-setdefault", u"-rf", u"-wf", u"-lock", u"-unlock"};

BOOLEAN ReadsWholeDatabase(const CHAR16 *Word) {
  for (const CHAR16 *Whole : mWholeDatabaseWords) {
    if (StrCmp(Word, Whole) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// The database item a word of -r (a name) or -w (name:value) names; 0 for a special name, a value, a
// password word or a name no item has.
UINT32 ItemOfWord(const CHAR16 *Word, BOOLEAN Write) {
  // -r takes the whole word as the name, -w the part before its ':'.
  UINTN Length = 0;
  while (Word[Length] != 0 && (!Write || Word[Length] != u':')) {
    Length++;
  }
  if ((Write && Word[Length] != u':') || Length > SETUP_ITEM_NAME_MAX_LENGTH ||
      FindSpecialName(Word, Length) != nullptr) {
    return 0;
  }
  CHAR8 Name[SETUP_ITEM_NAME_MAX_LENGTH + 1];
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Word[Index] > 0x7F) {
      return 0;
    }
    Name[Index] = (CHAR8)Word[Index];
  }
  Name[Length] = 0;
  return SetupItemDbLookUp(&mSetupItemDb, Name);
}

// TRUE when the command these words start with is -r or -w with a few words: *LastItem is then the last
// database item they name (0: none).
BOOLEAN NamesFewItems(UINTN WordCount, CHAR16 *const *Words, UINT32 *LastItem) {
  for (UINTN Position = 0; Position < WordCount; Position++) {
    const CHAR16 *Word = Words[Position];
    if (ReadsWholeDatabase(Word)) {
      return FALSE;
    }
    BOOLEAN Write = StrCmp(Word, u"-w") == 0;
    if (!Write && StrCmp(Word, u"-r") != 0) {
      // No command word: the dispatch passes over it.
      continue;
    }
    if (WordCount - Position - 1 > kFewWords) {
      return FALSE;
    }
    *LastItem = 0;
    for (UINTN Index = Position + 1; Index < WordCount; Index++) {
      UINT32 Item = ItemOfWord(Words[Index], Write);
      *LastItem = Item > *LastItem ? Item : *LastItem;
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace

EFI_STATUS LocatSetupItemsDb(UINTN WordCount, CHAR16 *const *Words) {
  EFI_STATUS Status = SmmInit();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = SetupItemDbReadTables(&mSetupItemDb);
  if (!EFI_ERROR(Status)) {
    Status = SetupItemDbReadVariables(&mSetupItemDb);
  }
  if (!EFI_ERROR(Status)) {
    UINT32 LastItem;
    Status = NamesFewItems(WordCount, Words, &LastItem) ? SetupItemDbOpenMailboxLists(&mSetupItemDb, LastItem)
                                                        : SetupItemDbReadMailboxLists(&mSetupItemDb);
  }
  return Status;
}

VOID RunStartupSteps(UINTN WordCount, CHAR16 *const *Words) {
  EFI_STATUS Status = LocatSetupItemsDb(WordCount, Words);
  if (EFI_ERROR(Status)) {
    Print(u"LocatSetupItemsDb failed\n");
    mShellInitFailed = TRUE;
    mStartupStatus = Status;
    return;
  }
  if (!mSetupItemDb.ItemByItem) {
    SetupItemDbBuildTables(&mSetupItemDb, SETUP_ITEM_NAME_MAX_LENGTH);
    SetupItemDbIndexHashes(&mSetupItemDb);
  }
  if (ShellProtocol() == nullptr) {
    Print(u"Locate Protocol failed\n");
  }
  VOID *Password;
  Status = gBS->LocateProtocol(&gSystemPasswordProtocolGuid, nullptr, &Password);
  if (EFI_ERROR(Status)) {
    Print(u"LocateProtocol error!\n");
    mShellInitFailed = TRUE;
    mStartupStatus = Status;
  }
}

// Also reached after -h or a failed load, with the database still zeroed or partly read.
VOID ReleaseSetupItemsDb(VOID) { SetupItemDbFree(&mSetupItemDb); }
