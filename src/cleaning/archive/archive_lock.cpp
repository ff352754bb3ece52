#include "cleaning/archive/archive_lock.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cwctype>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// FNV-1a: the same name in every process and every build.
template <typename Text>
std::string key_of(const Text& text) {
    std::uint64_t hash = 14695981039346656037u;
    for (const auto unit : text) {
        hash ^= static_cast<std::uint64_t>(unit);
        hash *= 1099511628211u;
    }
    char name[40];
    std::snprintf(name, sizeof name, "quenwick-lock-%016llx",
                  static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

#ifdef _WIN32

ArchiveLock::ArchiveLock(const fs::path& canonical) {
    // The file system compares names without regard to case.
    std::wstring text = canonical.native();
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    const std::string key = key_of(text);
    const std::wstring name = L"Local\\" + std::wstring(key.begin(), key.end());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) fail("cannot lock " + quoted(canonical), windows_error());
    const DWORD waited = WaitForSingleObject(mutex, 0);
    // An abandoned mutex was held by a process that ended without letting go: it is ours now.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        held_ = true;
        mutex_ = mutex;
    } else {
        CloseHandle(mutex);
    }
}

ArchiveLock::~ArchiveLock() {
    if (mutex_ == nullptr) return;
    ReleaseMutex(static_cast<HANDLE>(mutex_));
    CloseHandle(static_cast<HANDLE>(mutex_));
}

#else

namespace {

// The user's runtime folder when the session has one (private to the user and shared by all of
// their processes), else the folder for temporary files.
fs::path lock_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        std::error_code code;
        if (fs::is_directory(runtime, code)) return runtime;
    }
    std::error_code code;
    fs::path folder = fs::temp_directory_path(code);
    return code ? fs::path("/tmp") : folder;
}

}  // namespace

ArchiveLock::ArchiveLock(const fs::path& canonical) {
    file_ = lock_folder() / key_of(canonical.native());
    // The lock file is removed by its holder; one opened just before that is not the file at the
    // path any more, so the lock is taken again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) fail("cannot lock " + quoted(canonical), errno_error());
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const std::error_code code = errno_error();
            ::close(fd);
            if (code == std::errc::operation_would_block) return;  // held by another process
            fail("cannot lock " + quoted(canonical), code);
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::stat(file_.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            fd_ = fd;
            held_ = true;
            return;
        }
        ::close(fd);
    }
    fail("cannot lock " + quoted(canonical), make_error_code(std::errc::device_or_resource_busy));
}

ArchiveLock::~ArchiveLock() {
    if (fd_ < 0) return;
    // Removed while still held, so that no one takes a lock on a file that is going away.
    ::unlink(file_.c_str());
    ::close(fd_);
}

#endif

}  // namespace quenwick
