#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/named_lock.hpp"
#include "platform/private_folder.hpp"
#include "platform/system_error.hpp"

namespace quenwick {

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

}  // namespace quenwick
