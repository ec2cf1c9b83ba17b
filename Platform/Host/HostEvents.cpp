// Task priority levels, events, timers and the virtual clock. Time only moves when Stall or
// WaitForEvent moves it, so a test never sleeps.
#include <algorithm>
#include <set>
#include <vector>

#include "HostInternal.h"
#include "ServicesLib.h"

namespace {

constexpr UINT64 HOST_EVENT_SIGNATURE = SIGNATURE_64('h', 'o', 's', 't', 'e', 'v', 'n', 't');
// The clock counts in the 100 ns units of SetTimer.
constexpr UINT64 TICKS_PER_MICROSECOND = 10;

struct HOST_EVENT {
  UINT64 Signature;
  UINT32 Type;
  EFI_TPL NotifyTpl;
  EFI_EVENT_NOTIFY NotifyFunction;
  VOID *NotifyContext;
  BOOLEAN HasGroup;
  EFI_GUID Group;
  BOOLEAN Signalled;
  BOOLEAN NotifyPending;
  BOOLEAN TimerArmed;
  UINT64 TimerDeadline;  // ticks
  UINT64 TimerPeriod;    // ticks; 0 for a one-shot timer
  UINT64 Sequence;       // creation order: notifications of one TPL run in it
};

std::set<HOST_EVENT *> mEvents;
// Events still open at exit go with the set, so that a leak check reports only real leaks.
struct EVENT_RELEASE {
  ~EVENT_RELEASE() { HostEventsReset(); }
} mReleaseAtExit;
UINT64 mNextSequence = 0;
EFI_TPL mTpl = TPL_APPLICATION;
UINT64 mClock = 0;

// Events of the pre-defined groups signalled by the matching event types.
constexpr EFI_GUID mExitBootServicesGroup = {0x27ABF055, 0xB1B8, 0x4C26,
                                            {0x80, 0x48, 0x74, 0x8F, 0x37, 0xBA, 0xA2, 0xDF}};
constexpr EFI_GUID mVirtualAddressChangeGroup = {0x13FA7698, 0xC831, 0x49C7,
                                                {0x87, 0xEA, 0x8F, 0x43, 0xFC, 0xC2, 0x51, 0x96}};

HOST_EVENT *EventFromHandle(EFI_EVENT Event) {
  HOST_EVENT *Host = (HOST_EVENT *)Event;
  if (Host == nullptr || mEvents.count(Host) == 0 || Host->Signature != HOST_EVENT_SIGNATURE) {
    return nullptr;
  }
  return Host;
}

// Runs the queued notifications whose TPL is above the current one, highest TPL first.
VOID DispatchNotifies(VOID) {
  for (;;) {
    HOST_EVENT *Next = nullptr;
    for (HOST_EVENT *Event : mEvents) {
      if (Event->NotifyPending && Event->NotifyTpl > mTpl &&
          (Next == nullptr || Event->NotifyTpl > Next->NotifyTpl ||
           (Event->NotifyTpl == Next->NotifyTpl && Event->Sequence < Next->Sequence))) {
        Next = Event;
      }
    }
    if (Next == nullptr) {
      return;
    }
    Next->NotifyPending = FALSE;
    // A signal event is reset when its notification runs; a wait event only by CheckEvent.
    if ((Next->Type & EVT_NOTIFY_SIGNAL) != 0) {
      Next->Signalled = FALSE;
    }
    EFI_TPL Saved = mTpl;
    mTpl = Next->NotifyTpl;
    Next->NotifyFunction((EFI_EVENT)Next, Next->NotifyContext);
    mTpl = Saved;
  }
}

VOID QueueNotify(HOST_EVENT *Event) {
  Event->NotifyPending = TRUE;
  DispatchNotifies();
}

VOID SignalOne(HOST_EVENT *Event) {
  if (Event->Signalled) {
    return;
  }
  Event->Signalled = TRUE;
  if ((Event->Type & EVT_NOTIFY_SIGNAL) != 0) {
    QueueNotify(Event);
  }
}

VOID SignalGroup(const EFI_GUID *Group) {
  // Signalling may close or create events: work on a copy and re-check each one.
  std::vector<HOST_EVENT *> Members;
  for (HOST_EVENT *Event : mEvents) {
    if (Event->HasGroup && CompareGuid(&Event->Group, Group)) {
      Members.push_back(Event);
    }
  }
  std::sort(Members.begin(), Members.end(),
            [](const HOST_EVENT *Left, const HOST_EVENT *Right) { return Left->Sequence < Right->Sequence; });
  for (HOST_EVENT *Event : Members) {
    if (EventFromHandle(Event) != nullptr && !Event->Signalled) {
      Event->Signalled = TRUE;
      if ((Event->Type & EVT_NOTIFY_SIGNAL) != 0) {
        Event->NotifyPending = TRUE;
      }
    }
  }
  DispatchNotifies();
}

VOID SignalEventOrGroup(HOST_EVENT *Event) {
  if (Event->HasGroup) {
    EFI_GUID Group = Event->Group;
    SignalGroup(&Group);
  } else {
    SignalOne(Event);
  }
}

HOST_EVENT *EarliestTimer(VOID) {
  HOST_EVENT *Earliest = nullptr;
  for (HOST_EVENT *Event : mEvents) {
    if (Event->TimerArmed && (Earliest == nullptr || Event->TimerDeadline < Earliest->TimerDeadline ||
                              (Event->TimerDeadline == Earliest->TimerDeadline &&
                               Event->Sequence < Earliest->Sequence))) {
      Earliest = Event;
    }
  }
  return Earliest;
}

// Moves the clock to Target, firing every timer that falls due on the way, in deadline order.
VOID AdvanceClock(UINT64 Target) {
  for (;;) {
    HOST_EVENT *Timer = EarliestTimer();
    if (Timer == nullptr || Timer->TimerDeadline > Target) {
      break;
    }
    if (Timer->TimerDeadline > mClock) {
      mClock = Timer->TimerDeadline;
    }
    if (Timer->TimerPeriod != 0) {
      // A periodic timer that fell behind fires once and then keeps its rhythm.
      while (Timer->TimerDeadline <= mClock) {
        Timer->TimerDeadline += Timer->TimerPeriod;
      }
    } else {
      Timer->TimerArmed = FALSE;
    }
    SignalEventOrGroup(Timer);
  }
  if (Target > mClock) {
    mClock = Target;
  }
}

// CheckEvent without the parameter checks: TRUE (and the signal reset) when signalled.
BOOLEAN PollEvent(HOST_EVENT *Event) {
  if (!Event->Signalled && (Event->Type & EVT_NOTIFY_WAIT) != 0) {
    QueueNotify(Event);
    Event = EventFromHandle(Event);
    if (Event == nullptr) {
      return FALSE;
    }
  }
  if (Event->Signalled) {
    Event->Signalled = FALSE;
    return TRUE;
  }
  return FALSE;
}

EFI_STATUS CreateEventCommon(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                             const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event) {
  if (Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT32 Known = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL |
                       EVT_SIGNAL_EXIT_BOOT_SERVICES | EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;
  if ((Type & ~Known) != 0 || ((Type & EVT_NOTIFY_WAIT) != 0 && (Type & EVT_NOTIFY_SIGNAL) != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Type == EVT_SIGNAL_EXIT_BOOT_SERVICES || Type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
    if (EventGroup != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    EventGroup = Type == EVT_SIGNAL_EXIT_BOOT_SERVICES ? &mExitBootServicesGroup : &mVirtualAddressChangeGroup;
  }
  if ((Type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0) {
    if (NotifyFunction == nullptr || NotifyTpl <= TPL_APPLICATION || NotifyTpl > TPL_HIGH_LEVEL) {
      return EFI_INVALID_PARAMETER;
    }
  }
  HOST_EVENT *Host = new HOST_EVENT{};
  Host->Signature = HOST_EVENT_SIGNATURE;
  Host->Type = Type;
  Host->NotifyTpl = NotifyTpl;
  Host->NotifyFunction = NotifyFunction;
  Host->NotifyContext = (VOID *)NotifyContext;
  if (EventGroup != nullptr) {
    Host->HasGroup = TRUE;
    Host->Group = *EventGroup;
  }
  Host->Sequence = mNextSequence++;
  mEvents.insert(Host);
  *Event = (EFI_EVENT)Host;
  return EFI_SUCCESS;
}

}  // namespace

VOID HostEventsReset(VOID) {
  for (HOST_EVENT *Event : mEvents) {
    Event->Signature = 0;
    delete Event;
  }
  mEvents.clear();
  mTpl = TPL_APPLICATION;
  mClock = 0;
}

UINT64 HostVirtualClock(VOID) { return mClock / TICKS_PER_MICROSECOND; }
EFI_TPL HostCurrentTpl(VOID) { return mTpl; }

EFI_TPL EFIAPI HostRaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL Old = mTpl;
  // Raising to a lower level is a caller's bug; the level never goes down here.
  if (NewTpl > mTpl) {
    mTpl = NewTpl > TPL_HIGH_LEVEL ? TPL_HIGH_LEVEL : NewTpl;
  }
  return Old;
}

VOID EFIAPI HostRestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl < mTpl) {
    mTpl = OldTpl < TPL_APPLICATION ? TPL_APPLICATION : OldTpl;
    DispatchNotifies();
  }
}

EFI_STATUS EFIAPI HostCreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                  VOID *NotifyContext, EFI_EVENT *Event) {
  return CreateEventCommon(Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Event);
}

