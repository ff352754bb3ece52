/*
 * Renders a ModSurvey for people as lines of text, or for scripts as one JSON document built with
 * JsonWriter. Both walk survey.archives in order and then survey.totals. An archive with a
 * non-empty mods.status counts as unread: its status stands in place of its mods. The text's mod
 * counts are taken against the archives read only.
 */
#include "cli/list_report.hpp"

#include <cstdint>

#include "cli/json_writer.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick::cli {

namespace {

// 1 gives "1 archive"; 0 and every other count take the plural.
std::string archives_phrase(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " archive" : " archives");
}

}  // namespace

std::string list_text(const ModSurvey& survey) {
    std::string text;
    for (const ArchiveMods& archive : survey.archives) {
        text += path_to_utf8(archive.archive.filename()) + ": ";
        if (!archive.mods.status.empty()) {
            text += archive.mods.status;
        } else if (archive.mods.names.empty()) {
            text += "(none)";
        } else {
            for (std::size_t i = 0; i < archive.mods.names.size(); ++i) {
                if (i > 0) text += ", ";
                text += archive.mods.names[i];
            }
        }
        text += '\n';
    }
    const std::size_t count = survey.archives.size();
    const std::size_t failed = survey.failed();
    // With 3 archives and 1 failure, read is 2 and scope reads "2 of 3 archives read; 1 could not
    // be read".
    const std::size_t read = count - failed;
    // An archive that could not be read is never counted as one that requires nothing.
    const std::string scope = failed == 0
                                  ? archives_phrase(count)
                                  : std::to_string(read) + " of " + archives_phrase(count) +
                                        " read; " + std::to_string(failed) + " could not be read";
    text += '\n';
    // When nothing was read (no archives, or all failed) there are no mods to count, so only the
    // scope is said, e.g. "0 of 2 archives read; 2 could not be read."
    if (read == 0) {
        text += scope + ".\n";
    } else if (survey.totals.empty()) {
        text += "No mods required (" + scope + ").\n";
    } else {
        text += "Mods required (" + scope + "):\n";
        for (const ModTotal& mod : survey.totals) {
            // Each share is set against read, so a failed archive never lowers it: "2 of 2
            // archives", not "2 of 3".
            text += "  " + mod.name + ": " + std::to_string(mod.archives) + " of " +
                    archives_phrase(read) + "\n";
        }
    }
    return text;
}

std::string list_json(const std::vector<std::filesystem::path>& paths, const ModSurvey& survey) {
    JsonWriter json;
    json.begin_object();
    // With no paths this member is an empty path, written as "".
    json.key("path").value(paths.empty() ? std::filesystem::path() : paths.front());
    json.key("paths").begin_array();
    for (const std::filesystem::path& path : paths) json.value(path);
    json.end_array();
    json.key("archive_count").value(static_cast<std::uint64_t>(survey.archives.size()));
    json.key("failed_count").value(static_cast<std::uint64_t>(survey.failed()));
    json.key("archives").begin_array();
    for (const ArchiveMods& archive : survey.archives) {
        json.begin_object();
        json.key("name").value(archive.archive.filename());
        json.key("path").value(archive.archive);
        // This is "ok" for an archive that was read, else its status text as it stands.
        json.key("status").value(archive.mods.status.empty() ? "ok" : archive.mods.status);
        json.key("mods").begin_array();
        for (const std::string& name : archive.mods.names) json.value(name);
        json.end_array();
        json.end_object();
    }
    json.end_array();
    json.key("totals").begin_array();
    for (const ModTotal& mod : survey.totals) {
        json.begin_object();
        json.key("name").value(mod.name);
        json.key("archives").value(static_cast<std::uint64_t>(mod.archives));
        json.end_object();
    }
    json.end_array();
    json.end_object();
    return json.finish();
}

}  // namespace quenwick::cli
