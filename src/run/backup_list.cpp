#include "run/backup_list.hpp"

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/first_original.hpp"
#include "platform/folder_listing.hpp"
#include "platform/named_file.hpp"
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
        // A short (8.3) name is read as its long one, as a cleaning reads it: the backup beside
        // the archive is named after the long name.
        const fs::path file = long_name_of(path);
        const std::string name = path_to_utf8(file.filename());
        if (has_miz_backup_extension(name, suffix)) {
            backups.push_back(file);
        } else if (has_miz_extension(name)) {
            backups.push_back(fs::path(file) += suffix);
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
