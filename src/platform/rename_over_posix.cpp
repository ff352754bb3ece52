#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/folders.hpp"
#include "platform/rename_over.hpp"
#include "platform/system_error.hpp"

namespace quenwick {

void rename_over(const std::filesystem::path& from, const std::filesystem::path& to, ReplacedFile) {
    // Named first: once the rename is made, no shortage of memory may keep the caller from
    // hearing that it was.
    const std::filesystem::path folder =
        to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
    if (std::rename(from.c_str(), to.c_str()) != 0) throw std::system_error(last_system_error());
    sync_folder(folder);
}

void rename_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    // link() refuses a name that is taken, where rename() would replace it.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) throw std::system_error(std::make_error_code(std::errc::file_exists));
        // File systems without links: the name is checked, then taken by rename.
        std::error_code code;
        if (fs::symlink_status(to, code).type() != fs::file_type::not_found) {
            throw std::system_error(std::make_error_code(std::errc::file_exists));
        }
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            throw std::system_error(last_system_error());
        }
    } else {
        // Should the old name stay, both name the same bytes, which is no loss.
        (void)::unlink(from.c_str());
    }
    sync_folder(to.has_parent_path() ? to.parent_path() : fs::path("."));
}

bool remove_file(const std::filesystem::path& path) noexcept {
    std::error_code code;
    std::filesystem::remove(path, code);
    return !code;
}

}  // namespace quenwick
