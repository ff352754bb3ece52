#pragma once

// The two edits as the regular expressions that first described them, for comparison on
// ordinary missions. std::regex knows only ASCII white space as \s, so only texts whose white
// space is ASCII are compared with it.

#include <regex>
#include <string>
#include <string_view>

#include "cleaning/text/mission_text.hpp"
#include "cleaning/text/white_space.hpp"

namespace quenwick::reference {

inline std::string radical(const std::string& text) {
    static const std::regex block(R"((\["requiredModules"\]\s*=\s*\{)([\s\S]*?)(\},))");
    return std::regex_replace(text, block, "$1\n    $3");
}

inline std::string escaped(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (std::string_view(R"(\^$.|?*+()[]{}/)").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

inline CleanResult clean(const std::string& content, const TargetMods& mods) {
    if (!mods) return {radical(content), true, "All mods removed."};
    CleanResult result{content, false, ""};
    std::string lines;
    for (const std::string& given : *mods) {
        const std::string name(trim_white_space(given));
        if (name.empty()) continue;
        const std::regex entry(R"(\[")" + escaped(name) + R"("\]\s*=\s*"[^\n]*?",?\s*)");
        const bool found = std::regex_search(result.text, entry);
        if (found) {
            result.text = std::regex_replace(result.text, entry, "");
            result.modified = true;
        }
        lines += (lines.empty() ? "" : " | ") +
                 ("Mod '" + name + (found ? "': REMOVED" : "': NOT FOUND"));
    }
    result.status = result.modified ? lines : "None of the specified mods were found.";
    return result;
}

}  // namespace quenwick::reference
