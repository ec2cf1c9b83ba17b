// The software SMI of the x86-64 images. The firmware reads RAX, RBX and DX at the port write,
// so the sequence is written out rather than left to the compiler.
#include "SoftwareSmiLib.h"

extern "C" VOID TriggerSmi(UINT8 Command, VOID *Mailbox) {
  UINT64 Rax = Command;
  UINT16 Port = GetSmiCommandPort();
  // RBX is callee-saved: naming it as an operand makes the compiler restore it for the caller.
  __asm__ __volatile__(
      "outb %%al, %%dx\n\t"
      "nop\n\t"
      "nop\n\t"
      "nop"
      :
      : "a"(Rax), "b"(Mailbox), "d"(Port)
      : "memory");
}
