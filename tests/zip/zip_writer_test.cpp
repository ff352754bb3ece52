// Archives written by our writer: peers accept them and read exactly the header fields we
// promise; ZIP64 appears only where needed; failures name the entry and stop the workers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "support/test_support.hpp"
#include "zip/compression_pipeline.hpp"
#include "zip/record_encoding.hpp"
#include "zip/zip64_rules.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"
#include "zip_fixtures.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Sample {
    std::string name;
    std::string data;
    std::time_t modified;
    std::uint32_t mode;
};

// Entries of every kind: nested, non-ASCII, empty, incompressible (stored as written),
// compressible above the memory bound of 700,000 bytes (streamed through zlib), and larger than
// the piece size of 50,000 bytes, text or text mixed with noise (compressed in pieces).
constexpr std::uint64_t memory_bound = 700000;
constexpr std::uint64_t piece_bound = 50000;

std::vector<Sample> samples() {
    const std::string b = text_b();
    return {
        {"mission", b, 1700000001, 0100644},
        {"l10n/DEFAULT/dictionary", text_a(), 1700000002, 0100644},
        {"café/naïve ü.txt", text_a(), 1700000003, 0100755},
        {"empty", "", 1700000004, 0100600},
        {"media.ogg", random_bytes(600000), 946684799, 0100644},
        {"media.bmp", random_bytes(800000, 9), 1700000006, 0100644},
        {"big.txt", b + b + b + b + b, 1700000005, 0100644},
        {"in pieces.txt", b + b + b, 1700000007, 0100644},
        {"mixed.bin", random_bytes(120000, 3) + b + random_bytes(90000, 4), 1700000008, 0100644},
    };
}

std::vector<zip::FileHeader> write_samples(const fs::path& dir, const fs::path& archive,
                                           zip::WriterOptions options) {
    zip::Writer writer(archive, options);
    int i = 0;
    for (const Sample& s : samples()) {
        const fs::path source = dir / ("source" + std::to_string(i++));
        write_file(source, s.data);
        writer.add({s.name, source, s.modified, s.mode});
    }
    return writer.finish();
}

// Data in memory takes the ways that the same data in a file takes (stored blocks, zlib beyond
// the memory bound, pieces), to the same bytes, and its file is never read.
TEST(ZipWriter, EntriesFromMemoryGiveTheBytesTheirFilesGive) {
    TempDir dir;
    const zip::WriterOptions options{
        .threads = 2, .in_memory_limit = memory_bound, .piece_size = piece_bound};
    write_samples(dir.path(), dir / "from files.zip", options);
    const std::vector<Sample> all = samples();
    {
        zip::Writer writer(dir / "from memory.zip", options);
        for (const Sample& s : all) {
            writer.add_from_memory({s.name, dir / "absent", s.modified, s.mode}, s.data);
        }
        writer.finish();
    }
    EXPECT_TRUE(read_file(dir / "from memory.zip") == read_file(dir / "from files.zip"));
}

std::string local_date_time(std::time_t moment) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    char text[80];
    std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec / 2 * 2);
    return text;
}

// What Python's zipfile sees: testzip()'s answer, the archive comment, and per entry the
// fields: name, create_system, create_version, extract_version, flag_bits, compress_type,
// external_attr, internal_attr, date_time, extra, comment.
const char* python_fields =
    "import sys, zipfile\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "print('testzip', z.testzip(), 'comment', z.comment.hex())\n"
    "for i in z.infolist():\n"
    "    d = i.date_time\n"
    "    print(i.filename, i.create_system, i.create_version, i.extract_version, i.flag_bits,\n"
    "          i.compress_type, oct(i.external_attr >> 16), i.external_attr & 0xFFFF,\n"
    "          i.internal_attr, '%d-%d-%d %d:%d:%d' % d, i.extra.hex(), i.comment.hex(),\n"
    "          sep='|')\n";

std::string run_python_fields(const fs::path& archive) {
    return run_command("(PYTHONIOENCODING=utf-8 python3 - " + shell_quote(archive.string()) +
                       " <<'EOF'\n" + python_fields + "EOF\n)")
        .output;
}

class WrittenArchive : public ::testing::TestWithParam<int> {};

