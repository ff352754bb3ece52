// Damaged archives: each damage is refused with a message that names the entry and the reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/test_support.hpp"
#include "zip/crc32.hpp"
#include "zip/record_encoding.hpp"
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
    // The whole archive as the writer produced it; each damage case edits a copy of it, never this
    // string.
    std::string bytes;
    std::size_t directory = 0;  // central-directory record of a.txt
    // Offset of the central-directory record of c.bin, which directly follows the record of a.txt.
    std::size_t second_directory = 0;
    // Offset of c.bin's local header, as reported by the writer.
    std::size_t second_local = 0;
    // Length of c.bin's compressed data, which starts after its local header and name.
    std::size_t second_data_size = 0;
};

// Builds the archive once from files in a temporary folder; the writer's scope closes before the
// bytes are read back, so finish() and the writer's destructor have both run on x.zip by then.
Layout good_archive() {
    TempDir dir;
    write_file(dir / "a.txt", text_a());
    write_file(dir / "c.bin", random_bytes(100000));
    std::vector<zip::FileHeader> written;
    {
        zip::Writer writer(dir / "x.zip");
        writer.add({"a.txt", dir / "a.txt", 0, 0100644});
        writer.add({"c.bin", dir / "c.bin", 0, 0100644});
        // finish() returns the headers in the order the entries were added, so written[0] is a.txt
        // and written[1] is c.bin.
        written = writer.finish();
    }
    Layout layout;
    layout.bytes = read_file(dir / "x.zip");
    // With no archive comment, the end-of-central-directory record is the last 22 bytes.
    const auto* end =
        reinterpret_cast<const unsigned char*>(layout.bytes.data()) + layout.bytes.size() - 22;
    // Bytes 16 to 19 of the end record hold the central directory's offset; only the low three are
    // read, which holds while the archive is under 16 MiB (this one is about 100 KB).
    layout.directory = end[16] | (end[17] << 8) | (end[18] << 16);
    // A central-directory record is 46 fixed bytes plus the name (and any extra field and comment,
    // which the sum leaves out); for a.txt that is directory + 51.
    layout.second_directory = layout.directory + 46 + written[0].raw_name.size();
    layout.second_local = static_cast<std::size_t>(written[1].local_header_offset);
    layout.second_data_size = static_cast<std::size_t>(written[1].compressed_size);
    return layout;
}

// One damage: label names the test instance, damage edits the byte copy using the layout's
// offsets, and error is the text the message must contain.
struct DamageCase {
    std::string label;
    std::function<void(const Layout&, std::string&)> damage;
    std::string error;
};

// Lets gtest print a case by its label instead of its lambda.
std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.label; }

// End-record offsets used below: +4 is the disk number, +8 and +10 the entry counts (set to 3
// while 2 exist). Central-record offsets: +8 the flags (0x40 is the strong-encryption bit), +10
// the method, +16 the CRC-32, +20 to +23 the compressed size (0x7F in its top byte points far past
// the file's end), +24 the uncompressed size.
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
         // Local header of 30 bytes plus the 5-byte name "c.bin", then halfway into the data;
         // since c.bin sits in stored Deflate blocks, a flipped byte there still decodes, so only
         // the CRC-32 catches it.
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

// Each instance runs one entry of damage_cases.
class DamagedArchive : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedArchive, IsRefused) {
    // Static, so the archive is built on the first instance and shared by all; each instance
    // damages its own copy on the next line.
    static const Layout layout = good_archive();
    std::string bytes = layout.bytes;
    GetParam().damage(layout, bytes);
    TempDir dir;
    write_file(dir / "x.zip", bytes);
    // A limit of 0 makes the reader stream; 1 << 26 (64 MiB) is ample for holding this archive in
    // memory, so both paths are checked.
    for (const bool streamed : {false, true}) {
        // Stays empty if nothing throws, and then HasSubstr fails, so a damage that is accepted
        // fails the test.
        std::string error;
        try {
            const zip::Reader reader(dir / "x.zip",
                                     {.in_memory_limit = streamed ? 0 : std::uint64_t{1} << 26});
            // Some damages are refused when the reader opens the archive, others (CRC-32, sizes)
            // only when an entry is read; reading every entry reaches both.
            read_all(reader);
        } catch (const zip::Error& e) {
            error = e.what();
        }
        EXPECT_THAT(error, HasSubstr(GetParam().error)) << (streamed ? "streamed" : "in memory");
        // Decoded straight into the caller's memory, the same damage is found.
        std::string into_error;
        try {
            const zip::Reader reader(dir / "x.zip",
                                     {.in_memory_limit = streamed ? 0 : std::uint64_t{1} << 26});
            std::string data;
            // One string is reused for every entry, as a caller would.
            for (const zip::FileHeader& file : reader.files()) reader.extract_into(file, data);
        } catch (const zip::Error& e) {
            into_error = e.what();
        }
        EXPECT_THAT(into_error, HasSubstr(GetParam().error)) << (streamed ? "streamed" : "into");
    }
}

