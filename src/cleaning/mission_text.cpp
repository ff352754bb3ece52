/*
 * Applies the Radical edit when no names are given, or else the Targeted edit for each name in
 * turn, and builds the status line from the outcome.
 */
#include "cleaning/mission_text.hpp"

#include <utility>

#include "cleaning/radical_edit.hpp"
#include "cleaning/targeted_edit.hpp"
#include "cleaning/white_space.hpp"
#include "zip/memory_pages.hpp"

namespace quenwick {

CleanResult clean_mission_text_in_place(std::string content, const TargetMods& target_mods) {
    if (!target_mods) {
        radical_edit_in_place(content);
        // The Radical edit always reports a change, even when the text held no requiredModules
        // table.
        return CleanResult{std::move(content), true, "All mods removed."};
    }
    CleanResult result{std::move(content), false, {}};
    std::string results;
    for (const std::string& given : *target_mods) {
        const std::string_view name = trim_white_space(given);
        if (name.empty()) continue;
        const bool removed = remove_mod_entries(result.text, name);
        result.modified = result.modified || removed;
        if (!results.empty()) results += " | ";
        // Two names give, for example, "Mod 'A': REMOVED | Mod 'B': NOT FOUND".
        results.append("Mod '").append(name).append(removed ? "': REMOVED" : "': NOT FOUND");
    }
    // A list that is empty or holds only blank names also ends here, because nothing was modified.
    result.status = result.modified ? std::move(results) : "None of the specified mods were found.";
    return result;
}

CleanResult clean_mission_text(std::string_view content, const TargetMods& target_mods) {
    if (!target_mods) return CleanResult{radical_edit(content), true, "All mods removed."};
    // The names are taken out of one copy of the text.
    std::string copy;
    zip::reserve_prefaulted(copy, content.size());
    copy.assign(content);
    return clean_mission_text_in_place(std::move(copy), target_mods);
}

}  // namespace quenwick
