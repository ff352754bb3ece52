#include "cleaning/mission_text.hpp"

#include "cleaning/radical_edit.hpp"
#include "cleaning/targeted_edit.hpp"
#include "cleaning/white_space.hpp"

namespace quenwick {

CleanResult clean_mission_text(std::string_view content, const TargetMods& target_mods) {
    if (!target_mods) return CleanResult{radical_edit(content), true, "All mods removed."};

    CleanResult result{std::string(content), false, {}};
    std::string results;
    for (const std::string& given : *target_mods) {
        const std::string_view name = trim_white_space(given);
        if (name.empty()) continue;
        const bool removed = remove_mod_entries(result.text, name);
        result.modified = result.modified || removed;
        if (!results.empty()) results += " | ";
        results.append("Mod '").append(name).append(removed ? "': REMOVED" : "': NOT FOUND");
    }
    result.status = result.modified ? std::move(results) : "None of the specified mods were found.";
    return result;
}

}  // namespace quenwick
