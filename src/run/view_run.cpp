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

std::string text(std::string_view words) { return std::string(words); }

// The archive that a listed path stands for, as the report names it.
fs::path shown(const RunWords& words, const fs::path& listed) {
    return words.archive_of ? words.archive_of(listed) : listed;
}

// The one place where a run's events become the report's calls, in the order and words of the
// window's log, bar, Start and notices; each event then goes on to the report's listener.
class ReportedEvents final : public RunEvents {
public:
    ReportedEvents(LiveReport& report, const RunWords& words) : report_(report), words_(words) {}

    void archives_found(std::size_t count) override {
        if (count == 0) {
            report_.log(words_.nothing_found);
            report_.enable_start();
        } else {
            report_.set_progress_maximum(progress_number(count));
            report_.log("Starting " + text(words_.starting) + " of " + std::to_string(count) + " " +
                        text(words_.unit) + "...\n");
        }
        report_.tell([&](RunEvents& events) { events.archives_found(count); });
    }

    void archive_begun(const ArchiveStep& step) override {
        report_.log(text(words_.announce) + path_to_utf8(step.archive.filename()));
        report_.tell([&](RunEvents& events) { events.archive_begun(step); });
    }

    void archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) override {
        if (outcome.kind == ArchiveOutcome::Kind::passed_over) {
            report_.log(outcome.status);
        } else {
            report_.log("-> " + outcome.status + "\n");
            report_.set_progress_value(progress_number(step.position));
            report_.flush_display();
        }
        report_.tell([&](RunEvents& events) { events.archive_done(step, outcome); });
    }

    void run_ended(const RunTally& tally) override {
        if (tally.count > 0) report_end(tally);
        report_.tell([&](RunEvents& events) { events.run_ended(tally); });
    }

private:
    // The run's last words: how it ended, Start back, and the notice that says so.
    void report_end(const RunTally& tally) {
        const std::string count = std::to_string(tally.count);
        if (tally.stopped()) {
            report_.log("--- " + text(words_.run) + " stopped ---");
            report_.enable_start();
            const std::string stopped = text(words_.notice) + " stopped after " +
                                        std::to_string(tally.handled) + " of " + count + " " +
                                        text(words_.unit);
            if (tally.failed == 0) {
                report_.show_info("Stopped", stopped + ".");
            } else {
                // A stop never hides the failures before it.
                report_.show_error("Stopped", stopped + "; " + std::to_string(tally.failed) +
                                                  " could not be " + text(words_.not_done) +
                                                  ". See the log.");
            }
            return;
        }
        report_.log("--- " + text(words_.run) + " completed ---");
        report_.enable_start();
        if (tally.failed == 0) {
            report_.show_info("Finished", text(words_.notice) + " finished successfully.");
        } else {
            // A run with failures never reads as a success.
            report_.show_error("Finished", text(words_.notice) + " finished with errors: " +
                                               std::to_string(tally.failed) + " of " + count + " " +
                                               text(words_.unit) + " could not be " +
                                               text(words_.not_done) + "." + text(see_the_log));
        }
    }

    LiveReport& report_;
    const RunWords& words_;
};

// The run loop's steps told as events, each archive by the path it stands for.
class StepEvents final : public ArchiveSteps {
public:
    StepEvents(LiveReport& report, const RunWords& words, RunEvents& events)
        : report_(report), words_(words), events_(events) {}

    bool go_on(const ArchiveStep&) override { return !report_.stop_requested(); }

    void begun(const ArchiveStep& step) override {
        const fs::path archive = shown(words_, step.archive);
        events_.archive_begun({step.position, step.count, archive});
    }

    void done(const ArchiveStep& step, const ArchiveOutcome& outcome) override {
        const fs::path archive = shown(words_, step.archive);
        events_.archive_done({step.position, step.count, archive}, outcome);
    }

private:
    LiveReport& report_;
    const RunWords& words_;
    RunEvents& events_;
};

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

RunTally run_over_archives(LiveReport& report, const RunWords& words,
                           const std::vector<fs::path>& listed, const ArchiveCall& call,
                           const SideBySide& side) {
    ReportedEvents events(report, words);
    // Each file once, whatever leads to it twice; the mentions passed over are told first.
    const DistinctFiles distinct = distinct_files(listed, words.archive_of);
    for (const DistinctFiles::Repeat& repeat : distinct.repeats) {
        const fs::path path = shown(words, repeat.path);
        events.archive_done({0, 0, path}, ArchiveOutcome::passed_over(
                                              repeat_line({path, shown(words, repeat.earlier)})));
    }
    const std::vector<fs::path>& archives = distinct.paths;
    events.archives_found(archives.size());
    RunTally tally;
    if (!archives.empty()) {
        StepEvents steps(report, words, events);
        tally = run_archives(archives, call, steps, side);
    }
    events.run_ended(tally);
    return tally;
}

namespace {

// The steps, and whatever they throw but the report's going: the run's failure, logged and
// shown, with Start back where there is one.
void run_caught(RunReport& report, RunView* window, const std::function<void()>& steps) noexcept {
    try {
        steps();
    } catch (const ViewGone&) {
        // Nobody is left to tell; the archives in hand were finished before the run ended.
    } catch (const RunFailure& e) {
        report_run_failure(report, e.what(), window);
    } catch (const std::bad_alloc&) {
        // Said in those words; the archives in hand were finished before the run ended.
        report_run_failure(report, failure_text("not enough memory to go on with the run."),
                           window);
    } catch (const std::exception& e) {
        report_run_failure(report, failure_text(e.what()), window);
    } catch (...) {
        report_run_failure(report, failure_text("Unexpected failure."), window);
    }
}

}  // namespace

void run_in_view(RunView& view, const std::function<void(LiveView&)>& steps) {
    run_caught(view, &view, [&] {
        LiveView live(view);
        steps(live);
    });
}

void run_in_report(RunReport& report, const std::function<void(LiveReport&)>& steps) {
    run_caught(report, nullptr, [&] {
        LiveReport live(report);
        steps(live);
    });
}

}  // namespace quenwick
