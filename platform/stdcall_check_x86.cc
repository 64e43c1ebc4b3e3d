#include "platform/stdcall_check.h"

namespace velmora {

// ESI, which both conventions keep for the caller, holds the stack pointer
// from before the arguments are pushed until the callee has returned; then
// EDX gets the difference, and the stack pointer is put back from ESI, so
// that whatever the callee did, the line that says so is written from a
// sound stack. Costs, over a plain call, the frame, the save of ESI, three
// instructions for each argument, and the compare.
extern "C" [[gnu::naked]] uint64_t StdcallChecked(GenericEntry, const uint32_t*, uint32_t) {
  asm("pushl %ebp\n\t"
      "movl %esp, %ebp\n\t"
      "pushl %esi\n\t"
      "movl %esp, %esi\n\t"      // where a __stdcall callee leaves the stack
      "movl 12(%ebp), %edx\n\t"  // the slots
      "movl 16(%ebp), %ecx\n\t"  // their count
      "jecxz 2f\n\t"
      "1:\n\t"
      "pushl -4(%edx,%ecx,4)\n\t"  // the last first
      "decl %ecx\n\t"
      "jnz 1b\n\t"
      "2:\n\t"
      "call *8(%ebp)\n\t"
      "movl %esi, %edx\n\t"
      "subl %esp, %edx\n\t"  // bytes left on the stack
      "movl %esi, %esp\n\t"
      "popl %esi\n\t"
      "popl %ebp\n\t"
      "ret");
}

}  // namespace velmora
