#include "cleaning/archive/archive_extraction.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cleaning/archive/archive_file.hpp"
#include "cleaning/archive/entry_names.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/mission_file.hpp"
#include "cleaning/archive/work_from_both_ends.hpp"
#include "platform/ascii_case.hpp"
#include "platform/folder_creation.hpp"
#include "platform/path_status.hpp"
#include "platform/utf8_path.hpp"
#include "zip/file_handle.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Below this much data in all, a second thread does not pay off.
constexpr std::uint64_t parallel_size = std::uint64_t{1} << 20;

// Through the platform: paths inside the working directory may pass 260 characters.
void make_folders(const fs::path& folder) {
    std::error_code code;
    create_folders(folder, code);
    if (code) fail("cannot create the folder " + quoted(folder), code);
}

// Where the entry lands, relative to the working directory. A directory entry that names the
// working directory itself ("./", as some archivers write the root folder) is empty: it names a
// folder that is already there.
fs::path relative_target(const zip::FileHeader& file, const fs::path& archive,
                         const PlatformRules& rules) {
    const auto relative = entry_path(file.raw_name, file.utf8(), rules);
    if (!relative && file.is_directory() &&
        file.raw_name.find_first_not_of("./") == std::string::npos &&
        file.raw_name.find("..") == std::string::npos) {
        return {};
    }
    if (!relative) {
        fail("cannot extract entry '" + file.name + "' of " + quoted(archive),
             "its name has no file or folder name in it");
    }
    return *relative;
}

// Where an entry's data went.
enum class Kept : char { in_file, stand_in, in_memory };

// The target made or left empty, as if it had been extracted from an empty entry. An empty file
// already there is left as it is.
void make_empty(const fs::path& target) {
    std::error_code code;  // set for a folder or nothing there
    if (path_file_size(target, code) == 0 && !code) return;
    errno = 0;
    zip::FileHandle out(target, "wb");
    if (!out.is_open() || !out.close()) fail("cannot create " + quoted(target), errno_error());
}

// The room to reserve for an entry's data in memory: its declared size, unless its compressed
// data could not give that much (Deflate's largest ratio is 1032), as a damaged header may claim.
std::size_t room_for(const zip::FileHeader& file) {
    const std::uint64_t plausible = file.compressed_size > (UINT64_MAX - 1024) / 1032
                                        ? UINT64_MAX
                                        : file.compressed_size * 1032 + 1024;
    return static_cast<std::size_t>(std::min(file.uncompressed_size, plausible));
}

// A stored entry whose bytes the rebuild can read from the archive as they stand.
bool stored_as_it_stands(const zip::FileHeader& file) {
    return file.method == zip::method_store && file.compressed_size == file.uncompressed_size;
}

// Extracts one entry. With memory, its bytes go there, and its file is left empty; with
// options.leave_held_data_unwritten, an entry that decodes as one whole Deflate stream, or a
// stored one, is only decoded and checked, and its file left empty. With buffers, the extraction
// may run beside the reader's own.
Kept extract_one(const zip::Reader& reader, const zip::FileHeader& file, const fs::path& target,
                 ExtractionOptions options, std::string* memory,
                 zip::ThreadBuffers* buffers = nullptr) {
    if (file.is_directory()) {
        make_folders(target);
        return Kept::in_file;
    }
    make_folders(target.parent_path());
    if (memory != nullptr) {
        *memory = mission_buffer(room_for(file));
        reader.extract_into(file, *memory, buffers);
        make_empty(target);
        return Kept::in_memory;
    }
    if (options.leave_held_data_unwritten &&
        (file.method == zip::method_deflate || stored_as_it_stands(file))) {
        const zip::Extraction found =
            buffers != nullptr ? reader.verify_concurrently(file, *buffers) : reader.verify(file);
        if (found.exact || file.method == zip::method_store) {
            make_empty(target);
            return Kept::stand_in;
        }
    }
    if (buffers != nullptr) {
        reader.extract_to_file_concurrently(file, target, *buffers);
    } else {
        reader.extract_to_file(file, target);
    }
    return Kept::in_file;
}

// The top-level entry `mission` (the last, if there are several), kept in memory; none when
// there is none.
std::optional<std::size_t> mission_entry(const std::vector<zip::FileHeader>& files,
                                         const std::vector<fs::path>& relatives,
                                         const std::vector<char>& carried) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < relatives.size(); ++i) {
        if (!files[i].is_directory() && !carried[i] && relatives[i] == fs::path("mission")) {
            found = i;
        }
    }
    return found;
}

