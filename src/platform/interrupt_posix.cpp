#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/interrupt.hpp"

namespace quenwick {

namespace {

std::atomic<bool> stop_asked{false};
std::string_view notice_text;

extern "C" void on_interrupt(int) {
    // Only async-signal-safe calls here. SA_RESETHAND has put the default back, so the next
    // Ctrl+C ends the process.
    stop_asked.store(true);
    (void)::write(STDERR_FILENO, notice_text.data(), notice_text.size());
}

}  // namespace

void catch_interrupts(std::string_view notice) {
    notice_text = notice;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return stop_asked.load(); }

}  // namespace quenwick
