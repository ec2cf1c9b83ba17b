// Events, TPL and the virtual clock.
#include "HostFixture.h"

namespace {

using EventTest = HostTest;

// The log is a global that HostTest::SetUp does not touch, so a test that counts calls has to
// empty it first.
struct NOTIFY_LOG {
  std::vector<std::pair<int, EFI_TPL>> Calls;  // (tag, TPL during the call)
};
NOTIFY_LOG mLog;

// The tag travels in the Context pointer itself, as a small integer cast to VOID *, so nothing has
// to stay alive for it.
VOID EFIAPI RecordNotify(EFI_EVENT, VOID *Context) {
  // Boot services offer no call that just reads the TPL. RaiseTPL returns the level it replaces,
  // and TPL_HIGH_LEVEL is a legal target from any level.
  mLog.Calls.push_back({(int)(UINTN)Context, HostSystemTable()->BootServices->RaiseTPL(TPL_HIGH_LEVEL)});
  // Puts back exactly the level just read. Left at TPL_HIGH_LEVEL, the notifications that follow
  // would be held back.
  HostSystemTable()->BootServices->RestoreTPL(mLog.Calls.back().second);
}

TEST_F(EventTest, TimersFollowTheVirtualClock) {
  EFI_EVENT Timer;
  ASSERT_EQ(Bs()->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Timer), EFI_SUCCESS);
  // SetTimer counts in units of 100 ns while the virtual clock counts microseconds: 50,000 units
  // are the 5000 checked below.
  ASSERT_EQ(Bs()->SetTimer(Timer, TimerRelative, 5 * 1000 * 10), EFI_SUCCESS);  // 5 ms
  EXPECT_EQ(Bs()->CheckEvent(Timer), EFI_NOT_READY);
  UINT64 Start = HostVirtualClock();
  UINTN Index = 99;
  // The wait itself moves the virtual clock to the moment the timer is due, so the difference is
  // exact and no real time passes.
  EXPECT_EQ(Bs()->WaitForEvent(1, &Timer, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 0u);
  EXPECT_EQ(HostVirtualClock() - Start, 5000u);
  EXPECT_EQ(Bs()->CheckEvent(Timer), EFI_NOT_READY);  // the wait took the signal

  // A periodic timer fires once per period as Stall moves the clock.
  mLog = {};
  EFI_EVENT Tick;
  ASSERT_EQ(Bs()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, (VOID *)7, &Tick),
            EFI_SUCCESS);
  // 10,000 units make a period of 1000 us. The stall of 3500 us passes 1000, 2000 and 3000, which
  // gives three calls; the fourth would be due at 4000.
  ASSERT_EQ(Bs()->SetTimer(Tick, TimerPeriodic, 1000 * 10), EFI_SUCCESS);
  Bs()->Stall(3500);
  EXPECT_EQ(mLog.Calls.size(), 3u);
  // Without the cancel, the next stall would run the clock from 3500 to 8500 us past the start and
  // add five calls.
  ASSERT_EQ(Bs()->SetTimer(Tick, TimerCancel, 0), EFI_SUCCESS);
  Bs()->Stall(5000);
  EXPECT_EQ(mLog.Calls.size(), 3u);
  EFI_EVENT Plain;
  ASSERT_EQ(Bs()->CreateEvent(0, 0, nullptr, nullptr, &Plain), EFI_SUCCESS);
  EXPECT_EQ(Bs()->SetTimer(Plain, TimerRelative, 1), EFI_INVALID_PARAMETER);  // not a timer event
}

