// x86-64: RDRAND where CPUID.01H:ECX bit 30 offers it, the time-stamp counter always.
#include "CpuRandomSources.h"

namespace {

constexpr UINT32 kRdrandBit = 1U << 30;

}  // namespace

BOOLEAN CpuRandomOffered(VOID) {
  UINT32 Eax = 1;
  UINT32 Ebx;
  UINT32 Ecx = 0;
  UINT32 Edx;
  // CPUID writes all four registers, so EBX and EDX are outputs even though their values go
  // unused.
  __asm__ __volatile__("cpuid" : "+a"(Eax), "=b"(Ebx), "+c"(Ecx), "=d"(Edx));
  return (Ecx & kRdrandBit) != 0 ? TRUE : FALSE;
}

BOOLEAN CpuRandomDraw(UINT64 *Value) {
  UINT64 Drawn;
  UINT8 Ready;
  // SETC follows RDRAND inside one asm block, so nothing can change the carry flag between them.
  __asm__ __volatile__("rdrand %0\n\tsetc %1" : "=r"(Drawn), "=qm"(Ready) : : "cc");
  if (Ready == 0) {
    return FALSE;
  }
  *Value = Drawn;
  return TRUE;
}

UINT64 CpuCounterRead(VOID) {
  UINT32 Low;
  UINT32 High;
  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  // High is widened first, because shifting a 32-bit value by 32 is undefined.
  return (static_cast<UINT64>(High) << 32) | Low;
}