TEST_P(WrittenArchive, PassesPeersWithExactFields) {
    const auto host = static_cast<std::uint8_t>(GetParam());
    TempDir dir;
    const fs::path archive = dir / "out.zip";
    const std::vector<zip::FileHeader> written = write_samples(dir.path(), archive,
                                                               {.host_system = host,
                                                                .threads = 2,
                                                                .in_memory_limit = memory_bound,
                                                                .piece_size = piece_bound});

    // Our own reader gets every entry back, as the writer reported it.
    const zip::Reader reader(archive);
    const std::vector<Entry> entries = read_all(reader);
    const std::vector<Sample> expected = samples();
    ASSERT_EQ(entries.size(), expected.size());
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_TRUE(entries[i].data == expected[i].data) << expected[i].name;
        EXPECT_EQ(written[i].crc32, reader.files()[i].crc32);
        EXPECT_EQ(written[i].compressed_size, reader.files()[i].compressed_size);
    }

    if (have_tool("unzip")) {
        const CommandResult tested = run_command("unzip -t " + shell_quote(archive.string()));
        EXPECT_EQ(tested.exit_code, 0) << tested.output;
    }
    if (have_tool("7z")) {
        const CommandResult tested = run_command("7z t " + shell_quote(archive.string()));
        EXPECT_EQ(tested.exit_code, 0) << tested.output;
    }
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    std::string want = "testzip|None|comment|\n";
    for (const Sample& s : expected) {
        const bool ascii =
            std::all_of(s.name.begin(), s.name.end(), [](char c) { return (c & 0x80) == 0; });
        char mode[16];
        std::snprintf(mode, sizeof mode, "0o%o", s.mode);
        want += s.name + "|" + std::to_string(host) + "|20|20|" + (ascii ? "0" : "2048") + "|8|" +
                mode + "|0|0|" + local_date_time(s.modified) + "||\n";
    }
    std::string got = run_python_fields(archive);
    std::replace(got.begin(), got.begin() + static_cast<long>(std::min(got.find('\n'), got.size())),
                 ' ', '|');
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Hosts, WrittenArchive, ::testing::Values(0, 3),
                         [](const auto& info) { return "host" + std::to_string(info.param); });

TEST(ZipWriter, WritesTheSameBytesWhateverTheThreadCount) {
    TempDir dir;
    write_samples(dir.path(), dir / "one.zip",
                  {.threads = 1, .in_memory_limit = memory_bound, .piece_size = piece_bound});
    write_samples(dir.path(), dir / "four.zip",
                  {.threads = 4, .in_memory_limit = memory_bound, .piece_size = piece_bound});
    EXPECT_TRUE(read_file(dir / "one.zip") == read_file(dir / "four.zip"));
}

// Pieces compressed apart join into one Deflate stream whatever their size: the padding after
// each piece's last block may or may not hold the empty stored block's header, and a piece of
// noise ends in a stored block of its own.
class PiecedEntry : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(PiecedEntry, ReadsBackWithLibdeflateAndZlib) {
    TempDir dir;
    const std::string b = text_b();
    const std::string data =
        b + random_bytes(70000, 5) + b.substr(0, 12345) + std::string(9999, 'z');
    write_file(dir / "source", data);
    zip::Writer writer(dir / "x.zip", {.threads = 3, .piece_size = GetParam()});
    writer.add({"data", dir / "source", 0, 0100644});
    writer.finish();
    for (const std::uint64_t in_memory : {std::uint64_t{64} << 20, std::uint64_t{0}}) {
        const zip::Reader reader(dir / "x.zip", {.in_memory_limit = in_memory});
        const std::vector<Entry> entries = read_all(reader);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].data == data) << "pieces of " << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PiecedEntry,
                         ::testing::Values(100, 997, 4096, 20000, 65535, 65536, 100003, 1000000),
                         [](const auto& info) { return std::to_string(info.param); });

// A count of 0xFFFF in the end record means "see the ZIP64 record", so the ZIP64 end records
// come with 65,535 entries already; the entries themselves need no ZIP64 fields.
class ManyEntries : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ManyEntries, GetZip64EndRecordsOnly) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    write_file(dir / "empty", "");
    const std::size_t count = GetParam();
    const std::string last = "e" + std::to_string(count - 1);
    {
        zip::Writer writer(dir / "many.zip");
        for (std::size_t i = 0; i < count; ++i) {
            writer.add(
                {std::string("e").append(std::to_string(i)), dir / "empty", 1700000000, 0100644});
        }
        writer.finish();
    }
    const std::string bytes = read_file(dir / "many.zip");
    const std::size_t end = bytes.size() - 22;
    EXPECT_EQ(bytes.substr(end - 20, 4), "PK\x06\x07") << "no ZIP64 locator";
    EXPECT_EQ(bytes.substr(end + 10, 2), "\xFF\xFF");
    const zip::Reader reader(dir / "many.zip");
    ASSERT_EQ(reader.files().size(), count);
    EXPECT_EQ(reader.files().back().name, last);
    EXPECT_EQ(reader.files().back().reader_version, 20);
    reader.verify(reader.files().back());
    const CommandResult python = run_command(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "print(len(z.infolist()), z.read(sys.argv[2]), {i.extract_version for i in "
        "z.infolist()})' " +
        shell_quote((dir / "many.zip").string()) + " " + last);
    EXPECT_EQ(python.output, std::to_string(count) + " b'' {20}\n");
}

