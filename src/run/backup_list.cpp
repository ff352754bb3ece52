#include "run/backup_list.hpp"

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/first_original.hpp"
#include "platform/folder_listing.hpp"
#include "platform/utf8_path.hpp"
#include "run/archive_list.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// The copies of one kind (a suffix after ".miz") that the path takes, as list_backups says.
std::vector<fs::path> list_copies(const fs::path& path, std::error_code& error,
                                  std::string_view suffix) {
    std::vector<fs::path> backups;
    error = misnamed_file(path, PlatformRules::native());
    if (error) return backups;
    if (names_a_file(path)) {
        const std::string name = path_to_utf8(path.filename());
        if (has_miz_backup_extension(name, suffix)) {
            backups.push_back(path);
        } else if (has_miz_extension(name)) {
            backups.push_back(fs::path(path) += suffix);
        }
        return backups;
    }
    for (const FolderEntry& entry : list_folder(path, error)) {
        if (has_miz_backup_extension(path_to_utf8(entry.path.filename()), suffix)) {
            backups.push_back(entry.path);
        }
    }
    if (error) backups.clear();
    return backups;
}

}  // namespace

std::vector<fs::path> list_backups(const fs::path& path, std::error_code& error) {
    return list_copies(path, error, backup_suffix);
}

std::vector<fs::path> list_originals(const fs::path& path, std::error_code& error) {
    return list_copies(path, error, original_suffix);
}

}  // namespace quenwick
