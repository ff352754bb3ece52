#include "cleaning/archive/archive_rebuild.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/replacement_file.hpp"
#include "cleaning/archive/stand_in_files.hpp"
#include "cleaning/archive/work_from_both_ends.hpp"
#include "platform/folder_listing.hpp"
#include "platform/native_file.hpp"
#include "platform/path_status.hpp"
#include "platform/utf8_path.hpp"
#include "workers/worker_pool.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// The file as an entry of that name, with its own time and mode.
zip::FileSource file_source(const fs::path& file, std::string name) {
    zip::FileSource source;
    source.name = std::move(name);
    source.path = file;
    EntryFileStatus info;
    if (!entry_file_status(file, info)) fail("cannot read " + quoted(file), errno_error());
    source.modified = info.modified;
    source.mode = info.mode;
    return source;
}

void add_sources(const fs::path& directory, const std::string& prefix, const fs::path& skipped,
                 std::vector<zip::FileSource>& sources) {
    std::vector<fs::path> files;
    std::vector<fs::path> subdirectories;
    std::error_code code;
    // The platform's listing: paths inside the working directory may pass 260 characters.
    for (const FolderEntry& entry : list_folder(directory, code)) {
        if (entry.folder) {
            if (skipped.empty() || entry.path != skipped) subdirectories.push_back(entry.path);
        } else if (entry.regular_file) {
            files.push_back(entry.path);
        } else {
            fail("cannot archive " + quoted(entry.path), "not a regular file");
        }
    }
    if (code) fail("cannot list the folder " + quoted(directory), code);

    for (const fs::path& file : files) {
        sources.push_back(file_source(file, prefix + path_to_utf8(file.filename())));
    }
    for (const fs::path& subdirectory : subdirectories) {
        add_sources(subdirectory, prefix + path_to_utf8(subdirectory.filename()) + "/", skipped,
                    sources);
    }
}

// Whether the entry read back is the copy of its source entry: the same header fields, and
// compressed bytes with the CRC-32 of those that extraction decoded and checked. The copy is then
// as sound as the source's data, without decoding it again.
bool holds_copy(const zip::Reader& reader, const zip::FileHeader& back,
                const zip::CopiedEntry& copy, zip::ThreadBuffers& buffers) {
    const zip::FileHeader& source = copy.original;
    return back.method == zip::method_deflate && source.method == zip::method_deflate &&
           back.crc32 == source.crc32 && back.uncompressed_size == source.uncompressed_size &&
           back.compressed_size == source.compressed_size &&
           reader.compressed_crc32(back, buffers) == copy.compressed_crc32;
}

// Reads the new archive back with our own reader: every entry must be the one written; an entry
// whose data we compressed must decompress to the size and CRC-32 written, and one whose
// compressed data was copied from a proven entry of the source must hold exactly those bytes.
// The entries are checked on two threads; the fault reported is the first in the archive's
// order. Throws a description of it.
void check_written(const fs::path& file, const fs::path& archive,
                   const std::vector<zip::FileHeader>& written,
                   const std::vector<zip::CopiedEntry>& copied,
                   const std::vector<zip::FileSource>& sources,
                   const std::vector<std::optional<std::uintmax_t>>& sizes,
                   std::vector<std::optional<std::string>>& room) {
    // The file is sent to disk meanwhile, through a handle of its own that writes.
    const ArchiveFile opened(file, ArchiveFile::Sharing::writers_too);
    const zip::Reader reader(opened, path_to_utf8(file.filename()), {.shown_as = archive});
    const std::vector<zip::FileHeader>& found = reader.files();
    if (found.size() != written.size() || written.size() != sources.size()) {
        throw zip::Error("it holds " + std::to_string(found.size()) + " entries, not " +
                         std::to_string(sources.size()));
    }
    std::vector<const zip::CopiedEntry*> copies(found.size(), nullptr);
    for (const zip::CopiedEntry& copy : copied) {
        if (copy.index < copies.size()) copies[copy.index] = &copy;
    }
    zip::ThreadBuffers first_buffers;
    zip::ThreadBuffers second_buffers;
    work_from_both_ends(found.size(), [&](std::size_t i, bool second) {
        const zip::FileHeader& back = found[i];
        const zip::FileHeader& sent = written[i];
        if (back.raw_name != sent.raw_name || back.name != sources[i].name) {
            throw zip::Error("entry " + std::to_string(i) + " is '" + back.name + "', not '" +
                             sources[i].name + "'");
        }
        if (back.crc32 != sent.crc32 || back.uncompressed_size != sent.uncompressed_size ||
            back.compressed_size != sent.compressed_size || sizes[i] != back.uncompressed_size) {
            throw zip::Error("entry '" + back.name + "' does not hold what was written");
        }
        zip::ThreadBuffers& buffers = second ? second_buffers : first_buffers;
        if (copies[i] != nullptr) {
            if (!holds_copy(reader, back, *copies[i], buffers)) {
                throw zip::Error("entry '" + back.name +
                                 "' does not hold the data copied from the archive");
            }
        } else if (room[i]) {
            // Decoded into the memory its data was compressed from, which is mapped in already.
            reader.extract_into(back, *room[i], &buffers);
        } else {
            reader.verify_concurrently(back, buffers);
        }
    });
}

