/*
 * Sends a mission text to the Radical edit when no names are given, otherwise to the Targeted
 * edit, and reports the outcome as one status line. The Targeted path always edits an owned
 * string: clean_mission_text copies the content into room and hands it to the in-place variant.
 */
#include "cleaning/text/mission_text.hpp"

#include <utility>
#include <vector>

#include "cleaning/text/radical_edit.hpp"
#include "cleaning/text/targeted_edit.hpp"
#include "cleaning/text/white_space.hpp"

namespace quenwick {

CleanResult clean_mission_text_in_place(std::string content, const TargetMods& target_mods) {
    if (!target_mods) {
        radical_edit_in_place(content);
        return CleanResult{std::move(content), true, "All mods removed."};
    }
    // Names are trimmed and blank ones dropped, so removed lines up with names, not target_mods;
    // no names gives the not-found status.
    CleanResult result{std::move(content), false, {}};
    std::vector<std::string_view> names;
    for (const std::string& given : *target_mods) {
        const std::string_view name = trim_white_space(given);
        if (!name.empty()) names.push_back(name);
    }
    const std::vector<bool> removed = remove_entries_of_mods(result.text, names);
    std::string results;
    for (std::size_t i = 0; i < names.size(); ++i) {
        result.modified = result.modified || removed[i];
        if (!results.empty()) results += " | ";
        // Names a and b with only b removed give "Mod 'a': NOT FOUND | Mod 'b': REMOVED".
        results.append("Mod '").append(names[i]).append(removed[i] ? "': REMOVED" : "': NOT FOUND");
    }
    result.status = result.modified ? std::move(results) : "None of the specified mods were found.";
    return result;
}

CleanResult clean_mission_text(std::string_view content, const TargetMods& target_mods,
                               std::string room) {
    if (!target_mods) {
        return CleanResult{radical_edit(content, std::move(room)), true, "All mods removed."};
    }
    // The names are taken out of one copy of the text.
    room.assign(content);
    return clean_mission_text_in_place(std::move(room), target_mods);
}

}  // namespace quenwick
