/*
 * Catches Ctrl+C and Ctrl+Break through a console control handler. The first such event sets an
 * atomic flag and writes the notice to standard error.
 */
#include <windows.h>

#include <atomic>

#include "platform/interrupt.hpp"

namespace quenwick {

namespace {

std::atomic<bool> stop_asked{false};
std::string_view notice_text;

BOOL WINAPI on_console_event(DWORD event) {
    // Returning FALSE passes other console events on to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The second time the default handler ends the process.
    if (stop_asked.exchange(true)) return FALSE;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice_text.data(),
              static_cast<DWORD>(notice_text.size()), &written, nullptr);
    return TRUE;
}

}  // namespace

void catch_interrupts(std::string_view notice) {
    notice_text = notice;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool interrupted() { return stop_asked.load(); }

}  // namespace quenwick
