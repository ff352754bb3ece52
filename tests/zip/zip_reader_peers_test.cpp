// Archives made by other tools, read by our reader: each is read correctly or refused with the
// right message, through the file and the in-memory reader and through both Deflate paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "support/test_support.hpp"
#include "zip/zip_error.hpp"
#include "zip/zip_reader.hpp"
#include "zip_fixtures.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Code page 437's upper half as Unicode: what the bytes 0x80 to 0xFF of a name must become.
const std::string cp437_upper =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█"
    "▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

struct PeerCase {
    std::string label;
    std::string tool;            // must be on the PATH
    std::string command;         // run in a folder holding a.txt, sub/b.txt and c.bin; makes a.zip
    std::vector<Entry> entries;  // expected, in central-directory order
    std::string error;           // or a part of the expected message
};

std::ostream& operator<<(std::ostream& out, const PeerCase& c) { return out << c.label; }

// The script runs with a, b and c holding the sample files; output_to may send its output on.
std::string python(const std::string& script, const std::string& output_to = "") {
    return "python3 - <<'EOF'" + output_to +
           "\nimport zipfile, sys\n"
           "a = open('a.txt', 'rb').read()\nb = open('sub/b.txt', 'rb').read()\n"
           "c = open('c.bin', 'rb').read()\n" +
           script + "\nEOF";
}

// Python writes names as ASCII or UTF-8 with the flag; this makes it write them as given.
const std::string python_raw_names =
    "zipfile.ZipInfo._encodeFilenameFlags = lambda self: (self.filename.encode('cp437'), "
    "self.flag_bits)\n";

const std::vector<Entry> three = {
    {"a.txt", text_a()}, {"sub/b.txt", text_b()}, {"c.bin", random_bytes(100000)}};

// A text of many bzip2 blocks (100 kB each at level 1, 900 kB at 9) that ends in bytes that do
// not shrink; big_text_script makes the same bytes in Python, as big.
std::string big_text() {
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "line " + std::to_string(i) + " of the mission text\n";
    return text + random_bytes(100000);
}
const std::string big_text_script =
    "big = b''.join(b'line %d of the mission text\\n' % i for i in range(60000)) + c\n";

