// The text console: UTF-16 out as UTF-8 on standard output or into a test's capture string, with
// the cursor kept in the Mode as an 80x25 firmware console would keep it.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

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

// Standard output gets the text in large pieces: it is held here until the next string might not
// fit, or until HostConsoleFlush (before input is read, at the end of the program).
constexpr UINTN HELD_SIZE = 64 * 1024;
char mHeld[HELD_SIZE];
UINTN mHeldUsed = 0;
BOOLEAN mFlushAtExit = FALSE;
// What standard output is, asked once per console reset: -1 not asked yet.
int mStdoutIsTerminal = -1;
int mStdoutAtOnce = -1;

BOOLEAN OnTerminal(VOID) {
  if (mCapture != nullptr) {
    return FALSE;
  }
  if (mStdoutIsTerminal < 0) {
    mStdoutIsTerminal = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
  }
  return mStdoutIsTerminal == 1;
}

// A terminal shows every string at once, as the firmware console does; so does a file or pipe that
// standard error shares, so that the two keep the order they were written in.
BOOLEAN StdoutAtOnce(VOID) {
  if (mStdoutAtOnce < 0) {
    struct stat Out;
    struct stat Err;
    BOOLEAN Shared = fstat(STDOUT_FILENO, &Out) == 0 && fstat(STDERR_FILENO, &Err) == 0 &&
                     Out.st_dev == Err.st_dev && Out.st_ino == Err.st_ino;
    mStdoutAtOnce = OnTerminal() || Shared ? 1 : 0;
  }
  return mStdoutAtOnce == 1;
}

VOID FlushAtExit(VOID) { HostConsoleFlush(); }

// The last row scrolls instead of moving on.
INT32 NextRow(INT32 Row) { return Row < CONSOLE_ROWS - 1 ? Row + 1 : Row; }

typedef struct {
  INT32 Column;
  INT32 Row;
} CURSOR;

CURSOR MoveCursor(CURSOR Cursor, CHAR16 Unit) {
  if (Unit == u'\n') {
    Cursor.Row = NextRow(Cursor.Row);
    Cursor.Column = 0;
  } else if (Unit == u'\r') {
    Cursor.Column = 0;
  } else if (Unit == u'\b') {
    if (Cursor.Column > 0) {
      Cursor.Column--;
    }
  } else if (Unit >= 0x20 && (Unit < 0xDC00 || Unit > 0xDFFF)) {
    // Other control characters and the second half of a pair take no column.
    Cursor.Column++;
    if (Cursor.Column >= CONSOLE_COLUMNS) {
      Cursor.Column = 0;
      Cursor.Row = NextRow(Cursor.Row);
    }
  }
  return Cursor;
}

// Eight UTF-16 units a step, in the compiler's vectors (SSE2 or NEON registers).
typedef UINT16 UNITS_8 __attribute__((vector_size(16)));
typedef UINT8 BYTES_8 __attribute__((vector_size(8)));

// Converts the printable ASCII units (20h to 7Fh) at Text into bytes at Out, eight at a time while at
// least eight are left; returns how many it took, stopping before the first eight that are not all such.
UINTN PutAsciiRuns(const CHAR16 *Text, UINTN Length, char *Out) {
  UINTN Done = 0;
  while (Length - Done >= 8) {
    UNITS_8 Units;
    memcpy(&Units, Text + Done, sizeof(Units));
    // Unsigned: a unit below 20h wraps round to a large one.
    UNITS_8 Printable = (UNITS_8)((Units - 0x20) < 0x60);
    UINT64 Halves[2];
    memcpy(Halves, &Printable, sizeof(Halves));
    if ((Halves[0] & Halves[1]) != ~0ULL) {
      break;
    }
    BYTES_8 Bytes = __builtin_convertvector(Units, BYTES_8);
    memcpy(Out + Done, &Bytes, sizeof(Bytes));
    Done += 8;
  }
  return Done;
}

