#include "run/view_run.hpp"

#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "cleaning/text/failure_text.hpp"
#include "platform/utf8_path.hpp"
#include "run/archive_list.hpp"
#include "run/distinct_files.hpp"
#include "run/path_field.hpp"
#include "run/run_failure.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Each archive reported through the view as the window shows it.
class ViewSteps : public ArchiveSteps {
public:
    ViewSteps(LiveView& view, const RunWords& words) : view_(view), words_(words) {}

    bool go_on(const ArchiveStep&) override { return !view_.stop_requested(); }

    void begun(const ArchiveStep& step) override {
        const fs::path archive = shown(step);
        view_.log(std::string(words_.announce) + path_to_utf8(archive.filename()));
        view_.archive_begun({step.position, step.count, archive});
    }

    void done(const ArchiveStep& step, const ArchiveOutcome& outcome) override {
        view_.log("-> " + outcome.status + "\n");
        view_.set_progress_value(progress_number(step.position));
        view_.flush_display();
        view_.archive_done({step.position, step.count, shown(step)}, outcome);
    }

private:
    // The archive the view hears of: the one the listed path stands for.
    fs::path shown(const ArchiveStep& step) const {
        return words_.archive_of ? words_.archive_of(step.archive) : step.archive;
    }

    LiveView& view_;
    const RunWords& words_;
};

std::string text(std::string_view words) { return std::string(words); }

// The run's last words: how it ended, Start back, and the notice that says so.
void report_end(LiveView& view, const RunWords& words, const RunTally& tally) {
    const std::string count = std::to_string(tally.count);
    if (tally.stopped()) {
        view.log("--- " + text(words.run) + " stopped ---");
        view.enable_start();
        const std::string stopped = text(words.notice) + " stopped after " +
                                    std::to_string(tally.handled) + " of " + count + " " +
                                    text(words.unit);
        if (tally.failed == 0) {
            view.show_info("Stopped", stopped + ".");
        } else {
            // A stop never hides the failures before it.
            view.show_error("Stopped", stopped + "; " + std::to_string(tally.failed) +
                                           " could not be " + text(words.not_done) +
                                           ". See the log.");
        }
        return;
    }
    view.log("--- " + text(words.run) + " completed ---");
    view.enable_start();
    if (tally.failed == 0) {
        view.show_info("Finished", text(words.notice) + " finished successfully.");
    } else {
        // A run with failures never reads as a success.
        view.show_error("Finished", text(words.notice) +
                                        " finished with errors: " + std::to_string(tally.failed) +
                                        " of " + count + " " + text(words.unit) + " could not be " +
                                        text(words.not_done) + "." + text(see_the_log));
    }
}

}  // namespace

std::optional<fs::path> begin_run(LiveView& view, LogAtStart log) {
    std::optional<fs::path> path = existing_path(view.read_path_text());
    if (!path) {
        view.show_error("Error", missing_path_text);
        return std::nullopt;
    }
    view.disable_start();
    if (log == LogAtStart::cleared) view.clear_log();
    return path;
}

std::vector<fs::path> listed_or_thrown(const fs::path& path,
                                       std::vector<fs::path> (*list)(const fs::path&,
                                                                     std::error_code&)) {
    std::error_code error;
    std::vector<fs::path> archives = list(path, error);
    if (error) throw RunFailure(listing_failure_text(path, error));
    return archives;
}

RunTally run_over_archives(LiveView& view, const RunWords& words,
                           const std::vector<fs::path>& listed, const ArchiveCall& call,
                           const SideBySide& side) {
    // Each file once, whatever leads to it twice; the mentions passed over are said first.
    const DistinctFiles distinct = distinct_files(listed, words.archive_of);
    for (const DistinctFiles::Repeat& repeat : distinct.repeats) {
        if (words.archive_of == nullptr) {
            view.log(repeat_line(repeat));
        } else {
            view.log(
                repeat_line({words.archive_of(repeat.path), words.archive_of(repeat.earlier)}));
        }
    }
    const std::vector<fs::path>& archives = distinct.paths;
    if (archives.empty()) {
        view.log(words.nothing_found);
        view.enable_start();
        return {};
    }
    view.set_progress_maximum(progress_number(archives.size()));
    view.log("Starting " + text(words.starting) + " of " + std::to_string(archives.size()) + " " +
             text(words.unit) + "...\n");
    ViewSteps steps(view, words);
    const RunTally tally = run_archives(archives, call, steps, side);
    report_end(view, words, tally);
    return tally;
}

void run_in_view(RunView& view, const std::function<void(LiveView&)>& steps) {
    try {
        LiveView live(view);
        steps(live);
    } catch (const ViewGone&) {
        // Nobody is left to tell; the archives in hand were finished before the run ended.
    } catch (const RunFailure& e) {
        report_run_failure(view, e.what());
    } catch (const std::bad_alloc&) {
        // Said in those words; the archives in hand were finished before the run ended.
        report_run_failure(view, failure_text("not enough memory to go on with the run."));
    } catch (const std::exception& e) {
        report_run_failure(view, failure_text(e.what()));
    } catch (...) {
        report_run_failure(view, failure_text("Unexpected failure."));
    }
}

}  // namespace quenwick
