#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenwick {

// Absent: the Radical edit. Present, even if empty: the Targeted edit with these names in order.
using TargetMods = std::optional<std::vector<std::string>>;

struct CleanResult {
    std::string text;       // the edited mission text (UTF-8)
    bool modified = false;  // true when the archive is to be rewritten
    std::string status;     // the archive's one status line
};

// Applies the Radical or the Targeted edit to a mission text. Pure; never throws. The edited
// text is written into room's memory when it is large enough: a caller that maps a large
// buffer's pages in at once hands it over here.
CleanResult clean_mission_text(std::string_view content, const TargetMods& target_mods,
                               std::string room = {});

// The same, on a text the caller hands over: the edit is made in the text's own memory where it
// can be, which spares a copy of a text that runs to tens of megabytes. Room beyond the text's
// size serves a text that grows.
CleanResult clean_mission_text_in_place(std::string content, const TargetMods& target_mods);

}  // namespace quenwick
