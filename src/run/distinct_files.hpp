#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quenwick {

// A run's list with each file once. The same file can be named twice in one run: a path given
// twice, a folder and an archive in it, another spelling of the name where the system takes both
// for one, a hard or symbolic link beside it. Handled twice, the second pass would back up what
// the first one wrote.
struct DistinctFiles {
    // A later mention, passed over: the path listed and the earlier one it is the same file as.
    struct Repeat {
        std::filesystem::path path;
        std::filesystem::path earlier;
    };
    std::vector<std::filesystem::path> paths;  // the first mention of each file, in order
    std::vector<Repeat> repeats;
};

// The listed paths, each file kept at its first mention. A file is told by its identity (device
// and file number, links followed), taken for every path before anything is handled, since a
// cleaning puts a new file in its archive's place. A path stands for the file archive_of gives
// (none: itself), as a backup stands for its archive, and is the same as an earlier one when
// either file is. A path whose file cannot be looked at is kept: its handling says why.
DistinctFiles distinct_files(
    const std::vector<std::filesystem::path>& listed,
    std::filesystem::path (*archive_of)(const std::filesystem::path&) = nullptr);

// The log line of a mention passed over: "Passed over: 'A.MIZ' is the same file as 'a.miz',
// earlier in this run." Both are named by their file names when they stand in one folder, else by
// their paths as listed.
std::string repeat_line(const DistinctFiles::Repeat& repeat);

}  // namespace quenwick
