#include <windows.h>

#include <system_error>

#include "platform/named_lock.hpp"
#include "platform/system_error.hpp"

namespace quenwick {

NamedLock::NamedLock(std::string_view name) {
    const std::string key = lock_key(name);
    const std::wstring mutex_name = L"Local\\" + std::wstring(key.begin(), key.end());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    if (mutex == nullptr) throw std::system_error(last_system_error());
    const DWORD waited = WaitForSingleObject(mutex, 0);
    // An abandoned mutex was held by a process that ended without letting go: it is ours now.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        held_ = true;
        native_ = reinterpret_cast<std::intptr_t>(mutex);
    } else {
        CloseHandle(mutex);
    }
}

NamedLock::~NamedLock() {
    if (!held_) return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(native_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

void remove_unheld_lock_files() noexcept {}

}  // namespace quenwick