// Whether extracting the entries in any order gives what extracting them in turn gives: no two
// land on the same file, and no file stands where another entry or one of its folders goes,
// however the file system compares names. Only names of plain ASCII are compared (without regard
// to case), since case-blind file systems also match other letters that differ.
bool order_free(const std::vector<zip::FileHeader>& files, const std::vector<fs::path>& relatives) {
    std::set<std::string> file_paths;
    std::set<std::string> folder_paths;  // directory entries and every folder above an entry
    for (std::size_t i = 0; i < relatives.size(); ++i) {
        const std::string name = path_to_utf8(relatives[i]);
        if (!std::all_of(name.begin(), name.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return false;
        }
        if (name.empty()) continue;  // the working directory itself
        if (files[i].is_directory()) {
            folder_paths.insert(ascii_lower(name));
        } else if (!file_paths.insert(ascii_lower(name)).second) {
            return false;
        }
        for (fs::path p = relatives[i].parent_path(); !p.empty(); p = p.parent_path()) {
            if (!folder_paths.insert(ascii_lower(path_to_utf8(p))).second) break;
        }
    }
    return std::none_of(file_paths.begin(), file_paths.end(),
                        [&](const std::string& file) { return folder_paths.count(file) != 0; });
}

// Two threads pay off when there are two cores and enough data to share between them.
bool worth_two_threads(const std::vector<zip::FileHeader>& files) {
    if (std::thread::hardware_concurrency() < 2 || files.size() < 2) return false;
    std::uint64_t total = 0;
    for (const zip::FileHeader& file : files) {
        total += std::min(file.uncompressed_size, parallel_size);
        if (total >= parallel_size) return true;
    }
    return false;
}

// Creates the files and folders of the entries in the archive's order, so that the folder lists
// the files where extracting in turn puts them, whichever thread fills them. Only a head start:
// what cannot be created here fails at its turn, with its own message. An empty file made here is
// filled without being truncated.
void create_in_order(const std::vector<zip::FileHeader>& files,
                     const std::vector<fs::path>& relatives, const fs::path& folder) noexcept {
    try {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const fs::path target = folder / relatives[i];
            std::error_code ignored;
            if (files[i].is_directory()) {
                create_folders(target, ignored);
            } else if (!fs::exists(path_link_status(target, ignored))) {
                create_folders(target.parent_path(), ignored);
                zip::FileHandle(target, "wb").close();
            }
        }
    } catch (...) {  // out of memory: the entries are created at their turns
    }
}

// A name for the folder of carried entries that no other entry's first component takes, in any
// case.
std::string carried_folder_name(const std::vector<fs::path>& relatives) {
    std::set<std::string> taken;
    for (const fs::path& relative : relatives) {
        if (!relative.empty()) taken.insert(ascii_lower(path_to_utf8(*relative.begin())));
    }
    std::string name = "carried";
    for (int n = 2; taken.count(name) != 0; ++n) name = "carried-" + std::to_string(n);
    return name;
}

// Notes which files stand in for data held elsewhere, by the files' identities once every entry is
// extracted: of entries that landed on one file, however the file system matched their names,
// the last one decides what the file holds.
void note_stand_ins(const zip::Reader& reader, const fs::path& folder,
                    const std::vector<fs::path>& relatives, const std::vector<Kept>& kept,
                    std::string mission_bytes, ExtractedEntries& found) {
    const std::vector<zip::FileHeader>& files = reader.files();
    std::map<FileKey, std::size_t> last;
    std::vector<FileIdentity> identities(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].is_directory()) continue;
        const fs::path target = folder / relatives[i];
        try {
            identities[i] = identity_of(target);
        } catch (const std::system_error& e) {
            fail("cannot read " + quoted(target), e.code());
        }
        last[identities[i].key()] = i;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].is_directory()) continue;
        const fs::path target = folder / relatives[i];
        if (kept[i] == Kept::in_file) continue;
        const auto at = last.find(identities[i].key());
        if (at == last.end() || at->second != i) continue;  // a later entry took the file
        if (identities[i].size != 0) {
            fail("cannot extract entry '" + files[i].name + "'",
                 "its working file " + quoted(target) + " was written by something else");
        }
        if (kept[i] == Kept::in_memory) {
            found.stand_ins.hold(identities[i], std::move(mission_bytes));
        } else {
            found.stand_ins.add_entry(identities[i], i);
        }
    }
}

}  // namespace

