/*
 * Retries a step while another program holds its file. Each pause doubles up to a cap, and the
 * retries stop at a deadline taken from held_file_patience() when the call begins.
 */
#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/held_files.hpp"

namespace quenwick {

namespace {

// Another program has the file open in a way that stops the step.
bool held_elsewhere(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

}  // namespace

bool retry_while_held(const std::function<bool()>& attempt) {
    const auto give_up = std::chrono::steady_clock::now() + held_file_patience();
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        if (attempt()) return true;
        const DWORD error = GetLastError();
        // Gives up before a pause that would end past the deadline. The attempt's error is set
        // again, so the caller reads it.
        if (!held_elsewhere(error) || std::chrono::steady_clock::now() + pause > give_up) {
            SetLastError(error);
            return false;
        }
        std::this_thread::sleep_for(pause);
        // The pauses run 10, 20, 40, 80 and 160 ms, then 250 ms each after that.
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

}  // namespace quenwick
