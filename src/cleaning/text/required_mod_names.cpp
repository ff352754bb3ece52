/*
 * Collects the names of the entries inside each table that radical_edit would empty.
 * tables_to_empty gives each table's brace and closing brace; the scan between them tries an entry
 * at each code position and otherwise steps on with next_after. A set of views into the text keeps
 * each name once, in order of first appearance.
 */
#include "cleaning/text/required_mod_names.hpp"

#include <optional>
#include <set>

#include "cleaning/text/lua_lexer.hpp"
#include "cleaning/text/radical_edit.hpp"
#include "cleaning/text/white_space.hpp"

namespace quenwick {

namespace {

// The entry ["name"] = "value" whose "[" is the code position text[at]: the name, and where the
// entry ends.
struct Entry {
    std::string_view name;
    std::size_t end;
};

std::optional<Entry> entry_at(std::string_view text, std::size_t at) {
    if (text[at] != '[' || at + 1 >= text.size() || text[at + 1] != '"') return std::nullopt;
    const ShortString key = read_short_string(text, at + 1);
    if (!key.closed || key.end >= text.size() || text[key.end] != ']') return std::nullopt;
    std::size_t i = skip_white_space(text, key.end + 1);
    if (i >= text.size() || text[i] != '=') return std::nullopt;
    i = skip_white_space(text, i + 1);
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const ShortString value = read_short_string(text, i);
    if (!value.closed) return std::nullopt;
    // key.end lies just past the key's closing quote, so for ["ab"] at 0, end is 5 and the name is
    // substr(2, 2), "ab".
    return Entry{text.substr(at + 2, key.end - at - 3), value.end};
}

}  // namespace

std::vector<std::string> required_mod_names(std::string_view text) {
    std::vector<std::string> names;
    std::set<std::string_view> seen;
    for (const EmptiedTable& table : tables_to_empty(text)) {
        for (std::size_t pos = table.brace + 1; pos < table.close;) {
            if (const auto entry = entry_at(text, pos)) {
                // The set holds views into text, so no name is copied to be checked.
                if (seen.insert(entry->name).second) names.emplace_back(entry->name);
                // Jumping past the value keeps its string from being read as code.
                pos = entry->end;
            } else {
                pos = next_after(text, pos);
            }
        }
    }
    return names;
}

}  // namespace quenwick
