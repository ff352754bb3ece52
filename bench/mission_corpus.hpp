#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A deterministic corpus of mission archives shaped like the ones the game writes: a large
// `mission` text of nested keyed tables, the small text entries every mission carries, a few Lua
// scripts and a number of incompressible media files. The same version always gives the same
// bytes, so figures taken on different days compare.
namespace quenwick::bench {

// The mod names of the corpus, and the five names the Targeted benchmark asks for: every archive
// holds at least one of them and none holds the last.
const std::vector<std::string>& targeted_mods();

struct ArchiveSpec {
    std::string file_name;          // e.g. "m08_medium.miz"
    std::size_t mission_bytes = 0;  // the size the `mission` text grows to (about)
    std::vector<std::string> mods;  // the `requiredModules` table, 3 to 6 names
    int media_files = 0;            // incompressible .ogg and .jpg entries, 50 KB to 3 MB
    int scripts = 0;                // Lua scripts under l10n/DEFAULT/
    std::uint64_t seed = 0;
    // The real-shaped corpus sets these: script sizes instead of the four fixed ones, the size
    // of the largest media file (else 3 MB), small text entries besides the usual ones, and the
    // compression method that the archive's maker used for every entry.
    std::vector<std::size_t> script_sizes = {};
    std::size_t largest_media = 0;
    int small_texts = 0;
    int method = 8;
};

// The three archives: `mission` texts of about 1 MB, 8 MB and 32 MB.
const std::vector<ArchiveSpec>& corpus_specs();

// A folder shaped like the missions players share: 30 archives, about 150 MB of entries; 5 to
// 200 entries each; `mission` from 0.2 to 8 MB; one to four Lua script frameworks of 1 to 10 MB
// in a third of them; dozens of small text entries; a few images and sounds; and three archives
// whose entries are bzip2, LZMA or stored.
const std::vector<ArchiveSpec>& real_shaped_specs();

// Entry texts, each a pure function of its arguments.
std::string make_mission_text(const ArchiveSpec& spec);
std::string make_options_text(std::uint64_t seed);
std::string make_warehouses_text(std::uint64_t seed);
std::string make_dictionary_text(std::uint64_t seed);
std::string make_map_resource_text(const std::vector<std::string>& media_names);
std::string make_lua_script(std::size_t bytes, std::uint64_t seed);
std::string make_media_bytes(std::size_t bytes, std::uint64_t seed);

// One entry of an archive, in the order it is stored.
struct CorpusEntry {
    std::string name;
    std::string data;
};
std::vector<CorpusEntry> make_archive_entries(const ArchiveSpec& spec);

// Writes every archive of the corpus into folder (created if needed) with the project's ZIP
// writer, unless a stamp there says this version of the corpus is already in place. Returns the
// archives' paths in corpus order.
std::vector<std::filesystem::path> ensure_corpus(const std::filesystem::path& folder);

// The same for the real-shaped corpus, whose archives are made as other tools make them: by
// Python's zipfile (zlib level 6, or the method that its ArchiveSpec names).
std::vector<std::filesystem::path> ensure_real_shaped_corpus(const std::filesystem::path& folder);

}  // namespace quenwick::bench
