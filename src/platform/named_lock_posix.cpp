#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "platform/named_lock.hpp"
#include "platform/system_error.hpp"
#include "platform/user_files.hpp"

namespace quenwick {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open lock file is still the one at its path: its holder removes it while holding
// it, so one opened just before that has no name any more.
bool still_named(int fd, const char* path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 && same_file(opened, named);
}

// A name that NamedLock gives its files: the prefix and sixteen hexadecimal digits.
bool lock_file_name(const char* name) {
    constexpr std::string_view prefix = "quenwick-lock-";
    const std::string_view text(name);
    if (text.size() != prefix.size() + 16 || !text.starts_with(prefix)) return false;
    return text.find_first_not_of("0123456789abcdef", prefix.size()) == std::string_view::npos;
}

// Removes the lock file if no one holds it: taken, checked to be the user's own file still at
// the path, and unlinked while held, as its own holder would.
void remove_if_unheld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path.c_str())) {
        ::unlink(path.c_str());
    }
    ::close(fd);
}

}  // namespace

#ifdef __linux__

// A socket bound to an abstract name (one that lives in no folder): the hold writes no file
// anywhere, not even in the folder for temporary files, and the system lets the name go with the
// process however it ends. The user's id is part of the name, as the hold is the user's.
NamedLock::NamedLock(std::string_view name) {
    const std::string key = lock_key(name) + "-" + std::to_string(::geteuid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the name is abstract.
    std::memcpy(address.sun_path + 1, key.data(), key.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(last_system_error());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const std::error_code code = last_system_error();
        ::close(fd);
        if (code == std::errc::address_in_use) return;  // held by another process
        throw std::system_error(code);
    }
    native_ = fd;
    held_ = true;
}

NamedLock::~NamedLock() {
    if (native_ >= 0) ::close(static_cast<int>(native_));
}

#else

NamedLock::NamedLock(std::string_view name) {
    file_ = user_runtime_folder() / lock_key(name);
    // The lock file is removed by its holder; one opened just before that is not the file at the
    // path any more, so the lock is taken again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw std::system_error(last_system_error());
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const std::error_code code = last_system_error();
            ::close(fd);
            if (code == std::errc::operation_would_block) return;  // held by another process
            throw std::system_error(code);
        }
        if (still_named(fd, file_.c_str())) {
            native_ = fd;
            held_ = true;
            return;
        }
        ::close(fd);
    }
    throw std::system_error(make_error_code(std::errc::device_or_resource_busy));
}

NamedLock::~NamedLock() {
    if (native_ < 0) return;
    // Removed while still held, so that no one takes a lock on a file that is going away.
    ::unlink(file_.c_str());
    ::close(static_cast<int>(native_));
}

#endif

// Lock files are swept on Linux too: an earlier version held its locks with them.
void remove_unheld_lock_files() noexcept {
    try {
        const std::string folder = user_runtime_folder().string();
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
        if (!listing) return;
        while (const dirent* entry = ::readdir(listing.get())) {
            if (lock_file_name(entry->d_name)) remove_if_unheld(folder + "/" + entry->d_name);
        }
    } catch (...) {  // out of memory: what stays is removed by a later run
    }
}

}  // namespace quenwick