// Decoded straight into the caller's memory, or streamed into it, an entry gives what the sink
// is given.
TEST(ZipReader, ExtractsIntoMemoryWhatTheSinkIsGiven) {
    // Not static: this test reads the archive from memory and never writes it to disk.
    const Layout layout = good_archive();
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1} << 26}) {
        // Reads the bytes in place; "x.zip" is only the name used in messages.
        const zip::Reader reader(zip::MemoryArchive{layout.bytes, "x.zip"},
                                 {.in_memory_limit = limit});
        for (const zip::FileHeader& file : reader.files()) {
            std::string sunk;
            reader.extract(file, [&](std::string_view chunk) { sunk.append(chunk); });
            // Starts non-empty, so the equality below also proves extract_into replaces what was
            // there.
            std::string into = "what was there before";
            EXPECT_TRUE(reader.extract_into(file, into).exact) << file.name;
            EXPECT_TRUE(into == sunk) << file.name << " limit " << limit;
        }
    }
}

// Instances are named by each case's label.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedArchive, ::testing::ValuesIn(damage_cases),
                         [](const auto& info) { return info.param.label; });

// 7-Zip and Python end their LZMA entries with an end marker (flag bit 1); other writers rely
// on the size alone. The entry's data: the first 8,000 bytes of text_b() as liblzma's LZMA1
// encoder gives them at preset 6 without an end marker, after the ZIP LZMA header (version 16.2,
// 5 property bytes).
constexpr std::string_view lzma_without_end_marker =
    "100205005d00008000002d888aa6e373650680b40452af4021db3f462ba6b69b0eae6a2f4d0fb4b9ad0424f749d856"
    "f6"
    "d44c04da2d5ff0578b593a3196922163627ed167fe0abc52a02dfa835ad8cd076730cffd8f6a19d68c5c9e4a17c2ca"
    "18"
    "f958d5d38a47da42dc648127ba4665ff1f58c8243bb85d625dd0ba9921ef2237631c90d438973444ca025c1777dbd8"
    "20"
    "aab72c09441aadfdd9feca92a91d4acfd8f7d6e82aabf7a26752d2a6432a538f681a90ca9058761b08e0ceee006c6c"
    "02"
    "3de9ec7bf3de448b5c923d32249608e04895e934a8f839136fe28c7e45dc8e5809339d53e22c0124b9de12f222979e"
    "d1"
    "c21c5e59ed901af30765c9b950ec05c99c7b3df4954054a63bc08c984c6b653b11686b0e512c453e3b628de7111e6a"
    "ca"
    "170b7891e617b408e715886a440690a4baa023a54f04f7eccbec327cdf13df39e9a07f1304872fa5e138b17f1008ec"
    "61"
    "2bf1771d8ff11d090e1044e12b0a4acc93725dd554465420490d165e2a7027e0d2f4fb68b027992661a18e8eca8900"
    "09"
    "0b2f7d884e654a3f816deed5e3d549f19ad02f049d14e52cd91a914034a65ebf7cc913bac47adc723e404f90717401"
    "c6"
    "83227213052040cafbe1a005d70c4b97df68616c68b8bc40b7d423625bba37c9b21ed1d36ead672ed2403f9230141f"
    "1d"
    "913c3db7db1d0e292a54321d54528721909494dbcc816f36f184e898cad8defa4a1330cec3e478f97015bc06674e6a"
    "34"
    "74ecfc2c7a7c7ea99e8929a7e60323ee3079543ab143f466b18b77eea550ba0b41c04fde35b0cd6f32ee9ddbea1fdd"
    "dc"
    "67d912c72690cbb0b8fd613061f535c3832b82382934da3110976796b19a5b7a5684deba4635e712ee88a91ab4dd34"
    "55"
    "3965b13ce1fcf1bc632ecd6fe9914816b4abfd6ea96f820eec7a36531a33c9d9e0c226fd7d363336c658a1b1450d53"
    "68"
    "cd319521561e8a962d502c4983a2a727420d4c00e4bd2e4b3a00";

// Turns each pair of hex digits into one byte; std::stoi throws on a pair that is not hex.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    // i + 1 < size stops before a lone trailing digit, which is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// The entry is built by hand around a fixed LZMA stream, since the writer only writes Deflate.
TEST(ZipReader, ReadsLzmaWithoutEndMarker) {
    const std::string data = text_b().substr(0, 8000);
    zip::FileHeader header;
    header.name = header.raw_name = "mission";
    header.method = zip::method_lzma;
    // 63 is the version ZIP asks readers to have for LZMA.
    header.reader_version = 63;
    // With no end marker, this size is all that tells the decoder where the data stops.
    header.uncompressed_size = data.size();
    // A seed of 0 starts a fresh CRC-32 over the 8,000 bytes.
    header.crc32 = zip::crc32(0, data.data(), data.size());
    const std::string archive = single_entry_archive(header, from_hex(lzma_without_end_marker));
    const zip::Reader reader(zip::MemoryArchive{archive, "x.zip"});
    const std::vector<Entry> entries = read_all(reader);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].data == data);
}

