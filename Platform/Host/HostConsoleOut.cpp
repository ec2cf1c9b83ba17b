// The text console: UTF-16 out as UTF-8 on standard output or into a test's capture string, with
// the cursor kept in the Mode as an 80x25 firmware console would keep it.
#include <stdio.h>
#include <unistd.h>

#include "HostInternal.h"

EFI_GUID gHostSimpleTextInProtocolGuid = {0x387477C1, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
EFI_GUID gHostSimpleTextOutProtocolGuid = {0x387477C2, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

namespace {

constexpr INT32 CONSOLE_COLUMNS = 80;
constexpr INT32 CONSOLE_ROWS = 25;

EFI_SIMPLE_TEXT_OUTPUT_MODE mMode;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL mConOut;
std::string *mCapture = nullptr;
std::vector<HOST_CURSOR_MOVE> mCursorMoves;

BOOLEAN OnTerminal(VOID) { return mCapture == nullptr && isatty(STDOUT_FILENO) == 1; }

VOID Emit(const std::string &Text) {
  if (mCapture != nullptr) {
    mCapture->append(Text);
  } else {
    fwrite(Text.data(), 1, Text.size(), stdout);
    fflush(stdout);
  }
}

VOID NextRow(VOID) {
  // The last row scrolls instead of moving on.
  if (mMode.CursorRow < CONSOLE_ROWS - 1) {
    mMode.CursorRow++;
  }
}

VOID TrackCursor(CHAR16 Character) {
  switch (Character) {
    case u'\n':
      NextRow();
      mMode.CursorColumn = 0;
      break;
    case u'\r':
      mMode.CursorColumn = 0;
      break;
    case u'\b':
      if (mMode.CursorColumn > 0) {
        mMode.CursorColumn--;
      }
      break;
    default:
      if (Character < 0x20 || (Character >= 0xDC00 && Character <= 0xDFFF)) {
        // Control characters and the second half of a pair take no column.
        break;
      }
      mMode.CursorColumn++;
      if (mMode.CursorColumn >= CONSOLE_COLUMNS) {
        mMode.CursorColumn = 0;
        NextRow();
      }
      break;
  }
}

EFI_STATUS EFIAPI OutReset(TEXT_OUT *This, BOOLEAN ExtendedVerification) {
  (VOID)This;
  (VOID)ExtendedVerification;
  mMode.CursorColumn = 0;
  mMode.CursorRow = 0;
  mMode.Attribute = 0x07;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutOutputString(TEXT_OUT *This, CHAR16 *String) {
  (VOID)This;
  if (String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::u16string Text;
  for (const CHAR16 *Cursor = String; *Cursor != 0; Cursor++) {
    Text.push_back(*Cursor);
    TrackCursor(*Cursor);
  }
  Emit(HostUtf16ToUtf8(Text));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutTestString(TEXT_OUT *This, CHAR16 *String) {
  (VOID)This;
  return String == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutQueryMode(TEXT_OUT *This, UINTN ModeNumber, UINTN *Columns, UINTN *Rows) {
  (VOID)This;
  if (Columns == nullptr || Rows == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (ModeNumber != 0) {
    return EFI_UNSUPPORTED;
  }
  *Columns = CONSOLE_COLUMNS;
  *Rows = CONSOLE_ROWS;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutSetMode(TEXT_OUT *This, UINTN ModeNumber) {
  (VOID)This;
  if (ModeNumber != 0) {
    return EFI_UNSUPPORTED;
  }
  mMode.CursorColumn = 0;
  mMode.CursorRow = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutSetAttribute(TEXT_OUT *This, UINTN Attribute) {
  (VOID)This;
  if (Attribute > 0x7F) {
    return EFI_UNSUPPORTED;
  }
  mMode.Attribute = (INT32)Attribute;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutClearScreen(TEXT_OUT *This) {
  (VOID)This;
  if (OnTerminal()) {
    Emit("\x1b[2J\x1b[H");
  }
  mMode.CursorColumn = 0;
  mMode.CursorRow = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutSetCursorPosition(TEXT_OUT *This, UINTN Column, UINTN Row) {
  (VOID)This;
  if (Column >= (UINTN)CONSOLE_COLUMNS || Row >= (UINTN)CONSOLE_ROWS) {
    return EFI_UNSUPPORTED;
  }
  mCursorMoves.push_back({Column, Row});
  if (OnTerminal()) {
    // The real terminal's rows are unknown: move relative to where the console believes it is.
    std::string Move;
    INT32 Rows = (INT32)Row - mMode.CursorRow;
    if (Rows < 0) {
      Move += "\x1b[" + std::to_string(-Rows) + "A";
    } else if (Rows > 0) {
      Move += "\x1b[" + std::to_string(Rows) + "B";
    }
    Move += "\x1b[" + std::to_string(Column + 1) + "G";
    Emit(Move);
  }
  mMode.CursorColumn = (INT32)Column;
  mMode.CursorRow = (INT32)Row;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutEnableCursor(TEXT_OUT *This, BOOLEAN Visible) {
  (VOID)This;
  mMode.CursorVisible = Visible;
  if (OnTerminal()) {
    Emit(Visible ? "\x1b[?25h" : "\x1b[?25l");
  }
  return EFI_SUCCESS;
}

}  // namespace

VOID HostConsoleOutReset(VOID) {
  mMode = {};
  mMode.MaxMode = 1;
  mMode.Mode = 0;
  mMode.Attribute = 0x07;
  mMode.CursorVisible = TRUE;
  mConOut.Reset = OutReset;
  mConOut.OutputString = OutOutputString;
  mConOut.TestString = OutTestString;
  mConOut.QueryMode = OutQueryMode;
  mConOut.SetMode = OutSetMode;
  mConOut.SetAttribute = OutSetAttribute;
  mConOut.ClearScreen = OutClearScreen;
  mConOut.SetCursorPosition = OutSetCursorPosition;
  mConOut.EnableCursor = OutEnableCursor;
  mConOut.Mode = &mMode;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *HostConsoleOutProtocol(VOID) { return &mConOut; }

VOID HostConsoleCapture(std::string *Utf8Capture) {
  mCapture = Utf8Capture;
  mCursorMoves.clear();
}

std::vector<HOST_CURSOR_MOVE> HostConsoleCursorMoves(VOID) { return mCursorMoves; }