ExtractedEntries extract_archive(const zip::Reader& reader, const fs::path& archive,
                                 const fs::path& folder, const PlatformRules& rules,
                                 ExtractionOptions options) {
    const std::vector<zip::FileHeader>& files = reader.files();

    // Every name is mapped first; a name without a path fails the extraction at its turn.
    std::vector<fs::path> relatives;
    std::vector<char> carried(files.size(), 0);
    bool unnamed = false;
    for (std::size_t i = 0; i < files.size() && !unnamed; ++i) {
        try {
            fs::path relative = relative_target(files[i], archive, rules);
            if (reaches_a_device(relative, rules)) {
                // A folder of a device's name is never made; a file is carried (see below).
                carried[i] = !files[i].is_directory();
                relative.clear();
            }
            relatives.push_back(std::move(relative));
        } catch (const FileFailure&) {
            unnamed = true;
        }
    }
    ExtractedEntries found;
    if (std::find(carried.begin(), carried.end(), 1) != carried.end()) {
        found.carried_folder = folder / path_from_utf8(carried_folder_name(relatives));
        for (std::size_t i = 0; i < relatives.size(); ++i) {
            if (carried[i]) relatives[i] = found.carried_folder.filename() / std::to_string(i);
        }
    }

    const std::optional<std::size_t> mission = options.leave_held_data_unwritten && !unnamed
                                                   ? mission_entry(files, relatives, carried)
                                                   : std::nullopt;
    std::string mission_bytes;
    const auto memory_of = [&](std::size_t i) { return i == mission ? &mission_bytes : nullptr; };
    std::vector<Kept> kept(files.size(), Kept::in_file);
    if (!unnamed && worth_two_threads(files) && order_free(files, relatives)) {
        // Every file is there before any is filled; this thread fills them from the front, a
        // second one, with buffers of its own, from the back.
        create_in_order(files, relatives, folder);
        zip::ThreadBuffers second_buffers;
        work_from_both_ends(files.size(), [&](std::size_t i, bool second) {
            kept[i] = extract_one(reader, files[i], folder / relatives[i], options, memory_of(i),
                                  second ? &second_buffers : nullptr);
        });
    } else {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const fs::path relative =
                i < relatives.size() ? relatives[i] : relative_target(files[i], archive, rules);
            kept[i] = extract_one(reader, files[i], folder / relative, options, memory_of(i));
        }
    }
    if (options.leave_held_data_unwritten) {
        note_stand_ins(reader, folder, relatives, kept, std::move(mission_bytes), found);
    }
    // The carried entries' names: of two of one name, the later one is archived.
    std::vector<std::string> carried_names(files.size());
    std::map<std::string, std::size_t> last_carried;  // name -> the last entry of that name
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (carried[i]) {
            carried_names[i] =
                archived_name(*entry_path(files[i].raw_name, files[i].utf8(), rules));
            last_carried[carried_names[i]] = i;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (carried[i] && last_carried[carried_names[i]] == i) {
            found.carried.push_back({carried_names[i], folder / relatives[i]});
        }
    }
    return found;
}

std::optional<std::string> take_stand_in_bytes(const fs::path& file, ExtractedEntries& extracted,
                                               const zip::Reader& reader) {
    const FileIdentity identity = identity_of(file);
    if (std::optional<std::string> held = extracted.stand_ins.take_held(identity)) return held;
    const std::optional<std::size_t> index = extracted.stand_ins.entry_for(identity);
    if (!index) return std::nullopt;
    // An entry whose name the file system took for this file's, after the one expected there.
    const zip::FileHeader& entry = reader.files().at(*index);
    std::string bytes = mission_buffer(room_for(entry));
    reader.extract_into(entry, bytes);
    return bytes;
}

void extract_archive(const fs::path& archive, const fs::path& folder, const PlatformRules& rules) {
    std::optional<ArchiveFile> file;
    try {
        file.emplace(archive);
    } catch (const std::system_error& e) {
        fail("cannot open " + quoted(archive), e.code());
    }
    const zip::Reader reader(*file, path_to_utf8(archive.filename()));
    extract_archive(reader, archive, folder, rules);
}

}  // namespace quenwick
