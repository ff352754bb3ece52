#include "cleaning/archive/backup_copy.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <system_error>

#include "cleaning/archive/archive_lock.hpp"
#include "cleaning/archive/case_clash.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/replacement_file.hpp"
#include "cleaning/archive/reserved_names.hpp"
#include "cleaning/text/failure_text.hpp"
#include "platform/ascii_case.hpp"
#include "platform/memory_pages.hpp"
#include "platform/native_file.hpp"
#include "platform/path_status.hpp"
#include "platform/rename_over.hpp"
#include "platform/system_error.hpp"
#include "platform/utf8_path.hpp"
#include "zip/crc32.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

// The size and CRC-32 of bytes seen in order.
struct Tally {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    void add(const unsigned char* data, std::size_t length) {
        size += length;
        crc = zip::crc32(crc, data, length);
    }
    bool operator==(const Tally&) const = default;
};

// A failure that is not the system's: the copy is not what was read.
class NotWhole : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Copies every byte of the open archive into out, through block or, when kept is given, through
// kept, which then holds them all; what was read. A file written in place meanwhile shows in its
// size or time, or in a read that finds it shorter than it was.
Tally copy_bytes(const ArchiveFile& archive, const fs::path& name, NativeFile& out,
                 unsigned char* block, const std::function<void(std::uint64_t)>& block_read,
                 std::string* kept) {
    if (kept != nullptr) resize_for_overwrite(*kept, static_cast<std::size_t>(archive.size()));
    Tally read;
    while (read.size < archive.size()) {
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(block_size, archive.size() - read.size));
        if (kept != nullptr) {
            block = reinterpret_cast<unsigned char*>(kept->data()) + read.size;
        }
        if (!archive.read_at(read.size, block, length)) {
            if (archive.identity_now() != archive.identity()) throw ChangedWhileRead(name);
            throw NotWhole("the archive could not be read to its end");
        }
        out.write_all(block, length);
        read.add(block, length);
        if (block_read) block_read(read.size);
    }
    if (archive.identity_now() != archive.identity()) throw ChangedWhileRead(name);
    return read;
}

// What the copy holds, read back.
Tally tally_of(const fs::path& copy, unsigned char* block) {
    NativeFile in = NativeFile::open_to_read(copy);
    Tally held;
    for (std::size_t n; (n = in.read_some(block, block_size)) > 0;) held.add(block, n);
    return held;
}

// Why the backup cannot be put over the archive, when it is not a readable archive and the
// archive is one: no cleaning can have started from such a backup (a copy torn by a program that
// saved the archive meanwhile), and it would replace the user's good file. Empty when it may.
std::optional<std::string> reading_fails(const ArchiveFile& file, const fs::path& name) {
    try {
        const zip::Reader reader(file, path_to_utf8(name.filename()));
        for (const zip::FileHeader& entry : reader.files()) reader.verify(entry);
        return std::nullopt;
    } catch (const zip::Error& e) {
        return std::string(e.what());
    } catch (const std::system_error& e) {
        return error_description(e.code());
    }
}

std::string unreadable_backup_refusal(const ArchiveFile& source, const fs::path& backup,
                                      const fs::path& archive, const std::string& kind) {
    const std::optional<std::string> backup_fails = reading_fails(source, backup);
    if (!backup_fails) return {};
    std::error_code error;
    if (!fs::exists(path_status(archive, error))) return {};
    try {
        if (reading_fails(ArchiveFile(archive), archive)) return {};
    } catch (const std::system_error&) {
        return {};  // not readable either
    }
    return failure_text("the " + kind + " " + quoted(backup) + " is not a readable archive (" +
                        *backup_fails + "), and " + quoted(archive.filename()) +
                        " is one; it was left as it is.");
}

std::string restore_steps(const fs::path& backup, std::string_view suffix) {
    const std::string kind(suffix.substr(1));  // "backup", "original"
    if (!has_miz_backup_extension(path_to_utf8(backup.filename()), suffix)) {
        return failure_text(quoted(backup) + " is not the " + kind + " of a .miz archive.");
    }
    // Where names that differ only in case are taken for one, the backup read or the archive
    // written could be another archive's.
    if (const auto other = restore_name_clash(backup, archive_of_backup(backup, suffix))) {
        return failure_text("cannot restore " +
                            quoted(archive_of_backup(backup, suffix).filename()) + ": '" + *other +
                            "' beside it has a name that differs only in case, which this folder "
                            "tells apart and Windows does not; it was left as it is. Rename one "
                            "of them.");
    }
    // Where the restored bytes go: the archive's path, or the file a link there points to, so that
    // the user's link survives the restore.
    const fs::path archive = file_named_by(archive_of_backup(backup, suffix));

    // A restore and a cleaning of the same archive must not interleave: whichever comes second
    // leaves the archive to the other. Everything below is looked at under the lock, as a
    // cleaning that holds it may be renaming the backup to the first original.
    const ArchiveLock lock(archive);
    if (!lock.held()) {
        return failure_text(quoted(archive.filename()) +
                            " is being cleaned by another Quenwick process.");
    }
    std::error_code error;
    const fs::file_status backup_status = path_status(backup, error);
    if (!fs::exists(backup_status)) {
        return failure_text("the " + kind + " " + quoted(backup) + " does not exist.");
    }
    if (!fs::is_regular_file(backup_status)) {
        return failure_text("the " + kind + " " + quoted(backup) + " is not a file.");
    }
    const fs::file_status archive_status = path_status(archive, error);
    if (fs::exists(archive_status)) {
        if (!fs::is_regular_file(archive_status)) {
            return failure_text(quoted(archive) + " is not a file; it was left as it is.");
        }
        // A read-only archive is one the user chose to protect; Windows would refuse to replace
        // it anyway, so both platforms leave it.
        if ((archive_status.permissions() & fs::perms::owner_write) == fs::perms::none) {
            return failure_text(quoted(archive) + " is read-only.");
        }
    }
    // The copy that a backup is made with is the same operation in the other direction: a whole
    // copy with the source's times and mode, on disk before it takes the target's name. The
    // times are taken as it is opened, before it is read to see whether it is an archive.
    std::optional<ArchiveFile> source;
    try {
        source.emplace(backup);
    } catch (const std::system_error& e) {
        fail("cannot copy " + quoted(backup) + " to " + quoted(archive), e.code());
    }
    if (std::string refusal = unreadable_backup_refusal(*source, backup, archive, kind);
        !refusal.empty()) {
        return refusal;
    }
    make_backup(*source, backup, archive);
    return "Restored from " + path_to_utf8(backup.filename());
}

}  // namespace

