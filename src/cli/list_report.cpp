#include "cli/list_report.hpp"

#include <cstdint>

#include "cli/json_writer.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick::cli {

namespace {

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
    const std::string total = archives_phrase(survey.archives.size());
    text += '\n';
    if (survey.totals.empty()) {
        text += "No mods required (" + total + ").\n";
        return text;
    }
    text += "Mods required (" + total + "):\n";
    for (const ModTotal& mod : survey.totals) {
        text += "  " + mod.name + ": " + std::to_string(mod.archives) + " of " + total + "\n";
    }
    return text;
}

std::string list_json(const std::string& path_text, const ModSurvey& survey) {
    JsonWriter json;
    json.begin_object();
    json.key("path").value(path_text);
    json.key("archive_count").value(static_cast<std::uint64_t>(survey.archives.size()));
    json.key("failed_count").value(static_cast<std::uint64_t>(survey.failed()));
    json.key("archives").begin_array();
    for (const ArchiveMods& archive : survey.archives) {
        json.begin_object();
        json.key("name").value(path_to_utf8(archive.archive.filename()));
        json.key("path").value(path_to_utf8(archive.archive));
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
