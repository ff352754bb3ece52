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

// Applies the Radical or the Targeted edit to a mission text. Pure; never throws.
CleanResult clean_mission_text(std::string_view content, const TargetMods& target_mods);

}  // namespace quenwick
