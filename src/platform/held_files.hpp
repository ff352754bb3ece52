#pragma once

// Windows only: waiting for another program to let go of a file.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/rename_over.hpp"

namespace quenwick {

// Another program has the file open in a way that stops the step: a scanner or an indexer,
// which lets go soon.
inline bool held_elsewhere(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

// Calls attempt until it succeeds, fails for another reason, or held_file_patience() is used
// up; the last failure stays in GetLastError().
template <typename Attempt>
bool retry_while_held(Attempt attempt) {
    const auto give_up = std::chrono::steady_clock::now() + held_file_patience();
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        if (attempt()) return true;
        const DWORD error = GetLastError();
        if (!held_elsewhere(error) || std::chrono::steady_clock::now() + pause > give_up) {
            SetLastError(error);
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

}  // namespace quenwick
