// Damaged archives: each damage is refused with a message that names the entry and the reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lzma.h>

#include <functional>

#include "support/test_support.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"
#include "zip_fixtures.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// An archive of a.txt and c.bin (incompressible, so its data sits in stored Deflate blocks)
// with the offsets where its records lie.
struct Layout {
    std::string bytes;
    std::size_t directory = 0;  // central-directory record of a.txt
    std::size_t second_directory = 0;
    std::size_t second_local = 0;
    std::size_t second_data_size = 0;
};

Layout good_archive() {
    TempDir dir;
    write_file(dir / "a.txt", text_a());
    write_file(dir / "c.bin", random_bytes(100000));
    std::vector<zip::FileHeader> written;
    {
        zip::Writer writer(dir / "x.zip");
        writer.add({"a.txt", dir / "a.txt", 0, 0100644});
        writer.add({"c.bin", dir / "c.bin", 0, 0100644});
        written = writer.finish();
    }
    Layout layout;
    layout.bytes = read_file(dir / "x.zip");
    const auto* end =
        reinterpret_cast<const unsigned char*>(layout.bytes.data()) + layout.bytes.size() - 22;
    layout.directory = end[16] | (end[17] << 8) | (end[18] << 16);
    layout.second_directory = layout.directory + 46 + written[0].raw_name.size();
    layout.second_local = static_cast<std::size_t>(written[1].local_header_offset);
    layout.second_data_size = static_cast<std::size_t>(written[1].compressed_size);
    return layout;
}

struct DamageCase {
    std::string label;
    std::function<void(const Layout&, std::string&)> damage;
    std::string error;
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.label; }

const std::vector<DamageCase> damage_cases = {
    {"not_a_zip", [](const Layout&, std::string& b) { b = "mission = {}\n"; },
     "'x.zip' is not a ZIP archive"},
    {"empty", [](const Layout&, std::string& b) { b.clear(); }, "'x.zip' is not a ZIP archive"},
    {"truncated", [](const Layout&, std::string& b) { b.resize(b.size() / 2); },
     "'x.zip' is a truncated ZIP archive"},
    {"directory_cut_short", [](const Layout& l, std::string& b) { b.erase(l.directory + 10, 30); },
     "'x.zip' is a damaged ZIP archive"},
    {"multi_disk_end_record", [](const Layout&, std::string& b) { b[b.size() - 22 + 4] = 1; },
     "'x.zip' is a split or multi-disk ZIP archive"},
    {"entry_count_too_large",
     [](const Layout&, std::string& b) { b[b.size() - 22 + 8] = b[b.size() - 22 + 10] = 3; },
     "'x.zip' is a damaged ZIP archive"},
    {"bad_crc_in_directory", [](const Layout& l, std::string& b) { b[l.directory + 16] ^= 1; },
     "entry 'a.txt' of 'x.zip' fails its CRC-32 check"},
    {"flipped_data_byte",
     [](const Layout& l, std::string& b) {
         b[l.second_local + 30 + 5 + l.second_data_size / 2] ^= 1;
     },
     "entry 'c.bin' of 'x.zip' fails its CRC-32 check"},
    {"size_too_large", [](const Layout& l, std::string& b) { b[l.directory + 24] += 1; },
     "entry 'a.txt' of 'x.zip' has the wrong size"},
    {"size_too_small", [](const Layout& l, std::string& b) { b[l.second_directory + 24] -= 1; },
     "entry 'c.bin' of 'x.zip' has the wrong size"},
    {"data_past_the_end",
     [](const Layout& l, std::string& b) { b[l.second_directory + 23] = 0x7F; },
     "entry 'c.bin' of 'x.zip' is truncated"},
    {"local_header_signature", [](const Layout& l, std::string& b) { b[l.second_local] = 'X'; },
     "entry 'c.bin' of 'x.zip' is damaged: there is no local header"},
    {"unknown_method", [](const Layout& l, std::string& b) { b[l.second_directory + 10] = 77; },
     "entry 'c.bin' of 'x.zip' uses compression method 77, which is not supported"},
    {"encrypted_by_strong_encryption_flag",
     [](const Layout& l, std::string& b) { b[l.directory + 8] = 0x40; },
     "entry 'a.txt' of 'x.zip' is encrypted"},
};

