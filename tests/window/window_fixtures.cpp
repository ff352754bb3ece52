/*
 * Shared data and helpers for the window tests: two mission texts, one listing VPC_Objects among
 * its required modules and one with Other_Mod alone, plus helpers that write a ZIP archive from
 * (name, data) pairs, read a whole file at once and read one named entry back.
 */
#include "window_fixtures.hpp"

#include <ctime>
#include <fstream>
#include <stdexcept>

#include "support/test_support.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::test {

namespace fs = std::filesystem;

const std::string mission_with_vpc =
    "mission = \n"
    "{\n"
    "    [\"requiredModules\"] = \n"
    "    {\n"
    "        [\"VPC_Objects\"] = \"VPC_Objects\",\n"
    "        [\"Other_Mod\"] = \"2.1.0\",\n"
    "    }, -- end of [\"requiredModules\"]\n"
    "    [\"theatre\"] = \"Caucasus\",\n"
    "} -- end of mission\n";

const std::string mission_without_targets =
    "mission = \n"
    "{\n"
    "    [\"requiredModules\"] = \n"
    "    {\n"
    "        [\"Other_Mod\"] = \"2.1.0\",\n"
    "    }, -- end of [\"requiredModules\"]\n"
    "} -- end of mission\n";

void make_archive(const fs::path& archive,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
    // The staging folder is declared before the writer, so its files stay on disk until the writer
    // has been destroyed.
    TempDir staging;
    zip::Writer writer(archive);
    int index = 0;
    for (const auto& [name, data] : entries) {
        // Each entry's data goes to its own numbered file, entry0, entry1 and so on, so entries
        // with the same name never share a source file.
        const fs::path source = staging / ("entry" + std::to_string(index++));
        write_file(source, data);
        // 0100644 is an octal mode: a regular file that its owner can read and write and everyone
        // else can read.
        writer.add({name, source, std::time(nullptr), 0100644});
    }
    writer.finish();
}

std::string read_large_file(const fs::path& path) {
    // The string is sized from the file's size before the read, so reading fewer bytes than that
    // fails the stream and throws.
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

std::string read_entry(const fs::path& archive, std::string_view name) {
    zip::Reader reader(archive);
    for (const zip::FileHeader& file : reader.files()) {
        // The first entry with a matching name is returned, and later entries with the same name
        // are never read.
        if (file.name != name) continue;
        std::string data;
        reader.extract(file, [&](std::string_view chunk) { data.append(chunk); });
        return data;
    }
    throw std::runtime_error("no entry " + std::string(name));
}

}  // namespace quenwick::test
