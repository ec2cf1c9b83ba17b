// Masked console line input and the password kept for the rest of the run.
#include "ServiceClient.h"

#include "MemoryLib.h"
#include "PrintLib.h"
#include "ServicesLib.h"
#include "ShellLib.h"

CHAR16 *mCachedPassword = nullptr;

namespace {

// 49 stars and a terminator: longer lines keep every character but show only 49 stars.
constexpr UINTN ECHO_BUFFER_BYTES = 100;
constexpr UINTN ECHO_MAX_STARS = ECHO_BUFFER_BYTES / sizeof(CHAR16) - 1;

struct MASKED_LINE {
  CHAR16 *Text;
  UINTN Length;
  UINTN Capacity;  // characters, terminator included
};

// Grows the line; the old copy is wiped before it is freed.
BOOLEAN GrowLine(MASKED_LINE *Line) {
  UINTN NewCapacity = Line->Capacity == 0 ? 32 : Line->Capacity * 2;
  CHAR16 *NewText = (CHAR16 *)AllocateZeroPool(NewCapacity * sizeof(CHAR16));
  if (NewText == nullptr) {
    return FALSE;
  }
  if (Line->Text != nullptr) {
    CopyMem(NewText, Line->Text, Line->Length * sizeof(CHAR16));
    SecureZeroMem(Line->Text, Line->Capacity * sizeof(CHAR16));
    FreePool(Line->Text);
  }
  Line->Text = NewText;
  Line->Capacity = NewCapacity;
  return TRUE;
}

VOID DrawEcho(CHAR16 *Echo, UINTN Column, UINTN Row, UINTN Length) {
  UINTN Stars = Length < ECHO_MAX_STARS ? Length : ECHO_MAX_STARS;
  for (UINTN Index = 0; Index < Stars; Index++) {
    Echo[Index] = u'*';
  }
  Echo[Stars] = 0;
  gST->ConOut->SetCursorPosition(gST->ConOut, Column, Row);
  // The blank erases the star of a character just removed.
  Print(u"%s ", Echo);
  gST->ConOut->SetCursorPosition(gST->ConOut, Column + Stars, Row);
}

// Waits for a key or for an execution break, whichever comes first.
EFI_STATUS WaitForKeyOrBreak(VOID) {
  EFI_EVENT Events[2] = {gST->ConIn->WaitForKey, nullptr};
  UINTN Count = 1;
  EFI_SHELL_PROTOCOL *Shell = ShellProtocol();
  if (Shell != nullptr && Shell->ExecutionBreak != nullptr) {
    Events[Count++] = Shell->ExecutionBreak;
  }
  UINTN Index;
  return gBS->WaitForEvent(Count, Events, &Index);
}

}  // namespace

VOID DiscardCachedPassword(VOID) {
  if (mCachedPassword != nullptr) {
    UINTN Length = 0;
    while (mCachedPassword[Length] != 0) {
      Length++;
    }
    SecureZeroMem(mCachedPassword, (Length + 1) * sizeof(CHAR16));
    FreePool(mCachedPassword);
    mCachedPassword = nullptr;
  }
}

EFI_STATUS ReadMaskedLine(VOID) {
  CHAR16 *Echo = (CHAR16 *)AllocateZeroPool(ECHO_BUFFER_BYTES);
  if (Echo == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Column = (UINTN)gST->ConOut->Mode->CursorColumn;
  UINTN Row = (UINTN)gST->ConOut->Mode->CursorRow;
  DiscardCachedPassword();

  MASKED_LINE Line = {nullptr, 0, 0};
  EFI_STATUS Status;
  for (;;) {
    if (ShellExecutionBreakSignalled()) {
      Status = EFI_ABORTED;
      break;
    }
    Status = WaitForKeyOrBreak();
    if (EFI_ERROR(Status)) {
      break;
    }
    if (ShellExecutionBreakSignalled()) {
      Status = EFI_ABORTED;
      break;
    }
    EFI_INPUT_KEY Key;
    Status = gST->ConIn->ReadKeyStroke(gST->ConIn, &Key);
    if (EFI_ERROR(Status)) {
      break;
    }
    // The key that raised the break (Ctrl-C) is not part of the line.
    if (ShellExecutionBreakSignalled()) {
      Status = EFI_ABORTED;
      break;
    }
    if (Key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      Print(u"\n");
      Status = EFI_SUCCESS;
      break;
    }
    if (Key.UnicodeChar == CHAR_BACKSPACE) {
      if (Line.Length > 0) {
        Line.Text[--Line.Length] = 0;
      }
    } else if (Key.UnicodeChar != CHAR_NULL) {
      if (Line.Length + 1 >= Line.Capacity && !GrowLine(&Line)) {
        Status = EFI_OUT_OF_RESOURCES;
        break;
      }
      Line.Text[Line.Length++] = Key.UnicodeChar;
    }
    // Nothing is drawn until the first character has been typed.
    if (Line.Text != nullptr) {
      DrawEcho(Echo, Column, Row, Line.Length);
    }
  }

  FreePool(Echo);
  if (Line.Text == nullptr) {
    Line.Text = (CHAR16 *)AllocateZeroPool(sizeof(CHAR16));
  }
  mCachedPassword = Line.Text;
  return Status;
}
