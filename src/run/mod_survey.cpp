/*
 * Surveys the mods that archives require. survey_required_mods lists the archives for a path, or
 * returns only a status when the listing fails, and hands them to survey_archives. survey_archives
 * feeds each archive through run_archives on the calling thread, keeps what list_required_mods
 * found and turns a non-empty status into a failed outcome. SurveySteps makes the optional
 * progress callback the run loop's go_on, which is where a stop comes from. count_mods then
 * tallies each mod once per archive in a map ordered by mod_name_less.
 */
#include "run/mod_survey.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "platform/ascii_case.hpp"
#include "platform/utf8_path.hpp"
#include "run/archive_list.hpp"
#include "run/run_loop.hpp"

namespace quenwick {

namespace fs = std::filesystem;

std::size_t ModSurvey::failed() const {
    return static_cast<std::size_t>(
        std::count_if(archives.begin(), archives.end(),
                      [](const ArchiveMods& a) { return !a.mods.status.empty(); }));
}

bool mod_name_less(const std::string& a, const std::string& b) {
    const auto folded_less = [](char x, char y) { return ascii_lower(x) < ascii_lower(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded_less)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded_less)) {
        return false;
    }
    // Reached only when neither name is less once case is folded, so they are the same length and
    // differ at most in ASCII case: "Mod" comes before "mod" because 'M' sorts before 'm'.
    return a < b;
}

std::vector<ModTotal> count_mods(const std::vector<ArchiveMods>& archives) {
    std::map<std::string, std::size_t, decltype(&mod_name_less)> counts(&mod_name_less);
    for (const ArchiveMods& archive : archives) {
        // A name is counted once per archive even if a list ever held it twice.
        std::vector<std::string> names = archive.mods.names;
        // std::unique removes only adjacent repeats, so the names are sorted first to make every
        // duplicate adjacent.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names) ++counts[name];
    }
    std::vector<ModTotal> totals;
    totals.reserve(counts.size());
    for (const auto& [name, count] : counts) totals.push_back({name, count});
    return totals;
}

namespace {

// The survey's progress callback as the steps of the run loop.
class SurveySteps : public ArchiveSteps {
public:
    explicit SurveySteps(const SurveyProgress& progress) : progress_(progress) {}

    bool go_on(const ArchiveStep& next) override {
        // position counts from 1, so the callback gets the number already read: the first archive
        // is announced with 0 read. Without a callback the run always goes on.
        return !progress_ || progress_(next.position - 1, next.count, next.archive);
    }
    void begun(const ArchiveStep&) override {}
    void done(const ArchiveStep&, const ArchiveOutcome&) override {}

private:
    const SurveyProgress& progress_;
};

}  // namespace

ModSurvey survey_archives(const std::vector<fs::path>& files, const SurveyProgress& progress) {
    ModSurvey survey;
    survey.archives.reserve(files.size());
    SurveySteps steps(progress);
    const RunTally tally = run_archives(
        files,
        [&survey](const fs::path& archive) {
            survey.archives.push_back({archive, list_required_mods(archive)});
            const std::string& status = survey.archives.back().mods.status;
            return status.empty() ? ArchiveOutcome::done({}) : ArchiveOutcome::failure(status);
        },
        steps);
    survey.stopped = tally.stopped();
    // The closing (total, total, empty path) call is made only when the callback never asked to
    // stop.
    if (progress && !survey.stopped) progress(files.size(), files.size(), fs::path());
    survey.totals = count_mods(survey.archives);
    return survey;
}

ModSurvey survey_required_mods(const fs::path& path, const SurveyProgress& progress) {
    std::error_code listing_error;
    const std::vector<fs::path> files = list_archives(path, listing_error);
    if (listing_error) {
        ModSurvey survey;
        survey.status = listing_failure_text(path, listing_error);
        return survey;
    }
    return survey_archives(files, progress);
}

}  // namespace quenwick
