#include <cstdio>
#include <system_error>

#include "platform/folder_sync.hpp"
#include "platform/rename_over.hpp"
#include "platform/system_error.hpp"

namespace quenwick {

void rename_over(const std::filesystem::path& from, const std::filesystem::path& to, ReplacedFile) {
    if (std::rename(from.c_str(), to.c_str()) != 0) throw std::system_error(last_system_error());
    sync_folder(to.has_parent_path() ? to.parent_path() : std::filesystem::path("."));
}

}  // namespace quenwick
