#include "cli/commands.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/first_original.hpp"
#include "cli/console_view.hpp"
#include "cli/list_report.hpp"
#include "platform/ascii_case.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/path_status.hpp"
#include "platform/utf8_path.hpp"
#include "run/archive_list.hpp"
#include "run/backup_list.hpp"
#include "run/cleaning_run.hpp"
#include "run/mod_list.hpp"
#include "run/mod_survey.hpp"
#include "run/path_field.hpp"
#include "run/restore_run.hpp"

namespace quenwick::cli {

namespace fs = std::filesystem;

namespace {

// What a command takes from one existing path: the archives (or backups) directly inside a
// folder, or what a file stands for.
using Lister = std::vector<fs::path> (*)(const fs::path&, std::error_code&);

// What a kind of command looks for at its paths.
struct Wanted {
    Lister list;                           // one path as the window takes it
    bool (*name_taken)(std::string_view);  // a name that a walk through subfolders takes
    std::string_view in_folder;            // "no .miz archives in"
    std::string_view of_file;              // "is not a .miz archive"
    // What is kept of a walk's finds (none: all), as list keeps them in one folder.
    std::vector<fs::path> (*kept)(std::vector<fs::path>) = nullptr;
};

constexpr Wanted archives_wanted = {list_archives, has_miz_extension, "no .miz archives in",
                                    "is not a .miz archive"};
bool backup_name(std::string_view name) { return has_miz_backup_extension(name); }
bool copy_name(std::string_view name) { return has_miz_copy_extension(name); }

constexpr Wanted backups_wanted = {list_backups, backup_name, "no .miz.backup files in",
                                   "is neither a .miz archive nor a .miz.backup file"};
// Each archive's first original where there is one, otherwise its backup.
constexpr Wanted originals_wanted = {
    list_first_originals, copy_name, "no .miz.original or .miz.backup files in",
    "is neither a .miz archive nor a .miz.original file", first_originals_among};

std::string quoted_text(std::string_view text) { return "'" + std::string(text) + "'"; }

// The paths' archives in the order given, each path's problem said once on the error stream.
struct Gathered {
    std::vector<fs::path> roots;  // each path that exists, as read
    std::vector<fs::path> items;
    int problem = exit_success;  // a path not there (usage) or not readable (failure)
    bool some_empty = false;     // a path gave nothing to handle
};

Gathered gather(const Paths& paths, const Wanted& wanted, const Console& console) {
    Gathered gathered;
    for (const std::string& text : paths.texts) {
        std::error_code why;
        const std::optional<fs::path> path = existing_path(text, why);
        if (!path) {
            if (why) {
                say_error(console, "cannot read " + quoted_text(text) + ": " + reason_text(why));
                gathered.problem = std::max<int>(gathered.problem, exit_failure);
            } else {
                say_error(console, "the path " + quoted_text(text) + " does not exist");
                gathered.problem = exit_usage;
            }
            continue;
        }
        gathered.roots.push_back(*path);
        std::error_code error;
        fs::path failed_folder = *path;
        std::error_code kind_error;
        const bool folder = fs::is_directory(path_status(*path, kind_error));
        std::vector<fs::path> found =
            folder && paths.recursive ? list_tree(*path, wanted.name_taken, error, failed_folder)
                                      : wanted.list(*path, error);
        if (folder && paths.recursive && wanted.kept != nullptr) {
            found = wanted.kept(std::move(found));
        }
        if (is_misnamed_file(error)) {
            say_error(console, "the path " + quoted_text(text) + " " + error.message());
            gathered.problem = exit_usage;
            continue;
        }
        if (error) {
            say_error(console, "cannot list the folder " +
                                   quoted_text(path_to_utf8(failed_folder)) + ": " +
                                   reason_text(error));
            gathered.problem = std::max<int>(gathered.problem, exit_failure);
            continue;
        }
        if (found.empty()) {
            say_error(console, folder ? std::string(wanted.in_folder) + " " + quoted_text(text)
                                      : quoted_text(text) + " " + std::string(wanted.of_file));
            gathered.some_empty = true;
        }
        gathered.items.insert(gathered.items.end(), std::make_move_iterator(found.begin()),
                              std::make_move_iterator(found.end()));
    }
    return gathered;
}

// A run over the archives through a console view.
struct ConsoleRun {
    RunTally tally;
    bool failed = false;
    bool output_closed = false;
};

ConsoleRun run_through_console(const RunWords& words, const std::vector<fs::path>& items,
                               const ArchiveCall& call, bool quiet, const Console& console,
                               const SideBySide& side = {}) {
    ConsoleView view(console, {terminal_columns(console.err), quiet});
    ConsoleRun run;
    run_in_report(view, [&](LiveReport& live) {
        run.tally = run_over_archives(live, words, items, call, side);
    });
    view.clear_progress();
    run.failed = view.any_failure();
    run.output_closed = view.output_closed();
    return run;
}

std::string count_text(std::size_t count, std::string_view what) {
    return std::to_string(count) + " " + std::string(what);
}

// The summary's end when a stop left archives: ", 2 not begun".
std::string not_begun(const RunTally& tally) {
    return tally.stopped() ? ", " + count_text(tally.count - tally.handled, "not begun") : "";
}

int exit_status(const ConsoleRun& run, bool some_empty) {
    if (run.output_closed) return exit_output_closed;
    if (interrupted()) return exit_interrupted;
    return run.failed || some_empty ? exit_failure : exit_success;
}

// The mods that the archives of a run require, as their cleanings read them, from any thread.
class RequiredModsRead {
public:
    void add(const std::vector<std::string>& names) {
        const std::lock_guard lock(mutex_);
        names_.insert(names.begin(), names.end());
    }
    // In the order mods are shown in.
    std::vector<std::string> names() const {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> sorted(names_.begin(), names_.end());
        std::sort(sorted.begin(), sorted.end(), mod_name_less);
        return sorted;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> names_;
};

// A note for each named mod that no archive lists as required, with the name of the same
// letters in another case when one is required: the Targeted edit goes by exact names.
void note_unrequired_mods(const std::vector<std::string>& names,
                          const std::vector<std::string>& required, const Console& console) {
    for (const std::string& name : names) {
        if (std::find(required.begin(), required.end(), name) != required.end()) continue;
        std::string note = "no archive requires " + quoted_text(name);
        for (const std::string& other : required) {
            if (equal_ignoring_ascii_case(other, name)) {
                note += "; did you mean " + quoted_text(other) + "?";
                break;
            }
        }
        say_note(console, note);
    }
}

}  // namespace

int output_failure_status(const Console& console, const std::error_code& failure) {
    if (is_closed_pipe(console.out, failure)) return exit_output_closed;
    say_output_failure(console, failure);
    return exit_failure;
}

int clean_command(const CleanRequest& request, const Console& console) {
    TargetMods target_mods;
    if (!request.radical) {
        target_mods = split_mod_list(request.mods);
        if (target_mods->empty()) {
            say_error(console,
                      "--mods needs at least one mod name, e.g. --mods \"A-4E-C, VPC_Objects\" "
                      "(see 'quenwick-cli list PATH')");
            return exit_usage;
        }
    }
    const Gathered gathered = gather(request.paths, archives_wanted, console);
    if (gathered.problem != exit_success) return gathered.problem;
    if (gathered.items.empty()) return exit_failure;
    // The notes come from what the cleanings read: each archive is read once.
    const auto required = std::make_shared<RequiredModsRead>();
    CleaningOptions options{.dry_run = request.dry_run};
    if (target_mods) {
        options.on_required_mods = [required](const std::vector<std::string>& names) {
            required->add(names);
        };
    }
    const std::optional<std::vector<std::string>> named = target_mods;
    const ConsoleRun run = run_through_console(
        cleaning_words, gathered.items, cleaning_call(std::move(target_mods), std::move(options)),
        request.quiet, console, cleaning_side_by_side());
    if (run.output_closed) return exit_output_closed;
    const RunTally& tally = run.tally;
    // Only a run that read every archive knows that none requires a mod.
    if (named && !tally.stopped()) note_unrequired_mods(*named, required->names(), console);
    const std::size_t unchanged = tally.handled - tally.changed - tally.failed;
    say_line(console.err,
             count_text(tally.count, "archive(s): ") +
                 count_text(tally.changed, request.dry_run ? "would be cleaned, " : "cleaned, ") +
                 count_text(unchanged, "unchanged, ") + count_text(tally.failed, "failed") +
                 not_begun(tally) + (request.dry_run ? " (dry run: nothing was written)" : ""));
    return exit_status(run, gathered.some_empty);
}

int restore_command(const RestoreRequest& request, const Console& console) {
    const Gathered gathered =
        gather(request.paths, request.originals ? originals_wanted : backups_wanted, console);
    if (gathered.problem != exit_success) return gathered.problem;
    if (gathered.items.empty()) return exit_failure;

    const ConsoleRun run = run_through_console(
        request.originals ? original_restore_words : restore_words, gathered.items,
        request.originals ? original_restore_outcome : restore_outcome, request.quiet, console);
    if (run.output_closed) return exit_output_closed;
    const RunTally& tally = run.tally;
    say_line(console.err, count_text(tally.count, "archive(s): ") +
                              count_text(tally.handled - tally.failed, "restored, ") +
                              count_text(tally.failed, "failed") + not_begun(tally));
    return exit_status(run, gathered.some_empty);
}

int list_command(const ListRequest& request, const Console& console) {
    const Gathered gathered = gather(request.paths, archives_wanted, console);
    if (gathered.problem != exit_success) return gathered.problem;

    // The progress line, as a run shows it, while the archives are read.
    ConsoleView progress(console, {request.json ? 0 : terminal_columns(console.err), false});
    const auto show = [&](std::size_t read, std::size_t total, const fs::path& next) {
        if (next.empty()) {
            progress.clear_progress();
        } else {
            progress.show_progress(static_cast<int>(read), static_cast<int>(total),
                                   path_to_utf8(next.filename()));
        }
        return !interrupted();
    };
    const ModSurvey survey = survey_archives(gathered.items, show);
    progress.clear_progress();
    if (survey.stopped) {
        say_line(console.err, "Stopped; nothing was listed.");
        return exit_interrupted;
    }
    const std::string report = request.json ? list_json(gathered.roots, survey) : list_text(survey);
    if (!survey.archives.empty() || request.json) {
        std::fputs(report.c_str(), console.out);
        if (const std::error_code failure = write_failure(console.out)) {
            return output_failure_status(console, failure);
        }
    }
    const std::size_t failed = survey.failed();
    if (failed > 0 && !request.json) {
        say_error(console, std::to_string(failed) + " of " +
                               std::to_string(survey.archives.size()) +
                               " archive(s) could not be read");
    }
    return failed > 0 || gathered.some_empty || survey.archives.empty() ? exit_failure
                                                                        : exit_success;
}

}  // namespace quenwick::cli
