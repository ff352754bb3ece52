#pragma once

#include <string_view>

namespace quenwick {

// Ctrl+C (or Ctrl+Break on Windows) once asks the program to stop and writes `notice` to the
// error stream; a second one ends the process at once, as usual. `notice` must outlive the
// program (a literal): it is written from the interrupt's own context.
void catch_interrupts(std::string_view notice);

// True once an interrupt has asked the program to stop.
bool interrupted();

}  // namespace quenwick
