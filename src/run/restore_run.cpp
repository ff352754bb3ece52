/*
 * Defines the two restore runs. The plain one puts back each .miz.backup that list_backups finds.
 * The originals run uses list_first_originals and chooses restore_original or restore_backup by
 * each copy's extension. Both go through restore_listed, which gets the path from begin_run, lists
 * with listed_or_thrown and hands each item to run_over_archives with its words and outcome
 * function.
 */
#include "run/restore_run.hpp"

#include <filesystem>
#include <optional>
#include <vector>

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/first_original.hpp"
#include "platform/utf8_path.hpp"
#include "run/backup_list.hpp"
#include "run/view_run.hpp"

namespace quenwick {

namespace fs = std::filesystem;

const RunWords restore_words = {
    .nothing_found = "No .miz.backup files found.",
    .starting = "restore",
    .announce = "Restoring: ",
    .run = "Restore",
    .notice = "Restore",
    .unit = "archive(s)",
    .not_done = "restored",
    .archive_of = [](const fs::path& backup) { return archive_of_backup(backup); }};

namespace {

bool is_original(const fs::path& copy) {
    return has_miz_original_extension(path_to_utf8(copy.filename()));
}

}  // namespace

// Copies restore_words, which is defined earlier in this file and so is already initialized, and
// changes only the not-found text and archive_of, which takes the archive from whichever suffix
// the copy's name carries.
const RunWords original_restore_words = [] {
    RunWords words = restore_words;
    words.nothing_found = "No .miz.original or .miz.backup files found.";
    words.archive_of = [](const fs::path& copy) {
        return archive_of_backup(copy, is_original(copy) ? original_suffix : backup_suffix);
    };
    return words;
}();

ArchiveOutcome restore_outcome(const fs::path& backup) {
    return ArchiveOutcome::of_status(restore_backup(backup));
}

// Chooses by extension alone: a .miz.original copy goes through restore_original and anything else
// through restore_backup.
ArchiveOutcome original_restore_outcome(const fs::path& copy) {
    return ArchiveOutcome::of_status(is_original(copy) ? restore_original(copy)
                                                       : restore_backup(copy));
}

namespace {

// A restore over what the lister finds at the window's path, each put back by the call.
void restore_listed(RunView& view, const RunWords& words,
                    std::vector<fs::path> (*list)(const fs::path&, std::error_code&),
                    ArchiveOutcome (*restore)(const fs::path&)) {
    run_in_view(view, [&](LiveView& live) {
        const std::optional<fs::path> path = begin_run(live);
        if (!path) return;
        run_over_archives(live, words, listed_or_thrown(*path, list), restore);
    });
}

}  // namespace

void run_restore(RunView& view) {
    restore_listed(view, restore_words, list_backups, restore_outcome);
}

void run_restore_originals(RunView& view) {
    restore_listed(view, original_restore_words, list_first_originals, original_restore_outcome);
}

}  // namespace quenwick