// Moves the cursor over Length units of Text (Text[Length] is NUL) and writes them as UTF-8 at Out,
// which has room for HOST_UTF8_PER_UNIT * Length bytes; returns the bytes written. One walk for
// both: the console sees every character a tool prints. FALSE, with the cursor where it was, when
// Text holds a NUL before Length.
BOOLEAN ShowText(const CHAR16 *Text, UINTN Length, char *Out, UINTN *Written) {
  // Locals only (no address taken), so that the byte stores cannot make the compiler reload them.
  CURSOR Cursor = {mMode.CursorColumn, mMode.CursorRow};
  char *Write = Out;
  UINTN Index = 0;
  while (Index < Length) {
    // A run of printable ASCII, nearly all there is: a byte and a column each. The NUL at the end
    // stops the units after the last whole eight.
    UINTN Start = Index;
    UINTN Taken = PutAsciiRuns(Text + Index, Length - Index, Write);
    Index += Taken;
    Write += Taken;
    while (Text[Index] >= 0x20 && Text[Index] < 0x80) {
      *Write++ = (char)Text[Index++];
    }
    UINTN Columns = (UINTN)Cursor.Column + (Index - Start);
    if (Columns < CONSOLE_COLUMNS) {
      Cursor.Column = (INT32)Columns;
    } else {
      // Every full line wraps onto the next row, the last row scrolling.
      UINTN Rows = (UINTN)Cursor.Row + Columns / CONSOLE_COLUMNS;
      Cursor.Column = (INT32)(Columns % CONSOLE_COLUMNS);
      Cursor.Row = Rows < CONSOLE_ROWS ? (INT32)Rows : CONSOLE_ROWS - 1;
    }
    if (Index == Length) {
      break;
    }
    if (Text[Index] == 0) {
      return FALSE;
    }
    // Every line ends in one: no need for the general walk.
    if (Text[Index] == u'\n') {
      *Write++ = '\n';
      Cursor = MoveCursor(Cursor, u'\n');
      Index++;
      continue;
    }
    UINTN Next = Index;
    UINT32 Code;
    HostNextUtf16(Text, Length, &Next, &Code);
    Write = HostPutUtf8(Write, Code);
    for (; Index < Next; Index++) {
      Cursor = MoveCursor(Cursor, Text[Index]);
    }
  }
  mMode.CursorColumn = Cursor.Column;
  mMode.CursorRow = Cursor.Row;
  *Written = (UINTN)(Write - Out);
  return TRUE;
}

// ShowText into the capture or standard output.
BOOLEAN Emit(const CHAR16 *Text, UINTN Length) {
  char *Out;
  UINTN CaptureStart = 0;
  std::unique_ptr<char[]> Long;
  if (mCapture != nullptr) {
    CaptureStart = mCapture->size();
    mCapture->resize(CaptureStart + HOST_UTF8_PER_UNIT * Length);
    Out = mCapture->data() + CaptureStart;
  } else {
    if (!mFlushAtExit) {
      mFlushAtExit = TRUE;
      atexit(FlushAtExit);
    }
    if (Length > (HELD_SIZE - mHeldUsed) / HOST_UTF8_PER_UNIT) {
      HostConsoleFlush();
    }
    if (Length > HELD_SIZE / HOST_UTF8_PER_UNIT) {
      // Too long to be held: it goes out on its own.
      Long.reset(new char[HOST_UTF8_PER_UNIT * Length]);
      Out = Long.get();
    } else {
      Out = mHeld + mHeldUsed;
    }
  }
  UINTN Written = 0;
  BOOLEAN Shown = ShowText(Text, Length, Out, &Written);
  if (mCapture != nullptr) {
    mCapture->resize(CaptureStart + Written);
    return Shown;
  }
  if (Long != nullptr) {
    fwrite(Out, 1, Written, stdout);
  } else {
    mHeldUsed += Written;
  }
  if (mStdoutAtOnce == 1 || (mStdoutAtOnce < 0 && StdoutAtOnce())) {
    HostConsoleFlush();
  }
  return Shown;
}

// The terminal's own control sequences (only ever sent to a terminal).
VOID EmitControl(const std::string &Sequence) {
  HostConsoleFlush();
  fwrite(Sequence.data(), 1, Sequence.size(), stdout);
  fflush(stdout);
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
  UINTN Length = 0;
  while (String[Length] != 0) {
    Length++;
  }
  Emit(String, Length);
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
    EmitControl("\x1b[2J\x1b[H");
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
    EmitControl(Move);
  }
  mMode.CursorColumn = (INT32)Column;
  mMode.CursorRow = (INT32)Row;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutEnableCursor(TEXT_OUT *This, BOOLEAN Visible) {
  (VOID)This;
  mMode.CursorVisible = Visible;
  if (OnTerminal()) {
    EmitControl(Visible ? "\x1b[?25h" : "\x1b[?25l");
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
  mStdoutIsTerminal = -1;
  mStdoutAtOnce = -1;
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

BOOLEAN HostConsoleWrite(const CHAR16 *Text, UINTN Length) { return Text[Length] == 0 && Emit(Text, Length); }

VOID HostConsoleCapture(std::string *Utf8Capture) {
  // What was held comes before whatever the capture takes.
  HostConsoleFlush();
  mCapture = Utf8Capture;
  mCursorMoves.clear();
}

std::vector<HOST_CURSOR_MOVE> HostConsoleCursorMoves(VOID) { return mCursorMoves; }

VOID HostConsoleFlush(VOID) {
  if (mHeldUsed != 0) {
    fwrite(mHeld, 1, mHeldUsed, stdout);
    mHeldUsed = 0;
  }
  fflush(stdout);
}
