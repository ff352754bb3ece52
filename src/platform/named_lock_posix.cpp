#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

#include "platform/named_lock.hpp"
#include "platform/private_folder.hpp"
#include "platform/system_error.hpp"

namespace quenwick {

#ifdef __linux__

// A socket bound to an abstract name (one that lives in no folder): the hold writes no file
// anywhere, not even in the folder for temporary files, and the system lets the name go with the
// process however it ends. The user's id is part of the name, as the hold is the user's.
NamedLock::NamedLock(const std::filesystem::path& name) {
    const std::string key = lock_key(name.native()) + "-" + std::to_string(::geteuid());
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

NamedLock::NamedLock(const std::filesystem::path& name) {
    file_ = user_runtime_folder() / lock_key(name.native());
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
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::stat(file_.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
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

}  // namespace quenwick
