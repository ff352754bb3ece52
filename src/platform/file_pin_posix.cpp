#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_pin.hpp"
#include "platform/system_error.hpp"

namespace quenwick {

namespace {

#ifdef O_PATH
constexpr int pin_flags = O_PATH | O_CLOEXEC;
#else
// Never waits, and never makes a terminal the process's own.
constexpr int pin_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

}  // namespace

FilePin::FilePin(const std::filesystem::path& path) {
    struct stat info {};
    const int fd = ::open(path.c_str(), pin_flags);
    if (fd >= 0) {
        if (::fstat(fd, &info) != 0) {
            const std::error_code code = last_system_error();
            ::close(fd);
            throw std::system_error(code);
        }
        native_ = fd;
    } else if (errno != EACCES || ::stat(path.c_str(), &info) != 0) {
        // Without O_PATH a file we may not read cannot be held open; its number is still told.
        throw std::system_error(last_system_error());
    }
    key_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FilePin::~FilePin() {
    if (native_ >= 0) ::close(static_cast<int>(native_));
}

}  // namespace quenwick
