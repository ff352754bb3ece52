#include "run/cleaning_run.hpp"

#include <climits>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cleaning/archive/mission_archive.hpp"
#include "cleaning/text/mission_text.hpp"
#include "cleaning/text/white_space.hpp"
#include "platform/utf8_path.hpp"
#include "run/archive_list.hpp"
#include "run/live_view.hpp"
#include "run/mod_list.hpp"
#include "run/run_failure.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr int targeted_mode = 2;

std::string_view strip_double_quotes(std::string_view text) {
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of('"') - first + 1);
}

bool path_exists(std::string_view path_text) {
    // A NUL would cut the name short at the system call and name some other file.
    if (path_text.empty() || path_text.find('\0') != std::string_view::npos) return false;
    std::error_code error;
    return fs::exists(path_from_utf8(path_text), error);
}

int clamp_to_int(std::size_t value) {
    return value > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

bool is_failure(std::string_view status) { return status.starts_with("Error: "); }

// The run's last words: how it ended, Start back, and the notice that says so.
void report_end(LiveView& view, std::size_t handled, std::size_t failed, std::size_t count,
                bool stopped) {
    if (stopped) {
        view.log("--- Process stopped ---");
        view.enable_start();
        view.show_info("Stopped", "Processing stopped after " + std::to_string(handled) + " of " +
                                      std::to_string(count) + " file(s).");
        return;
    }
    view.log("--- Process completed ---");
    view.enable_start();
    if (failed == 0) {
        view.show_info("Finished", "Processing finished successfully.");
    } else {
        // A run with failures never reads as a success.
        view.show_error("Finished", "Processing finished with errors: " + std::to_string(failed) +
                                        " of " + std::to_string(count) +
                                        " file(s) could not be cleaned. See the log.");
    }
}

void run_steps(LiveView& view) {
    const std::string path_text(strip_double_quotes(view.read_path_text()));
    if (!path_exists(path_text)) {
        view.show_error("Error", "The specified path does not exist.");
        return;
    }
    const fs::path path = path_from_utf8(path_text);

    view.disable_start();
    view.clear_log();

    TargetMods target_mods;
    if (view.read_mode() == targeted_mode) target_mods = split_mod_list(view.read_mod_list_text());

    std::error_code listing_error;
    const std::vector<fs::path> files_to_process = list_archives(path, listing_error);
    if (listing_error) {
        const std::string reason(trim_white_space(listing_error.message()));
        throw RunFailure("Error: Cannot list the folder '" + path_to_utf8(path) + "': " + reason);
    }
    if (files_to_process.empty()) {
        view.log("No valid .miz files found.");
        view.enable_start();
        return;
    }

    const std::size_t count = files_to_process.size();
    view.set_progress_maximum(clamp_to_int(count));
    view.log("Starting processing of " + std::to_string(count) + " file(s)...\n");
    std::size_t handled = 0;
    std::size_t failed = 0;
    // A stop is taken between archives only: the archive in hand is always finished.
    while (handled < count && !view.stop_requested()) {
        const fs::path& archive = files_to_process[handled];
        view.log("Processing: " + path_to_utf8(archive.filename()));
        const std::string status = process_mission(archive, target_mods);
        if (is_failure(status)) ++failed;
        ++handled;
        view.log("-> " + status + "\n");
        view.set_progress_value(clamp_to_int(handled));
        view.flush_display();
    }
    report_end(view, handled, failed, count, handled < count);
}

}  // namespace

void run_cleaning(RunView& view) {
    try {
        LiveView live(view);
        run_steps(live);
    } catch (const ViewGone&) {
        // Nobody is left to tell; the archive in hand was finished before the view was asked.
    } catch (const RunFailure& e) {
        report_run_failure(view, e.what());
    } catch (const std::exception& e) {
        report_run_failure(view, std::string("Error: ") + e.what());
    } catch (...) {
        report_run_failure(view, "Error: Unexpected failure.");
    }
}

}  // namespace quenwick
