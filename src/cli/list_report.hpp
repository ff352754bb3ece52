#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run/mod_survey.hpp"

namespace quenwick::cli {

// The survey for people, one line per archive and then one per mod:
//   a.miz: VPC_Objects, A-4E-C
//   b.miz: (none)
//   c.miz: Error: 'mission' file not found in archive.
//
//   Mods required (3 archives):
//     A-4E-C: 1 of 3 archives
//     VPC_Objects: 2 of 3 archives
// or "No mods required (3 archives)." when no archive requires any. When some could not be read,
// the counts are of those read: "Mods required (2 of 3 archives read; 1 could not be read):",
// "  VPC_Objects: 2 of 2 archives".
std::string list_text(const ModSurvey& survey);

// The survey for scripts, one JSON document:
//   {"path": "<the first path>", "paths": ["...", ...], "archive_count": 3, "failed_count": 1,
//    "archives": [{"name": "a.miz", "path": "...", "status": "ok", "mods": ["VPC_Objects"]}, ...],
//    "totals": [{"name": "VPC_Objects", "archives": 2}, ...]}
// An archive's "status" is "ok" when it was read, else its "Error: " text. Every path is written
// with all it holds, as json_string says, a name that is no valid text too.
std::string list_json(const std::vector<std::filesystem::path>& paths, const ModSurvey& survey);

}  // namespace quenwick::cli
