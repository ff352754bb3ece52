#include "run/backup_list.hpp"

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/first_original.hpp"
#include "platform/folders.hpp"
#include "platform/path_status.hpp"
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

bool has_miz_copy_extension(std::string_view utf8_name) {
    return has_miz_backup_extension(utf8_name) || has_miz_original_extension(utf8_name);
}

namespace {

// Whatever stands under the original's name is the one to restore from, or to refuse.
bool has_first_original(const fs::path& archive) {
    std::error_code error;
    const fs::file_status original =
        path_status(original_path(archive), error, Links::not_followed);
    return original.type() != fs::file_type::not_found && original.type() != fs::file_type::none;
}

}  // namespace

std::vector<fs::path> first_originals_among(std::vector<fs::path> copies) {
    std::erase_if(copies, [](const fs::path& copy) {
        return has_miz_backup_extension(path_to_utf8(copy.filename())) &&
               has_first_original(archive_of_backup(copy));
    });
    return copies;
}

std::vector<fs::path> list_first_originals(const fs::path& path, std::error_code& error) {
    std::vector<fs::path> copies;
    error = misnamed_file(path, PlatformRules::native());
    if (error) return copies;
    if (names_a_file(path)) {
        const fs::path file = long_name_of(path);  // as list_copies reads it
        const std::string name = path_to_utf8(file.filename());
        if (has_miz_original_extension(name)) {
            copies.push_back(file);
        } else if (has_miz_extension(name)) {
            copies.push_back(has_first_original(file) ? original_path(file) : backup_path(file));
        }
        return copies;
    }
    for (const FolderEntry& entry : list_folder(path, error)) {
        if (has_miz_copy_extension(path_to_utf8(entry.path.filename()))) {
            copies.push_back(entry.path);
        }
    }
    if (error) return {};
    return first_originals_among(std::move(copies));
}

}  // namespace quenwick
