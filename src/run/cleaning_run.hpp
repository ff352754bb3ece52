#pragma once

#include "cleaning/archive/mission_archive.hpp"
#include "cleaning/text/mission_text.hpp"
#include "run/run_loop.hpp"
#include "run/run_view.hpp"
#include "run/view_run.hpp"

namespace quenwick {

// The cleaning run's words: "Starting processing of N file(s)...", "Processing: a.miz", ...
extern const RunWords cleaning_words;

// The cleaning of one archive as a run's call: process_mission's status, told apart.
ArchiveCall cleaning_call(TargetMods target_mods, CleaningOptions options = {});

// Cleanings side by side on every core, within the memory they may take together.
SideBySide cleaning_side_by_side();

// One whole cleaning run, on the calling (worker) thread, through the view. Never throws.
void run_cleaning(RunView& view);

}  // namespace quenwick