TEST_F(EventTest, WaitReturnsTheFirstSignalledAndRefusesBadLists) {
  EFI_EVENT Events[2];
  ASSERT_EQ(Bs()->CreateEvent(0, 0, nullptr, nullptr, &Events[0]), EFI_SUCCESS);
  ASSERT_EQ(Bs()->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Events[1]), EFI_SUCCESS);
  // Only the timer can end the first wait, 1 us from now, so the index must be 1 although
  // Events[0] comes first in the list.
  ASSERT_EQ(Bs()->SetTimer(Events[1], TimerRelative, 10), EFI_SUCCESS);
  UINTN Index;
  EXPECT_EQ(Bs()->WaitForEvent(2, Events, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 1u);
  // The timer was set once and the first wait consumed its signal, so this time only Events[0] is
  // ready.
  ASSERT_EQ(Bs()->SignalEvent(Events[0]), EFI_SUCCESS);
  EXPECT_EQ(Bs()->WaitForEvent(2, Events, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 0u);
  // Nothing can ever signal a plain event alone: the wait ends instead of hanging.
  EXPECT_EQ(Bs()->WaitForEvent(1, Events, &Index), EFI_NOT_READY);

  EFI_EVENT Signal;
  ASSERT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, nullptr, &Signal), EFI_SUCCESS);
  // Events[0] is valid but not signalled, so the scan goes on to the second entry. An
  // EVT_NOTIFY_SIGNAL event cannot be waited for, and Index names the entry that was refused.
  EFI_EVENT Mixed[2] = {Events[0], Signal};
  EXPECT_EQ(Bs()->WaitForEvent(2, Mixed, &Index), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Index, 1u);
  EXPECT_EQ(Bs()->CheckEvent(Signal), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->WaitForEvent(0, Mixed, &Index), EFI_INVALID_PARAMETER);
  // Waiting is allowed only at TPL_APPLICATION. The list itself is valid here, so the status can
  // come only from the raised level.
  EFI_TPL Old = Bs()->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(Bs()->WaitForEvent(1, Events, &Index), EFI_UNSUPPORTED);
  Bs()->RestoreTPL(Old);
  ASSERT_EQ(Bs()->CloseEvent(Events[0]), EFI_SUCCESS);
  // Events[0] still holds the closed handle. Both signalling and closing must recognise it as
  // stale and refuse it.
  EXPECT_EQ(Bs()->SignalEvent(Events[0]), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->CloseEvent(Events[0]), EFI_INVALID_PARAMETER);
}

// A notification runs only when its TPL is above the current one; otherwise it stays queued until
// RestoreTPL lowers the level.
TEST_F(EventTest, NotificationsWaitForTheTplToDrop) {
  mLog = {};
  EFI_EVENT Callback, Notify;
  ASSERT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, (VOID *)1, &Callback), EFI_SUCCESS);
  ASSERT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecordNotify, (VOID *)2, &Notify), EFI_SUCCESS);
  EFI_TPL Old = Bs()->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(Old, (EFI_TPL)TPL_APPLICATION);
  // The lower priority is signalled first, so the order in the log proves dispatch by TPL and not
  // by time of signalling. TPL_NOTIFY equals the current level, which is enough to hold the second
  // one back too.
  Bs()->SignalEvent(Callback);
  Bs()->SignalEvent(Notify);
  EXPECT_TRUE(mLog.Calls.empty());
  Bs()->RestoreTPL(Old);
  // Highest TPL first, each at its own TPL.
  ASSERT_EQ(mLog.Calls.size(), 2u);
  EXPECT_EQ(mLog.Calls[0], std::make_pair(2, (EFI_TPL)TPL_NOTIFY));
  EXPECT_EQ(mLog.Calls[1], std::make_pair(1, (EFI_TPL)TPL_CALLBACK));
  // Below the current TPL a signal is notified at once.
  Bs()->SignalEvent(Callback);
  EXPECT_EQ(mLog.Calls.size(), 3u);

  EFI_EVENT Bad;
  // Three refusals at creation: a notification type without a function, both notification types at
  // once, and a notification at TPL_APPLICATION, which could never interrupt anything.
  EXPECT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &Bad), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, RecordNotify, nullptr, &Bad),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_APPLICATION, RecordNotify, nullptr, &Bad),
            EFI_INVALID_PARAMETER);
}

