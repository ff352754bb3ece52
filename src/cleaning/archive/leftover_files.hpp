#pragma once

#include <filesystem>
#include <string>

namespace quenwick {

// The names of the files and folders that a cleaning makes for a while carry the id of the
// process that made them, so that what a killed process left can be told from what a live one
// is using.

// A name in target's folder for a new file that is to replace target: target's own name, cut
// short where needed so that the whole stays within the file system's name limit, then
// ".quenwick-<process id>-<unique>". It never ends in ".miz".
std::filesystem::path temporary_name_beside(const std::filesystem::path& target,
                                            const std::string& unique);

// "quenwick-<process id>-": the start of a working folder's name.
std::string working_folder_prefix();

// Removes the temporary files in folder and the working folders in temporary_folder that
// processes which are no longer running left behind. Best effort: what cannot be removed stays.
void remove_leftovers(const std::filesystem::path& folder,
                      const std::filesystem::path& temporary_folder);

}  // namespace quenwick
