#pragma once

#include <filesystem>
#include <optional>

#include "cleaning/archive/mission_archive.hpp"
#include "cleaning/text/mission_text.hpp"
#include "run/run_loop.hpp"
#include "run/run_mode.hpp"
#include "run/run_view.hpp"
#include "run/view_run.hpp"

namespace quenwick {

// The cleaning run's words: "Starting processing of N file(s)...", "Processing: a.miz", ...
extern const RunWords cleaning_words;

// The cleaning of one archive as a run's call: process_mission's status, told apart.
ArchiveCall cleaning_call(TargetMods target_mods, CleaningOptions options = {});

// Cleanings side by side on every core, within the memory they may take together.
SideBySide cleaning_side_by_side();

// What a cleaning run is asked to do, read from the window once as it starts.
struct CleaningInputs {
    std::filesystem::path path;
    RunMode mode = RunMode::radical;
    TargetMods target_mods;  // Targeted: the mods named
};

// The run's start (see begin_run), then the mode and, for a Targeted run, the mods named; none
// when the path names nothing.
std::optional<CleaningInputs> read_cleaning_inputs(LiveView& view);

// One whole cleaning run, on the calling (worker) thread, through the view. Never throws.
void run_cleaning(RunView& view);

}  // namespace quenwick
