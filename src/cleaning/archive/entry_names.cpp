#include "cleaning/archive/entry_names.hpp"

#include <string>
#include <vector>

#include "platform/utf8_path.hpp"
#include "zip/entry_name.hpp"

namespace quenwick {

namespace {

// A Windows file system reads "\\", ":" and a drive prefix in any name, so its rules apply there
// whatever rules were asked for.
bool windows_names(const PlatformRules& rules) {
    return rules.windows || PlatformRules::native().windows;
}

bool is_separator(char c, const PlatformRules& rules) {
    return c == '/' || (windows_names(rules) && c == '\\');
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What follows a drive ("C:") or UNC ("//server/share") prefix.
std::string_view without_prefix(std::string_view name, const PlatformRules& rules) {
    if (name.size() >= 2 && is_separator(name[0], rules) && is_separator(name[1], rules)) {
        // Two components after the double separator name the server and the share.
        std::size_t i = 2;
        for (int component = 0; component < 2; ++component) {
            while (i < name.size() && !is_separator(name[i], rules)) ++i;
            if (component == 0 && i < name.size()) ++i;
        }
        return name.substr(i);
    }
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return name.substr(2);
    return name;
}

std::string windows_component(std::string component) {
    for (char& c : component) {
        switch (c) {
            case ':':
            case '<':
            case '>':
            case '|':
            case '"':
            case '?':
            case '*':
                c = '_';
                break;
            default:
                break;
        }
    }
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        component.pop_back();
    }
    return component;
}

}  // namespace

std::optional<std::filesystem::path> entry_path(std::string_view raw_name, bool utf8,
                                                const PlatformRules& rules) {
    // Decoded as the reader decodes it: invalid bytes under the UTF-8 flag become U+FFFD, so
    // every name we write back is UTF-8.
    std::string name = zip::decode_entry_name(raw_name, utf8);
    // No file system takes a NUL in a name, and at the system call it would cut the path short.
    for (char& c : name) {
        if (c == '\0') c = '_';
    }

    std::filesystem::path result;
    bool any = false;
    const std::string_view rest = without_prefix(name, rules);
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !is_separator(rest[end], rules)) ++end;
        std::string component(rest.substr(start, end - start));
        if (windows_names(rules)) component = windows_component(std::move(component));
        if (!component.empty() && component != "." && component != "..") {
            result /= path_from_utf8(component);
            any = true;
        }
        start = end + 1;
    }
    if (!any) return std::nullopt;
    return result;
}

}  // namespace quenwick
