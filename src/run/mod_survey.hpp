#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cleaning/archive/required_mods.hpp"

namespace quenwick {

// One archive of a survey and what list_required_mods found in it.
struct ArchiveMods {
    std::filesystem::path archive;
    RequiredMods mods;  // mods.status is empty when the archive was read
};

// A mod and the number of the survey's archives that require it.
struct ModTotal {
    std::string name;
    std::size_t archives = 0;
};

struct ModSurvey {
    std::vector<ArchiveMods> archives;  // in the order a cleaning run takes them
    std::vector<ModTotal> totals;       // every mod found, sorted by mod_name_less
    std::string status;    // empty, or "Error: Cannot list the folder '<path>': <reason>"
    bool stopped = false;  // the progress callback asked to stop; `archives` holds those read

    // The archives that could not be read (their status is not empty).
    std::size_t failed() const;
};

// Called before each archive is read, with the number read so far, the number of archives and
// the one about to be read, and once more at the end with (total, total, empty path); returning
// false before an archive stops the survey there.
using SurveyProgress =
    std::function<bool(std::size_t read, std::size_t total, const std::filesystem::path& next)>;

// Reads the mods that every archive a cleaning run would take for `path` requires (a file or a
// folder, chosen by list_archives), and counts each mod's archives. Nothing is written. Runs on
// the calling thread; throws only std::bad_alloc and what the progress callback throws.
ModSurvey survey_required_mods(const std::filesystem::path& path,
                               const SurveyProgress& progress = {});

// The same over archives already listed, in their order.
ModSurvey survey_archives(const std::vector<std::filesystem::path>& files,
                          const SurveyProgress& progress = {});

// The totals of the given archives' mods: a mod's count is the number of archives that list it.
std::vector<ModTotal> count_mods(const std::vector<ArchiveMods>& archives);

// The order mods are shown in: without regard to ASCII case, then by their exact bytes, so that
// names that differ only in case keep one fixed order.
bool mod_name_less(const std::string& a, const std::string& b);

}  // namespace quenwick
