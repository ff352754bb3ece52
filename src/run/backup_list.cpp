#include "run/backup_list.hpp"

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/backup_restore.hpp"
#include "platform/utf8_path.hpp"
#include "run/archive_list.hpp"

namespace quenwick {

namespace fs = std::filesystem;

std::vector<fs::path> list_backups(const fs::path& path, std::error_code& error) {
    error.clear();
    std::vector<fs::path> backups;
    if (names_a_file(path)) {
        const std::string name = path_to_utf8(path.filename());
        if (has_miz_backup_extension(name)) {
            backups.push_back(path);
        } else if (has_miz_extension(name)) {
            backups.push_back(backup_path(path));
        }
        return backups;
    }
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        if (has_miz_backup_extension(path_to_utf8(it->path().filename()))) {
            backups.push_back(it->path());
        }
    }
    if (error) backups.clear();
    return backups;
}

}  // namespace quenwick
