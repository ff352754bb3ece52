/*
 * Finds the .miz archives a run handles, and words the failure when a listing goes wrong. Under
 * Windows rules, list_archives first asks misnamed_file whether the path names a file only once
 * Windows drops a trailing dot, space or separator, and stops there if it does. A file yields
 * itself when its name ends in .miz, and a folder yields its direct entries that do; list_tree
 * instead walks subfolders through walk. listing_failure_text tells misnamed errors apart by their
 * category.
 */
#include "run/archive_list.hpp"

#include "cleaning/text/failure_text.hpp"
#include "cleaning/text/white_space.hpp"
#include "platform/ascii_case.hpp"
#include "platform/folders.hpp"
#include "platform/path_status.hpp"
#include "platform/platform_rules.hpp"
#include "platform/system_error.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

bool has_miz_extension(std::string_view utf8_name) {
    // Only ASCII letters lower-case to "m", "i" and "z" (U+0130 becomes "i" and a combining dot),
    // so comparing the last four bytes without regard to ASCII case is the full rule.
    return ends_with_ignoring_ascii_case(utf8_name, ".miz");
}

// Device names are answered before any status is read, so a name kept for a device is never looked
// at as a file.
bool names_a_file(const fs::path& path) {
    if (PlatformRules::native().is_device_name(path_to_utf8(path.filename()))) return true;
    std::error_code status_error;
    return fs::is_regular_file(path_status(path, status_error));
}

namespace {

// Values start at 1, since an error_code of value 0 counts as no error.
enum class Misnamed { ends_in_dot = 1, ends_in_space, ends_in_backslash, ends_in_slash };

class MisnamedCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "misnamed file"; }
    std::string message(int value) const override {
        switch (static_cast<Misnamed>(value)) {
            case Misnamed::ends_in_dot:
                return "ends in a dot, which Windows drops from file names; give the name "
                       "without it";
            case Misnamed::ends_in_space:
                return "ends in a space, which Windows drops from file names; give the name "
                       "without it";
            case Misnamed::ends_in_backslash:
                return "names a file but ends in a backslash, as only a folder may; give it "
                       "without the backslash";
            case Misnamed::ends_in_slash:
                return "names a file but ends in a slash, as only a folder may; give it without "
                       "the slash";
        }
        return "names a file by another name";
    }
};

const MisnamedCategory misnamed_category;

bool is_separator(fs::path::value_type c) { return c == '/' || c == '\\'; }

}  // namespace

std::error_code misnamed_file(const fs::path& path, const PlatformRules& rules) {
    const fs::path::string_type& text = path.native();
    // Under other rules a trailing dot or space is part of the name. Empty text has no last
    // character to look at.
    if (!rules.windows || text.empty()) return {};
    const auto last = text.back();
    // Trailing separators are stripped, so "a.miz\" becomes "a.miz", and the path is misnamed only
    // if that names a file. A path that strips to nothing, or to one with no file name, is left to
    // the folder listing.
    if (is_separator(last)) {
        fs::path::string_type bare = text;
        while (!bare.empty() && is_separator(bare.back())) bare.pop_back();
        const fs::path file(bare);
        if (bare.empty() || file.filename().empty() || !names_a_file(file)) return {};
        // The kind comes from the last character given, so "a.miz\/" is reported as ending in a
        // slash.
        return {
            static_cast<int>(last == '/' ? Misnamed::ends_in_slash : Misnamed::ends_in_backslash),
            misnamed_category};
    }
    if (last != '.' && last != ' ') return {};
    // "." and ".." are folders; a folder so named is read as Windows reads it.
    const fs::path name = path.filename();
    // names_a_file is asked of the path as given, so "a.miz." counts only if the system, reading
    // it without the dot, finds a file there.
    if (name == "." || name == ".." || !names_a_file(path)) return {};
    return {static_cast<int>(last == '.' ? Misnamed::ends_in_dot : Misnamed::ends_in_space),
            misnamed_category};
}

bool is_misnamed_file(const std::error_code& error) {
    return &error.category() == &misnamed_category;
}

std::vector<fs::path> list_archives(const fs::path& path, std::error_code& error) {
    return list_archives(path, error, PlatformRules::native());
}

std::vector<fs::path> list_archives(const fs::path& path, std::error_code& error,
                                    const PlatformRules& rules) {
    // Cleared first, so that an error the caller passed in never outlives a success.
    error.clear();
    std::vector<fs::path> archives;
    // Said rather than taken for a file of no archive's name, or for a folder.
    error = misnamed_file(path, rules);
    if (error) return archives;
    if (names_a_file(path)) {
        if (has_miz_extension(path_to_utf8(path.filename()))) archives.push_back(path);
        return archives;
    }
    // Listing order as the system gives it; the entry's path is already joined to the folder's.
    for (const FolderEntry& entry : list_folder(path, error)) {
        if (has_miz_extension(path_to_utf8(entry.path.filename()))) archives.push_back(entry.path);
    }
    // A partial listing is dropped, so a failure always yields an empty list.
    if (error) archives.clear();
    return archives;
}

namespace {

// Each call lists one folder and recurses into a subfolder right after adding it, which gives the
// top-down order; found, error and failed_folder are shared by every level.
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
            // The first folder that fails stops every level above it, so failed_folder names that
            // one folder.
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
    // A misnamed message reads as a clause after the path, as in "The path 'a.miz.' ends in a dot,
    // ...", so it becomes a sentence of its own.
    if (is_misnamed_file(error)) {
        return failure_text("The path '" + path_to_utf8(folder) + "' " + error.message() + ".");
    }
    if (error == std::errc::not_enough_memory) {
        return failure_text("not enough memory to list the folder '" + path_to_utf8(folder) + "'");
    }
    return failure_text("Cannot list the folder '" + path_to_utf8(folder) +
                        "': " + std::string(trim_white_space(error_description(error))));
}

}  // namespace quenwick
