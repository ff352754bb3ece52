/*
 * Process identity and liveness on Windows through OpenProcess; on_fork does nothing.
 */
#include <windows.h>

#include <cstdint>

#include "platform/processes.hpp"

namespace quenwick {

std::uint64_t own_process_id() { return GetCurrentProcessId(); }

bool process_is_running(std::uint64_t id) {
    if (id == own_process_id()) return true;
    if (id > UINT32_MAX) return false;
    HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    // An id that names no process gives ERROR_INVALID_PARAMETER; any other failure, such as access
    // denied, counts as alive.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    // A handle can outlive its process: a zero wait that times out means it still runs, a
    // signalled one means it has exited.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void on_fork(void (*)(), void (*)(), void (*)()) {}

}  // namespace quenwick
