#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_rules.hpp"
#include "zip/zip_format.hpp"

namespace quenwick {

// One entry of the rebuilt archive.
struct PlannedEntry {
    std::string name;    // the components entry_path gives, joined by "/"
    std::size_t source;  // the entry of the archive read whose data it holds
};

// The rebuilt archive as the archive read's central directory gives it, without anything written.
// Each entry's name is read as extraction reads it (entry_path); directory entries make folders,
// file entries make their folders and a file, and a later entry of a name already given (the same
// text, compared exactly on every platform) gives that file its data in its place. The entries
// stand in the order of a walk of that tree: the files of a folder, then its subfolders, each in
// the order it first appeared in the archive, recursively.
struct ArchivePlan {
    std::vector<PlannedEntry> entries;
    // The entry of `entries` that is the top-level `mission`, named exactly so.
    std::optional<std::size_t> mission;
    // Whether each entry of the archive read holds the data of an entry of the plan (a directory
    // entry, or one that a later entry of its name replaced, does not).
    std::vector<char> kept;
    // The first entry of the archive read that the plan cannot hold (its name has no component, or
    // a file stands where its folder goes, or a folder where it is a file), and why, in the words
    // after "Error: ". The plan holds the entries before it; the cleaning reports this failure
    // once those have been read without one of their own.
    std::optional<std::size_t> failed_at;
    std::string failure;
};

// archive is the path for messages.
ArchivePlan plan_archive(const std::vector<zip::FileHeader>& files,
                         const std::filesystem::path& archive, const PlatformRules& rules);

}  // namespace quenwick
