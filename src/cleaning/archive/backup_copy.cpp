#include "cleaning/archive/backup_copy.hpp"

#include <memory>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/replacement_file.hpp"
#include "platform/native_file.hpp"
#include "platform/rename_over.hpp"
#include "zip/crc32.hpp"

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

// Copies every byte of the open archive into out; what was read.
Tally copy_bytes(const ArchiveFile& archive, NativeFile& out, unsigned char* block) {
    Tally read;
    while (read.size < archive.size()) {
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(block_size, archive.size() - read.size));
        if (!archive.read_at(read.size, block, length)) {
            throw NotWhole("the archive could not be read to its end");
        }
        out.write_all(block, length);
        read.add(block, length);
    }
    return read;
}

// What the copy holds, read back.
Tally tally_of(const fs::path& copy, unsigned char* block) {
    NativeFile in = NativeFile::open_to_read(copy);
    Tally held;
    for (std::size_t n; (n = in.read_some(block, block_size)) > 0;) held.add(block, n);
    return held;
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

    explicit Copy(const fs::path& backup) : file(backup) {}
};

BackupCopy::BackupCopy(const ArchiveFile& source, const fs::path& archive, const fs::path& backup)
    : what_("cannot copy " + quoted(archive) + " to " + quoted(backup)), backup_(backup) {
    try {
        copy_ = std::make_unique<Copy>(backup);
        copy_->read = copy_bytes(source, copy_->out, copy_->block.get());
        copy_->times = source.times();
        copy_->permissions = source.permissions();
    } catch (const std::system_error& e) {
        fail(what_, e.code());
    } catch (const NotWhole& e) {
        fail(what_, e.what());
    }
}

BackupCopy::~BackupCopy() = default;

void BackupCopy::finish() {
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
        fs::permissions(copy.file.path(), copy.permissions, fs::perm_options::replace);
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

}  // namespace quenwick
