/*
 * Drops repeated mentions of one file from a run's list, and words the log line for each mention
 * dropped. Keys are gathered for every path before any are compared: each path's own file key and,
 * given archive_of, the key of the file it stands for. A later path is a repeat when any of its
 * keys was already seen, and it is paired with the earliest such mention.
 */
#include "run/distinct_files.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "platform/native_file.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

DistinctFiles distinct_files(const std::vector<fs::path>& listed,
                             fs::path (*archive_of)(const fs::path&)) {
    // Every key is taken first: handling the first mention may replace the file.
    std::vector<std::vector<FileKey>> keys(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (const auto own = key_of(listed[i])) keys[i].push_back(*own);
        if (archive_of != nullptr) {
            if (const auto stood_for = key_of(archive_of(listed[i]))) {
                keys[i].push_back(*stood_for);
            }
        }
    }
    DistinctFiles distinct;
    std::map<FileKey, std::size_t> seen;  // each file with its first mention
    for (std::size_t i = 0; i < listed.size(); ++i) {
        std::optional<std::size_t> earlier;
        for (const FileKey& key : keys[i]) {
            const auto known = seen.find(key);
            // When two keys match different mentions, the smaller index wins: if the own key was
            // seen at 3 and the archive's key at 1, the path is paired with mention 1.
            if (known != seen.end() && (!earlier || known->second < *earlier)) {
                earlier = known->second;
            }
        }
        if (earlier) {
            distinct.repeats.push_back({listed[i], listed[*earlier]});
            continue;
        }
        // emplace never overwrites, so each key keeps its first mention.
        for (const FileKey& key : keys[i]) seen.emplace(key, i);
        distinct.paths.push_back(listed[i]);
    }
    return distinct;
}

std::string repeat_line(const DistinctFiles::Repeat& repeat) {
    const bool one_folder = repeat.path.parent_path() == repeat.earlier.parent_path();
    const auto shown = [one_folder](const fs::path& path) {
        return "'" + path_to_utf8(one_folder ? path.filename() : path) + "'";
    };
    return "Passed over: " + shown(repeat.path) + " is the same file as " + shown(repeat.earlier) +
           ", earlier in this run.";
}

}  // namespace quenwick
