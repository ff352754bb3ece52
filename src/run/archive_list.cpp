#include "run/archive_list.hpp"

#include "cleaning/text/white_space.hpp"
#include "platform/folder_listing.hpp"
#include "platform/path_status.hpp"
#include "platform/platform_rules.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

bool has_miz_extension(std::string_view utf8_name) {
    // Only ASCII letters lower-case to "m", "i" and "z" (U+0130 becomes "i" and a combining dot),
    // so comparing the last four bytes without regard to ASCII case is the full rule.
    constexpr std::string_view extension = ".miz";
    if (utf8_name.size() < extension.size()) return false;
    const std::string_view tail = utf8_name.substr(utf8_name.size() - extension.size());
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

bool names_a_file(const fs::path& path) {
    if (PlatformRules::native().is_device_name(path_to_utf8(path.filename()))) return true;
    std::error_code status_error;
    return fs::is_regular_file(path_status(path, status_error));
}

std::vector<fs::path> list_archives(const fs::path& path, std::error_code& error) {
    error.clear();
    std::vector<fs::path> archives;
    if (names_a_file(path)) {
        if (has_miz_extension(path_to_utf8(path.filename()))) archives.push_back(path);
        return archives;
    }
    // Listing order as the system gives it; the entry's path is already joined to the folder's.
    for (const FolderEntry& entry : list_folder(path, error)) {
        if (has_miz_extension(path_to_utf8(entry.path.filename()))) archives.push_back(entry.path);
    }
    if (error) archives.clear();
    return archives;
}

namespace {

void walk(const fs::path& folder, bool (*wanted)(std::string_view), std::vector<fs::path>& found,
          std::error_code& error, fs::path& failed_folder) {
    // The platform's listing takes paths of any length, and tells a link from a folder.
    const std::vector<FolderEntry> entries = list_folder(folder, error);
    if (error) {
        failed_folder = folder;
        return;
    }
    for (const FolderEntry& entry : entries) {
        if (wanted(path_to_utf8(entry.path.filename()))) found.push_back(entry.path);
        if (entry.folder) {
            walk(entry.path, wanted, found, error, failed_folder);
            if (error) return;
        }
    }
}

}  // namespace

std::vector<fs::path> list_tree(const fs::path& folder, bool (*wanted)(std::string_view),
                                std::error_code& error, fs::path& failed_folder) {
    error.clear();
    std::vector<fs::path> found;
    walk(folder, wanted, found, error, failed_folder);
    if (error) found.clear();
    return found;
}

std::string listing_failure_text(const fs::path& folder, const std::error_code& error) {
    return "Error: Cannot list the folder '" + path_to_utf8(folder) +
           "': " + std::string(trim_white_space(error.message()));
}

}  // namespace quenwick
