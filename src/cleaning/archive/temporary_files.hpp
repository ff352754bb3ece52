#pragma once

#include <filesystem>
#include <string>

namespace quenwick {

// The names of the files that a cleaning makes for a while beside an archive carry the id of the
// process that made them, so that what a killed process left can be told from what a live one
// is using.

// A name in target's folder for a new file that is to replace target: target's own name, cut
// short where needed so that the whole stays within the file system's name limit, then
// ".quenwick-<process id>-<unique>". It never ends in ".miz".
std::filesystem::path temporary_name_beside(const std::filesystem::path& target,
                                            const std::string& unique);

// Removes the temporary files in folder (empty: the current folder) that processes which are no
// longer running left behind. Best effort: what cannot be removed stays.
void remove_leftover_files(const std::filesystem::path& folder);

}  // namespace quenwick
