#include "cleaning/archive_extraction.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cleaning/archive_file.hpp"
#include "cleaning/entry_names.hpp"
#include "cleaning/file_failure.hpp"
#include "cleaning/utf8_path.hpp"
#include "zip/file_handle.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Below this an entry is not worth a thread of its own.
constexpr std::uint64_t parallel_size = std::uint64_t{1} << 20;

void make_folders(const fs::path& folder) {
    std::error_code code;
    fs::create_directories(folder, code);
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

// True when the entry's file came from one whole Deflate stream (zip::Extraction::exact).
bool extract_one(const zip::Reader& reader, const zip::FileHeader& file, const fs::path& target) {
    if (file.is_directory()) {
        make_folders(target);
        return false;
    }
    make_folders(target.parent_path());
    return reader.extract_to_file(file, target).exact;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The largest file entry, when it can be extracted on a thread of its own with the same result
// as in turn: no other entry may land on its file or below it, however the file system compares
// names. Only names of plain ASCII are compared (without regard to case), since case-blind file
// systems also match other letters that differ.
std::optional<std::size_t> entry_for_a_thread(const std::vector<zip::FileHeader>& files,
                                              const std::vector<fs::path>& relatives) {
    if (std::thread::hardware_concurrency() < 2) return std::nullopt;
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].is_directory() && files[i].uncompressed_size >= parallel_size &&
            (!largest || files[i].uncompressed_size > files[*largest].uncompressed_size)) {
            largest = i;
        }
    }
    if (!largest) return std::nullopt;
    std::set<std::string> others;           // every other entry's path and every folder above one
    std::set<std::string> files_elsewhere;  // the paths of the other file entries
    for (std::size_t i = 0; i < relatives.size(); ++i) {
        const std::string name = path_to_utf8(relatives[i]);
        if (!std::all_of(name.begin(), name.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            return std::nullopt;
        }
        if (i == *largest) continue;
        if (!files[i].is_directory()) files_elsewhere.insert(ascii_lower(name));
        for (fs::path p = relatives[i]; !p.empty(); p = p.parent_path()) {
            if (!others.insert(ascii_lower(path_to_utf8(p))).second) break;
        }
    }
    // Nothing else lands on the entry or below it, and no other file stands where one of its
    // folders goes.
    if (others.count(ascii_lower(path_to_utf8(relatives[*largest]))) != 0) return std::nullopt;
    for (fs::path p = relatives[*largest].parent_path(); !p.empty(); p = p.parent_path()) {
        if (files_elsewhere.count(ascii_lower(path_to_utf8(p))) != 0) return std::nullopt;
    }
    return largest;
}

// Creates the files and folders of the entries up to and including last, in the archive's
// order, so that the folder lists the largest entry's file where extracting in turn puts it,
// although its own thread fills it. Only a head start: what cannot be created here fails at its
// turn, with its own message. An empty file made here is filled without being truncated.
void create_in_order(const std::vector<zip::FileHeader>& files,
                     const std::vector<fs::path>& relatives, const fs::path& folder,
                     std::size_t last) noexcept {
    try {
        for (std::size_t i = 0; i <= last; ++i) {
            const fs::path target = folder / relatives[i];
            std::error_code ignored;
            if (files[i].is_directory()) {
                fs::create_directories(target, ignored);
            } else if (!fs::exists(target, ignored)) {
                fs::create_directories(target.parent_path(), ignored);
                zip::FileHandle(target, "wb").close();
            }
        }
    } catch (...) {  // out of memory: the entries are created at their turns
    }
}

}  // namespace

ExactEntries extract_archive(const zip::Reader& reader, const fs::path& archive,
                             const fs::path& folder, const PlatformRules& rules) {
    const std::vector<zip::FileHeader>& files = reader.files();

    // Every name is mapped first; a name without a path fails the extraction at its turn.
    std::vector<fs::path> relatives;
    bool unnamed = false;
    for (std::size_t i = 0; i < files.size() && !unnamed; ++i) {
        try {
            relatives.push_back(relative_target(files[i], archive, rules));
        } catch (const FileFailure&) {
            unnamed = true;
        }
    }
    std::optional<std::size_t> apart =
        unnamed ? std::nullopt : entry_for_a_thread(files, relatives);

    // The largest entry (typically `mission`) is decompressed and written by a thread of its
    // own, through the same open file with buffers of its own, while this one extracts the
    // others in turn.
    std::exception_ptr apart_failure;
    std::vector<char> exact(files.size(), 0);
    std::thread worker;
    if (apart) {
        const fs::path target = folder / relatives[*apart];
        create_in_order(files, relatives, folder, *apart);
        try {
            make_folders(target.parent_path());
            worker = std::thread([&, target] {
                try {
                    exact[*apart] =
                        reader.extract_to_file_concurrently(files[*apart], target).exact;
                } catch (...) {
                    apart_failure = std::current_exception();
                }
            });
        } catch (const std::exception&) {
            apart.reset();  // no folder or no thread to spare: it goes in turn
        }
    }
    std::exception_ptr failure;
    std::size_t failed_at = files.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (apart && i == *apart) continue;
        try {
            const fs::path relative =
                i < relatives.size() ? relatives[i] : relative_target(files[i], archive, rules);
            exact[i] = extract_one(reader, files[i], folder / relative);
        } catch (...) {
            failure = std::current_exception();
            failed_at = i;
            break;
        }
    }
    if (worker.joinable()) worker.join();
    // The failure reported is the first in the archive's order, as if all went in turn.
    if (apart_failure && *apart < failed_at) std::rethrow_exception(apart_failure);
    if (failure) std::rethrow_exception(failure);
    // What each file holds in the end: a later entry of the same name overwrote an earlier one.
    ExactEntries found;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].is_directory()) continue;
        const fs::path target = folder / relatives[i];
        if (exact[i]) {
            found[target] = i;
        } else {
            found.erase(target);
        }
    }
    return found;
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
