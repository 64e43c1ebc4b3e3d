#include "process/process_state.h"

#include <stdlib.h>
#include <string.h>

namespace {

void Take(const char* name, StartVariable* variable) {
  const char* value = getenv(name);
  variable->set = value != nullptr;
  if (value == nullptr)
    return;
  size_t length = strlen(value);
  variable->fits = length < sizeof variable->value;
  if (variable->fits)
    memcpy(variable->value, value, length + 1);
}

}  // namespace

void TakeStartVariables(ProcessState* state) {
  Take("HOME", &state->home);
  Take("VEXMOR_HISTORY", &state->history);
  Take("TERM", &state->term);
  Take("EDITRC", &state->editrc);
  Take("VEXMOR_TRACE", &state->trace);
}
