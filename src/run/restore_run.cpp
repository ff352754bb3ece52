#include "run/restore_run.hpp"

#include <filesystem>
#include <optional>
#include <vector>

#include "cleaning/archive/backup_copy.hpp"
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
    .archive_of = [](const fs::path& backup) { return archive_of_backup(backup); },
};

ArchiveOutcome restore_outcome(const fs::path& backup) {
    return ArchiveOutcome::of_status(restore_backup(backup));
}

void run_restore(RunView& view) {
    run_in_view(view, [](LiveView& live) {
        const std::optional<fs::path> path = begin_run(live);
        if (!path) return;
        const std::vector<fs::path> backups = listed_or_thrown(*path, list_backups);
        run_over_archives(live, restore_words, backups, restore_outcome);
    });
}

}  // namespace quenwick
