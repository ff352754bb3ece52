#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "run/live_view.hpp"
#include "run/run_loop.hpp"

namespace quenwick {

// The words of one kind of run through a view, as in the cleaning run's
//   "No valid .miz files found."
//   "Starting processing of 3 file(s)...", "Processing: a.miz",
//   "--- Process completed ---", "Processing finished successfully.",
//   "Processing finished with errors: 1 of 3 file(s) could not be cleaned. See the log.",
//   "--- Process stopped ---", "Processing stopped after 1 of 3 file(s).",
//   "Processing stopped after 2 of 3 file(s); 1 could not be cleaned. See the log."
struct RunWords {
    std::string_view nothing_found;  // "No valid .miz files found."
    std::string_view starting;       // "processing"
    std::string_view announce;       // "Processing: "
    std::string_view run;            // "Process"
    std::string_view notice;         // "Processing"
    std::string_view unit;           // "file(s)"
    std::string_view not_done;       // "cleaned"
    // The archive that a listed path stands for, whose name is announced (the restore lists
    // backups); none: the path itself.
    std::filesystem::path (*archive_of)(const std::filesystem::path&) = nullptr;
};

// Whether a run starts with an empty log: a scan, which writes none, leaves the last run's.
enum class LogAtStart { cleared, kept };

// How a notice of failures ends: the window's log names them. A console, whose output is the
// log, leaves it off.
inline constexpr std::string_view see_the_log = " See the log.";

// The start every run of the window's path field makes: the path text read, the notice
// "Error" / "The specified path does not exist." when it names nothing (then nothing), else
// Start disabled and the log cleared (unless kept), and the path.
std::optional<std::filesystem::path> begin_run(LiveView& view,
                                               LogAtStart log = LogAtStart::cleared);

// A listing's archives, or the run's failure "Error: Cannot list the folder ..." thrown.
std::vector<std::filesystem::path> listed_or_thrown(
    const std::filesystem::path& path,
    std::vector<std::filesystem::path> (*list)(const std::filesystem::path&, std::error_code&));

// A run through the report from its archives on, in the words given, told as events (see
// RunEvents) that become the report's calls in one place. An archive listed again (the same file,
// see distinct_files) is passed over with a line that says so, before the rest; the counts are of
// the others. With no archive: the nothing_found line and Start back. Otherwise the progress
// maximum, the starting line and a blank one; per archive its announcing line, the call, "-> "
// and the status and a blank line, the progress value and a flush; a stop asked for before each
// archive is started; and the ending: the closing line, Start back, and the notice of success,
// of failures, or of the stop. Archives side by side change none of the calls nor their order.
RunTally run_over_archives(LiveReport& report, const RunWords& words,
                           const std::vector<std::filesystem::path>& archives,
                           const ArchiveCall& call, const SideBySide& side = {});

// Runs the steps through a LiveView of the view. A view that has gone ends them quietly;
// whatever else they throw is the run's failure, logged and shown, with Start back. Never
// throws.
void run_in_view(RunView& view, const std::function<void(LiveView&)>& steps);

// The same for a report that is no window (a console): no inputs, no Start.
void run_in_report(RunReport& report, const std::function<void(LiveReport&)>& steps);

}  // namespace quenwick
