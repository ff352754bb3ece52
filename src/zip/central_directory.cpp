#include "zip/central_directory.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "zip/byte_order.hpp"
#include "zip/entry_name.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_records.hpp"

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

const unsigned char* bytes_of(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

[[noreturn]] void not_a_zip(ArchiveInput& input, const std::string& archive) {
    // A file that starts like an archive but has lost its end was cut short.
    const std::string start = bytes_at(input, 0, 4);
    if (start.size() == 4 && get_u32(bytes_of(start)) == local_header_signature) {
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
    if (input.size() < end_length) return std::nullopt;
    const std::size_t tail_length = static_cast<std::size_t>(
        std::min<std::uint64_t>(input.size(), end_length + max_comment_length));
    const std::uint64_t tail_offset = input.size() - tail_length;
    const std::string tail = bytes_at(input, tail_offset, tail_length);
    if (tail.empty()) return std::nullopt;
    std::optional<std::uint64_t> fitting;
    for (std::size_t i = tail_length - end_length + 1; i-- > 0;) {
        const unsigned char* p = bytes_of(tail) + i;
        if (get_u32(p) != end_signature) continue;
        const std::size_t comment_length = get_u16(p + 20);
        if (i + end_length + comment_length == tail_length) return tail_offset + i;
        if (!fitting && i + end_length + comment_length < tail_length) fitting = tail_offset + i;
    }
    return fitting;
}

DirectoryEnd read_directory_end(ArchiveInput& input, const std::string& archive) {
    const std::optional<std::uint64_t> position = find_end_record(input);
    if (!position) not_a_zip(input, archive);
    const std::string record = bytes_at(input, *position, end_length);
    if (record.empty()) damaged(archive, "its end record cannot be read");
    const unsigned char* p = bytes_of(record);
    const std::uint16_t disk = get_u16(p + 4);
    const std::uint16_t directory_disk = get_u16(p + 6);
    const std::uint16_t disk_entries = get_u16(p + 8);

    DirectoryEnd end;
    end.position = *position;
    end.entries = get_u16(p + 10);
    end.directory_size = get_u32(p + 12);
    end.directory_offset = get_u32(p + 16);

    // The ZIP64 locator sits right before the end record when the archive has one.
    std::string locator;
    if (*position >= zip64_locator_length) {
        locator = bytes_at(input, *position - zip64_locator_length, zip64_locator_length);
    }
    if (locator.empty() || get_u32(bytes_of(locator)) != zip64_locator_signature) {
        if (disk != 0 || directory_disk != 0 || disk_entries != end.entries) split(archive);
        return end;
    }
    const unsigned char* l = bytes_of(locator);
    const std::uint32_t record_disk = get_u32(l + 4);
    const std::uint64_t record_offset = get_u64(l + 8);
    const std::uint32_t total_disks = get_u32(l + 16);
    if (record_disk != 0 || total_disks > 1) split(archive);
    if (record_offset > *position - zip64_locator_length ||
        *position - zip64_locator_length - record_offset < zip64_end_length) {
        damaged(archive, "its ZIP64 end record lies outside the file");
    }
    const std::string record64 = bytes_at(input, record_offset, zip64_end_length);
    if (record64.empty() || get_u32(bytes_of(record64)) != zip64_end_signature) {
        damaged(archive, "its ZIP64 end record is missing");
    }
    const unsigned char* z = bytes_of(record64);
    if (get_u32(z + 16) != 0 || get_u32(z + 20) != 0 || get_u64(z + 24) != get_u64(z + 32)) {
        split(archive);
    }
    end.position = record_offset;
    end.entries = get_u64(z + 32);
    end.directory_size = get_u64(z + 40);
    end.directory_offset = get_u64(z + 48);
    end.zip64 = true;
    return end;
}

// Folds the ZIP64 extra field's values into the header: each is there only when the 32-bit
// field holds 0xFFFFFFFF, in the order uncompressed size, compressed size, offset.
bool apply_zip64_extra(FileHeader& file) {
    const bool need_uncompressed = file.uncompressed_size == u32_limit;
    const bool need_compressed = file.compressed_size == u32_limit;
    const bool need_offset = file.local_header_offset == u32_limit;
    if (!need_uncompressed && !need_compressed && !need_offset) return true;
    const auto* extra = reinterpret_cast<const unsigned char*>(file.extra.data());
    std::size_t at = 0;
    while (at + 4 <= file.extra.size()) {
        const std::uint16_t id = get_u16(extra + at);
        const std::size_t length = get_u16(extra + at + 2);
        at += 4;
        if (length > file.extra.size() - at) break;
        if (id == zip64_extra_id) {
            std::size_t field = at;
            const auto take = [&](std::uint64_t& value) {
                if (field + 8 > at + length) return false;
                value = get_u64(extra + field);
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

}  // namespace

std::vector<FileHeader> read_central_directory(ArchiveInput& input, const std::string& archive) {
    const DirectoryEnd end = read_directory_end(input, archive);
    if (end.directory_offset > end.position ||
        end.directory_size > end.position - end.directory_offset) {
        damaged(archive, "its central directory lies outside the file (is it truncated?)");
    }
    // Each record takes at least its fixed part, so the file's own size bounds the count.
    if (end.entries > end.directory_size / central_header_length) {
        damaged(archive, "its central directory is too short for its entry count");
    }
    const std::string directory =
        bytes_at(input, end.directory_offset, static_cast<std::size_t>(end.directory_size));
    if (directory.size() != end.directory_size) {
        damaged(archive, "its central directory cannot be read");
    }

    std::vector<FileHeader> files;
    files.reserve(static_cast<std::size_t>(end.entries));
    std::size_t at = 0;
    const auto record_follows = [&] {
        return directory.size() - at >= central_header_length &&
               get_u32(bytes_of(directory) + at) == central_header_signature;
    };
    // Some writers let the 16-bit count wrap past 65,535 entries instead of writing ZIP64: the
    // records that follow the counted ones still belong to the archive.
    for (std::uint64_t i = 0; i < end.entries || (!end.zip64 && record_follows()); ++i) {
        if (!record_follows()) {
            damaged(archive, "central directory record " + std::to_string(i + 1) + " is broken");
        }
        const unsigned char* p = bytes_of(directory) + at;
        const std::size_t name_length = get_u16(p + 28);
        const std::size_t extra_length = get_u16(p + 30);
        const std::size_t comment_length = get_u16(p + 32);
        at += central_header_length;
        if (directory.size() - at < name_length + extra_length + comment_length) {
            damaged(archive, "central directory record " + std::to_string(i + 1) + " is cut off");
        }
        FileHeader file;
        file.creator_version = get_u16(p + 4);
        file.reader_version = get_u16(p + 6);
        file.flags = get_u16(p + 8);
        file.method = get_u16(p + 10);
        file.modified_time = get_u16(p + 12);
        file.modified_date = get_u16(p + 14);
        file.crc32 = get_u32(p + 16);
        file.compressed_size = get_u32(p + 20);
        file.uncompressed_size = get_u32(p + 24);
        file.internal_attrs = get_u16(p + 36);
        file.external_attrs = get_u32(p + 38);
        file.local_header_offset = get_u32(p + 42);
        file.raw_name = directory.substr(at, name_length);
        file.extra = directory.substr(at + name_length, extra_length);
        file.comment = directory.substr(at + name_length + extra_length, comment_length);
        at += name_length + extra_length + comment_length;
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
