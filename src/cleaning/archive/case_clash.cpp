#include "cleaning/archive/case_clash.hpp"

#include <set>
#include <system_error>
#include <vector>

#include "platform/ascii_case.hpp"
#include "platform/folders.hpp"
#include "platform/name_case.hpp"
#include "platform/path_status.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

char flip_ascii_case(char c) { return ascii_lower(c) == c ? ascii_upper(c) : ascii_lower(c); }

// The names in folder that the file system could take for name's, in listing order, name itself
// among them when listed. Empty when the folder cannot be listed.
std::vector<fs::path> names_like(const fs::path& folder, const fs::path& name) {
    std::vector<fs::path> found;
    std::error_code code;
    // The platform's listing, which takes folders whose paths pass 260 characters.
    for (const FolderEntry& entry : list_folder(folder.empty() ? fs::path(".") : folder, code)) {
        const fs::path listed = entry.path.filename();
        if (same_name_ignoring_case(listed, name)) found.push_back(listed);
    }
    if (code) found.clear();
    return found;
}

// Whether opening a name in folder ignores its case: a case variant of name that the folder does
// not list opens something. Asked only where the folder lists names that differ in case alone.
bool opening_ignores_case(const fs::path& folder, const fs::path& name,
                          const std::vector<fs::path>& listed) {
    const std::set<fs::path> taken(listed.begin(), listed.end());
    std::string flipped = path_to_utf8(name);
    for (char& c : flipped) c = flip_ascii_case(c);
    std::string lower = path_to_utf8(name);
    std::string upper = lower;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        lower[i] = ascii_lower(lower[i]);
        upper[i] = ascii_upper(upper[i]);
    }
    for (const std::string& variant : {flipped, lower, upper}) {
        const fs::path probe = path_from_utf8(variant);
        if (taken.count(probe) != 0) continue;
        std::error_code code;
        return fs::exists(path_status(folder / probe, code));
    }
    return true;  // every variant is listed: take the names for clashing
}

bool listed_as(const std::vector<fs::path>& listed, const fs::path& name) {
    for (const fs::path& other : listed) {
        if (other == name) return true;
    }
    return false;
}

std::optional<std::string> other_than(const std::vector<fs::path>& listed, const fs::path& name) {
    for (const fs::path& other : listed) {
        if (other != name) return path_to_utf8(other);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> archive_name_clash(const fs::path& archive) {
    const fs::path folder = archive.parent_path();
    const fs::path name = archive.filename();
    const std::vector<fs::path> listed = names_like(folder, name);
    if (listed.size() < 2 || !opening_ignores_case(folder, name, listed)) return std::nullopt;
    return other_than(listed, name);
}

std::optional<std::string> restore_name_clash(const fs::path& backup, const fs::path& archive) {
    const fs::path folder = archive.parent_path();
    const std::vector<fs::path> backups = names_like(backup.parent_path(), backup.filename());
    const std::vector<fs::path> archives = names_like(folder, archive.filename());
    if (backups.size() < 2 && archives.size() < 2) return std::nullopt;
    // Each must be the file listed under its own name (an archive that is not there yet is
    // made under it).
    std::error_code code;
    const bool backup_exact = listed_as(backups, backup.filename());
    const bool archive_exact =
        listed_as(archives, archive.filename()) || !fs::exists(path_status(archive, code));
    if (backup_exact && archive_exact) return std::nullopt;
    const bool ignores_case =
        archives.empty() ? opening_ignores_case(backup.parent_path(), backup.filename(), backups)
                         : opening_ignores_case(folder, archive.filename(), archives);
    if (!ignores_case) return std::nullopt;
    std::optional<std::string> other =
        backup_exact ? std::nullopt : other_than(backups, backup.filename());
    if (!other) other = other_than(archives, archive.filename());
    if (!other) other = other_than(backups, backup.filename());
    return other;
}

}  // namespace quenwick