// Entries whose local headers and data are not each in a range of their own are how a small
// archive declares far more data than it holds: such an archive is refused when it is opened.
struct OverlapCase {
    std::string label;
    std::vector<std::uint64_t> offsets;  // of each entry's local header: 0 is the one stream
};

std::ostream& operator<<(std::ostream& out, const OverlapCase& c) { return out << c.label; }

// Each instance places the local headers at the offsets of one OverlapCase.
class OverlappingEntries : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlappingEntries, AreRefusedWhenOpened) {
    std::vector<std::string> names;
    // One name per offset: e0, e1, and so on.
    for (std::size_t i = 0; i < GetParam().offsets.size(); ++i) {
        names.push_back("e" + std::to_string(i));
    }
    // All entries describe the same 5,000 random bytes; only the positions of their local headers
    // differ.
    const std::string archive =
        shared_stream_archive(random_bytes(5000), names, GetParam().offsets);
    // Only the reader's constructor runs, so the refusal must come when the archive is opened,
    // before any extraction.
    EXPECT_THAT(
        [&] {
            const zip::Reader reader(zip::MemoryArchive{archive, "x.zip"});
        },
        ::testing::ThrowsMessage<zip::Error>(
            HasSubstr("'x.zip' is a damaged ZIP archive: entries 'e0' and 'e1' overlap")));
}

// Forty entries at offset 0 share one local header; in the second case e1's header at 2000 lies
// inside e0's 5,000 bytes of data.
INSTANTIATE_TEST_SUITE_P(Layouts, OverlappingEntries,
                         ::testing::Values(OverlapCase{"forty_entries_on_one_stream",
                                                       std::vector<std::uint64_t>(40, 0)},
                                           OverlapCase{"header_inside_the_data", {0, 2000}}),
                         [](const auto& info) { return info.param.label; });

TEST(ZipReader, ClosedReaderKeepsItsDirectoryButExtractsNothing) {
    TempDir dir;
    write_file(dir / "a.txt", text_a());
    {
        zip::Writer writer(dir / "x.zip");
        writer.add({"a.txt", dir / "a.txt", 0, 0100644});
        writer.finish();
    }
    zip::Reader reader(dir / "x.zip");
    // Extraction works while the reader is open, so the throw below is due to close() alone.
    reader.extract_to_file(reader.files().at(0), dir / "out.txt");
    EXPECT_EQ(read_file(dir / "out.txt"), text_a());
    reader.close();
    // The directory read at open survives close().
    ASSERT_EQ(reader.files().size(), 1u);
    EXPECT_THROW(reader.verify(reader.files()[0]), zip::Error);
}

// Decompression buffers are kept between entries; a sink that reads another entry while it holds
// a chunk must still see its own data, and each entry read afterwards must be whole.
TEST(ZipReader, SinkThatReadsAnotherEntryKeepsItsChunk) {
    TempDir dir;
    const std::string small = text_b();
    // A large entry mixing noise and text, so that extracting it reaches further into the
    // decompression buffers than the small one.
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
    // Each chunk of small triggers a full extraction of large before the chunk is used, so inner
    // equals large only if small arrives as one chunk.
    extract(reader.files().at(0), [&](std::string_view chunk) {
        extract(reader.files().at(1), [&](std::string_view part) { inner += part; });
        // Appended after the inner read on purpose: if the inner extraction had reused the buffer
        // behind chunk, outer would differ from small.
        outer += chunk;
    });
    EXPECT_TRUE(outer == small);
    EXPECT_TRUE(inner == large);
    // A normal read afterwards shows the nested use left the reader's kept buffers in order.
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

// Only a regular file is read as an archive: a folder is refused, and so is a FIFO, at once,
// where reading it would wait for a writer for ever.
TEST(ZipReader, WhatIsNoRegularFileIsAnError) {
    TempDir dir;
    // A folder with an archive's name, to show the name alone is not enough.
    std::filesystem::create_directory(dir / "folder.zip");
    EXPECT_THAT([&] { zip::Reader reader(dir / "folder.zip"); },
                ::testing::ThrowsMessage<zip::Error>(HasSubstr("cannot open 'folder.zip'")));
#ifndef _WIN32
    // ASSERT, since without the FIFO the next check would test a missing file instead.
    ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0600), 0);
    // No process opens the FIFO for writing, so a reader that tried to read it would block; the
    // expectation requires the refusal to come at once.
    EXPECT_THAT([&] { zip::Reader reader(dir / "fifo.zip"); },
                ::testing::ThrowsMessage<zip::Error>(HasSubstr("cannot open 'fifo.zip'")));
#endif
}

}  // namespace
}  // namespace quenwick::test