EFI_STATUS EFIAPI HostCreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                    const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event) {
  return CreateEventCommon(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event);
}

EFI_STATUS EFIAPI HostSetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime) {
  HOST_EVENT *Host = EventFromHandle(Event);
  if (Host == nullptr || (Host->Type & EVT_TIMER) == 0 || RawEnumValue(Type) > TimerRelative) {
    return EFI_INVALID_PARAMETER;
  }
  Host->TimerArmed = FALSE;
  if (RawEnumValue(Type) == TimerCancel) {
    return EFI_SUCCESS;
  }
  // A zero time fires at the next tick; a zero period would never let the clock move on.
  UINT64 Delay = TriggerTime == 0 ? 1 : TriggerTime;
  Host->TimerArmed = TRUE;
  Host->TimerDeadline = mClock + Delay;
  Host->TimerPeriod = RawEnumValue(Type) == TimerPeriodic ? Delay : 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostSignalEvent(EFI_EVENT Event) {
  HOST_EVENT *Host = EventFromHandle(Event);
  if (Host == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SignalEventOrGroup(Host);
  return EFI_SUCCESS;
}

VOID HostSignalEventGroup(const EFI_GUID *Group) { SignalGroup(Group); }

EFI_STATUS EFIAPI HostCloseEvent(EFI_EVENT Event) {
  HOST_EVENT *Host = EventFromHandle(Event);
  if (Host == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  mEvents.erase(Host);
  Host->Signature = 0;
  delete Host;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostCheckEvent(EFI_EVENT Event) {
  HOST_EVENT *Host = EventFromHandle(Event);
  if (Host == nullptr || (Host->Type & EVT_NOTIFY_SIGNAL) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return PollEvent(Host) ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS EFIAPI HostWaitForEvent(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index) {
  if (NumberOfEvents == 0 || Event == nullptr || Index == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (mTpl != TPL_APPLICATION) {
    return EFI_UNSUPPORTED;
  }
  for (UINTN Number = 0; Number < NumberOfEvents; Number++) {
    HOST_EVENT *Host = EventFromHandle(Event[Number]);
    if (Host == nullptr || (Host->Type & EVT_NOTIFY_SIGNAL) != 0) {
      *Index = Number;
      return EFI_INVALID_PARAMETER;
    }
  }

  EFI_EVENT KeyEvent = HostConsoleKeyEvent();
  for (;;) {
    BOOLEAN WaitsForKey = FALSE;
    // Only a timer of a waited event can end the wait; others fire on the way.
    HOST_EVENT *Timer = nullptr;
    for (UINTN Number = 0; Number < NumberOfEvents; Number++) {
      HOST_EVENT *Host = EventFromHandle(Event[Number]);
      if (Host == nullptr) {
        // Closed by a notification while we waited.
        *Index = Number;
        return EFI_INVALID_PARAMETER;
      }
      if (PollEvent(Host)) {
        *Index = Number;
        return EFI_SUCCESS;
      }
      WaitsForKey = WaitsForKey || Event[Number] == KeyEvent;
      Host = EventFromHandle(Event[Number]);
      if (Host != nullptr && Host->TimerArmed && (Timer == nullptr || Host->TimerDeadline < Timer->TimerDeadline)) {
        Timer = Host;
      }
    }

    // Nothing yet: the next thing that can happen is a key or a timer falling due.
    if (WaitsForKey) {
      UINT64 Timeout = ~0ULL;
      if (Timer != nullptr) {
        Timeout = Timer->TimerDeadline > mClock ? (Timer->TimerDeadline - mClock) / TICKS_PER_MICROSECOND : 0;
      }
      if (HostConsoleWaitKey(Timeout)) {
        continue;
      }
      if (Timer == nullptr) {
        // Keys used up and no timer: the reader sees the end of input instead of waiting forever.
        HostSignalEvent(KeyEvent);
        continue;
      }
    }
    if (Timer == nullptr) {
      // No key, no timer: nothing could ever signal these events.
      return EFI_NOT_READY;
    }
    AdvanceClock(Timer->TimerDeadline);
  }
}

EFI_STATUS EFIAPI HostStall(UINTN Microseconds) {
  AdvanceClock(mClock + (UINT64)Microseconds * TICKS_PER_MICROSECOND);
  return EFI_SUCCESS;
}