INSTANTIATE_TEST_SUITE_P(Counts, ManyEntries, ::testing::Values(65535, 65537),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(Zip64Rules, OnlyValuesThatDoNotFitIn32BitsNeedTheExtraField) {
    const std::uint64_t limit = 0xFFFFFFFF;
    struct Case {
        std::uint64_t uncompressed, compressed, offset;
        bool sizes, offset_field;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0, false, false},
                                           {limit - 1, limit - 1, limit - 1, false, false},
                                           {limit, 10, 0, true, false},
                                           {10, limit, 0, true, false},
                                           {10, 10, limit, false, true},
                                           {limit + 5, limit + 9, limit * 2, true, true}}) {
        const zip::Zip64Fields fields = zip::zip64_fields(c.uncompressed, c.compressed, c.offset);
        EXPECT_EQ(fields.sizes, c.sizes) << c.uncompressed << " " << c.compressed;
        EXPECT_EQ(fields.offset, c.offset_field) << c.offset;
    }
    EXPECT_FALSE(zip::archive_needs_zip64(65534, limit - 1, 100));
    EXPECT_TRUE(zip::archive_needs_zip64(65535, 0, 100));
    EXPECT_TRUE(zip::archive_needs_zip64(1, limit, 100));
    EXPECT_TRUE(zip::archive_needs_zip64(1, 0, limit));
}

// The ZIP64 records the writer makes for entries of 4 GiB and more, put around a small entry:
// our reader and Python must both read them.
TEST(Zip64Rules, Zip64RecordsAreReadByUsAndByPython) {
    const std::string data = "not really large";
    zip::FileHeader header;
    header.name = header.raw_name = "big";
    header.method = zip::method_store;
    header.reader_version = 45;
    header.creator_version = (3 << 8) | 45;
    header.modified_date = (1 << 5) | 1;
    header.uncompressed_size = data.size();
    header.crc32 = 0xA8A202DA;  // of data
    const std::string archive = single_entry_archive(header, data, {true, true});

    TempDir dir;
    write_file(dir / "z64.zip", archive);
    const zip::Reader reader(dir / "z64.zip");
    const std::vector<Entry> entries = read_all(reader);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, data);
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    const CommandResult python = run_command(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "print(z.read(\"big\").decode(), z.testzip())' " +
        shell_quote((dir / "z64.zip").string()));
    EXPECT_EQ(python.output, data + " None\n");
}

