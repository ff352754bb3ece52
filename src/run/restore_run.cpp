#include "run/restore_run.hpp"

#include <climits>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/text/white_space.hpp"
#include "platform/utf8_path.hpp"
#include "run/backup_list.hpp"
#include "run/live_view.hpp"
#include "run/path_field.hpp"
#include "run/run_failure.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

int clamp_to_int(std::size_t value) {
    return value > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

void restore_steps(LiveView& view) {
    const std::optional<fs::path> path = existing_path(view.read_path_text());
    if (!path) {
        view.show_error("Error", "The specified path does not exist.");
        return;
    }

    view.disable_start();
    view.clear_log();

    std::error_code listing_error;
    const std::vector<fs::path> backups = list_backups(*path, listing_error);
    if (listing_error) {
        const std::string reason(trim_white_space(listing_error.message()));
        throw RunFailure("Error: Cannot list the folder '" + path_to_utf8(*path) + "': " + reason);
    }
    if (backups.empty()) {
        view.log("No .miz.backup files found.");
        view.enable_start();
        return;
    }

    const std::size_t count = backups.size();
    std::size_t failed = 0;
    view.set_progress_maximum(clamp_to_int(count));
    view.log("Starting restore of " + std::to_string(count) + " archive(s)...\n");
    std::size_t handled = 0;
    // A stop is taken between archives only: the archive in hand is always finished.
    while (handled < count && !view.stop_requested()) {
        const fs::path& backup = backups[handled];
        view.log("Restoring: " + path_to_utf8(archive_of_backup(backup).filename()));
        const std::string status = restore_backup(backup);
        if (status.starts_with("Error: ")) ++failed;
        ++handled;
        view.log("-> " + status + "\n");
        view.set_progress_value(clamp_to_int(handled));
        view.flush_display();
    }

    if (handled < count) {
        view.log("--- Restore stopped ---");
        view.enable_start();
        view.show_info("Stopped", "Restore stopped after " + std::to_string(handled) + " of " +
                                      std::to_string(count) + " archive(s).");
        return;
    }
    view.log("--- Restore completed ---");
    view.enable_start();
    if (failed == 0) {
        view.show_info("Finished", "Restore finished successfully.");
    } else {
        view.show_error("Finished", "Restore finished with errors: " + std::to_string(failed) +
                                        " of " + std::to_string(count) +
                                        " archive(s) could not be restored. See the log.");
    }
}

}  // namespace

void run_restore(RunView& view) {
    try {
        LiveView live(view);
        restore_steps(live);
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
