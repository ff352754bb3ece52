#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cleaning/archive/cleaning_steps.hpp"
#include "cleaning/archive/kept_buffers.hpp"
#include "cleaning/archive/leftover_sweeps.hpp"
#include "cleaning/text/mission_text.hpp"
#include "platform/platform_rules.hpp"

namespace quenwick {

// Cleans one mission archive in place: backup first, then every entry read into memory and
// checked, the text edit, and a rebuild when the text changed. Nothing but the backup, the new
// archive and its temporary file beside the archive is written. Returns the archive's status line;
// every failure is "Error: " and what failed on which file. Never throws. The steps (lock,
// leftovers, open, backup, extract, edit, rebuild) are told to the observer as they begin and end.
std::string process_mission(const std::filesystem::path& miz_path, const TargetMods& target_mods);
std::string process_mission(const std::filesystem::path& miz_path, const TargetMods& target_mods,
                            const PlatformRules& rules, CleaningObserver* observer = nullptr);

// How one cleaning goes. A dry run takes the same steps up to the edit, and so finds the same
// status, but writes nothing anywhere: no lock, no sweep of leftovers, no backup and no rebuild. A
// cleaning beside others is given the run's gate, where it waits for its memory once its backup is
// copied. A cleaning in a run of many is given the run's record of swept folders, so that each
// folder is swept for leftovers once in the run. A cleaning given on_required_mods tells it the
// mods the mission requires as it read them (list_required_mods' names), before the edit, on the
// cleaning's thread. A cleaning given the run's kept buffers reads into those that earlier
// cleanings gave back, and gives back its own.
struct CleaningOptions {
    bool dry_run = false;
    // An archive up to this size is read once, whole, into memory, as its backup is copied; its
    // entries are read from there. A larger one is read through the open file as needed. Beside
    // other cleanings the gate may set a smaller size (CleaningGate::largest_held_before_turn).
    std::uint64_t largest_read_whole = std::uint64_t{64} << 20;
    CleaningGate* gate = nullptr;
    LeftoverSweeps* sweeps = nullptr;
    // Where the large buffers come from and go back to, for the next cleaning of the run.
    KeptBuffers* buffers = nullptr;
    std::function<void(const std::vector<std::string>&)> on_required_mods{};
};

// What one cleaning came to: the status line, whether it is a failure, and whether the archive
// was rebuilt (in a dry run: would have been).
struct MissionOutcome {
    std::string status;
    bool failed = false;
    bool rebuilt = false;
};

// process_mission with its outcome told apart. Never throws.
MissionOutcome clean_mission_archive(const std::filesystem::path& miz_path,
                                     const TargetMods& target_mods, const PlatformRules& rules,
                                     CleaningOptions options = {},
                                     CleaningObserver* observer = nullptr);

}  // namespace quenwick
