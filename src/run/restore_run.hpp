#pragma once

#include <filesystem>

#include "run/archive_outcome.hpp"
#include "run/run_view.hpp"
#include "run/view_run.hpp"

namespace quenwick {

// The restore run's words: "Starting restore of N archive(s)...", "Restoring: a.miz", ...
extern const RunWords restore_words;

// One backup put back as a run's call: restore_backup's status, told apart.
ArchiveOutcome restore_outcome(const std::filesystem::path& backup);

// Each archive put back as it was first found, from what list_first_originals gives: its first
// original ("X.miz.original", restore_original) where there is one, otherwise its backup
// (restore_backup), each status saying which. The words differ only in "No .miz.original or
// .miz.backup files found.", and the announced archive is the copy's.
extern const RunWords original_restore_words;
ArchiveOutcome original_restore_outcome(const std::filesystem::path& copy);

// One whole restore run, on the calling (worker) thread, through the view: the backups that
// list_backups finds for the path field's path are put back one by one with restore_backup.
// The calls, in order:
//   read_path_text; a path that does not exist ends the run with the error notice
//     "Error" / "The specified path does not exist.";
//   disable_start, clear_log; when nothing is to be restored, the log line
//     "No .miz.backup files found." and enable_start;
//   set_progress_maximum N, the log line "Starting restore of N archive(s)...\n";
//   for each backup: "Restoring: a.miz", "-> " + restore_backup's status + "\n",
//     set_progress_value i, flush_display;
//   "--- Restore completed ---", enable_start, and the notice: "Finished" /
//     "Restore finished successfully." when every archive came back, otherwise the error notice
//     "Finished" / "Restore finished with errors: K of N archive(s) could not be restored. See
//     the log.".
// A listing that fails logs and shows "Error: Cannot list the folder '<path>': <reason>" and
// enables Start. A view that has closed ends the run at its next call; the archive in hand is
// finished first.
// A stop asked for (stop_requested) is taken between archives: "--- Restore stopped ---",
// enable_start, and the notice "Stopped" / "Restore stopped after i of N archive(s).".
// Never throws.
void run_restore(RunView& view);

// The same run over what list_first_originals finds for the path. Never throws.
void run_restore_originals(RunView& view);

}  // namespace quenwick
