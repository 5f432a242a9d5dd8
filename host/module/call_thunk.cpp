// The call thunk: every call the host makes into a gauge goes through it.
//
// Gauge callbacks are stdcall: the callee removes its own arguments, so after
// the return ESP is back where it was before the arguments were pushed. A
// callback built as cdecl leaves them on the stack instead (ESP 4 bytes low
// per argument); one declared with more parameters than it gets removes too
// many. A compiler calling through a stdcall pointer never notices, and an
// optimised caller that addresses its locals through EBP may even run on. The
// thunk therefore keeps the expected ESP in EBX, which both conventions leave
// untouched, measures the difference after the return and then restores the
// host's own frame from EBP, so the host survives and can report the callee.
#include "module/call_thunk.h"

#include <string>

namespace panelhost {

// cdecl, called from C++: 4(%esp) code, 8 args, 12 count, 16 returns_float,
// 20 result; with EBP pushed these are 8(%ebp) to 24(%ebp).
extern "C" __attribute__((naked)) void panelhost_call_thunk(const void*, const uint32_t*, uint32_t, uint32_t,
                                                            ThunkResult*) {
    asm(
        "pushl %ebp\n\t"
        "movl  %esp, %ebp\n\t"
        "pushl %ebx\n\t"  // callee-saved for our caller: restored below
        "pushl %esi\n\t"
        "pushl %edi\n\t"
        // EBX = where ESP must be after a stdcall return: the point from
        // which the arguments are pushed, placed so that ESP is a multiple
        // of 16 at the call instruction.
        "movl  16(%ebp), %ecx\n\t"      // count
        "leal  0(,%ecx,4), %eax\n\t"    // bytes of arguments
        "movl  %esp, %ebx\n\t"
        "subl  %eax, %ebx\n\t"
        "andl  $-16, %ebx\n\t"
        "addl  %eax, %ebx\n\t"
        "movl  %ebx, %esp\n\t"
        "movl  12(%ebp), %esi\n\t"      // args
        "1:\n\t"
        "testl %ecx, %ecx\n\t"
        "jz    2f\n\t"
        "pushl -4(%esi,%ecx,4)\n\t"     // the last argument first
        "decl  %ecx\n\t"
        "jmp   1b\n"
        "2:\n\t"
        "call  *8(%ebp)\n\t"
        // Measure before touching the stack: ESP minus the expected value.
        "movl  %esp, %ecx\n\t"
        "subl  %ebx, %ecx\n\t"
        "movl  24(%ebp), %edi\n\t"      // result
        "movl  %eax, 8(%edi)\n\t"
        "movl  %ecx, 12(%edi)\n\t"
        "cmpl  $0, 20(%ebp)\n\t"         // returns_float
        "je    3f\n\t"
        "fstpl 0(%edi)\n"
        "3:\n\t"
        // The host's frame again, whatever the callee left in ESP.
        "leal  -12(%ebp), %esp\n\t"
        "popl  %edi\n\t"
        "popl  %esi\n\t"
        "popl  %ebx\n\t"
        "popl  %ebp\n\t"
        "ret");
}

}  // namespace panelhost

namespace panelhost {

std::string stack_fault(const ThunkResult& result, size_t argument_count) {
    const int32_t moved = result.esp_moved;
    if (moved == 0) return {};
    const std::string bytes = std::to_string(moved < 0 ? -int64_t(moved) : int64_t(moved));
    const std::string own = std::to_string(argument_count * 4) + " bytes of arguments";
    std::string why;
    if (moved < 0 && size_t(-int64_t(moved)) == argument_count * 4)
        why = "left ESP " + bytes + " bytes low: " +
              (argument_count == 1 ? "its argument stayed on the stack, as a cdecl function leaves it"
                                   : "its arguments stayed on the stack, as a cdecl function leaves them") +
              " (callbacks are stdcall: the callee removes its arguments)";
    else if (moved < 0)
        why = "left ESP " + bytes + " bytes low (a stdcall callee removes its " + own + ")";
    else
        why = "left ESP " + bytes + " bytes high: it removed more than its " + own;
    return why + "; the host restored ESP";
}

}  // namespace panelhost
