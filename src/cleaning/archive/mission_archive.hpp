#pragma once

#include <filesystem>
#include <string>

#include "cleaning/archive/cleaning_steps.hpp"
#include "cleaning/text/mission_text.hpp"
#include "platform/platform_rules.hpp"

namespace quenwick {

// Cleans one mission archive in place: backup first, then extraction into a private working
// directory, the text edit, and a rebuild when the text changed. Returns the archive's status
// line; every failure is "Error: " and what failed on which file. Never throws. The steps
// (lock, leftovers, open, backup, extract, edit, rebuild, removal) are told to the observer as
// they begin and end.
std::string process_mission(const std::filesystem::path& miz_path, const TargetMods& target_mods);
std::string process_mission(const std::filesystem::path& miz_path, const TargetMods& target_mods,
                            const PlatformRules& rules, CleaningObserver* observer = nullptr);

}  // namespace quenwick
