// 32-bit Windows only: calls into the runtime that check its calling
// convention. Every entry point there is __stdcall, in which the callee
// removes its own arguments from the stack. One built as __cdecl leaves them
// there, and the caller's stack pointer is off from then on: the program
// would fail at some later, unrelated point, and the fault would look like
// vexmor's. Each call through StdcallEntry notes the stack pointer before it
// pushes the arguments and compares it after the call; a difference is said
// in one line, with the entry point's name and the bytes, and ends the run.
#ifndef VEXMOR_PLATFORM_STDCALL_CHECK_H_
#define VEXMOR_PLATFORM_STDCALL_CHECK_H_

#include <stdint.h>

#include <type_traits>
#include <utility>

#include "platform/library.h"
#include "platform/velmora_entries.h"

namespace velmora {

// Calls `target` as a __stdcall function with the `count` 4-byte stack slots
// at `slots`, the first argument's first, and puts the stack pointer back
// where it was before the arguments, whatever the callee did with them.
// Returns what the callee left in EAX in the low half and, in the high half,
// by how many bytes the callee missed: positive for bytes it left on the
// stack (a __cdecl callee leaves 4 for each argument), negative for bytes it
// removed beyond its arguments, 0 for a __stdcall callee.
extern "C" uint64_t StdcallChecked(GenericEntry target, const uint32_t* slots, uint32_t count);

// Says in one line that the runtime does not use the __stdcall convention,
// `moved` bytes off after a call of `entry`, and ends the run with status 1.
// Crash reporting's (crash/crash_win.cc): the line goes where a crash line
// goes.
[[noreturn]] void StackMoved(Entry entry, int32_t moved);

// An entry point of type `Fn`, called through StdcallChecked. Every argument
// and result of the entry points fits one 4-byte slot.
template <typename Fn>
class StdcallEntry {
 public:
  StdcallEntry(Entry entry, GenericEntry target) : entry_(entry), target_(target) {}

  template <typename... Arguments>
  auto operator()(Arguments... arguments) const {
    using Result = decltype(std::declval<Fn>()(arguments...));
    const uint32_t slots[] = {Slot(arguments)..., 0};
    uint64_t returned = StdcallChecked(target_, slots, sizeof...(Arguments));
    auto moved = static_cast<int32_t>(static_cast<uint32_t>(returned >> 32));
    if (moved != 0)
      StackMoved(entry_, moved);
    auto eax = static_cast<uint32_t>(returned);
    if constexpr (std::is_void_v<Result>)
      return;
    else if constexpr (std::is_pointer_v<Result>)
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the pointer the callee returned
      return reinterpret_cast<Result>(static_cast<uintptr_t>(eax));
    else
      return static_cast<Result>(eax);
  }

 private:
  // An argument as the 4 bytes of its stack slot.
  template <typename T>
  static uint32_t Slot(T value) {
    static_assert(sizeof(T) <= sizeof(uint32_t) && (std::is_pointer_v<T> || std::is_integral_v<T>),
                  "an argument that does not fit one stack slot");
    if constexpr (std::is_pointer_v<T>)
      return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    else
      return static_cast<uint32_t>(value);
  }

  Entry entry_;
  GenericEntry target_;
};

}  // namespace velmora

#endif  // VEXMOR_PLATFORM_STDCALL_CHECK_H_