fs::path backup_path(const fs::path& archive) {
    fs::path backup = archive;
    backup += ".backup";
    return backup;
}

// The copy between its two halves: written, not yet on disk or named.
struct BackupCopy::Copy {
    std::unique_ptr<unsigned char[]> block =
        std::make_unique_for_overwrite<unsigned char[]>(block_size);
    ReplacementFile file;
    NativeFile out = NativeFile::open_to_write(file.path());
    Tally read;
    FileTimes times;
    fs::perms permissions = fs::perms::none;
    std::uint32_t kept_attributes = 0;

    explicit Copy(const fs::path& backup) : file(backup) {}
};

ChangedWhileRead::ChangedWhileRead(const fs::path& file)
    : std::runtime_error(quoted(file) + " changed while it was being read") {}

BackupCopy::BackupCopy(const ArchiveFile& source, const fs::path& archive, const fs::path& backup,
                       const std::function<void(std::uint64_t)>& block_read, std::string* kept)
    : what_("cannot copy " + quoted(archive) + " to " + quoted(backup)), backup_(backup) {
    // Said before anything is written: the system's own words for it are often "not found".
    if (backup.filename().native().size() > file_name_limit) {
        fail(what_, "the backup's name would be longer than the " +
                        std::to_string(file_name_limit) + " characters a file name may have");
    }
    try {
        copy_ = std::make_unique<Copy>(backup);
        copy_->read = copy_bytes(source, archive, copy_->out, copy_->block.get(), block_read, kept);
        copy_->times = source.times();
        copy_->permissions = source.permissions();
        copy_->kept_attributes = source.kept_attributes();
    } catch (const std::system_error& e) {
        fail(what_, e.code());
    } catch (const NotWhole& e) {
        fail(what_, e.what());
    }
}

BackupCopy::~BackupCopy() = default;

void BackupCopy::finish(const std::function<void(const fs::path& copy)>& before_replacing) {
    try {
        Copy& copy = *copy_;
        copy.out.sync();
        copy.out.close();
        // Proven whole before it may take the backup's name: a copy cut short by a full disk
        // or damaged on its way never replaces an older backup.
        if (tally_of(copy.file.path(), copy.block.get()) != copy.read) {
            throw NotWhole("the copy does not hold the archive's bytes");
        }
        set_times(copy.file.path(), copy.times);
        std::error_code permissions_error;
        set_path_permissions(copy.file.path(), copy.permissions, permissions_error);
        if (permissions_error) throw std::system_error(permissions_error);
        set_kept_attributes(copy.file.path(), copy.kept_attributes);
        if (before_replacing) before_replacing(copy.file.path());
        // An older backup of a read-only archive is read-only too, and is our own to replace.
        copy.file.commit(ReplacedFile::even_read_only);
    } catch (const std::system_error& e) {
        fail(what_, e.code());
    } catch (const NotWhole& e) {
        fail(what_, e.what());
    }
}

void make_backup(const ArchiveFile& source, const fs::path& archive, const fs::path& backup) {
    BackupCopy(source, archive, backup).finish();
}

void make_backup(const fs::path& archive, const fs::path& backup) {
    try {
        const ArchiveFile source(archive);
        make_backup(source, archive, backup);
    } catch (const std::system_error& e) {
        fail("cannot copy " + quoted(archive) + " to " + quoted(backup), e.code());
    }
}

// The restore.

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
        // Opening a device's name would read or write the device.
        if (auto refusal = device_name_refusal(backup_path, PlatformRules::native())) {
            return failure_text(*refusal);
        }
        // A short (8.3) name would name another archive once ".backup" is taken off.
        return restore_steps(long_name_of(backup_path), suffix);
    } catch (const std::exception& e) {
        return failure_text(e.what());
    } catch (...) {
        return failure_text("an unknown failure while restoring the archive");
    }
}

}  // namespace quenwick