TEST_F(EventTest, GroupsAreSignalledTogether) {
  mLog = {};
  EFI_GUID Group = {0xAAAAAAAA, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EFI_EVENT First, Second;
  ASSERT_EQ(Bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, (VOID *)1, &Group, &First),
            EFI_SUCCESS);
  ASSERT_EQ(Bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, (VOID *)2, &Group, &Second),
            EFI_SUCCESS);
  // Signalling one member runs the functions of both, hence two calls. Installing the table below
  // signals the group again and brings the total to four.
  Bs()->SignalEvent(Second);
  ASSERT_EQ(mLog.Calls.size(), 2u);
  // A configuration table change signals the group of its GUID.
  int Table;
  ASSERT_EQ(Bs()->InstallConfigurationTable(&Group, &Table), EFI_SUCCESS);
  EXPECT_EQ(mLog.Calls.size(), 4u);
}

// CheckEvent calls this while the event is not signalled. Context points to the counter on the
// test's stack, so the event must not be checked after that test returns.
VOID EFIAPI CountingWaitNotify(EFI_EVENT Event, VOID *Context) {
  // Becomes ready on the third look.
  if (++*(int *)Context == 3) {
    HostSystemTable()->BootServices->SignalEvent(Event);
  }
}

TEST_F(EventTest, CheckEventRunsTheWaitNotification) {
  int Looks = 0;
  EFI_EVENT Event;
  ASSERT_EQ(Bs()->CreateEvent(EVT_NOTIFY_WAIT, TPL_CALLBACK, CountingWaitNotify, &Looks, &Event), EFI_SUCCESS);
  EXPECT_EQ(Bs()->CheckEvent(Event), EFI_NOT_READY);
  EXPECT_EQ(Bs()->CheckEvent(Event), EFI_NOT_READY);
  EXPECT_EQ(Bs()->CheckEvent(Event), EFI_SUCCESS);
  // The third check consumed the signal. The fourth look raises the counter to 4, which no longer
  // equals 3, so the event stays unsignalled.
  EXPECT_EQ(Bs()->CheckEvent(Event), EFI_NOT_READY);
}

// Its status differs from the EFI_UNSUPPORTED given without a backend, so seeing it proves that
// the call was forwarded.
EFI_STATUS EFIAPI RefuseSetVariable(CHAR16 *, EFI_GUID *, UINT32, UINTN, VOID *) { return EFI_WRITE_PROTECTED; }

TEST_F(EventTest, RuntimeServicesUseTheHostClockAndTheBackend) {
  EFI_TIME Time;
  EFI_TIME_CAPABILITIES Capabilities;
  ASSERT_EQ(mSt->RuntimeServices->GetTime(&Time, &Capabilities), EFI_SUCCESS);
  // The time comes from the host's real clock, so only ranges can be checked.
  EXPECT_GE(Time.Year, 2024);
  EXPECT_GE(Time.Month, 1);
  EXPECT_LE(Time.Month, 12);
  EXPECT_LT(Time.Nanosecond, 1000000000u);
  // 2047 is the UEFI value for an unspecified time zone.
  EXPECT_EQ(Time.TimeZone, 2047);
  EXPECT_EQ(mSt->RuntimeServices->GetTime(nullptr, nullptr), EFI_INVALID_PARAMETER);

  CHAR16 Name[] = u"Name";
  UINTN Size = 4;
  UINT32 Data;
  EXPECT_EQ(mSt->RuntimeServices->GetVariable(Name, &gEfiGlobalVariableGuid, nullptr, &Size, &Data), EFI_NOT_FOUND);
  EXPECT_EQ(mSt->RuntimeServices->SetVariable(Name, &gEfiGlobalVariableGuid, 7, 4, &Data), EFI_UNSUPPORTED);
  // Only SetVariable is filled in. GetVariable stays null, and the last check shows that such a
  // service keeps its default answer. The next SetUp removes the backend again.
  HOST_RUNTIME_BACKEND Backend = {};
  Backend.SetVariable = RefuseSetVariable;
  HostSetRuntimeBackend(&Backend);
  EXPECT_EQ(mSt->RuntimeServices->SetVariable(Name, &gEfiGlobalVariableGuid, 7, 4, &Data), EFI_WRITE_PROTECTED);
  EXPECT_EQ(mSt->RuntimeServices->GetVariable(Name, &gEfiGlobalVariableGuid, nullptr, &Size, &Data), EFI_NOT_FOUND);
}

}  // namespace
