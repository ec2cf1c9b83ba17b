// The keyboard: keys fed by a test, else the terminal in raw mode, else the bytes of standard input.
// A reader can never hang: at the end of the input ReadKeyStroke answers EFI_DEVICE_ERROR and a
// wait for a key ends.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <deque>

#include "HostInternal.h"

namespace {

#define SCAN_HOME 0x05
#define SCAN_END 0x06
#define SCAN_INSERT 0x07
#define SCAN_DELETE 0x08
#define SCAN_PAGE_UP 0x09
#define SCAN_PAGE_DOWN 0x0A
#define SCAN_F1 0x0B

// How long the rest of an escape sequence or of a UTF-8 character may take to arrive.
constexpr int SEQUENCE_TIMEOUT_MS = 50;

EFI_SIMPLE_TEXT_INPUT_PROTOCOL mConIn;
EFI_EVENT mWaitForKey = nullptr;

BOOLEAN mFed = FALSE;
std::deque<EFI_INPUT_KEY> mKeys;  // fed keys, or keys decoded from standard input

std::deque<UINT8> mBytes;  // read from standard input, not yet decoded
BOOLEAN mEndOfInput = FALSE;
BOOLEAN mLastWasCr = FALSE;

BOOLEAN mRawChecked = FALSE;
BOOLEAN mRawActive = FALSE;
BOOLEAN mRestoreRegistered = FALSE;
struct termios mSavedTerminal;

VOID RestoreTerminalAtExit(VOID) { HostConsoleRestoreTerminal(); }

// A program ended by a signal must not leave the user's terminal raw; tcsetattr is safe in a handler.
VOID RestoreTerminalOnSignal(int Signal) {
  tcsetattr(STDIN_FILENO, TCSANOW, &mSavedTerminal);
  signal(Signal, SIG_DFL);
  raise(Signal);
}

VOID EnterRawModeOnce(VOID) {
  if (mRawChecked) {
    return;
  }
  mRawChecked = TRUE;
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &mSavedTerminal) != 0) {
    return;
  }
  struct termios Raw = mSavedTerminal;
  // Keys one by one, no echo, Ctrl-C as a key; output processing stays so "\n" still starts a line.
  Raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
  Raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IXON);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &Raw) == 0) {
    mRawActive = TRUE;
    if (!mRestoreRegistered) {
      mRestoreRegistered = TRUE;
      atexit(RestoreTerminalAtExit);
      for (int Signal : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
        signal(Signal, RestoreTerminalOnSignal);
      }
    }
  }
}

// Reads what standard input has within TimeoutMs (-1: no limit) into mBytes; FALSE when nothing came.
BOOLEAN ReadMore(int TimeoutMs) {
  if (mEndOfInput) {
    return FALSE;
  }
  struct pollfd Poll = {STDIN_FILENO, POLLIN, 0};
  int Ready;
  do {
    Ready = poll(&Poll, 1, TimeoutMs);
  } while (Ready < 0 && errno == EINTR);
  if (Ready < 0) {
    mEndOfInput = TRUE;
    return FALSE;
  }
  if (Ready == 0) {
    return FALSE;
  }
  UINT8 Buffer[256];
  ssize_t Got;
  do {
    Got = read(STDIN_FILENO, Buffer, sizeof(Buffer));
  } while (Got < 0 && errno == EINTR);
  if (Got <= 0) {
    mEndOfInput = TRUE;
    return FALSE;
  }
  mBytes.insert(mBytes.end(), Buffer, Buffer + Got);
  return TRUE;
}

// The next byte, waiting at most TimeoutMs for it; -1 when none came.
int NextByte(int TimeoutMs) {
  if (mBytes.empty() && !ReadMore(TimeoutMs)) {
    return -1;
  }
  UINT8 Byte = mBytes.front();
  mBytes.pop_front();
  return Byte;
}

VOID PushKey(UINT16 ScanCode, CHAR16 Character) { mKeys.push_back({ScanCode, Character}); }

