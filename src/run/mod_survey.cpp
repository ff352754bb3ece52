#include "run/mod_survey.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "cleaning/text/white_space.hpp"
#include "platform/utf8_path.hpp"
#include "run/archive_list.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t ModSurvey::failed() const {
    return static_cast<std::size_t>(
        std::count_if(archives.begin(), archives.end(),
                      [](const ArchiveMods& a) { return a.mods.status.starts_with("Error: "); }));
}

bool mod_name_less(const std::string& a, const std::string& b) {
    const auto folded_less = [](char x, char y) { return ascii_lower(x) < ascii_lower(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded_less)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded_less)) {
        return false;
    }
    return a < b;
}

std::vector<ModTotal> count_mods(const std::vector<ArchiveMods>& archives) {
    std::map<std::string, std::size_t, decltype(&mod_name_less)> counts(&mod_name_less);
    for (const ArchiveMods& archive : archives) {
        // A name is counted once per archive even if a list ever held it twice.
        std::vector<std::string> names = archive.mods.names;
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names) ++counts[name];
    }
    std::vector<ModTotal> totals;
    totals.reserve(counts.size());
    for (const auto& [name, count] : counts) totals.push_back({name, count});
    return totals;
}

ModSurvey survey_required_mods(const fs::path& path, const SurveyProgress& progress) {
    ModSurvey survey;
    std::error_code listing_error;
    const std::vector<fs::path> files = list_archives(path, listing_error);
    if (listing_error) {
        survey.status = "Error: Cannot list the folder '" + path_to_utf8(path) +
                        "': " + std::string(trim_white_space(listing_error.message()));
        return survey;
    }
    survey.archives.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (progress && !progress(i, files.size(), files[i])) {
            survey.stopped = true;
            break;
        }
        survey.archives.push_back({files[i], list_required_mods(files[i])});
    }
    if (progress && !survey.stopped) progress(files.size(), files.size(), fs::path());
    survey.totals = count_mods(survey.archives);
    return survey;
}

}  // namespace quenwick