class DamagedArchive : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedArchive, IsRefused) {
    static const Layout layout = good_archive();
    std::string bytes = layout.bytes;
    GetParam().damage(layout, bytes);
    TempDir dir;
    write_file(dir / "x.zip", bytes);
    for (const bool streamed : {false, true}) {
        std::string error;
        try {
            const zip::Reader reader(dir / "x.zip",
                                     {.in_memory_limit = streamed ? 0 : std::uint64_t{1} << 26});
            read_all(reader);
        } catch (const zip::Error& e) {
            error = e.what();
        }
        EXPECT_THAT(error, HasSubstr(GetParam().error)) << (streamed ? "streamed" : "in memory");
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedArchive, ::testing::ValuesIn(damage_cases),
                         [](const auto& info) { return info.param.label; });

// 7-Zip and Python end their LZMA entries with an end marker (flag bit 1); other writers rely
// on the size alone.
TEST(ZipReader, ReadsLzmaWithoutEndMarker) {
    const std::string data = text_b();
    lzma_options_lzma options{};
    ASSERT_FALSE(lzma_lzma_preset(&options, 6));
    options.ext_flags = 0;  // no end marker
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string packed(data.size() + 1024, '\0');
    std::size_t packed_size = 0;
    ASSERT_EQ(lzma_raw_buffer_encode(
                  filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                  reinterpret_cast<std::uint8_t*>(packed.data()), &packed_size, packed.size()),
              LZMA_OK);
    packed.resize(packed_size);
    std::uint8_t properties[5];
    lzma_filter lzma1{LZMA_FILTER_LZMA1, &options};
    ASSERT_EQ(lzma_properties_encode(&lzma1, properties), LZMA_OK);

    zip::FileHeader header;
    header.name = header.raw_name = "mission";
    header.method = zip::method_lzma;
    header.reader_version = 63;
    header.uncompressed_size = data.size();
    header.crc32 = static_cast<std::uint32_t>(
        lzma_crc32(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0));
    const std::string archive = single_entry_archive(
        header, std::string("\x10\x02\x05\x00", 4) +
                    std::string(reinterpret_cast<const char*>(properties), 5) + packed);
    const zip::Reader reader(zip::MemoryArchive{archive, "x.zip"});
    const std::vector<Entry> entries = read_all(reader);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].data == data);
}

TEST(ZipReader, ClosedReaderKeepsItsDirectoryButExtractsNothing) {
    TempDir dir;
    write_file(dir / "a.txt", text_a());
    {
        zip::Writer writer(dir / "x.zip");
        writer.add({"a.txt", dir / "a.txt", 0, 0100644});
        writer.finish();
    }
    zip::Reader reader(dir / "x.zip");
    reader.extract_to_file(reader.files().at(0), dir / "out.txt");
    EXPECT_EQ(read_file(dir / "out.txt"), text_a());
    reader.close();
    ASSERT_EQ(reader.files().size(), 1u);
    EXPECT_THROW(reader.verify(reader.files()[0]), zip::Error);
}

// Decompression buffers are kept between entries; a sink that reads another entry while it holds
// a chunk must still see its own data, and each entry read afterwards must be whole.
TEST(ZipReader, SinkThatReadsAnotherEntryKeepsItsChunk) {
    TempDir dir;
    const std::string small = text_b();
    const std::string large = random_bytes(300000, 3) + text_b() + text_b();
    write_file(dir / "small", small);
    write_file(dir / "large", large);
    {
        zip::Writer writer(dir / "x.zip");
        writer.add({"small", dir / "small", 0, 0100644});
        writer.add({"large", dir / "large", 0, 0100644});
        writer.finish();
    }
    const zip::Reader reader(dir / "x.zip");
    const auto extract = [&](const zip::FileHeader& file, const zip::Sink& sink) {
        reader.extract(file, sink);
    };
    std::string outer;
    std::string inner;
    extract(reader.files().at(0), [&](std::string_view chunk) {
        extract(reader.files().at(1), [&](std::string_view part) { inner += part; });
        outer += chunk;
    });
    EXPECT_TRUE(outer == small);
    EXPECT_TRUE(inner == large);
    const std::vector<Entry> entries = read_all(reader);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].data == small);
    EXPECT_TRUE(entries[1].data == large);
}

TEST(ZipReader, MissingFileIsAnError) {
    TempDir dir;
    EXPECT_THAT([&] { zip::Reader reader(dir / "none.zip"); },
                ::testing::ThrowsMessage<zip::Error>(HasSubstr("cannot open 'none.zip'")));
}

}  // namespace
}  // namespace quenwick::test