VOID DecodeEscape(VOID) {
  int Introducer = NextByte(SEQUENCE_TIMEOUT_MS);
  if (Introducer != '[' && Introducer != 'O') {
    PushKey(SCAN_ESC, 0);
    if (Introducer >= 0) {
      mBytes.push_front((UINT8)Introducer);
    }
    return;
  }
  UINTN Parameter = 0;
  for (;;) {
    int Byte = NextByte(SEQUENCE_TIMEOUT_MS);
    if (Byte < 0) {
      return;  // a sequence cut short gives no key
    }
    if (Byte >= '0' && Byte <= '9') {
      Parameter = Parameter < 1000 ? Parameter * 10 + (UINTN)(Byte - '0') : Parameter;
      continue;
    }
    if (Byte == ';') {
      continue;
    }
    struct FINAL_KEY {
      char Final;
      UINT16 ScanCode;
    };
    static constexpr FINAL_KEY Finals[] = {{'A', SCAN_UP},   {'B', SCAN_DOWN},   {'C', SCAN_RIGHT},
                                           {'D', SCAN_LEFT}, {'H', SCAN_HOME},   {'F', SCAN_END},
                                           {'P', SCAN_F1},   {'Q', SCAN_F1 + 1}, {'R', SCAN_F1 + 2},
                                           {'S', SCAN_F1 + 3}};
    for (const FINAL_KEY &Final : Finals) {
      if (Byte == Final.Final) {
        PushKey(Final.ScanCode, 0);
        return;
      }
    }
    if (Byte == '~') {
      struct NUMBERED_KEY {
        UINTN Number;
        UINT16 ScanCode;
      };
      static constexpr NUMBERED_KEY Numbered[] = {
          {1, SCAN_HOME},       {2, SCAN_INSERT},     {3, SCAN_DELETE},     {4, SCAN_END},
          {5, SCAN_PAGE_UP},    {6, SCAN_PAGE_DOWN},  {11, SCAN_F1},        {12, SCAN_F1 + 1},
          {13, SCAN_F1 + 2},    {14, SCAN_F1 + 3},    {15, SCAN_F1 + 4},    {17, SCAN_F1 + 5},
          {18, SCAN_F1 + 6},    {19, SCAN_F1 + 7},    {20, SCAN_F1 + 8},    {21, SCAN_F1 + 9},
          {23, SCAN_F1 + 10},   {24, SCAN_F1 + 11}};
      for (const NUMBERED_KEY &Key : Numbered) {
        if (Parameter == Key.Number) {
          PushKey(Key.ScanCode, 0);
          return;
        }
      }
    }
    return;  // an unknown sequence gives no key
  }
}

VOID DecodeUtf8(UINT8 Lead) {
  UINTN Extra = (Lead & 0xE0) == 0xC0 ? 1 : (Lead & 0xF0) == 0xE0 ? 2 : (Lead & 0xF8) == 0xF0 ? 3 : 0;
  if (Extra == 0) {
    PushKey(SCAN_NULL, 0xFFFD);
    return;
  }
  UINT32 Code = Lead & (0x3F >> Extra);
  for (UINTN Index = 0; Index < Extra; Index++) {
    int Byte = NextByte(SEQUENCE_TIMEOUT_MS);
    if (Byte < 0 || (Byte & 0xC0) != 0x80) {
      if (Byte >= 0) {
        mBytes.push_front((UINT8)Byte);
      }
      PushKey(SCAN_NULL, 0xFFFD);
      return;
    }
    Code = (Code << 6) | (UINT32)(Byte & 0x3F);
  }
  // A key holds one UTF-16 unit: characters outside the basic plane cannot be typed.
  BOOLEAN Valid = Code >= (Extra == 1 ? 0x80U : 0x800U) && Code < 0x10000 && (Code < 0xD800 || Code > 0xDFFF);
  PushKey(SCAN_NULL, Valid ? (CHAR16)Code : (CHAR16)0xFFFD);
}

