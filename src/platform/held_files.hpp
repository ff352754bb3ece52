#pragma once

// Waiting for another program to let go of a file: on Windows a scanner or an indexer that opens
// a new file as soon as it appears stops a step on it for a moment.

#include <chrono>
#include <functional>

namespace quenwick {

// How long a step waits for another program to let go of a file: a few seconds, which outlast a
// scanner's look at a new file. Tests shorten it.
std::chrono::milliseconds held_file_patience();
void set_held_file_patience(std::chrono::milliseconds patience);

// Calls attempt until it succeeds, fails for another reason than the file being held elsewhere,
// or held_file_patience() is used up; the last failure stays the system's last error. Where no
// program holds a file against another (POSIX), attempt is called once.
bool retry_while_held(const std::function<bool()>& attempt);

}  // namespace quenwick
