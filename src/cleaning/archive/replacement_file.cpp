#include "cleaning/archive/replacement_file.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/leftover_files.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#endif

namespace quenwick {

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Best effort: the rename has happened whatever the folder's sync says.
    (void)::fsync(fd);
    ::close(fd);
}
#endif

}  // namespace

ReplacementFile::ReplacementFile(const fs::path& target) : target_(target) {
    std::random_device device;
    std::mt19937 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char unique[9];
        std::snprintf(unique, sizeof unique, "%08x", static_cast<unsigned>(random()));
        const fs::path candidate = temporary_name_beside(target, unique);
#ifdef _WIN32
        const int fd = _wopen(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0) _close(fd);
#else
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
#endif
        if (fd >= 0) {
            path_ = candidate;
            return;
        }
        if (errno != EEXIST) throw std::system_error(errno_error());
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists));
}

ReplacementFile::~ReplacementFile() {
    if (committed_) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

void ReplacementFile::flush() const {
#ifdef _WIN32
    HANDLE handle = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::system_error(windows_error());
    const bool flushed = FlushFileBuffers(handle) != 0;
    const std::error_code code = windows_error();
    CloseHandle(handle);
    if (!flushed) throw std::system_error(code);
#else
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno_error());
    const bool flushed = ::fsync(fd) == 0;
    const std::error_code code = errno_error();
    ::close(fd);
    if (!flushed) throw std::system_error(code);
#endif
}

void ReplacementFile::commit() {
#ifdef _WIN32
    if (!MoveFileExW(path_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw std::system_error(windows_error());
    }
    committed_ = true;
#else
    if (::rename(path_.c_str(), target_.c_str()) != 0) throw std::system_error(errno_error());
    committed_ = true;
    sync_folder(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
#endif
}

void rename_to_free_name(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        throw std::system_error(windows_error());
    }
#else
    // link() refuses a name that is taken, where rename() would replace it.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) throw std::system_error(std::make_error_code(std::errc::file_exists));
        // File systems without links: the name is checked, then taken by rename.
        std::error_code code;
        if (fs::symlink_status(to, code).type() != fs::file_type::not_found) {
            throw std::system_error(std::make_error_code(std::errc::file_exists));
        }
        if (::rename(from.c_str(), to.c_str()) != 0) throw std::system_error(errno_error());
    } else {
        // Should the old name stay, both name the same bytes, which is no loss.
        (void)::unlink(from.c_str());
    }
    sync_folder(to.has_parent_path() ? to.parent_path() : fs::path("."));
#endif
}

}  // namespace quenwick
