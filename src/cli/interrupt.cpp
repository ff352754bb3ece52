#include "cli/interrupt.hpp"

#include <atomic>
#include <csignal>
#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quenwick::cli {

namespace {

std::atomic<bool> stop_asked{false};

constexpr char notice[] =
    "\nStopping after the current archive (press Ctrl+C again to quit now)...\n";

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // The second time the default handler ends the process.
    if (stop_asked.exchange(true)) return FALSE;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice, sizeof notice - 1, &written, nullptr);
    return TRUE;
}
#else
extern "C" void on_interrupt(int) {
    // Only async-signal-safe calls here. SA_RESETHAND has put the default back, so the next
    // Ctrl+C ends the process.
    stop_asked.store(true);
    (void)::write(STDERR_FILENO, notice, sizeof notice - 1);
}
#endif

}  // namespace

void catch_interrupts() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
#endif
}

bool interrupted() { return stop_asked.load(); }

}  // namespace quenwick::cli
