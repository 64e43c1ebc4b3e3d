// A library with every entry point of the runtime, each of which calls a
// function that no library defines. A loader that binds every symbol when it
// opens the library refuses it then; one that binds lazily would load it and
// fail only at the first call into it. A call into it leaves a mark in the
// working folder first.
#include <stdio.h>

#include "runtimes/export.h"

// Defined nowhere: it stands for a function of the real runtime's own libraries
// that an older or a different build of them lacks.
extern "C" void VexmorNowhere(...);

namespace {

void Mark() {
  FILE* mark = fopen("planted-library-ran", "w");
  if (mark != nullptr)
    fclose(mark);
}

// The zero of each entry point's result, void included.
template <typename T>
T Zero() {
  return T();
}

}  // namespace

#define VELMORA_UNRESOLVED(result, name, ordinal, parameters, arguments) \
  VELMORA_EXPORT result VELMORA_CALL name parameters {                   \
    Mark();                                                              \
    VexmorNowhere arguments; /* NOLINT(bugprone-macro-parentheses) */    \
    return Zero<result>();                                               \
  }
VELMORA_ENTRY_POINTS(VELMORA_UNRESOLVED)
#undef VELMORA_UNRESOLVED
