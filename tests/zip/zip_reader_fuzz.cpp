// Any bytes as an archive: every entry is extracted and checked. Nothing may crash, leak, hang
// or allocate without bound; refusing with zip::Error is the only way out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"

namespace {

// Declared sizes can be gigabytes of real work; a fuzz run stops the output here instead.
struct OutputCap {};
constexpr std::uint64_t output_cap = std::uint64_t{32} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenwick::zip;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Odd and even lengths take the two Deflate paths: one call into memory, or streaming.
    const ReaderOptions options{.in_memory_limit = size % 2 == 0 ? std::uint64_t{64} << 20 : 0};
    try {
        const Reader reader(MemoryArchive{bytes, "fuzz.zip"}, options);
        std::uint64_t total = 0;
        for (const FileHeader& file : reader.files()) {
            try {
                reader.extract(file, [&](std::string_view chunk) {
                    total += chunk.size();
                    if (total > output_cap) throw OutputCap{};
                });
            } catch (const Error&) {
            }
        }
    } catch (const Error&) {
    } catch (const OutputCap&) {
    }
    return 0;
}
