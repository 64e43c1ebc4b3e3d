/*
 * Records five environment variables into the process state: for each, whether it is set, whether
 * it fits its fixed buffer, and its text.
 */
#include "process/process_state.h"

#include <stdlib.h>
#include <string.h>

#include <type_traits>

static_assert(std::is_trivially_default_constructible_v<ProcessState>,
              "a member's default would put the process state into the program file");

namespace {

void Take(const char* name, StartVariable* variable) {
  const char* value = getenv(name);
  variable->set = value != nullptr;
  variable->fits = true;
  variable->value[0] = '\0';
  if (value == nullptr)
    return;
  size_t length = strlen(value);
  // A value needing more bytes than the buffer, zero included, sets fits false and keeps value
  // empty.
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