TEST(ZipWriter, FailuresNameTheEntry) {
    TempDir dir;
    write_file(dir / "a.txt", text_a());
    write_file(dir / "b.bin", random_bytes(300000));
    {
        zip::Writer writer(dir / "x.zip", {.threads = 2});
        writer.add({"a.txt", dir / "a.txt", 0, 0100644});
        EXPECT_THAT(
            [&] {
                writer.add({"gone", dir / "gone", 0, 0100644});
            },
            ::testing::ThrowsMessage<zip::Error>(
                HasSubstr("cannot add entry 'gone' to 'x.zip': its file cannot be read")));
        EXPECT_THROW(writer.finish(), zip::Error);  // the writer stays failed
    }
    {
        // A file written under a temporary name is named as the archive it stands for.
        zip::Writer writer(dir / "a.miz.tmp-1", {.threads = 2, .shown_as = dir / "a.miz"});
        EXPECT_THAT(
            [&] {
                writer.add({"gone", dir / "gone", 0, 0100644});
            },
            ::testing::ThrowsMessage<zip::Error>(
                HasSubstr("cannot add entry 'gone' to 'a.miz': its file cannot be read")));
    }
    {
        // Streamed entries are read when written, so this one is gone by then.
        write_file(dir / "later.txt", text_a());
        zip::Writer writer(dir / "y.zip", {.threads = 2, .in_memory_limit = 0});
        writer.add({"a.txt", dir / "a.txt", 0, 0100644});
        writer.add({"later.txt", dir / "later.txt", 0, 0100644});
        fs::remove(dir / "later.txt");
        EXPECT_THAT([&] { writer.finish(); }, ::testing::ThrowsMessage<zip::Error>(HasSubstr(
                                                  "cannot add entry 'later.txt' to 'y.zip'")));
    }
    {
        // The one worker is busy with the first entry's many pieces until long after the second
        // entry's file has shrunk, so that entry's pieces find it shorter than it was.
        std::string many;
        while (many.size() < 4000000) many += text_b();
        write_file(dir / "many.txt", many);
        write_file(dir / "shrinks.txt", many.substr(0, 1000000));
        zip::Writer writer(dir / "z.zip", {.threads = 1, .piece_size = 20000});
        writer.add({"many.txt", dir / "many.txt", 0, 0100644});
        writer.add({"shrinks.txt", dir / "shrinks.txt", 0, 0100644});
        write_file(dir / "shrinks.txt", "short");
        EXPECT_THAT([&] { writer.finish(); },
                    ::testing::ThrowsMessage<zip::Error>(
                        HasSubstr("cannot add entry 'shrinks.txt' to 'z.zip': its file changed "
                                  "while being archived")));
    }
#ifndef _WIN32
    if (fs::exists("/dev/full")) {
        // a.txt is written as soon as a worker is done with it: by an add() that comes later
        // (a pool thread may be done before the first add() returns) or by finish().
        zip::Writer writer("/dev/full", {.threads = 2});
        EXPECT_THAT(
            [&] {
                writer.add({"a.txt", dir / "a.txt", 0, 0100644});
                writer.add({"b.bin", dir / "b.bin", 0, 0100644});
                writer.finish();
            },
            ::testing::ThrowsMessage<zip::Error>(
                HasSubstr("cannot add entry 'a.txt' to 'full': cannot write")));
    }
#endif
}

