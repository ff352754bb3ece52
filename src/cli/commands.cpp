#include "cli/commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "cli/console_view.hpp"
#include "cli/interrupt.hpp"
#include "cli/list_report.hpp"
#include "cli/terminal.hpp"
#include "platform/utf8_path.hpp"
#include "run/cleaning_run.hpp"
#include "run/mod_list.hpp"
#include "run/mod_survey.hpp"
#include "run/path_field.hpp"
#include "run/restore_run.hpp"
#include "run/run_mode.hpp"

namespace quenwick::cli {

namespace fs = std::filesystem;

namespace {

void print_line(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The path a command works on, or nothing after saying that it does not exist.
std::optional<fs::path> checked_path(const std::string& path_text, const Console& console) {
    std::optional<fs::path> path = existing_path(path_text);
    if (!path) print_line(console.err, "Error: the path '" + path_text + "' does not exist.");
    return path;
}

int run_through_console(void (*run)(RunView&), RunRequest request, const Console& console) {
    const int columns = terminal_columns(console.err);
    ConsoleView view(std::move(request), console.out, console.err, columns);
    catch_interrupts();
    run(view);
    view.clear_progress();
    // The run's own notice has said how far it got.
    if (interrupted()) return exit_interrupted;
    return view.any_failure() ? exit_failure : exit_success;
}

}  // namespace

int clean_command(const std::string& path_text, bool radical, const std::string& mods,
                  const Console& console) {
    if (!radical && split_mod_list(mods).empty()) {
        print_line(console.err,
                   "Error: --mods needs at least one mod name, e.g. --mods \"A-4E-C, "
                   "VPC_Objects\" (see 'quenwick-cli list PATH').");
        return exit_usage;
    }
    if (!checked_path(path_text, console)) return exit_usage;
    return run_through_console(
        &run_cleaning,
        {path_text, mode_value(radical ? RunMode::radical : RunMode::targeted), mods}, console);
}

int restore_command(const std::string& path_text, const Console& console) {
    if (!checked_path(path_text, console)) return exit_usage;
    return run_through_console(&run_restore, {path_text, mode_value(RunMode::radical), {}},
                               console);
}

int list_command(const std::string& path_text, bool json, const Console& console) {
    const std::optional<fs::path> path = checked_path(path_text, console);
    if (!path) return exit_usage;

    // The progress line, as a run shows it, while the archives are read.
    const int columns = json ? 0 : terminal_columns(console.err);
    ConsoleView progress({}, console.out, console.err, columns);
    catch_interrupts();
    const auto show = [&](std::size_t read, std::size_t total, const fs::path& next) {
        if (next.empty()) {
            progress.clear_progress();
        } else {
            progress.show_progress(static_cast<int>(read), static_cast<int>(total),
                                   path_to_utf8(next.filename()));
        }
        return !interrupted();
    };
    const ModSurvey survey = survey_required_mods(*path, show);
    progress.clear_progress();
    if (!survey.status.empty()) {
        print_line(console.err, survey.status);
        return exit_failure;
    }
    if (survey.stopped) {
        print_line(console.err, "Stopped; nothing was listed.");
        return exit_interrupted;
    }
    if (json) {
        std::fputs(list_json(path_to_utf8(*path), survey).c_str(), console.out);
    } else if (survey.archives.empty()) {
        print_line(console.out, "No valid .miz files found.");
    } else {
        std::fputs(list_text(survey).c_str(), console.out);
    }
    std::fflush(console.out);
    const std::size_t failed = survey.failed();
    if (failed == 0) return exit_success;
    if (!json) {
        print_line(console.err, std::to_string(failed) + " of " +
                                    std::to_string(survey.archives.size()) +
                                    " archive(s) could not be read.");
    }
    return exit_failure;
}

}  // namespace quenwick::cli
