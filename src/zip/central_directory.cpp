#include "zip/central_directory.hpp"

#include <algorithm>
#include <optional>

#include "zip/entry_name.hpp"
#include "zip/record_cursor.hpp"
#include "zip/zip_error.hpp"

namespace quenwick::zip {

namespace {

struct DirectoryEnd {
    std::uint64_t position = 0;  // offset of the end record (or of the ZIP64 end record)
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    bool zip64 = false;
};

std::string bytes_at(ArchiveInput& input, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    if (!input.read(offset, bytes.data(), length)) return {};
    return bytes;
}

[[noreturn]] void not_a_zip(ArchiveInput& input, const std::string& archive) {
    // A file that starts like an archive but has lost its end was cut short.
    const std::string start = bytes_at(input, 0, 4);
    if (start.size() == 4 && RecordCursor(start).u32(0) == local_record::signature) {
        throw Error(archive + " is a truncated ZIP archive: its central directory is missing");
    }
    throw Error(archive + " is not a ZIP archive");
}

[[noreturn]] void damaged(const std::string& archive, const std::string& why) {
    throw Error(archive + " is a damaged ZIP archive: " + why);
}

[[noreturn]] void split(const std::string& archive) {
    throw Error(archive + " is a split or multi-disk ZIP archive, which is not supported");
}

// The offset of the end record. The one whose comment ends exactly at the end of the file wins,
// so that a comment holding the signature cannot mislead; failing that, the last one whose
// comment fits, for archives with bytes appended.
std::optional<std::uint64_t> find_end_record(ArchiveInput& input) {
    if (input.size() < end_record::length) return std::nullopt;
    const std::size_t tail_length = static_cast<std::size_t>(
        std::min<std::uint64_t>(input.size(), end_record::length + max_comment_length));
    const std::uint64_t tail_offset = input.size() - tail_length;
    const std::string bytes = bytes_at(input, tail_offset, tail_length);
    if (bytes.empty()) return std::nullopt;
    const RecordCursor tail(bytes);
    std::optional<std::uint64_t> fitting;
    for (std::size_t i = tail_length - end_record::length + 1; i-- > 0;) {
        if (tail.u32(i) != end_record::signature) continue;
        const std::size_t comment_end =
            i + end_record::length + tail.u16(i + end_record::comment_length);
        if (comment_end == tail_length) return tail_offset + i;
        if (!fitting && comment_end < tail_length) fitting = tail_offset + i;
    }
    return fitting;
}

// The ZIP64 end record that a locator right before the end record leads to. A locator that
// leads to no ZIP64 end record is bytes that only look like one (the tail of an entry's data or
// comment), so it is passed over and the classic end record holds, as other readers take it.
std::optional<DirectoryEnd> zip64_directory_end(ArchiveInput& input, std::uint64_t end_position,
                                                const std::string& archive) {
    if (end_position < zip64_locator_record::length) return std::nullopt;
    const std::uint64_t locator_offset = end_position - zip64_locator_record::length;
    const std::string locator_bytes = bytes_at(input, locator_offset, zip64_locator_record::length);
    const RecordCursor locator(locator_bytes);
    if (locator_bytes.empty() || locator.u32(0) != zip64_locator_record::signature) {
        return std::nullopt;
    }
    const std::uint64_t record_offset = locator.u64(zip64_locator_record::record_offset);
    if (record_offset > locator_offset ||
        locator_offset - record_offset < zip64_end_record::length) {
        return std::nullopt;
    }
    const std::string zip64_bytes = bytes_at(input, record_offset, zip64_end_record::length);
    const RecordCursor zip64(zip64_bytes);
    if (zip64_bytes.empty() || zip64.u32(0) != zip64_end_record::signature) return std::nullopt;

    if (locator.u32(zip64_locator_record::record_disk) != 0 ||
        locator.u32(zip64_locator_record::total_disks) > 1 ||
        zip64.u32(zip64_end_record::disk) != 0 ||
        zip64.u32(zip64_end_record::directory_disk) != 0 ||
        zip64.u64(zip64_end_record::disk_entries) != zip64.u64(zip64_end_record::entries)) {
        split(archive);
    }
    DirectoryEnd end;
    end.position = record_offset;
    end.entries = zip64.u64(zip64_end_record::entries);
    end.directory_size = zip64.u64(zip64_end_record::directory_size);
    end.directory_offset = zip64.u64(zip64_end_record::directory_offset);
    end.zip64 = true;
    return end;
}

DirectoryEnd read_directory_end(ArchiveInput& input, const std::string& archive) {
    const std::optional<std::uint64_t> position = find_end_record(input);
    if (!position) not_a_zip(input, archive);
    if (std::optional<DirectoryEnd> zip64 = zip64_directory_end(input, *position, archive)) {
        return *zip64;
    }
    const std::string end_bytes = bytes_at(input, *position, end_record::length);
    if (end_bytes.empty()) damaged(archive, "its end record cannot be read");
    const RecordCursor record(end_bytes);
    DirectoryEnd end;
    end.position = *position;
    end.entries = record.u16(end_record::entries);
    end.directory_size = record.u32(end_record::directory_size);
    end.directory_offset = record.u32(end_record::directory_offset);
    if (record.u16(end_record::disk) != 0 || record.u16(end_record::directory_disk) != 0 ||
        record.u16(end_record::disk_entries) != end.entries) {
        split(archive);
    }
    return end;
}

// Folds the ZIP64 extra field's values into the header: each is there only when the 32-bit
// field holds 0xFFFFFFFF, in the order uncompressed size, compressed size, offset.
bool apply_zip64_extra(FileHeader& file) {
    const bool need_uncompressed = file.uncompressed_size == u32_limit;
    const bool need_compressed = file.compressed_size == u32_limit;
    const bool need_offset = file.local_header_offset == u32_limit;
    if (!need_uncompressed && !need_compressed && !need_offset) return true;
    const RecordCursor extra(file.extra);
    std::size_t at = 0;
    while (extra.holds(at, zip64_extra_field::header_length)) {
        const std::uint16_t id = extra.u16(at);
        const std::size_t length = extra.u16(at + 2);
        at += zip64_extra_field::header_length;
        if (!extra.holds(at, length)) break;
        if (id == zip64_extra_field::id) {
            const RecordCursor values = extra.from(at, length);
            std::size_t field = 0;
            const auto take = [&](std::uint64_t& value) {
                if (!values.holds(field, 8)) return false;
                value = values.u64(field);
                field += 8;
                return true;
            };
            return (!need_uncompressed || take(file.uncompressed_size)) &&
                   (!need_compressed || take(file.compressed_size)) &&
                   (!need_offset || take(file.local_header_offset));
        }
        at += length;
    }
    return false;
}

// One central-directory record at the cursor's start; length is set to its whole length.
FileHeader parse_central_record(const RecordCursor& record, std::size_t& length) {
    const std::size_t name_length = record.u16(central_record::name_length);
    const std::size_t extra_length = record.u16(central_record::extra_length);
    const std::size_t comment_length = record.u16(central_record::comment_length);
    const std::size_t name_at = central_record::length;
    FileHeader file;
    file.creator_version = record.u16(central_record::creator_version);
    file.reader_version = record.u16(central_record::reader_version);
    file.flags = record.u16(central_record::flags);
    file.method = record.u16(central_record::method);
    file.modified_time = record.u16(central_record::modified_time);
    file.modified_date = record.u16(central_record::modified_date);
    file.crc32 = record.u32(central_record::crc32);
    file.compressed_size = record.u32(central_record::compressed_size);
    file.uncompressed_size = record.u32(central_record::uncompressed_size);
    file.internal_attrs = record.u16(central_record::internal_attrs);
    file.external_attrs = record.u32(central_record::external_attrs);
    file.local_header_offset = record.u32(central_record::local_header_offset);
    file.raw_name = record.bytes(name_at, name_length);
    file.extra = record.bytes(name_at + name_length, extra_length);
    file.comment = record.bytes(name_at + name_length + extra_length, comment_length);
    length = name_at + name_length + extra_length + comment_length;
    return file;
}

}  // namespace

std::vector<FileHeader> read_central_directory(ArchiveInput& input, const std::string& archive) {
    const DirectoryEnd end = read_directory_end(input, archive);
    if (end.directory_offset > end.position ||
        end.directory_size > end.position - end.directory_offset) {
        damaged(archive, "its central directory lies outside the file (is it truncated?)");
    }
    // Each record takes at least its fixed part, so the file's own size bounds the count.
    if (end.entries > end.directory_size / central_record::length) {
        damaged(archive, "its central directory is too short for its entry count");
    }
    const std::string directory_bytes =
        bytes_at(input, end.directory_offset, static_cast<std::size_t>(end.directory_size));
    if (directory_bytes.size() != end.directory_size) {
        damaged(archive, "its central directory cannot be read");
    }
    const RecordCursor directory(directory_bytes);

    std::vector<FileHeader> files;
    files.reserve(static_cast<std::size_t>(end.entries));
    std::size_t at = 0;
    const auto record_follows = [&] {
        return directory.holds(at, central_record::length) &&
               directory.u32(at) == central_record::signature;
    };
    // Some writers let the 16-bit count wrap past 65,535 entries instead of writing ZIP64: the
    // records that follow the counted ones still belong to the archive.
    for (std::uint64_t i = 0; i < end.entries || (!end.zip64 && record_follows()); ++i) {
        if (!record_follows()) {
            damaged(archive, "central directory record " + std::to_string(i + 1) + " is broken");
        }
        FileHeader file;
        std::size_t length = 0;
        try {
            file = parse_central_record(directory.from(at, directory.size() - at), length);
        } catch (const RecordTooShort&) {
            damaged(archive, "central directory record " + std::to_string(i + 1) + " is cut off");
        }
        at += length;
        file.name = decode_entry_name(file.raw_name, file.utf8());
        if (!apply_zip64_extra(file)) {
            throw Error("entry '" + file.name + "' of " + archive +
                        " is damaged: its ZIP64 extra field is missing or short");
        }
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace quenwick::zip
