/*
 * Writes a new ZIP archive from front to back. Each entry's local header goes out first, then its
 * compressed data through a sink, and its header is kept in written_ until finish appends the
 * central directory and end records. offset_ counts every byte written and becomes each header's
 * local_header_offset. write_entry is given the CRC-32 and sizes up front. write_produced_entry
 * writes its header with zero CRC and compressed size, then seeks back to patch them once produce
 * returns. finish comes last: it closes the file and hands back the headers.
 */
#include "zip/record_writer.hpp"

#include <algorithm>
#include <system_error>

#include "platform/system_error.hpp"
#include "zip/dos_time.hpp"
#include "zip/record_encoding.hpp"
#include "zip/zip64_rules.hpp"
#include "zip/zip_error.hpp"

namespace quenwick::zip {

namespace {

// True when every byte is below 0x80. An empty name counts as ASCII.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

RecordWriter::RecordWriter(const std::filesystem::path& path, const std::filesystem::path& shown,
                           std::uint8_t host_system)
    : archive_(quoted_name(shown)), host_system_(host_system) {
    try {
        file_ = NativeFile::create_to_write(path);
    } catch (const std::system_error& failure) {
        // The message names the shown archive, not the path actually created.
        throw Error("cannot create " + archive_ + ": " + error_description(failure));
    }
}

std::string RecordWriter::entry_context(const FileSource& source) const {
    return "cannot add entry '" + source.name + "' to " + archive_;
}

FileHeader RecordWriter::header_for(const FileSource& source) const {
    FileHeader header;
    header.name = source.name;
    header.raw_name = source.name;
    // A name with any byte at or above 0x80 gets the UTF-8 flag, while "a/b.txt" gets flags 0.
    header.flags = is_ascii(source.name) ? 0 : flag_utf8;
    header.method = method_deflate;
    const DosTime dos = to_dos_time(source.modified);
    header.modified_time = dos.time;
    header.modified_date = dos.date;
    // The mode goes in the high 16 bits, so mode 0100644 becomes 0x81A40000.
    header.external_attrs = source.mode << 16;
    // This is read before the local header is written, so offset_ is exactly where that header
    // will begin.
    header.local_header_offset = offset_;
    return header;
}

void RecordWriter::set_versions(FileHeader& header, bool zip64) const {
    const std::uint16_t version = zip64 ? version_zip64 : version_default;
    header.reader_version = version;
    // Puts the host system in the high byte and the version in the low byte, so host 3 with ZIP64
    // gives (3 << 8) | 45 = 0x032D.
    header.creator_version = static_cast<std::uint16_t>((host_system_ << 8) | version);
}

// Each write goes to the system at once, so that a full disk names the entry that did not fit.
void RecordWriter::write(const FileSource& source, const void* data, std::size_t size) {
    try {
        file_.write_all(data, size);
    } catch (const std::system_error& failure) {
        throw Error(entry_context(source) + ": cannot write: " + error_description(failure));
    }
    // offset_ is counted only after write_all returns, so it stays the file's end position for the
    // next header's offset.
    offset_ += size;
}

void RecordWriter::write_entry(const FileSource& source, std::uint32_t crc32, std::uint64_t size,
                               std::uint64_t compressed_size,
                               const std::function<void(const ChunkSink&)>& write_data) {
    FileHeader header = header_for(source);
    header.crc32 = crc32;
    header.uncompressed_size = size;
    header.compressed_size = compressed_size;
    // Decided from the real sizes and the offset where this local header starts.
    const Zip64Fields zip64 = zip64_fields(size, compressed_size, offset_);
    set_versions(header, zip64.any());
    header.extra = encode_zip64_extra(header, zip64);
    const std::string local = encode_local_header(header, zip64.sizes);
    write(source, local.data(), local.size());
    const std::uint64_t data_start = offset_;
    write_data([&](const unsigned char* data, std::size_t length) { write(source, data, length); });
    // The local header has already announced compressed_size, so any shortfall or excess from
    // write_data is an error. The file is left partly written.
    if (offset_ - data_start != compressed_size) {
        throw Error(entry_context(source) + ": its compressed data is not the size announced");
    }
    written_.push_back(std::move(header));
}

void RecordWriter::write_produced_entry(const FileSource& source, std::uint64_t size,
                                        std::uint64_t largest_compressed,
                                        const std::function<Produced(const ChunkSink&)>& produce) {
    FileHeader header = header_for(source);
    header.uncompressed_size = size;
    // Only an upper bound is known, so the local header's layout is fixed from largest_compressed.
    // With size 100 and largest_compressed 5 GiB, the sizes go to ZIP64. The offset passed is 0
    // because only .sizes is read here.
    const bool zip64_sizes = zip64_fields(size, largest_compressed, 0).sizes;
    const std::string local = encode_local_header(header, zip64_sizes);
    write(source, local.data(), local.size());
    const Produced result = produce(
        [&](const unsigned char* data, std::size_t length) { write(source, data, length); });
    header.crc32 = result.crc32;
    header.compressed_size = result.compressed_size;
    const std::string crc = encode_local_crc(header);
    const std::string sizes = encode_local_sizes(header, zip64_sizes);
    try {
        // Patches the CRC-32, then the sizes, in the header already written. It then returns to
        // offset_ so the next write appends after this entry's data.
        file_.seek(header.local_header_offset + local_record::crc32);
        file_.write_all(crc.data(), crc.size());
        file_.seek(header.local_header_offset + local_sizes_offset(header, zip64_sizes));
        file_.write_all(sizes.data(), sizes.size());
        file_.seek(offset_);
    } catch (const std::system_error& failure) {
        throw Error(entry_context(source) + ": cannot write: " + error_description(failure));
    }
    Zip64Fields zip64 = zip64_fields(size, result.compressed_size, header.local_header_offset);
    // The sizes stay ZIP64 when the local header was laid out that way, even if the real
    // compressed size fits in 32 bits.
    zip64.sizes = zip64.sizes || zip64_sizes;
    set_versions(header, zip64.any());
    header.extra = encode_zip64_extra(header, zip64);
    written_.push_back(std::move(header));
}

std::vector<FileHeader> RecordWriter::finish(bool to_disk) {
    // The directory begins where the last entry's data ended.
    const std::uint64_t directory_offset = offset_;
    std::string directory;
    for (const FileHeader& header : written_) {
        // Each header's ZIP64 needs are recomputed from its stored sizes and offset.
        const Zip64Fields zip64 = zip64_fields(header.uncompressed_size, header.compressed_size,
                                               header.local_header_offset);
        directory += encode_central_header(header, zip64);
    }
    // The host system is passed shifted into the high byte, with no version in the low byte.
    directory += encode_directory_end(written_.size(), directory_offset, directory.size(),
                                      static_cast<std::uint16_t>(host_system_ << 8));
    try {
        file_.write_all(directory.data(), directory.size());
        // The file is synced only when to_disk is set, but it is always closed.
        if (to_disk) file_.sync();
        file_.close();
    } catch (const std::system_error& failure) {
        throw Error("cannot write " + archive_ + ": " + error_description(failure));
    }
    offset_ += directory.size();
    return std::move(written_);
}

}  // namespace quenwick::zip