// What a file stood in for as it was archived: the size of that data, and the file of held bytes.
struct StoodIn {
    std::optional<std::uintmax_t> size;
    std::optional<FileIdentity> held;
};

// Adds the file as the entry: the data it stands in for, if it still does, else its own.
StoodIn add_source(zip::Writer& writer, const zip::FileSource& source,
                   const UnchangedEntries& unchanged) {
    const StandInFiles& stand_ins = unchanged.files.stand_ins;
    if (!stand_ins.empty()) {
        const FileIdentity identity = identity_of(source.path);
        if (const std::string* held = stand_ins.held_for(identity)) {
            writer.add_from_memory(source, *held);
            return {held->size(), identity};
        }
        if (const auto index = stand_ins.entry_for(identity); index && unchanged.reader) {
            const zip::FileHeader& original = unchanged.reader->files().at(*index);
            if (original.method == zip::method_store) {
                writer.add_stored_entry(source, *unchanged.reader, original);
            } else {
                writer.add_copied(source, *unchanged.reader, original);
            }
            return {original.uncompressed_size, std::nullopt};
        }
    }
    writer.add(source);
    return {};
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

std::vector<zip::FileSource> archive_sources(const fs::path& folder, const fs::path& skipped) {
    std::vector<zip::FileSource> sources;
    add_sources(folder, "", skipped, sources);
    return sources;
}

void rebuild_archive(const fs::path& archive, const fs::path& folder, const PlatformRules& rules,
                     const FileIdentity& read, UnchangedEntries unchanged,
                     const std::function<void()>& files_read) {
    const std::string what = "cannot rebuild " + quoted(archive);
    std::vector<zip::FileSource> sources = archive_sources(folder, unchanged.files.carried_folder);
    // The entries that could not be unpacked under their names follow, under those names.
    for (const CarriedEntry& entry : unchanged.files.carried) {
        sources.push_back(file_source(entry.file, entry.name));
    }
    try {
        std::error_code looked;
        const fs::perms permissions = path_status(archive, looked).permissions();
        if (looked) throw std::system_error(looked);
        const std::uint32_t attributes = kept_attributes_of(archive);
        ReplacementFile replacement(archive);
        std::vector<zip::FileHeader> written;
        std::vector<zip::CopiedEntry> copied;
        std::vector<StoodIn> meant;
        meant.reserve(sources.size());
        {
            zip::WriterOptions options;
            options.host_system = rules.zip_host;
            options.flush_to_disk = false;
            options.shown_as = archive;  // not the temporary file
            zip::Writer writer(replacement.path(), options);
            for (const zip::FileSource& source : sources) {
                meant.push_back(add_source(writer, source, unchanged));
            }
            written = writer.finish();
            copied = writer.copied();
        }
        if (unchanged.file != nullptr) unchanged.file->close();
        // The sizes meant, for the check below: a stand-in's data's, an ordinary file's as it
        // stands once written. After this, nothing under folder is read again.
        std::vector<std::optional<std::uintmax_t>> sizes;
        sizes.reserve(sources.size());
        std::vector<std::optional<std::string>> room(sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (meant[i].held) room[i] = unchanged.files.stand_ins.take_held(*meant[i].held);
            if (meant[i].size) {
                sizes.push_back(meant[i].size);
                continue;
            }
            std::error_code code;
            const std::uintmax_t size = path_file_size(sources[i].path, code);
            sizes.push_back(code ? std::nullopt : std::optional(size));
        }
        if (files_read) files_read();
        // The file goes to disk while it is read back: both must be done before it replaces the
        // archive.
        PooledTask sync([&replacement] { replacement.flush(); });
        std::string check_failure;
        try {
            check_written(replacement.path(), archive, written, copied, sources, sizes, room);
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
