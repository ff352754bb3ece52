/*
 * Maps a ZIP method code to the function that decodes it, and names methods for messages. The
 * table lists four supported methods. Stored entries are copied chunk by chunk with no decoding.
 * Codes of other known methods only gain a name in messages.
 */
#include "zip/decompressors.hpp"

#include <array>
#include <utility>

#include "zip/compressed_chunks.hpp"
#include "zip/zip_format.hpp"

namespace quenwick::zip {

namespace {

void copy_stored(const EntryData& entry, EntryOutput& output) {
    // Reads the stored data in chunks of at most 1 MiB. The loop ends at the first chunk of size
    // zero, so an empty entry writes nothing.
    CompressedChunks chunks(entry, entry.offset, entry.compressed_size, 1024 * 1024);
    for (auto chunk = chunks.next(); chunk.size != 0; chunk = chunks.next()) {
        output.write(chunk.data, chunk.size);
    }
}

constexpr std::array<std::pair<std::uint16_t, Decompressor>, 4> decompressors = {{
    {method_store, copy_stored},
    {method_deflate, inflate_entry},
    {method_bzip2, bunzip_entry},
    {method_lzma, unlzma_entry},
}};

// Names of the methods that real archives hold but we do not read.
constexpr std::array<std::pair<std::uint16_t, const char*>, 13> other_methods = {{
    {1, "Shrink"},
    {2, "Reduce"},
    {3, "Reduce"},
    {4, "Reduce"},
    {5, "Reduce"},
    {6, "Implode"},
    {9, "Deflate64"},
    {10, "PKWARE DCL Implode"},
    {18, "IBM TERSE"},
    {19, "IBM LZ77"},
    {93, "Zstandard"},
    {95, "XZ"},
    {98, "PPMd"},
}};

}  // namespace

// A linear search over the four entries. A method not listed gives nullptr, and so does any code
// that other_methods only names.
Decompressor find_decompressor(std::uint16_t method) {
    for (const auto& [code, decompressor] : decompressors) {
        if (code == method) return decompressor;
    }
    return nullptr;
}

std::string method_description(std::uint16_t method) {
    std::string text = std::to_string(method);
    // Reduce covers codes 2 to 5, so 3 reads "3 (Reduce)".
    for (const auto& [code, name] : other_methods) {
        if (code == method) return text + " (" + name + ")";
    }
    return text;
}

}  // namespace quenwick::zip
