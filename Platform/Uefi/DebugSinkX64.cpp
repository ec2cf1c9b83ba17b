// Debug lines of an x86-64 image go to COM1, which the firmware has already set up.
#include "DebugLib.h"

namespace {

constexpr UINT16 kCom1 = 0x3F8;
constexpr UINT16 kLineStatus = kCom1 + 5;
constexpr UINT8 kTransmitEmpty = 0x20;
// Bounded wait: a missing or stuck UART must not hang the caller.
constexpr UINTN kMaxPolls = 100000;

inline UINT8 IoRead8(UINT16 Port) {
  UINT8 Value;
  __asm__ __volatile__("inb %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

inline VOID IoWrite8(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %0, %1" : : "a"(Value), "Nd"(Port));
}

VOID SerialPut(UINT8 Byte) {
  for (UINTN Poll = 0; Poll < kMaxPolls; Poll++) {
    if ((IoRead8(kLineStatus) & kTransmitEmpty) != 0) {
      break;
    }
  }
  IoWrite8(kCom1, Byte);
}

}  // namespace

VOID DebugSinkWrite(const CHAR8 *Text, UINTN Length) {
  if (Text == nullptr) {
    return;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Text[Index] == '\n' && (Index == 0 || Text[Index - 1] != '\r')) {
      SerialPut('\r');
    }
    SerialPut(static_cast<UINT8>(Text[Index]));
  }
}
