#include "cleaning/archive/archive_rebuild.hpp"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/replacement_file.hpp"
#include "cleaning/archive/work_from_both_ends.hpp"
#include "platform/native_file.hpp"
#include "platform/path_status.hpp"
#include "platform/utf8_path.hpp"
#include "workers/worker_pool.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Whether the entry read back is the copy of its source entry: the same header fields, and
// compressed bytes with the CRC-32 of those that were decoded and checked. The copy is then as
// sound as the source's data, without decoding it again.
bool holds_copy(const zip::Reader& reader, const zip::FileHeader& back,
                const zip::CopiedEntry& copy, zip::ThreadBuffers& buffers) {
    const zip::FileHeader& source = copy.original;
    return back.method == zip::method_deflate && source.method == zip::method_deflate &&
           back.crc32 == source.crc32 && back.uncompressed_size == source.uncompressed_size &&
           back.compressed_size == source.compressed_size &&
           reader.compressed_crc32(back, buffers) == copy.compressed_crc32;
}

// What one entry of the new archive was meant to be.
struct Meant {
    std::string name;
    std::uint64_t size = 0;
    std::string* room = nullptr;  // the memory its data was compressed from, if any
};

// Reads the new archive back with our own reader: every entry must be the one written; an entry
// whose data we compressed must decompress to the size and CRC-32 written, and one whose
// compressed data was copied from a proven entry of the source must hold exactly those bytes.
// The entries are checked on two threads; the fault reported is the first in the archive's
// order. Throws a description of it.
void check_written(const fs::path& file, const fs::path& archive,
                   const std::vector<zip::FileHeader>& written,
                   const std::vector<zip::CopiedEntry>& copied, const std::vector<Meant>& meant) {
    // The file is sent to disk meanwhile, through a handle of its own that writes.
    const ArchiveFile opened(file, ArchiveFile::Sharing::writers_too);
    const zip::Reader reader(opened, path_to_utf8(file.filename()), {.shown_as = archive});
    const std::vector<zip::FileHeader>& found = reader.files();
    if (found.size() != written.size() || written.size() != meant.size()) {
        throw zip::Error("it holds " + std::to_string(found.size()) + " entries, not " +
                         std::to_string(meant.size()));
    }
    std::vector<const zip::CopiedEntry*> copies(found.size(), nullptr);
    for (const zip::CopiedEntry& copy : copied) {
        if (copy.index < copies.size()) copies[copy.index] = &copy;
    }
    zip::ThreadBuffers own;  // for a thread outside the pool: one at a time, this one
    work_from_both_ends(found.size(), [&](std::size_t i, bool) {
        const zip::FileHeader& back = found[i];
        const zip::FileHeader& sent = written[i];
        if (back.raw_name != sent.raw_name || back.name != meant[i].name) {
            throw zip::Error("entry " + std::to_string(i) + " is '" + back.name + "', not '" +
                             meant[i].name + "'");
        }
        if (back.crc32 != sent.crc32 || back.uncompressed_size != sent.uncompressed_size ||
            back.compressed_size != sent.compressed_size ||
            meant[i].size != back.uncompressed_size) {
            throw zip::Error("entry '" + back.name + "' does not hold what was written");
        }
        zip::ThreadBuffers& buffers = zip::ThreadBuffers::of_this_thread_or(own);
        const struct Trim {
            zip::ThreadBuffers& buffers;
            ~Trim() { buffers.trim(); }
        } trim{buffers};
        if (copies[i] != nullptr) {
            if (!holds_copy(reader, back, *copies[i], buffers)) {
                throw zip::Error("entry '" + back.name +
                                 "' does not hold the data copied from the archive");
            }
        } else if (meant[i].room != nullptr) {
            // Decoded into the memory its data was compressed from, which is mapped in already.
            reader.extract_into(back, *meant[i].room, &buffers);
        } else {
            reader.verify_concurrently(back, buffers);
        }
    });
}

