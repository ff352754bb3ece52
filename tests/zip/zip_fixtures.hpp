#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "zip/crc32.hpp"
#include "zip/record_encoding.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick::test {

// The sample files that the archives of the tests are made of.
inline std::string text_a() { return "Hello, archive.\nSecond line.\n"; }

inline std::string text_b() {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += "[\"unit" + std::to_string(i) + "\"] = { x = " + std::to_string(i * 37 % 1000) +
                ", name = \"Tank\" },\n";
    }
    return text;
}

// Incompressible bytes, the same on every run.
inline std::string random_bytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

struct Entry {
    std::string name;
    std::string data;
    bool operator==(const Entry&) const = default;
};

// Failures show the name and the size, not the data.
inline void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "'" << entry.name << "' (" << entry.data.size() << " bytes)";
}

// Every entry of the archive with its extracted data, in central-directory order.
inline std::vector<Entry> read_all(const zip::Reader& reader) {
    std::vector<Entry> entries;
    for (const zip::FileHeader& file : reader.files()) {
        Entry entry{file.name, {}};
        reader.extract(file, [&](std::string_view chunk) { entry.data.append(chunk); });
        entries.push_back(std::move(entry));
    }
    return entries;
}

// An archive of one entry whose data is given as stored, made with the writer's own records.
inline std::string single_entry_archive(zip::FileHeader header, const std::string& data,
                                        zip::Zip64Fields zip64 = {}) {
    header.compressed_size = data.size();
    header.extra = zip::encode_zip64_extra(header, zip64);
    const std::string entry = zip::encode_local_header(header, zip64.sizes) + data;
    const std::string directory = zip::encode_central_header(header, zip64);
    return entry + directory + zip::encode_directory_end(1, entry.size(), directory.size(), 3 << 8);
}

// One stored entry, names[0], followed by a central directory whose records (one per name)
// point at the local headers at offsets: all at 0, they share one stream, as archives built to
// fill a disk do.
inline std::string shared_stream_archive(const std::string& data,
                                         const std::vector<std::string>& names,
                                         const std::vector<std::uint64_t>& offsets) {
    zip::FileHeader header;
    header.method = zip::method_store;
    header.reader_version = 20;
    header.uncompressed_size = header.compressed_size = data.size();
    header.crc32 = zip::crc32(0, data.data(), data.size());
    header.name = header.raw_name = names.at(0);
    const std::string entry = zip::encode_local_header(header, false) + data;
    std::string directory;
    for (std::size_t i = 0; i < names.size(); ++i) {
        header.name = header.raw_name = names[i];
        header.local_header_offset = offsets.at(i);
        directory += zip::encode_central_header(header, {});
    }
    return entry + directory +
           zip::encode_directory_end(names.size(), entry.size(), directory.size(), 0);
}

}  // namespace quenwick::test