// Entries copied from extracted ones take their Deflate data as it stands (here Python's, at level
// 9), without reading their files; an entry from memory takes those bytes; the others are
// compressed from their files. Every entry reads back the same in our reader and the peers, with
// our own fields.
TEST(ZipWriter, UnchangedEntriesKeepTheirCompressedData) {
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    const std::string b = text_b();
    write_file(dir / "same.txt", b);
    write_file(dir / "large.txt", b + b + b + b);
    write_file(dir / "edited.txt", b);
    write_file(dir / "stored.txt", b);
    const CommandResult made = run_command(
        "(cd " + shell_quote(dir.path().string()) +
        " && python3 -c 'import zipfile\n"
        "with zipfile.ZipFile(\"src.zip\", \"w\", zipfile.ZIP_DEFLATED, compresslevel=9) as z:\n"
        "    for n in (\"same.txt\", \"large.txt\", \"edited.txt\"): z.write(n)\n"
        "    z.write(\"stored.txt\", compress_type=zipfile.ZIP_STORED)')");
    ASSERT_EQ(made.exit_code, 0) << made.output;
    const zip::Reader source(dir / "src.zip");
    fs::create_directories(dir / "work");
    for (const zip::FileHeader& file : source.files()) {
        EXPECT_EQ(source.extract_to_file(file, dir / "work" / file.name).exact,
                  file.method == zip::method_deflate)
            << file.name;
    }
    write_file(dir / "work" / "edited.txt", b + "-- edited\n");
    // Extraction proved each Deflate entry's compressed bytes by the CRC-32 of what it decoded.
    zip::ThreadBuffers buffers;
    for (const zip::FileHeader& file : source.files()) {
        const auto proven = source.proven_compressed_crc32(file);
        EXPECT_EQ(proven.has_value(), file.method == zip::method_deflate) << file.name;
        if (proven) {
            EXPECT_EQ(*proven, source.compressed_crc32(file, buffers)) << file.name;
        }
    }
    // Memory bounds small enough that large.txt would be streamed and the others cut in pieces.
    {
        zip::Writer writer(dir / "new.zip",
                           {.threads = 2, .in_memory_limit = 300000, .piece_size = 50000});
        // The stored entry's data from memory; the file beside it is not read.
        const std::string stored = read_file(dir / "work" / "stored.txt");
        write_file(dir / "work" / "stored.txt", "not what is archived");
        for (const zip::FileHeader& file : source.files()) {
            const zip::FileSource entry{file.name, dir / "work" / file.name, 1700000000, 0100644};
            if (file.name == "edited.txt") {
                writer.add(entry);
            } else if (file.name == "stored.txt") {
                writer.add_from_memory(entry, stored);
            } else {
                writer.add_copied(entry, source, file);
            }
        }
        writer.finish();
        // The copies, each with its source's header and proof, for the read-back.
        std::vector<std::string> copied;
        for (const zip::CopiedEntry& copy : writer.copied()) {
            const zip::FileHeader& original = source.files().at(copy.index);
            EXPECT_EQ(copy.original.name, original.name);
            EXPECT_EQ(copy.compressed_crc32, *source.proven_compressed_crc32(original));
            copied.push_back(original.name);
        }
        EXPECT_EQ(copied, (std::vector<std::string>{"same.txt", "large.txt"}));
    }
    const zip::Reader rebuilt(dir / "new.zip");
    const auto compressed = [](const zip::Reader& reader, std::size_t i) {
        std::string data;
        reader.copy_compressed(reader.files().at(i),
                               [&](std::string_view chunk) { data.append(chunk); });
        return data;
    };
    ASSERT_EQ(rebuilt.files().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const zip::FileHeader& file = rebuilt.files()[i];
        SCOPED_TRACE(file.name);
        EXPECT_EQ(file.method, zip::method_deflate);
        EXPECT_EQ(file.flags, 0);
        EXPECT_EQ(file.extra, "");
        const bool copied = compressed(rebuilt, i) == compressed(source, i);
        EXPECT_EQ(copied, file.name == "same.txt" || file.name == "large.txt");
        std::string data;
        rebuilt.extract(file, [&](std::string_view chunk) { data.append(chunk); });
        EXPECT_TRUE(data == (file.name == "stored.txt" ? b : read_file(dir / "work" / file.name)));
    }
    const std::string archive = shell_quote((dir / "new.zip").string());
    if (have_tool("unzip")) {
        EXPECT_EQ(run_command("unzip -tq " + archive).exit_code, 0);
    }
    if (have_tool("7z")) {
        EXPECT_EQ(run_command("7z t " + archive).exit_code, 0);
    }
    const CommandResult python = run_command(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(z.testzip(), "
        "[len(z.read(n)) for n in z.namelist()])' " +
        archive);
    EXPECT_EQ(python.output,
              "None [" + std::to_string(b.size()) + ", " + std::to_string(4 * b.size()) + ", " +
                  std::to_string(b.size() + 10) + ", " + std::to_string(b.size()) + "]\n");
}

// A worker that runs out of memory reports it without allocating; the thread that adds or
// finishes sees std::bad_alloc, not a zip::Error, and the writer stays failed.
TEST(ZipWriter, MemoryExhaustionInAWorkerIsBadAllocOnTheCaller) {
    TempDir dir;
    write_file(dir / "a.txt", text_b());
    struct Exhaustion {
        Exhaustion() { zip::CompressionPipeline::simulate_memory_exhaustion = true; }
        ~Exhaustion() { zip::CompressionPipeline::simulate_memory_exhaustion = false; }
    };
    {
        const Exhaustion exhaustion;
        zip::Writer writer(dir / "x.zip", {.threads = 2});
        // The worker's failure reaches whichever call comes after it: add() itself when the
        // worker is that quick, else finish().
        const auto add_and_finish = [&] {
            writer.add({"a.txt", dir / "a.txt", 0, 0100644});
            writer.finish();
        };
        EXPECT_THROW(add_and_finish(), std::bad_alloc);
        EXPECT_THROW(writer.finish(), zip::Error);
    }
    zip::Writer writer(dir / "y.zip", {.threads = 2});
    writer.add({"a.txt", dir / "a.txt", 0, 0100644});
    EXPECT_EQ(writer.finish().size(), 1u);
}

TEST(ZipWriter, DestroyedWithoutFinishStopsItsWorkers) {
    TempDir dir;
    write_file(dir / "b.bin", random_bytes(300000));
    zip::Writer writer(dir / "x.zip", {.threads = 2});
    for (int i = 0; i < 200; ++i) {
        writer.add({std::string("b").append(std::to_string(i)), dir / "b.bin", 0, 0100644});
    }
}

}  // namespace
}  // namespace quenwick::test
