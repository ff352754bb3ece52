#pragma once

namespace quenwick::cli {

// Ctrl+C (or a console close on Windows) once asks the run to stop after the archive in hand,
// so that no archive is cut short; a second one ends the process at once, as usual.
void catch_interrupts();

// True once an interrupt has asked the run to stop.
bool interrupted();

}  // namespace quenwick::cli
