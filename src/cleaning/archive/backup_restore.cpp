#include "cleaning/archive/backup_restore.hpp"

#include <exception>
#include <system_error>

#include "cleaning/archive/archive_lock.hpp"
#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/case_clash.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/reserved_names.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view lower_suffix) {
    if (text.size() < lower_suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - lower_suffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_suffix[i]) return false;
    }
    return true;
}

// Where the restored bytes go: the archive's path, or the file a link there points to, so that
// the user's link survives the restore.
fs::path restore_target(const fs::path& archive) {
    std::error_code error;
    if (!fs::is_symlink(archive, error)) return archive;
    const fs::path resolved = fs::weakly_canonical(archive, error);
    return error ? archive : resolved;
}

std::string restore_steps(const fs::path& backup, std::string_view suffix) {
    const std::string kind(suffix.substr(1));  // "backup", "original"
    if (!has_miz_backup_extension(path_to_utf8(backup.filename()), suffix)) {
        return "Error: " + quoted(backup) + " is not the " + kind + " of a .miz archive.";
    }
    // Opening a device's name would read or write the device.
    if (auto refusal = device_name_refusal(backup, PlatformRules::native())) {
        return "Error: " + *refusal;
    }
    std::error_code error;
    const fs::file_status backup_status = fs::status(backup, error);
    if (!fs::exists(backup_status)) {
        return "Error: the " + kind + " " + quoted(backup) + " does not exist.";
    }
    if (!fs::is_regular_file(backup_status)) {
        return "Error: the " + kind + " " + quoted(backup) + " is not a file.";
    }

    // Where names that differ only in case are taken for one, the backup read or the archive
    // written could be another archive's.
    if (const auto other = restore_name_clash(backup, archive_of_backup(backup, suffix))) {
        return "Error: cannot restore " + quoted(archive_of_backup(backup, suffix).filename()) +
               ": '" + *other +
               "' beside it has a name that differs only in case, which this folder tells apart "
               "and Windows does not; it was left as it is. Rename one of them.";
    }
    const fs::path archive = restore_target(archive_of_backup(backup, suffix));
    const fs::file_status archive_status = fs::status(archive, error);
    if (fs::exists(archive_status)) {
        if (!fs::is_regular_file(archive_status)) {
            return "Error: " + quoted(archive) + " is not a file; it was left as it is.";
        }
        // A read-only archive is one the user chose to protect; Windows would refuse to replace
        // it anyway, so both platforms leave it.
        if ((archive_status.permissions() & fs::perms::owner_write) == fs::perms::none) {
            return "Error: " + quoted(archive) + " is read-only.";
        }
    }

    // A restore and a cleaning of the same archive must not interleave: whichever comes second
    // leaves the archive to the other.
    fs::path canonical = fs::weakly_canonical(archive, error);
    if (error) canonical = fs::absolute(archive);
    const ArchiveLock lock(canonical);
    if (!lock.held()) {
        return "Error: " + quoted(archive.filename()) +
               " is being cleaned by another Quenwick process.";
    }

    // The copy that a backup is made with is the same operation in the other direction: a whole
    // copy with the source's times and mode, on disk before it takes the target's name.
    make_backup(backup, archive);
    return "Restored from " + path_to_utf8(backup.filename());
}

}  // namespace

bool has_miz_backup_extension(std::string_view utf8_name, std::string_view suffix) {
    return ends_with_ignoring_ascii_case(utf8_name, suffix) &&
           ends_with_ignoring_ascii_case(utf8_name.substr(0, utf8_name.size() - suffix.size()),
                                         ".miz");
}

fs::path archive_of_backup(const fs::path& backup, std::string_view suffix) {
    if (!ends_with_ignoring_ascii_case(path_to_utf8(backup.filename()), suffix)) {
        return backup;
    }
    fs::path::string_type name = backup.native();
    name.resize(name.size() - suffix.size());
    return fs::path(std::move(name));
}

std::string restore_backup(const fs::path& backup_path, std::string_view suffix) {
    try {
        return restore_steps(backup_path, suffix);
    } catch (const std::exception& e) {
        return std::string("Error: ") + e.what();
    } catch (...) {
        return "Error: an unknown failure while restoring the archive";
    }
}

}  // namespace quenwick