// True while archive still names the file that was read, as it was read.
bool still_the_file_read(const fs::path& archive, const FileIdentity& read) {
    try {
        return identity_of(archive) == read;
    } catch (const std::system_error&) {
        return false;  // gone: there is nothing of the user's to replace
    }
}

}  // namespace

void rebuild_archive(const fs::path& archive, const PlatformRules& rules, const FileIdentity& read,
                     const RebuildInput& input, const std::function<void()>& when_written) {
    const std::string what = "cannot rebuild " + quoted(archive);
    const zip::Reader& reader = *input.reader;
    const std::vector<zip::FileHeader>& files = reader.files();
    std::vector<ReadEntry>& entries = *input.entries;
    // Every entry carries the moment of the run, as files written now would.
    const std::time_t now = std::time(nullptr);
    std::string& edited = *input.mission;  // compressed from, then decoded into for the check
    try {
        std::error_code looked;
        const PathStatus status = path_status(archive, looked);
        if (looked) throw std::system_error(looked);
        const fs::perms permissions = status.permissions();
        const std::uint32_t attributes = status.kept_attributes;
        ReplacementFile replacement(archive);
        std::vector<zip::FileHeader> written;
        std::vector<zip::CopiedEntry> copied;
        std::vector<Meant> meant;
        meant.reserve(input.plan->entries.size());
        {
            zip::WriterOptions options;
            options.host_system = rules.zip_host;
            options.flush_to_disk = false;
            options.shown_as = archive;  // not the temporary file
            zip::Writer writer(replacement.path(), options);
            for (std::size_t i = 0; i < input.plan->entries.size(); ++i) {
                const PlannedEntry& planned = input.plan->entries[i];
                const zip::FileHeader& original = files.at(planned.source);
                zip::FileSource source{planned.name, {}, now, new_entry_mode(planned.name)};
                if (i == input.plan->mission) {
                    writer.add_from_memory(std::move(source), edited);
                    meant.push_back({planned.name, edited.size(), &edited});
                    continue;
                }
                ReadEntry& entry = entries.at(planned.source);
                meant.push_back({planned.name, original.uncompressed_size, nullptr});
                switch (entry.data) {
                    case EntryData::copied:
                        writer.add_copied(std::move(source), reader, original);
                        break;
                    case EntryData::stored:
                        writer.add_stored_entry(std::move(source), reader, original);
                        break;
                    case EntryData::held:
                        writer.add_from_memory(std::move(source), entry.bytes);
                        meant.back() = {planned.name, entry.bytes.size(), &entry.bytes};
                        break;
                    case EntryData::none:
                        throw zip::Error("entry '" + planned.name + "' was not read");
                }
            }
            written = writer.finish();
            copied = writer.copied();
        }
        if (input.file != nullptr) input.file->close();
        if (when_written) when_written();
        // The file goes to disk while it is read back: both must be done before it replaces the
        // archive.
        PooledTask sync([&replacement] { replacement.flush(); });
        std::string check_failure;
        try {
            check_written(replacement.path(), archive, written, copied, meant);
        } catch (const zip::Error& e) {
            check_failure = e.what();
        }
        if (!check_failure.empty()) {
            fail(what, "the new archive does not read back: " + check_failure);
        }
        sync.wait();
        std::error_code given;
        set_path_permissions(replacement.path(), permissions, given);
        if (given) throw std::system_error(given);
        set_kept_attributes(replacement.path(), attributes);
        // The last moment before the rename: a file saved in the archive's place meanwhile is
        // the user's newer work, and ours gives way to it.
        if (!still_the_file_read(archive, read)) throw ArchiveChanged(archive);
        replacement.commit();
    } catch (const std::system_error& e) {
        fail(what, e.code());
    } catch (const zip::Error& e) {
        fail(what, e.what());
    }
}

}  // namespace quenwick
