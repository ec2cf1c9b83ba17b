// AArch64: no hardware generator is assumed; the generic timer's virtual counter is always there.
#include "CpuRandomSources.h"

BOOLEAN CpuRandomOffered(VOID) { return FALSE; }

BOOLEAN CpuRandomDraw(UINT64 *Value) {
  (VOID)Value;
  return FALSE;
}

UINT64 CpuCounterRead(VOID) {
  UINT64 Count;
  __asm__ __volatile__("isb\n\tmrs %0, cntvct_el0" : "=r"(Count) : : "memory");
  return Count;
}