// Turns the bytes that are there into keys; waits at most TimeoutMs for the first byte.
VOID DecodeStandardInput(int TimeoutMs) {
  // A prompt is out before its answer is waited for.
  HostConsoleFlush();
  EnterRawModeOnce();
  while (mKeys.empty()) {
    int Byte = NextByte(TimeoutMs);
    if (Byte < 0) {
      return;
    }
    BOOLEAN WasCr = mLastWasCr;
    mLastWasCr = Byte == '\r';
    switch (Byte) {
      case '\r':
        PushKey(SCAN_NULL, CHAR_CARRIAGE_RETURN);
        break;
      case '\n':
        // CR LF from a file is one Enter.
        if (!WasCr) {
          PushKey(SCAN_NULL, CHAR_CARRIAGE_RETURN);
        }
        break;
      case 0x7F:
      case 0x08:
        PushKey(SCAN_NULL, CHAR_BACKSPACE);
        break;
      case 0x1B:
        DecodeEscape();
        break;
      case 0x03:
        // Ctrl-C on the terminal is the shell's execution break; the key itself still arrives.
        if (mRawActive) {
          HostSignalExecutionBreak();
        }
        PushKey(SCAN_NULL, (CHAR16)Byte);
        break;
      default:
        if (Byte < 0x80) {
          PushKey(SCAN_NULL, (CHAR16)Byte);
        } else {
          DecodeUtf8((UINT8)Byte);
        }
        break;
    }
  }
}

EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  (VOID)This;
  (VOID)ExtendedVerification;
  // Keys fed by a test or piped in stand for keys typed later, so a reset keeps them.
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  (VOID)This;
  if (Key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!mFed && mKeys.empty()) {
    DecodeStandardInput(0);
  }
  if (mKeys.empty()) {
    return mFed || mEndOfInput ? EFI_DEVICE_ERROR : EFI_NOT_READY;
  }
  *Key = mKeys.front();
  mKeys.pop_front();
  return EFI_SUCCESS;
}

VOID EFIAPI WaitForKeyNotify(EFI_EVENT Event, VOID *Context) {
  (VOID)Context;
  if (HostConsoleKeyPending()) {
    HostSignalEvent(Event);
  }
}

}  // namespace

VOID HostConsoleInReset(VOID) {
  mConIn.Reset = InReset;
  mConIn.ReadKeyStroke = InReadKeyStroke;
  mWaitForKey = nullptr;
  HostCreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForKeyNotify, nullptr, &mWaitForKey);
  mConIn.WaitForKey = mWaitForKey;
}

EFI_SIMPLE_TEXT_INPUT_PROTOCOL *HostConsoleInProtocol(VOID) { return &mConIn; }
EFI_EVENT HostConsoleKeyEvent(VOID) { return mWaitForKey; }

BOOLEAN HostConsoleKeyPending(VOID) {
  if (!mFed && mKeys.empty()) {
    DecodeStandardInput(0);
  }
  return !mKeys.empty();
}

BOOLEAN HostConsoleWaitKey(UINT64 TimeoutMicroseconds) {
  if (!mKeys.empty()) {
    return TRUE;
  }
  if (mFed) {
    return FALSE;
  }
  int TimeoutMs = -1;
  if (TimeoutMicroseconds != ~0ULL) {
    UINT64 Ms = (TimeoutMicroseconds + 999) / 1000;
    TimeoutMs = Ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int)Ms;
  }
  DecodeStandardInput(TimeoutMs);
  return !mKeys.empty();
}

VOID HostConsoleFeedKeys(const std::vector<EFI_INPUT_KEY> &Keys) {
  mFed = TRUE;
  mKeys.assign(Keys.begin(), Keys.end());
}

VOID HostConsoleUseStandardInput(VOID) {
  mFed = FALSE;
  mKeys.clear();
}

VOID HostConsoleRestoreTerminal(VOID) {
  if (mRawActive) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &mSavedTerminal);
    mRawActive = FALSE;
    mRawChecked = FALSE;
  }
}
