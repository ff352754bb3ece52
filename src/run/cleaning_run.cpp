#include "run/cleaning_run.hpp"

#include <climits>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cleaning/mission_archive.hpp"
#include "cleaning/mission_text.hpp"
#include "cleaning/utf8_path.hpp"
#include "cleaning/white_space.hpp"
#include "run/archive_list.hpp"
#include "run/mod_list.hpp"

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

// Ends a run that failed as a whole. Each call is tried on its own, so that a view which itself
// throws still gets Start back.
void report_run_failure(RunView& view, const std::string& message) noexcept {
    try {
        if (view.closed()) return;
    } catch (...) {
    }
    try {
        view.log(message);
    } catch (...) {
    }
    try {
        view.show_error("Error", message);
    } catch (...) {
    }
    try {
        view.enable_start();
    } catch (...) {
    }
}

void run_steps(RunView& view) {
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
        report_run_failure(view,
                           "Error: Cannot list the folder '" + path_to_utf8(path) + "': " + reason);
        return;
    }
    if (files_to_process.empty()) {
        view.log("No valid .miz files found.");
        view.enable_start();
        return;
    }

    const std::size_t count = files_to_process.size();
    view.set_progress_maximum(clamp_to_int(count));
    view.log("Starting processing of " + std::to_string(count) + " file(s)...\n");
    for (std::size_t i = 0; i < count; ++i) {
        // A closed window takes no further archive; the one in hand was finished in full.
        if (view.closed()) return;
        const fs::path& archive = files_to_process[i];
        view.log("Processing: " + path_to_utf8(archive.filename()));
        const std::string status = process_mission(archive, target_mods);
        view.log("-> " + status + "\n");
        view.set_progress_value(clamp_to_int(i + 1));
        view.flush_display();
    }
    if (view.closed()) return;

    view.log("--- Process completed ---");
    view.enable_start();
    view.show_info("Finished", "Processing finished successfully.");
}

}  // namespace

void run_cleaning(RunView& view) {
    try {
        run_steps(view);
    } catch (const std::exception& e) {
        report_run_failure(view, std::string("Error: ") + e.what());
    } catch (...) {
        report_run_failure(view, "Error: Unexpected failure.");
    }
}

}  // namespace quenwick
