// The tool runner of the tests.
#include "ToolRunner.h"

#include <setjmp.h>

namespace {

jmp_buf mResetJump;
// True only while the frame that called setjmp is live; jumping to it at another time is
// undefined.
BOOLEAN mRunning = FALSE;
// Kept outside the frame that calls setjmp: after the longjmp its locals are not to be trusted.
std::string mCapture;
EFI_RESET_TYPE mResetType = EfiResetCold;

// Does not return during a run; outside one it returns to its caller and changes nothing.
VOID ResetEndsRun(EFI_RESET_TYPE ResetType) {
  if (mRunning) {
    mResetType = ResetType;
    longjmp(mResetJump, 1);
  }
}

}  // namespace

std::vector<EFI_INPUT_KEY> KeysFromText(std::u16string Text) {
  std::vector<EFI_INPUT_KEY> Keys;
  for (CHAR16 Character : Text) {
    // Each character is a key of its own, so "\r\n" gives Enter twice.
    if (Character == u'\n' || Character == u'\r') {
      Character = CHAR_CARRIAGE_RETURN;
    }
    Keys.push_back({SCAN_NULL, Character});
  }
  return Keys;
}

TOOL_RESULT RunToolWithKeys(EFI_IMAGE_ENTRY_POINT Entry, std::vector<std::string> Args,
                            const std::vector<EFI_INPUT_KEY> &Keys, const HOST_RUN_OPTIONS *Options) {
  if (HostSystemTable() == nullptr) {
    HostSystemTableInit();
  }
  mCapture.clear();
  HostConsoleCapture(&mCapture);
  HostConsoleFeedKeys(Keys);
  HostResetClear();
  HOST_RESET_EXIT PreviousExit = HostSetResetExit(ResetEndsRun);

  // Static for the same reason as mCapture: an automatic variable changed after setjmp has no
  // certain value after the longjmp.
  static EFI_STATUS Status;
  static bool ResetCalled;
  // Set on every call, since a static keeps the value of the run before.
  ResetCalled = false;
  mRunning = TRUE;
  // 0 on the direct call; 1 when ResetEndsRun jumps back here.
  if (setjmp(mResetJump) == 0) {
    Status = HostRunApplication(Entry, Args, Options);
  } else {
    // The jump left HostRunApplication before it could return, so the application is given up
    // here.
    HostAbandonApplication();
    EFI_STATUS ResetStatus = EFI_SUCCESS;
    HostResetRequested(nullptr, &ResetStatus);
    Status = ResetStatus;
    ResetCalled = true;
  }
  mRunning = FALSE;

  HostSetResetExit(PreviousExit);
  TOOL_RESULT Result;
  Result.Status = Status;
  Result.ResetCalled = ResetCalled;
  // Means something only when ResetCalled is true, as only a reset writes it.
  Result.ResetType = mResetType;
  Result.CursorMoves = HostConsoleCursorMoves();
  HostConsoleCapture(nullptr);
  HostConsoleFeedKeys({});
  Result.Output = mCapture;
  return Result;
}

TOOL_RESULT RunTool(EFI_IMAGE_ENTRY_POINT Entry, std::vector<std::string> Args, std::u16string Keys) {
  return RunToolWithKeys(Entry, std::move(Args), KeysFromText(std::move(Keys)), nullptr);
}