std::vector<PeerCase> peer_cases() {
    const std::string files = " a.txt sub/b.txt c.bin";
    return {
        {"zip_stored", "zip", "zip -q -0 a.zip" + files, three, ""},
        {"zip_deflate", "zip", "zip -q a.zip" + files, three, ""},
        {"zip_folders_and_mixed_stored",
         "zip",
         "zip -q -r -n .bin a.zip a.txt sub c.bin",
         {three[0], {"sub/", ""}, three[1], three[2]},
         ""},
        {"zip_bzip2", "zip", "zip -q -Z bzip2 a.zip" + files, three, ""},
        {"zip_forced_zip64", "zip", "zip -q -fz a.zip" + files, three, ""},
        // Written to a pipe, Info-ZIP follows each entry's data with a data descriptor.
        {"zip_to_a_pipe_with_data_descriptors", "zip", "zip -q -" + files + " | cat > a.zip", three,
         ""},
        {"zip_encrypted",
         "zip",
         "zip -q -P secret a.zip" + files,
         {},
         "entry 'a.txt' of 'a.zip' is encrypted, which is not supported"},
        {"zip_split", "zip", "zip -q -s 64k a.zip" + files, {}, "split or multi-disk"},
        // 7-Zip puts a folder's files before its subfolders, and stores what does not shrink.
        {"7z_lzma", "7z", "7z a -tzip -mm=LZMA a.zip" + files, {three[0], three[2], three[1]}, ""},
        {"7z_bzip2",
         "7z",
         "7z a -tzip -mm=BZip2 a.zip" + files,
         {three[0], three[2], three[1]},
         ""},
        {"7z_deflate64",
         "7z",
         "7z a -tzip -mm=Deflate64 a.zip" + files,
         {},
         "of 'a.zip' uses compression method 9 (Deflate64), which is not supported"},
        // Large bzip2 entries are decoded block by block on two threads.
        {"python_bzip2_many_blocks",
         "python3",
         python(big_text_script +
                "with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_BZIP2, compresslevel=1) as z:\n"
                "    z.writestr('big.txt', big); z.writestr('a.txt', a)"),
         {{"big.txt", big_text()}, three[0]},
         ""},
        {"zip_bzip2_two_blocks",
         "zip",
         python(big_text_script + "open('big.txt', 'wb').write(big)") +
             "\nzip -q -Z bzip2 a.zip big.txt",
         {{"big.txt", big_text()}},
         ""},
        {"python_bzip2_damaged_block",
         "python3",
         python(big_text_script +
                "with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_BZIP2, compresslevel=1) as z:\n"
                "    z.writestr('big.txt', big)\n"
                "data = bytearray(open('a.zip', 'rb').read())\n"
                "i = zipfile.ZipFile('a.zip').getinfo('big.txt')\n"
                "data[i.header_offset + 30 + len('big.txt') + i.compress_size // 2] ^= 0x10\n"
                "open('a.zip', 'wb').write(data)"),
         {},
         "entry 'big.txt' of 'a.zip' is damaged"},
        {"python_lzma_with_end_marker", "python3",
         python("with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_LZMA) as z:\n"
                "    z.writestr('a.txt', a); z.writestr('sub/b.txt', b); z.writestr('c.bin', c)"),
         three, ""},
        {"python_cp437_names",
         "python3",
         python(python_raw_names +
                "with zipfile.ZipFile('a.zip', 'w') as z:\n"
                "    z.writestr(bytes(range(128, 256)).decode('cp437') + '.txt', a)"),
         {{cp437_upper + ".txt", text_a()}},
         ""},
        // macOS's archiver writes UTF-8 names without the flag; names that are valid UTF-8 only
        // because they are ASCII, and names that are not valid UTF-8, stay code page 437.
        {"python_utf8_names_without_the_flag",
         "python3",
         python("zipfile.ZipInfo._encodeFilenameFlags = lambda self: "
                "(self.filename.encode('utf-8', 'surrogateescape'), self.flag_bits)\n"
                "with zipfile.ZipFile('a.zip', 'w') as z:\n"
                "    z.writestr('世界/été.txt', a); z.writestr('plain.txt', b)\n"
                "    z.writestr('\\udcc3(.bin', c)"),
         {{"世界/été.txt", text_a()}, {"plain.txt", text_b()}, {"├(.bin", random_bytes(100000)}},
         ""},
        {"python_utf8_names",
         "python3",
         python("with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('Ünïcödé/名前.txt', a)"),
         {{"Ünïcödé/名前.txt", text_a()}},
         ""},
        {"python_duplicates_and_parent_names",
         "python3",
         python("with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('a.txt', a); z.writestr('a.txt', b); z.writestr('../evil', c)"),
         {{"a.txt", text_a()}, {"a.txt", text_b()}, {"../evil", random_bytes(100000)}},
         ""},
        {"python_forced_zip64", "python3",
         python("with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    for name, data in (('a.txt', a), ('sub/b.txt', b), ('c.bin', c)):\n"
                "        with z.open(name, 'w', force_zip64=True) as f: f.write(data)"),
         three, ""},
        {"python_data_descriptors", "python3",
         python("with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('a.txt', a); z.writestr('sub/b.txt', b); "
                "z.writestr('c.bin', c)",
                " | cat > a.zip"),
         three, ""},
        // Bytes that look like a ZIP64 locator but lead to no ZIP64 end record (here the tail of
        // the last entry's comment): the classic end record holds.
        {"python_false_zip64_locator_to_a_local_header", "python3",
         python("with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('a.txt', a); z.writestr('sub/b.txt', b)\n"
                "    i = zipfile.ZipInfo('c.bin'); i.compress_type = zipfile.ZIP_DEFLATED\n"
                "    i.comment = b'PK\\x06\\x07' + bytes(12) + b'\\x01\\x00\\x00\\x00'\n"
                "    z.writestr(i, c)"),
         three, ""},
        {"python_false_zip64_locator_of_many_disks_past_the_end", "python3",
         python("with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('a.txt', a); z.writestr('sub/b.txt', b)\n"
                "    i = zipfile.ZipInfo('c.bin'); i.compress_type = zipfile.ZIP_DEFLATED\n"
                "    i.comment = b'PK\\x06\\x07' + b'\\x02\\x00\\x00\\x00' + b'\\xff' * 8 + "
                "b'\\x07\\x00\\x00\\x00'\n"
                "    z.writestr(i, c)"),
         three, ""},
        // What the mission editor and other tools write: version made by 0, flags 0x802, a zero
        // DOS date, host system 10, and an archive comment of the greatest length.
        {"python_mission_editor_fields",
         "python3",
         python("zipfile.ZipInfo._encodeFilenameFlags = lambda self: "
                "(self.filename.encode('utf-8'), self.flag_bits | 0x802)\n"
                "with zipfile.ZipFile('a.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    i = zipfile.ZipInfo('mission', date_time=(1980, 0, 0, 0, 0, 0))\n"
                "    i.create_system = 0; i.create_version = 0; i.compress_type = 8\n"
                "    z.writestr(i, b)\n"
                "    i = zipfile.ZipInfo('c.bin'); i.create_system = 10\n"
                "    z.writestr(i, c)\n"
                "    z.comment = b'PK\\x05\\x06' * 16383 + b'PK\\x05'"),
         {{"mission", text_b()}, {"c.bin", random_bytes(100000)}},
         ""},
    };
}

class PeerArchive : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerArchive, ReadsOrRefuses) {
    const PeerCase& c = GetParam();
    if (!have_tool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    TempDir dir;
    fs::create_directories(dir / "sub");
    write_file(dir / "a.txt", text_a());
    write_file(dir / "sub" / "b.txt", text_b());
    write_file(dir / "c.bin", random_bytes(100000));
    const CommandResult made =
        run_command("(cd " + shell_quote(dir.path().string()) + " && " + c.command + "\n)");
    ASSERT_EQ(made.exit_code, 0) << made.output;
    const fs::path archive = dir / "a.zip";
    const std::string bytes = read_file(archive);

    const auto read_with = [&](const char* how) -> std::pair<std::vector<Entry>, std::string> {
        try {
            std::optional<zip::Reader> reader;
            if (std::string(how) == "memory") {
                reader.emplace(zip::MemoryArchive{bytes, "a.zip"});
            } else if (std::string(how) == "file, streamed") {
                reader.emplace(archive, zip::ReaderOptions{.in_memory_limit = 0});
            } else {
                reader.emplace(archive);
            }
            return {read_all(*reader), ""};
        } catch (const zip::Error& e) {
            return {{}, e.what()};
        }
    };
    for (const char* how : {"file", "file, streamed", "memory"}) {
        SCOPED_TRACE(how);
        const auto [entries, error] = read_with(how);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(entries, c.entries);
        } else {
            EXPECT_THAT(error, HasSubstr(c.error));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerArchive, ::testing::ValuesIn(peer_cases()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quenwick::test
